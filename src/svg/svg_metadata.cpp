/*
 * Scans XML events up to the first svg tag and returns one of its attributes, checked and
 * unescaped; both public readers share this scan, and each call parses afresh.
 */
#include "svg/svg_metadata.hpp"

#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// The unescaped value of the attribute `key` (as written) of the first element named
// exactly "svg" (no prefix, case-sensitive).
std::optional<std::string> first_svg_attribute(std::string_view svg, std::string_view key) {
  xml::XmlReader reader(svg);
  for (;;) {
    auto next = reader.next();
    if (!next.ok() || next->kind == xml::XmlEventKind::Eof) return std::nullopt;
    if (!next->is_tag() || next->tag.name != "svg") continue;
    xml::XmlAttrIter it = next->tag.attrs(false);
    while (auto item = it.next()) {
      // A malformed attribute is passed over rather than ending the search, so a later one can
      // still match.
      if (!item->ok() || item->attr.key != key) continue;
      if (find_utf8_fault(item->attr.raw_value)) return std::nullopt;
      auto value = xml::unescape_xml(item->attr.raw_value);
      if (!value.ok()) return std::nullopt;
      return std::move(value).value();
    }
    // Reached when that tag lacks the key: a later or nested svg element is not consulted.
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> read_svg_source_format(std::string_view svg) {
  return first_svg_attribute(svg, "data-source-format");
}

std::optional<std::string> read_svg_embedded_content(std::string_view svg) {
  auto content = first_svg_attribute(svg, "content");
  // Trimming serves only this test; content with other characters keeps its surrounding white
  // space.
  if (!content || trim_unicode_white_space(*content).empty()) return std::nullopt;
  return content;
}

}  // namespace lq
