// The SVG sanitizer: decides whether an SVG document from outside may be used at all. A
// pure check in one pass over the XML events: the whole document is refused at its first
// fault with a ConvertError, and on success the caller goes on with the very same bytes
// (nothing is rewritten or stripped).
//
// Refused: active content (scripts, foreign objects, embedded documents, animation),
// event-handler attributes, references outside the document (links, external images and
// style sheets, CSS url() targets), processing instructions, DTD internal subsets and
// entity declarations, references to entities other than the predefined ones, content
// outside the single `svg` root, and a root in a foreign namespace. Images embedded as PNG,
// GIF, JPEG or WebP data URIs pass unexamined; SVG images embedded as Base64 data URIs are
// checked by the same rules, to a nesting depth of kMaxNestedSvgDepth.
//
// Only UTF-8 is decoded: a document in another encoding is checked as UTF-8 bytes, so
// text in it that is not valid UTF-8 is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

inline constexpr std::uint64_t kMaxNestedSvgDepth = 4;
inline constexpr std::size_t kMaxSvgStyleBytes = 4194304;  // CSS gathered between two checks

// `depth` counts the SVG data URIs that enclose the document: 0 for a file or the input of
// a call, 1 for an SVG picture taken from a diagram's data URI. The bytes are borrowed.
Status sanitize_svg_document(std::string_view svg, std::uint64_t depth);

// One start or empty-element tag of a document being read by `reader` (element list,
// attribute rules, the href rule and the CSS rule on every attribute value).
Status sanitize_svg_node(const xml::XmlTag& tag, const xml::XmlReader& reader, std::uint64_t depth);

// The namespace rule of the root element.
Status check_svg_namespace(const xml::XmlTag& root, const xml::XmlReader& reader);

// The CSS rule: no escapes or comments, no imports or javascript:, and every url() a
// reference inside the document ("#id").
Status sanitize_svg_css(std::string_view css);

// The text without the bytes 0x09, 0x0A, 0x0C, 0x0D and 0x20, wherever they stand.
std::string strip_ascii_whitespace(std::string_view text);

}  // namespace lq
