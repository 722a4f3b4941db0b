// Shared pieces of the markup readers: the Markdown grammar (blocks, inline text, images,
// reference definitions and text limits), the control-character filter of the notebook and
// Quarto readers, the base folder of local images and the legacy text decoder of the
// subtitle and RTF readers. The notebook, Quarto and later markup readers call these; their
// contracts are stated here.
//
// Every function is pure (except canonical_input_dir, which asks the file system), keeps no
// state between calls and may run on any thread. Texts in and out are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

// Validated local images by reference text exactly as written (embed_local_image's map).
using ImageMap = std::unordered_map<std::string, EmbeddedImage>;

// ---- Markdown text limits ------------------------------------------------------------

inline constexpr std::uint64_t kMaxMarkdownLines = 1000000;
inline constexpr std::uint64_t kMaxMarkdownLineBytes = 1048576;
inline constexpr std::size_t kMaxMarkdownImageMatches = 10001;
inline constexpr std::size_t kMaxMarkdownImageSources = 10000;

// Success, or LimitExceeded "Markdown input exceeds 1000000 lines" (the 1000001st line,
// even an empty one) or "Markdown line {n} exceeds 1048576 bytes" (n counted from 1; the
// line break is not counted). The first failing line decides.
Status check_markdown_limits(std::string_view text);

// ---- Markdown images and reference definitions ---------------------------------------

// One inline image "![alt](source ...)" of a text: `alt` as written (not processed),
// `source` the destination (the first word, or the text inside "<...>"), [start, end) its
// byte span from the "!" to just past the ")".
struct MarkdownImageMatch {
  std::string alt;
  std::string source;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The inline images of a text in order, at most 10001. Escaped "\![" and "![" inside a code
// span are skipped; a candidate whose destination is empty or holds a parenthesis is not an
// image. Linear in the text: every look-ahead resumes where the previous one stopped.
std::vector<MarkdownImageMatch> find_markdown_images(std::string_view text);

// The image sources of the lines the block grammar can draw images from (paragraph and
// stand-alone image lines outside fences), in order with repeats, at most 10000; the flag
// tells that more existed. The pair goes to embed_local_image.
struct MarkdownImageSources {
  std::vector<std::string> sources;
  bool overflow = false;
};
MarkdownImageSources collect_markdown_image_sources(std::string_view text);

// The label key: the label's words joined by one space, ASCII letters lower-cased.
std::string normalize_reference_label(std::string_view text);
// Rewrites reference-style images ("![alt][label]", "![label][]", "![label]") into inline
// images "![alt](<destination>)", and links "[text][label]" into "[text](<destination>)",
// with the document's own definitions, and blanks the definition lines (fenced lines are
// copied unchanged). A definition starts outside any
// paragraph, indented at most three spaces; its label, destination and title may each go on
// to a following line (never across a blank line). A text without any definition comes
// back unchanged. Fails with LimitExceeded "expanded Markdown reference images exceed
// maximum bytes ({cap})" or the error of check_markdown_limits on the result.
Result<std::string> expand_reference_images(std::string_view text, std::uint64_t cap);

// ---- Markdown inline text and blocks -------------------------------------------------

// Plain text of one piece of inline Markdown: emphasis, strong, code and strike-through
// markers removed ("snake_case" and "2*3" keep theirs), link and image texts kept and
// targets dropped, <br> as a line feed, simple tags removed, autolinks kept without their
// brackets, ten named entities resolved, backslash escapes honoured. Never fails; linear.
std::string markdown_inline_text(std::string_view text);

// The same inline Markdown as styled runs: emphasis italic and strong emphasis bold by the
// delimiter rules of the common Markdown grammar ("foo*bar*" is "foo" and an italic "bar";
// markers no rule pairs stay as text), code spans literal and monospace, link texts in the
// link colour; everything else as markdown_inline_text reads it. Unstyled text has every
// field unset. Never fails; linear apart from a bounded look-back per closing marker.
//
// With `tex_math`, "$...$" (an opening "$" before a non-space, a closing one after a
// non-space and not before a digit) and "$$...$$" are formulas set on the line: letters in
// italic serif, scripts at 0.7 of the size raised by 0.45 or lowered by 0.3 of it (sizes
// and shifts from `base_size`, the block's text size), fractions and roots in linear form.
// A formula the math parser refuses stays as written and sets `*kept_math_source`.
// With `backslash_math` (R Markdown and Quarto), "\(...\)" and "\[...\]" are formulas too, not
// escaped brackets.
struct MarkdownInlineOptions {
  bool tex_math = false;
  double base_size = 11;
  bool backslash_math = false;
};
std::vector<StyledRun> markdown_inline_runs(std::string_view text, const MarkdownInlineOptions& options = {},
                                            bool* kept_math_source = nullptr);

// The cells of one pipe-table line, each trimmed and passed through markdown_inline_text.
std::vector<std::string> markdown_table_cells(std::string_view line);

struct MarkdownBlocks {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> warnings;  // each text once, in order of first appearance
};

// The Markdown block grammar: headings (ATX and setext), fenced code, rules, block quotes,
// pipe tables, list items (bullets, task boxes, numbers, definitions, footnotes), images and
// paragraphs. Images are drawn only from `images` (looked up by source exactly as written);
// a missing one becomes "[Image omitted: alt]" and a warning. At most 10000 images per call.
// Never fails; apply check_markdown_limits first, it has no limits of its own.
MarkdownBlocks parse_markdown_blocks(std::string_view text, const ImageMap& images);
// The same with TeX math (notebook and Quarto text): inline formulas as
// markdown_inline_runs sets them, and "$$...$$" in a paragraph as a display formula block
// of its own; a formula the parser refuses stays as written, with the notice
// kMarkdownMathKeptNotice.
// The math environments (equation, align, gather, multline, eqnarray) are display formulas
// too, as blocks of their own or inside a paragraph.
MarkdownBlocks parse_markdown_blocks_with_math(std::string_view text, const ImageMap& images);
// The same as R Markdown and Quarto read it: "\(...\)" is an inline formula and "\[...\]" a
// display one, not escaped brackets.
MarkdownBlocks parse_quarto_markdown_blocks(std::string_view text, const ImageMap& images);
inline constexpr std::string_view kMarkdownMathKeptNotice =
    "TeX math that could not be laid out was kept as its source text";

// ---- shared helpers of the markup readers --------------------------------------------

// The canonical (absolute, links resolved) folder that holds the input: its parent, or "."
// when the path has none. Io on failure, "file name contained an unexpected NUL byte" for a
// path with a NUL byte.
Result<Path> canonical_input_dir(const Path& input_path);

// The text without control characters: tab, line feed and carriage return stay; every other
// character below U+0020, U+007F and U+0080 to U+009F is dropped.
std::string strip_control_characters(std::string_view text);

// Whether the text holds a control character (U+0000-U+001F, U+007F-U+009F).
bool holds_control_character(std::string_view text);

// Whether the reference ends in ".png", ".jpg" or ".jpeg" (ASCII case folded).
bool has_png_or_jpeg_extension(std::string_view reference);

// ---- legacy text encodings -----------------------------------------------------------

// A single- or multi-byte legacy encoding, decoded with malformed or unmapped input written
// as U+FFFD. Windows-1252 follows the web's mapping (its five unassigned bytes give the C1
// controls); the others go through the C library's converters.
enum class LegacyEncoding {
  Windows1252,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  ShiftJis,
  Gbk,
  EucKr,
  Big5,
  Macintosh,
  Ibm437,
  Ibm850,
  Iso8859_2,
  Iso8859_7,
  Iso8859_15,
  Utf8,
  Utf16Le,
  Utf16Be,
};

struct LegacyDecode {
  std::string text;
  bool replaced = false;  // some input was malformed or unmapped
};
LegacyDecode decode_legacy_text(std::string_view bytes, LegacyEncoding encoding);

}  // namespace lq

