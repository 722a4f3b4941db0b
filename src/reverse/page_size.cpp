#include "reverse/page_size.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

struct Unit {
  std::string_view suffix;
  double numerator;
  double denominator;
};

// Applied as value * numerator / denominator, in that order.
constexpr std::array<Unit, 6> kUnits = {{
    {"pt", 1, 1},
    {"px", 0.75, 1},
    {"in", 72, 1},
    {"cm", 72, 2.54},
    {"mm", 72, 25.4},
    {"pc", 12, 1},
}};

bool is_viewbox_separator(char c) { return is_ascii_white_space(c) || c == ','; }

struct ViewBoxSize {
  double width = 0;
  double height = 0;
};

std::optional<ViewBoxSize> usable_viewbox(std::string_view text) {
  std::vector<double> numbers;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_viewbox_separator(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_viewbox_separator(text[pos])) ++pos;
    if (pos == start) break;
    if (numbers.size() == 4) return std::nullopt;  // a fifth number
    auto number = xml::parse_decimal_f64(text.substr(start, pos - start));
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers.push_back(*number);
  }
  if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
  return ViewBoxSize{numbers[2], numbers[3]};
}

// Elements whose content is drawn only where another element refers to it, or never.
bool is_definition(std::string_view name) {
  static constexpr std::string_view kNames[] = {"defs",   "symbol", "clipPath",  "mask",     "pattern",
                                                "marker", "font",   "font-face", "metadata", "style"};
  return std::ranges::find(kNames, name) != std::end(kNames);
}

bool is_graphic(std::string_view name) {
  static constexpr std::string_view kNames[] = {"path",     "rect",    "circle", "ellipse", "line",
                                                "polyline", "polygon", "text",   "image",   "use"};
  return std::ranges::find(kNames, name) != std::end(kNames);
}

// Whether the drawing holds a shape, text, picture or `use` outside the definitions: a file
// of font definitions holds none. One walk over the events, no tree; malformed XML past
// the root ends it.
bool draws_something(std::string_view svg) {
  xml::XmlReader reader(svg);
  std::size_t hidden_at = 0;  // the depth of the definition being passed over, 0: none
  for (;;) {
    auto next = reader.next();
    if (!next.ok() || next->kind == xml::XmlEventKind::Eof) return false;
    const xml::XmlEvent& event = *next;
    if (event.kind == xml::XmlEventKind::End) {
      if (hidden_at != 0 && reader.depth() < hidden_at) hidden_at = 0;
      continue;
    }
    if (!event.is_tag() || hidden_at != 0) continue;
    const std::string_view name = event.tag.local_name();
    if (is_graphic(name)) return true;
    if (event.kind == xml::XmlEventKind::Start && is_definition(name)) hidden_at = reader.depth();
  }
}

}  // namespace

std::optional<double> parse_svg_length_points(std::string_view value) {
  const std::string_view trimmed = trim_unicode_white_space(value);
  if (trimmed.empty()) return std::nullopt;
  const std::string lower = ascii_lower(trimmed);
  std::string_view number = lower;
  double numerator = 0.75;
  double denominator = 1;
  if (lower.size() >= 2) {
    const std::string_view tail = std::string_view(lower).substr(lower.size() - 2);
    for (const Unit& unit : kUnits) {
      if (tail != unit.suffix) continue;
      number = trim_unicode_white_space(std::string_view(lower).substr(0, lower.size() - 2));
      numerator = unit.numerator;
      denominator = unit.denominator;
      break;
    }
  }
  const std::optional<double> parsed = xml::parse_decimal_f64(number);
  if (!parsed) return std::nullopt;
  const double points = *parsed * numerator / denominator;
  if (!std::isfinite(points)) return std::nullopt;
  return points;
}

Result<PageSize> read_svg_page_size(std::string_view svg) {
  xml::XmlReader reader(svg);
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) return ConvertError::invalid("input does not contain an SVG root");
    if (!event.is_tag() || event.tag.local_name() != "svg") continue;
    const auto width_text = xml::attr_local(event.tag, "width");
    const auto height_text = xml::attr_local(event.tag, "height");
    const auto viewbox_text = xml::attr_local(event.tag, "viewBox");
    const std::optional<double> width = width_text ? parse_svg_length_points(*width_text) : std::nullopt;
    const std::optional<double> height = height_text ? parse_svg_length_points(*height_text) : std::nullopt;
    const std::optional<ViewBoxSize> box = viewbox_text ? usable_viewbox(*viewbox_text) : std::nullopt;
    // A root that gives no size at all (no readable width or height, no usable viewBox: a
    // drawing of "100%" or of no size written) is drawn on the forward reader's page of
    // 800 by 600 user units, in pixels as every number here, when it draws something; one
    // that draws nothing (a file of font definitions) has no picture to make, as a viewer
    // without a size to show has none.
    if (!width && !height && !box) {
      if (draws_something(svg)) return PageSize{800 * 0.75, 600 * 0.75};
      return ConvertError::invalid("SVG root needs positive width/height or viewBox dimensions");
    }
    PageSize size;
    size.width = width ? *width : (box ? box->width * 0.75 : 0);
    size.height = height ? *height : (box ? box->height * 0.75 : 0);
    const bool measured = (width && height) || box;
    if (measured && size.width > 0 && size.height > 0) return size;
    return ConvertError::invalid("SVG root needs positive width/height or viewBox dimensions");
  }
}

}  // namespace lq
