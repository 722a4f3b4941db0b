#include "reverse/text_chunks.hpp"

#include <vector>

#include "xml/xml_reader.hpp"

namespace lq {

namespace {

bool is_text_element(std::string_view local) { return local == "text"; }

// The end of the first character boundary at or after `at` (UTF-8 continuation bytes are
// never the start of a character).
std::size_t character_boundary(std::string_view text, std::size_t at) {
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) ++at;
  return at;
}

}  // namespace

Result<std::optional<std::string>> chunk_long_svg_texts(std::string_view svg) {
  xml::XmlReader reader(svg, xml::XmlReaderOptions{});
  std::vector<bool> in_text;  // per open element: whether it is, or lies inside, a text element
  std::uint64_t text_bytes = 0;
  std::string out;
  std::size_t copied = 0;  // bytes of `svg` already in `out`
  for (;;) {
    auto next = reader.next();
    if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
    const xml::XmlEvent& ev = *next;
    const bool inside = !in_text.empty() && in_text.back();
    if (ev.kind == xml::XmlEventKind::Start) {
      in_text.push_back(inside || is_text_element(ev.tag.local_name()));
    } else if (ev.kind == xml::XmlEventKind::End) {
      if (!in_text.empty()) in_text.pop_back();
    } else if (inside && (ev.kind == xml::XmlEventKind::Text || ev.kind == xml::XmlEventKind::CData)) {
      text_bytes += ev.raw.size();
      if (text_bytes > kMaxRenderedTextBytes) {
        return ConvertError::limit("SVG fallback text exceeds " + std::to_string(kMaxRenderedTextBytes) + " bytes");
      }
      // Character data only: a reference is an event of its own, so no cut falls inside one.
      if (ev.kind != xml::XmlEventKind::Text || ev.raw.size() <= kLongTextRunBytes) continue;
      out.append(svg.substr(copied, ev.offset - copied));
      for (std::size_t at = 0; at < ev.raw.size();) {
        const std::size_t end = character_boundary(ev.raw, std::min(ev.raw.size(), at + kRenderedTextChunkBytes));
        out += "<tspan>";
        out.append(ev.raw.substr(at, end - at));
        out += "</tspan>";
        at = end;
      }
      copied = ev.offset + ev.raw.size();
    }
  }
  if (copied == 0) return std::optional<std::string>();
  out.append(svg.substr(copied));
  return std::optional<std::string>(std::move(out));
}

}  // namespace lq