namespace lq {

// ---- text-level readers of the markup formats ----------------------------------------
// Each takes the whole decoded input and gives its blocks and notices as its converter
// would hand them to the renderer (images only from `images`); the converter entries add
// reading, decoding, image embedding and rendering around them.

// Org-mode: the text limits (67108864 bytes, 200000 lines, 1048576 bytes a line), then the
// line grammar.
Result<MarkdownBlocks> parse_org_blocks(std::string_view text, const ImageMap& images);
// AsciiDoc: the block grammar with the images directory of the document; the whole text
// as one paragraph when the grammar yields nothing.
MarkdownBlocks parse_asciidoc_blocks(std::string_view text, const std::optional<std::string>& images_dir,
                                     const ImageMap& images);
// SubRip (web_vtt false) or WebVTT cues of a UTF-8 text, with the counted notices.
Result<MarkdownBlocks> parse_subtitle_cues(std::string_view text, bool web_vtt);
// A SubRip ("," before the milliseconds, hours of two digits or more) or WebVTT ("." and
// optional hours) timestamp in milliseconds; nothing when it does not read or overflows.
std::optional<std::uint64_t> parse_subtitle_timestamp(std::string_view text, bool web_vtt);
// HH:MM:SS.mmm, hours widening past 99.
std::string format_subtitle_timestamp(std::uint64_t ms);
// RTF bytes from the header on: paragraphs, page breaks and pictures, with the notices.
Result<MarkdownBlocks> parse_rtf_blocks(std::string_view input);
// The same, and the page size and margins the document and its first section set (A4 with
// the default margins for what they leave out).
Result<MarkdownBlocks> parse_rtf_blocks(std::string_view input, PageGeometry& page);
// DocBook: the content pass over the document under its event budget (the image pass and
// the embedding come first in the converter).
Result<MarkdownBlocks> walk_docbook(std::string_view text, const ImageMap& images, std::uint64_t event_limit);
// reStructuredText: the text limits (200000 lines, 1048576 bytes a line), then the line
// grammar of titles, lists, literal blocks, tables and directives.
Result<MarkdownBlocks> parse_rst_blocks(std::string_view text, const ImageMap& images);
// reStructuredText inline markup removed, its text kept (roles, emphasis, literals, links).
std::string render_rst_inline(std::string_view text);
// The same text as styled runs: strong bold, emphasis and title references italic, inline
// literals and code roles monospace, links in the link colour.
std::vector<StyledRun> render_rst_inline_runs(std::string_view text);

// ---- styled runs ----------------------------------------------------------------------

namespace markup {

// A run of unstyled text.
inline StyledRun plain_run(std::string text) {
  StyledRun run;
  run.text = std::move(text);
  return run;
}

// A block of inline text: a rich-text block when some run carries a style of its own, else
// the plain heading, paragraph or list item of the same text.
DocumentBlock styled_or_plain_block(std::vector<StyledRun> runs, RichTextKind kind);

}  // namespace markup

}  // namespace lq
