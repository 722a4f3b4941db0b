// Helpers shared by the OpenDocument readers of this folder; private to it.
//
// Input: a package or a flat file, told apart by the path's extension, read under the
// options' caps with each format's own messages. Images: the inline Base64 and package
// picture steps that the text, spreadsheet and presentation readers share, under one set of
// per-document totals; each reader gives its own warning texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"

namespace lq::odf {

// An ODF length in points: a number with one of the units pt, px, in, cm, mm or pc, or
// none (points). Nothing for any other text.
std::optional<double> parse_odf_length(std::string_view text);

// At most this many elements may be open at once in any OpenDocument XML pass.
inline constexpr std::size_t kMaxOdfDepth = 256;

// ---- input -------------------------------------------------------------------------

// The texts of one format's input checks; "{}" is filled as each message says.
struct OdfInputTexts {
  std::string_view flat_extension;     // "fodt": a path with this extension is flat XML
  std::string_view flat_label;         // "FODT input": "{label} exceeds maximum bytes ({max})"
  std::string_view mimetype_not_utf8;  // "ODT mimetype is not UTF-8: " + the decoding error
  std::string_view mimetype_refused;   // "...mimetype '" + the trimmed value + "'"
  std::string_view content_not_utf8;   // + the decoding error
  std::string_view styles_not_utf8;    // + the decoding error; empty: styles.xml is not read
  std::vector<std::string_view> mimetypes;
  // A package may lack content.xml when it has styles.xml (a template of styles alone).
  bool content_optional = false;
};

struct OdfInput {
  std::string content;
  bool has_content = true;            // false: a package of styles alone, without content.xml
  std::optional<std::string> styles;  // packages only, when styles.xml exists
  std::optional<OpcPackage> package;  // absent for a flat file
  // An OpenOffice 1.x package (an application/vnd.sun.xml.* mimetype): its office body holds
  // the document's content directly, without the text, spreadsheet or presentation element.
  bool legacy_body = false;
};

// Whether the path's extension is `flat_extension` under ASCII case folding (a name that is
// only a dot and the extension has none).
bool is_flat_odf_path(const Path& path, std::string_view flat_extension);

// Reads the content (and, when asked, the styles) of a package or a flat file and checks
// their UTF-8, content first. Errors of the package readers pass through.
Result<OdfInput> read_odf_input(const Path& path, const ConvertOptions& options, const OdfInputTexts& texts);

// ---- XML events --------------------------------------------------------------------

// The text of a text or CDATA event. The readers check the whole document for UTF-8 before
// any pass, and every event is a slice of it cut at ASCII markup, so event text is UTF-8;
// references arrive as their own events, so text holds none to replace.
inline std::string_view event_text(const xml::XmlEvent& event) { return event.content; }

// The local name (after the last ':') of a tag name.
std::string_view odf_local_name(std::string_view qname);

// "+" and ASCII digits fitting in 64 bits; nothing otherwise (no trimming).
std::optional<std::uint64_t> parse_odf_u64(std::string_view text);

// prefix + value in decimal + suffix: the shape of every limit message of these readers.
std::string odf_limit_text(std::string_view prefix, std::uint64_t value, std::string_view suffix = {});

inline std::uint64_t saturating_add_u64(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Appends `text` to `list` unless an equal text is already there.
void push_unique_warning(std::vector<std::string>& list, std::string_view text);

// ---- images ------------------------------------------------------------------------

inline constexpr std::uint64_t kMaxOdfImages = 10000;
inline constexpr std::uint64_t kMaxInlineBase64Bytes = 16777216;
inline constexpr std::uint64_t kMaxImageBytes = 8388608;
inline constexpr std::uint64_t kMaxImagePixels = 40000000;
inline constexpr std::uint64_t kMaxTotalImagePixels = 100000000;
inline constexpr std::uint64_t kMaxTotalImageBytes = 33554432;
inline constexpr std::uint64_t kMaxTotalDataUriBytes = 50331648;

// The image totals of one document; every sum saturates.
struct OdfImageTotals {
  std::uint64_t count = 0;
  std::uint64_t decoded_bytes = 0;
  std::uint64_t data_uri_bytes = 0;
  std::uint64_t pixels = 0;
};

// The warnings of one source of images, in the order the checks run.
struct OdfImageTexts {
  std::string_view malformed;    // inline only: Base64 that does not decode
  std::string_view too_large;    // inline: decoded bytes above 8 MiB; package: entry over the cap
  std::string_view missing;      // package only: no such entry
  std::string_view escaped;      // package only: the reference leaves the package
  std::string_view unsupported;  // neither PNG nor JPEG
  std::string_view invalid;      // no readable size
  std::string_view pixels;
  std::string_view total_bytes;
  std::string_view total_uri;
  // A GIF, BMP or TIFF picture that does not decode. Empty: such pictures are not decoded
  // and count as unsupported.
  std::string_view invalid_raster = {};
  // An SVG picture holding scripts or other active content, and one the SVG rules refuse
  // for another reason; `invalid` when empty.
  std::string_view svg_active = {};
  std::string_view svg_invalid = {};
};

// An embedded image, or the one warning that explains why it was left out.
struct OdfImageOutcome {
  std::optional<EmbeddedImage> image;
  std::string_view warning;
  // Said beside an embedded JPEG that did not decode in full, naming it.
  std::optional<std::string> notice = std::nullopt;
};

// `mime` when it is exactly "image/png" or "image/jpeg".
std::optional<std::string_view> accept_png_or_jpeg(std::optional<std::string_view> mime);

// The alternative text of an image: `own` when given, else the innermost frame name when it
// is not blank, else nothing.
std::optional<std::string> alt_text_or_frame_name(const std::optional<std::string>& own,
                                                  const std::vector<std::string>& frame_names);

// The steps below embed PNG and JPEG as they are, GIF (its first frame), BMP and TIFF
// decoded and encoded again as PNG (for texts that name their failure), and SVG and Windows
// metafiles as sanitised SVG.

// Inline Base64 text: white space removed, strictly decoded, checked and charged.
OdfImageOutcome embed_inline_image(std::string_view base64, const OdfImageTexts& texts, OdfImageTotals& totals);

// A picture entry named by `reference` (already checked for schemes and blanks; one leading
// '/' dropped here), resolved against content.xml, read under 8 MiB, checked and charged.
// Only a read failure other than a missing entry or the size cap is an error.
Result<OdfImageOutcome> embed_package_image(const OpcPackage& package, std::string_view reference,
                                            const OdfImageTexts& texts, OdfImageTotals& totals);

// True for a reference that names something outside the package: a ':' anywhere or a
// leading "//" (and, when `backslash` is set, a leading '\').
bool is_external_reference(std::string_view reference, bool backslash);

}  // namespace lq::odf
