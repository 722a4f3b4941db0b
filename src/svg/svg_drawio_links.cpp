// Dropping the inert links of an SVG that embeds a draw.io model (see the header).
#include "svg/svg_drawio_links.hpp"

#include <vector>
#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "svg/svg_metadata.hpp"
#include "svg/svg_sanitizer.hpp"

#include "xml/xml_reader.hpp"

namespace lq {
namespace {

bool embeds_drawio_model(std::string_view svg) {
  const std::optional<std::string> content = read_svg_embedded_content(svg);
  if (!content) return false;
  const std::string_view model = trim_unicode_white_space(*content);
  return model.starts_with("<mxfile") || model.starts_with("<mxGraphModel");
}

// A link that points somewhere outside the document: dropped. "#id" and empty ones are
// inside it, and a javascript: URL (blanks inside the scheme removed, as the sanitizer
// does) is left for the sanitizer to refuse.
bool inert_outside_link(std::string_view value) {
  if (value.empty() || value.front() == '#') return false;
  return !ascii_lower(strip_ascii_whitespace(value)).starts_with("javascript:");
}

}  // namespace

std::optional<DroppedSvgLinks> drop_drawio_svg_links(std::string_view svg) {
  if (!embeds_drawio_model(svg)) return std::nullopt;
  // The edits go into a copy while the reader walks the untouched `svg`, so its events and offsets
  // are not disturbed by them.
  DroppedSvgLinks out{std::string(svg), 0};
  xml::XmlReader reader(svg);
  for (;;) {
    auto ev = reader.next();
    // An error late in the document discards the links already blanked; the caller then carries on
    // with its own text.
    if (!ev.ok()) return std::nullopt;
    if (ev->kind == xml::XmlEventKind::Eof) return out;
    if (!ev->is_tag() || ev->tag.local_name() != "a") continue;
    xml::XmlAttrIter attrs = ev->tag.attrs(false);
    while (auto item = attrs.next()) {
      if (!item->ok()) return std::nullopt;
      const xml::XmlAttribute& a = item->attr;
      // Matching the local name takes `xlink:href` as well as `href`, so an `a` carrying both adds
      // two to `links`.
      if (a.local_name() != "href") continue;
      auto value = a.value();
      if (!value.ok() || !inert_outside_link(*value)) continue;
      // The first test keeps the subtraction in the second from wrapping below zero.
      if (a.offset > out.svg.size() || a.raw.size() > out.svg.size() - a.offset) return std::nullopt;
      // The replacement has the length of what it covers, so offsets taken from `svg` for later
      // attributes still fit `out.svg`.
      out.svg.replace(a.offset, a.raw.size(), a.raw.size(), ' ');
      ++out.links;
    }
  }
}

std::optional<DroppedForeignObjects> drop_switch_foreign_objects(std::string_view svg) {
  // A cheap search that spares most documents the copy and the parse; a match may still be plain
  // text, which the walk below sorts out.
  if (svg.find("foreignObject") == std::string_view::npos) return std::nullopt;
  DroppedForeignObjects out{std::string(svg), 0};
  xml::XmlReader reader(svg);
  std::vector<bool> open_is_switch;  // per open element: whether it is a switch
  std::size_t dropping_depth = 0;    // open elements when the foreignObject being dropped began, 0: none
  std::size_t drop_start = 0;
  const auto blank = [&](std::size_t start, std::size_t end) {
    if (start > end || end > out.svg.size()) return false;
    for (std::size_t i = start; i < end; ++i) out.svg[i] = ' ';
    ++out.count;
    return true;
  };
  for (;;) {
    auto ev = reader.next();
    if (!ev.ok()) return std::nullopt;
    if (ev->kind == xml::XmlEventKind::Eof) break;
    if (ev->is_tag()) {
      const bool empty = ev->kind == xml::XmlEventKind::Empty;
      const std::string_view name = ev->tag.local_name();
      // Only the innermost open element counts as the parent. While one foreignObject is being
      // dropped, those nested in it are neither blanked nor counted separately.
      if (dropping_depth == 0 && name == "foreignObject" && !open_is_switch.empty() && open_is_switch.back()) {
        if (empty) {
          if (!blank(ev->offset, ev->offset + ev->raw.size())) return std::nullopt;
          // An empty element has no end event, so it is blanked at once and never pushed.
          continue;
        }
        drop_start = ev->offset;
        // The depth once this element is pushed below: in svg > switch > foreignObject the stack
        // holds 2, so this is 3. It is at least 2 here, which leaves 0 free to mean none.
        dropping_depth = open_is_switch.size() + 1;
      }
      if (!empty) open_is_switch.push_back(name == "switch");
    } else if (ev->kind == xml::XmlEventKind::End) {
      // Compared before the pop, while the closing element is still on the stack: a div inside the
      // foreignObject closes at 4 and is passed over, the foreignObject itself at 3.
      if (dropping_depth != 0 && open_is_switch.size() == dropping_depth) {
        if (!blank(drop_start, ev->offset + ev->raw.size())) return std::nullopt;
        dropping_depth = 0;
      }
      if (!open_is_switch.empty()) open_is_switch.pop_back();
    }
  }
  if (out.count == 0) return std::nullopt;
  return out;
}

std::string dropped_foreign_objects_warning(std::uint64_t count) {
  return std::to_string(count) +
         " SVG foreignObject element(s) were dropped; the text fallback of their switch is drawn";
}

std::string dropped_svg_links_warning(std::uint64_t links) {
  return std::to_string(links) + " SVG link(s) were dropped; links are not followed";
}

}  // namespace lq
