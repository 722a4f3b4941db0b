// The "emf" format: an EMF, EMF+ or WMF metafile converted to SVG by the metafile layer and
// embedded as one picture, the page sized from the produced SVG's root element.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base64.hpp"
#include "byte_cursor.hpp"
#include "core/page.hpp"
#include "document/imaging/imaging.hpp"
#include "document/imaging/metafile_page.hpp"
#include "document/metafile/metafile_svg.hpp"
#include "read_input.hpp"
#include "text_numbers.hpp"
#include "text_utf8.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// Converts a metafile to SVG and emits it as a single page holding one image. convert_emf reads
// the bounded input, picks the metafile kind from the leading bytes, and passes the resulting SVG
// to svg_page_size, which relies on parse_css_length for the root's width and height. Sizes are in
// points, and these two constants are the fallback when the SVG gives no usable size.
constexpr double kDefaultWidth = 612;
constexpr double kDefaultHeight = 792;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// An EMF starts with its header record (type 1) carrying " EMF" at byte 40; anything else
// is read as WMF (placeable or plain).
MetafileKind metafile_kind(std::span<const std::uint8_t> bytes) {
  if (load_u32le(bytes, 0) == 1 && bytes.size() >= 44 && std::memcmp(bytes.data() + 40, " EMF", 4) == 0) {
    return MetafileKind::Emf;
  }
  return MetafileKind::Wmf;
}

}  // namespace

std::optional<double> parse_css_length(std::string_view text) {
  const std::string_view t = trim(text);
  std::string lower(t);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Unit {
    std::string_view suffix;
    double multiply;
    double divide;
  };
  // The factor is kept as a multiplier and a divisor: "96px" gives 96 * 0.75 = 72, and "25.4mm"
  // gives 25.4 * 72 / 25.4, again 72.
  static constexpr Unit kUnits[] = {{"pt", 1, 1},     {"px", 0.75, 1},  {"in", 72, 1},
                                    {"cm", 72, 2.54}, {"mm", 72, 25.4}, {"pc", 12, 1}};
  std::string number(t);
  const Unit* unit = nullptr;
  if (lower.size() >= 2) {
    for (const Unit& u : kUnits) {
      if (std::string_view(lower).ends_with(u.suffix)) {
        unit = &u;
        // The second trim accepts white space between number and unit, as in "10 pt".
        number = std::string(trim(std::string_view(lower).substr(0, lower.size() - 2)));
        break;
      }
    }
  }
  const auto v = parse_f64_text(number);
  if (!v) return std::nullopt;
  // A number without a unit counts as points.
  if (unit == nullptr) return *v;
  return *v * unit->multiply / unit->divide;
}

std::pair<double, double> svg_page_size(std::string_view svg) {
  if (!is_valid_utf8(svg)) return {kDefaultWidth, kDefaultHeight};
  xml::XmlReader reader(svg);
  for (;;) {
    auto event = reader.next();
    // A read error ends the search just as the end of input does, so an unreadable SVG yields the
    // default size and not a failure.
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return {kDefaultWidth, kDefaultHeight};
    if (!event->is_tag() || event->tag.local_name() != "svg") continue;
    const auto w = xml::attr_local(*event, "width");
    const auto h = xml::attr_local(*event, "height");
    if (w && h) {
      const auto wv = parse_css_length(*w);
      const auto hv = parse_css_length(*h);
      // Width and height are used only as a pair; if one is missing, unparsable or not positive,
      // both give way to the viewBox.
      if (wv && hv && *wv > 0 && *hv > 0) return {*wv, *hv};
    }
    if (const auto box = xml::attr_local(*event, "viewBox")) {
      std::vector<double> numbers;
      std::size_t i = 0;
      const std::string& b = *box;
      while (i <= b.size()) {
        std::size_t j = i;
        while (j < b.size() && !is_space(b[j]) && b[j] != ',') ++j;
        // Neighbouring separators, as in "0, 0", leave empty pieces, which are skipped; pieces
        // that do not parse as numbers are left out of the count.
        if (j > i) {
          if (const auto v = parse_f64_text(b.substr(i, j - i))) numbers.push_back(*v);
        }
        i = j + 1;
      }
      // The origin is ignored: "0 0 300,200" gives 300 x 200.
      if (numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0) return {numbers[2], numbers[3]};
    }
    // Only the first svg element is consulted; nested ones never supply a size.
    return {kDefaultWidth, kDefaultHeight};
  }
}

ConvertResult convert_emf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "metafile"));
  auto svg = metafile_to_svg(bytes, metafile_kind(bytes));
  if (!svg.ok()) return ConvertError::invalid("failed to convert metafile to SVG: " + svg.error().message);
  const auto [width, height] = svg_page_size(*svg);
  Page page = new_page(1, "metafile", width, height);
  ImageNode image;
  image.id = "metafile-0";
  image.href = "data:image/svg+xml;base64,";
  // The whole SVG travels inside the href as base64, so the page refers to no separate file.
  append_base64(image.href,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(svg->data()), svg->size()));
  // The image takes the same size as the page and so fills it.
  image.width = width;
  image.height = height;
  image.meta.kind = "converted-metafile";
  page.nodes.emplace_back(std::move(image));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
