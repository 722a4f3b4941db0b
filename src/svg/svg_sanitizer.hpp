// The SVG sanitizer: decides whether an SVG document from outside may be used at all. A
// pure check in one pass over the XML events: the whole document is refused at its first
// fault with a ConvertError, and on success the caller goes on with the very same bytes
// (nothing is rewritten or stripped).
//
// Refused: active content (scripts, foreign objects, embedded documents, animation),
// event-handler attributes and javascript: URLs, references outside the document where
// something would be fetched or drawn (images, `use`, filter images, gradient and pattern
// templates, CSS url() targets, style sheet imports), processing instructions, DTD internal
// subsets and entity declarations, references to entities other than the predefined ones,
// content outside the single `svg` root, and a root in a foreign namespace. Images
// embedded as PNG, GIF, JPEG or WebP data URIs pass unexamined; SVG images embedded as
// Base64 data URIs are checked by the same rules, to a nesting depth of kMaxNestedSvgDepth.
//
// Inert references are not refused: links (`a href`), an href on any element that nothing
// fetches (metadata of other vocabularies) and font rules that would load font files.
// sanitize_svg_input gives the document without them, with a warning per kind. It also
// leaves out the references to resources outside the document (an image file, another
// file's symbol): the page is drawn without them, and the warning names them. A
// javascript: URL is refused wherever it stands.
//
// sanitize_svg_input first writes out the internal entities of the document type
// (svg_entities.hpp); sanitize_svg_document, a pure check, refuses every internal subset.
//
// The CSS rule (no escapes, comments, imports, external url()) holds for style sheets, the
// `style` attribute and the presentation attributes, whose values are CSS; other attribute
// values are plain text.
//
// Only UTF-8 is decoded: a document in another encoding is checked as UTF-8 bytes, so
// text in it that is not valid UTF-8 is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

inline constexpr std::uint64_t kMaxNestedSvgDepth = 4;
inline constexpr std::size_t kMaxSvgStyleBytes = 4194304;  // CSS gathered between two checks

// What a scan leaves out of a document it accepts: byte ranges of the input, in document
// order, each replaced by `replacement`, and how many of each kind.
struct SvgSanitizeDrops {
  struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
  };
  std::vector<Edit> edits;
  // False: only references to external resources are left out; inert ones stay.
  bool inert_too = true;
  std::vector<std::string> external;  // each external resource left out, as shown
  std::uint64_t links = 0;  // href of `a` elements
  std::uint64_t inert = 0;  // href of elements that nothing fetches
  std::uint64_t fonts = 0;  // font rules that load font files
};

// `depth` counts the SVG data URIs that enclose the document: 0 for a file or the input of
// a call, 1 for an SVG picture taken from a diagram's data URI. The bytes are borrowed.
// The inert references stay in the bytes; the caller uses them as they are.
Status sanitize_svg_document(std::string_view svg, std::uint64_t depth);

// A document accepted by the same rules, without its inert references and its references
// to external resources, and what was left out.
struct SanitizedSvg {
  std::string svg;
  std::vector<std::string> external;  // as shown: the first 80 characters of each
  std::uint64_t links = 0;
  std::uint64_t inert = 0;
  std::uint64_t fonts = 0;
};
// What sanitize_svg_input leaves out: everything above, or only the references to external
// resources (the inert ones then stay in the document, as sanitize_svg_document lets them).
enum class SvgDropScope : std::uint8_t { Everything, ExternalResources };
Result<SanitizedSvg> sanitize_svg_input(std::string_view svg, SvgDropScope scope = SvgDropScope::Everything);

// Whether a refusal of the rules above is for active content: a script, animation or other
// active element, an event-handler attribute, or a javascript: URL.
bool is_svg_active_content_refusal(const ConvertError& error);

// The warnings that say what was left out ("2 SVG link(s) were dropped; links are not
// followed"), one per kind that occurred.
std::vector<std::string> svg_drop_warnings(std::uint64_t links, std::uint64_t inert, std::uint64_t fonts);

// The warning that names the external resources left out (the first few of them, each
// once, in document order), or nothing when there were none.
std::optional<std::string> svg_external_resources_warning(const std::vector<std::string>& external);

// One start or empty-element tag of a document being read by `reader` (element list,
// attribute rules, the href rule and the CSS rule on CSS-valued attributes); the inert
// references it holds are added to `drops` when one is given.
Status sanitize_svg_node(const xml::XmlTag& tag, const xml::XmlReader& reader, std::uint64_t depth,
                         SvgSanitizeDrops* drops = nullptr);

// The namespace rule of the root element.
Status check_svg_namespace(const xml::XmlTag& root, const xml::XmlReader& reader);

// The CSS rule: no escapes or comments, no imports or javascript:, and every url() a
// reference inside the document ("#id").
Status sanitize_svg_css(std::string_view css);

// The text without the bytes 0x09, 0x0A, 0x0C, 0x0D and 0x20, wherever they stand.
std::string strip_ascii_whitespace(std::string_view text);

}  // namespace lq
