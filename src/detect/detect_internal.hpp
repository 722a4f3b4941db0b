// Private helpers of format detection: byte and text tests shared by detection by name,
// content sniffing and the detection module's own sniffers, the rule tables of detection
// by name, and the stages of content sniffing. Only the detect_*.cpp files include it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/path_names.hpp"
#include "base/text_utf8.hpp"
#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/options.hpp"
#include "detect/name_tables.hpp"
#include "sniff/detect_input.hpp"
#include "sniff/sniff_text.hpp"

namespace lq::detect {

using Bytes = std::span<const std::uint8_t>;

inline std::string_view as_chars(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// ---- byte and ASCII tests -------------------------------------------------------------

// Whether the bytes begin with, or contain anywhere, the given bytes (case as written).
inline bool begins_with(Bytes bytes, std::string_view prefix) { return as_chars(bytes).starts_with(prefix); }
inline bool occurs_in(Bytes bytes, std::string_view needle) {
  return as_chars(bytes).find(needle) != std::string_view::npos;
}
// The head as far as text sniffers read it: up to its first NUL byte. No text format of
// ours holds a NUL, while binaries (executables, gzip streams, images) have them within
// their first bytes; a run of NULs must not pass for blank padding or an underline.
inline Bytes text_part(Bytes head) {
  for (std::size_t at = 0; at < head.size(); ++at) {
    if (head[at] == 0) return head.first(at);
  }
  return head;
}

// ---- Unicode text ----------------------------------------------------------------------
// These work on valid UTF-8 (lossy copies of the head, head_text of sniff_text.hpp);
// ill-formed bytes count as ordinary characters that are not white space. Trimming is
// trim_unicode_white_space's (text_utf8.hpp).

// Removes every leading U+FEFF.
std::string_view skip_byte_order_marks(std::string_view text);
// The first word of the text (words are separated by runs of Unicode white space); empty
// when the text holds only white space.
std::string_view first_word(std::string_view text);
// Whether the text holds at least two words.
bool has_two_words(std::string_view text);

// A head in UTF-16 with a byte-order mark whose text opens a tag (XML and its vocabularies
// saved by tools that write UTF-16), decoded to UTF-8 without the mark and cut to at most
// 4096 bytes at a character boundary; nullopt for any other head. Unpaired surrogates
// become U+FFFD. The XML sniffers then read it like any UTF-8 head.
std::optional<std::vector<std::uint8_t>> utf16_markup_as_utf8(Bytes head);

// Whether the head opens as an XML document: after byte-order marks, white space and
// comments, an XML declaration, a document type declaration or a start tag (a name, then
// white space, '>' or "/>"). Such a file is XML, whatever words its text holds, so the
// sniffers of plain-text formats are not asked about it. An IRI in angle brackets, as an
// N-Triples line opens, is no tag.
bool opens_as_xml_document(Bytes head);

// Whether the file's name says program source (.c, .go, .java, .js, .py, .rb, .rs, .ts and
// the like). Source code quotes data formats in its comments and strings, so for such a
// file the content sniffers that read text anywhere in the head (plain-text formats, XML
// roots after other text) are not asked: only a head that opens the file as its format
// (a signature, an XML document, JSON) still decides.
bool named_as_program_source(std::string_view path);

// ---- tests shared by both detection paths ----------------------------------------------

// At least 4 bytes, "CDF" and a fourth byte of 1, 2 or 5 (classic, 64-bit offset and
// 64-bit data netCDF).
bool is_netcdf_head(Bytes head);

// An SVG export of the draw.io editor: the root svg tag carries the diagram model, escaped,
// in its content attribute (the tag usually runs on past the head).
bool is_drawio_svg_head(Bytes head);

// ---- path names ------------------------------------------------------------------------

// The path's components as path iteration yields them: repeated separators count as one,
// "." components other than a leading one are dropped, a trailing separator is ignored.
// The last three are what detection by name needs; a component that is not a plain name
// (the root, a leading ".", "..") is nullopt, as is a missing one.
struct PathTail {
  std::optional<std::string_view> file_name;    // the last component
  std::optional<std::string_view> parent_name;  // the one before it
  std::optional<std::string_view> grandparent_name;
};
PathTail path_tail(std::string_view path);

// ---- stages of content sniffing --------------------------------------------------------

// Stage 1: the nine container probes. Never fails; nothing found is nullopt.
std::optional<FormatTag> probe_containers(const DetectInput& input);
// Stage 3: the HDF5 probe.
bool probe_hdf5(const DetectInput& input);
// The late ZIP pass of the head tests: a tag, no match, or one of its two errors.
Result<std::optional<FormatTag>> late_zip_pass(const DetectInput& input);
// Stage 4: the ordered head tests; an error only from the late ZIP pass.
Result<std::optional<FormatTag>> run_head_tests(const DetectInput& input, Bytes head);
// Stage 5: the text tail; nullopt when nothing matched.
std::optional<FormatTag> run_text_tail(const DetectInput& input, Bytes head);
// Stage 6: Unsupported "cannot determine format for ...".
ConvertError undetermined_format(const Path& path);

}  // namespace lq::detect
