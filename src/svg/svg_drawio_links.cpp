// Dropping the inert links of an SVG that embeds a draw.io model (see the header).
#include "svg/svg_drawio_links.hpp"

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
  DroppedSvgLinks out{std::string(svg), 0};
  xml::XmlReader reader(svg);
  for (;;) {
    auto ev = reader.next();
    if (!ev.ok()) return std::nullopt;
    if (ev->kind == xml::XmlEventKind::Eof) return out;
    if (!ev->is_tag() || ev->tag.local_name() != "a") continue;
    xml::XmlAttrIter attrs = ev->tag.attrs(false);
    while (auto item = attrs.next()) {
      if (!item->ok()) return std::nullopt;
      const xml::XmlAttribute& a = item->attr;
      if (a.local_name() != "href") continue;
      auto value = a.value();
      if (!value.ok() || !inert_outside_link(*value)) continue;
      if (a.offset > out.svg.size() || a.raw.size() > out.svg.size() - a.offset) return std::nullopt;
      out.svg.replace(a.offset, a.raw.size(), a.raw.size(), ' ');
      ++out.links;
    }
  }
}

std::string dropped_svg_links_warning(std::uint64_t links) {
  return std::to_string(links) + " SVG link(s) were dropped; links are not followed";
}

}  // namespace lq
