// The state of one RTF read, shared by the body reader (rtf.cpp) and the picture
// destination (rtf_picture.cpp). One reader per conversion; nothing outlives the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"

namespace lq::rtf {

inline constexpr std::uint64_t kMaxTokens = 10000000;
inline constexpr std::size_t kMaxGroupDepth = 256;
inline constexpr std::uint64_t kMaxTextBytes = 33554432;
inline constexpr std::size_t kMaxBlocks = 200000;
inline constexpr std::int64_t kMaxBinaryBytes = 67108864;

struct GroupState {
  std::uint64_t unicode_skip = 1;
  std::uint16_t code_page = 1252;
  bool skipping = false;
  bool ignorable = false;
  // The group is a field's instruction (or inside one): its text is kept aside, not shown.
  bool field_instruction = false;
  // The group is the font table (or a font of it): its text names the fonts.
  bool font_table = false;
  // The character formatting of the group: size in half-points, weight, slant and font
  // (\f; -1 for the document's default font). \plain resets it.
  std::uint16_t half_points = 24;
  bool bold = false;
  bool italic = false;
  std::int32_t font = -1;
};

// The type of a stretch of text, as the group's formatting gives it.
struct RtfCharType {
  std::uint16_t half_points = 24;
  bool bold = false;
  bool italic = false;
  std::int32_t font = -1;
  bool operator==(const RtfCharType&) const = default;
};

// The paragraph formatting since the last \pard: the space above and below in points and
// the outline level (0 to 8 for headings).
struct RtfParaFormat {
  double before = 0;
  double after = 0;
  std::optional<std::uint8_t> outline;
};

inline constexpr std::size_t kMaxRtfFonts = 1024;
inline constexpr std::size_t kMaxRtfFontNameBytes = 128;

// A field being read: the group depth it opened at, its instruction as written (the first
// kMaxFieldInstructionBytes bytes), and where the text stood when it began, to tell
// whether its result showed anything.
inline constexpr std::size_t kMaxOpenFields = 32;
inline constexpr std::size_t kMaxFieldInstructionBytes = 1024;
struct OpenField {
  std::size_t depth = 0;
  std::string instruction;
  std::size_t paragraph_bytes = 0;
  std::size_t blocks = 0;
  std::size_t note_depth = 0;
};

// The page words of the document and of its first section, in twips, as given.
struct RtfPageWords {
  std::optional<std::int32_t> width, height, left, right, top, bottom;
  bool landscape = false;
};

// A table being read: the cell boundaries (\cellx, twips) and lined sides of the row being
// defined, the row's finished cells, and the rows so far, each cell with its lined sides
// (bit 0 top, 1 right, 2 bottom, 3 left).
inline constexpr std::size_t kMaxRtfTableCells = 64;
inline constexpr std::size_t kMaxRtfTableRows = 200000;
struct RtfTableState {
  std::vector<std::int32_t> cellx;
  std::vector<std::uint8_t> cell_sides;
  std::uint8_t pending_sides = 0;  // of the cell whose \cellx comes next
  std::int8_t last_side = -1;      // the side the last border word named (4 to 9: the row's)
  std::uint8_t row_sides = 0;      // \trbrdrt, r, b, l as bits 0 to 3; h (4) and v (5) inside
  std::int32_t left = 0;           // \trleft
  std::int32_t gap = 108;          // \trgaph: half the space between cells
  // The left padding of the first cell (\clpadl) and of the row's cells (\trpaddl), twips:
  // where given, they stand for the gap.
  std::optional<std::int32_t> cell_padding, row_padding;
  // The first cell's top and bottom padding (\clpadt, \clpadb, twips) and its paragraph's
  // space above and below (points).
  std::optional<std::int32_t> cell_top, cell_bottom;
  std::optional<std::pair<double, double>> cell_spacing;
  bool in_table = false;  // \intbl since the last \pard
  std::vector<std::string> cells;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<std::uint8_t>> sides;
  std::vector<double> widths;  // points, of the first row
  std::optional<RtfCharType> type;
};

struct PictureTotals {
  std::uint64_t pictures = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t data_uri_bytes = 0;
  std::uint64_t pixels = 0;
};

// A control word as lexed: lower-cased name, optional signed 32-bit parameter, and the
// position after it (its delimiting space consumed).
struct ControlWord {
  std::string name;
  std::optional<std::int32_t> parameter;
  std::size_t next = 0;
};
ControlWord lex_control_word(std::string_view input, std::size_t at);

struct Reader {
  std::string_view input;
  std::vector<GroupState> stack;  // saved states of the enclosing groups
  GroupState live;
  std::uint64_t tokens = 0;
  std::uint64_t pending_skip = 0;
  std::string ansi_bytes;
  std::optional<char16_t> pending_high_surrogate;
  std::string paragraph;
  std::uint64_t text_bytes = 0;
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> notices;
  bool styling_noticed = false;
  bool embedded_noticed = false;
  bool section_noticed = false;
  bool code_page_noticed = false;
  bool invalid_ansi_noticed = false;
  bool first_picture_seen = false;
  PictureTotals pictures;
  RtfPageWords document_page;  // \paperw, \margl, ... and \landscape
  RtfPageWords section_page;   // \pgwsxn, \marglsxn, ... and \lndscpsxn of the first section
  bool past_first_section = false;
  // Where the page break of the last \sect stands in `blocks`, until the next section's
  // words say whether it starts a page (\sbkpage, the default) or goes on (\sbknone).
  std::optional<std::size_t> section_break_at;
  // Footnotes, then endnotes, shown once after the main text. While a note's group is open,
  // `blocks` holds the notes of its kind read so far and `body_blocks` the document's, swapped
  // back when the group closes; the body paragraph the note interrupted waits in
  // `body_paragraph`. Footnotes count 1, 2, 3 and endnotes i, ii, iii.
  std::vector<DocumentBlock> body_blocks;
  std::vector<DocumentBlock> footnotes;
  std::vector<DocumentBlock> endnotes;
  std::string body_paragraph;
  std::size_t note_depth = 0;  // the group depth of the open note; 0 when none is open
  bool note_is_endnote = false;
  std::uint64_t footnote_count = 0;
  std::uint64_t endnote_count = 0;
  // The body's last automatic mark, numbered as a footnote until its note says otherwise.
  std::optional<std::size_t> body_mark_at;
  std::size_t body_mark_bytes = 0;
  // The open fields, innermost last; fields nested deeper than kMaxOpenFields are read as
  // their results alone.
  std::vector<OpenField> fields;
  // Styling, for a document that has a style sheet (as office suites write them): the
  // paragraph's text is set in the types its groups give, stretch by stretch (`spans`: where
  // each type starts in `paragraph`), with its paragraph formatting; empty paragraphs give
  // their line's space to the next. Without a style sheet paragraphs are plain text.
  bool styled = false;
  std::int32_t default_font = 0;
  std::unordered_map<std::int32_t, std::string> fonts;
  std::optional<std::int32_t> font_entry;  // the font whose name the font table is giving
  std::vector<std::pair<std::size_t, RtfCharType>> spans;
  std::vector<std::pair<std::size_t, RtfCharType>> body_spans;  // the body's, while a note is read
  RtfParaFormat para;
  double pending_space = 0;
  RtfTableState table;

  void notice(std::string_view text);
  // Appends text to the paragraph, noting where the group's type starts when styled.
  void append_text(std::string_view text);
  // The paragraph as a styled block, or its space given to the next when it is empty
  // (rtf_styles.cpp).
  void flush_styled_paragraph(std::string_view trimmed);
  // A control word of character or paragraph formatting or of the font table; true when it
  // was one (rtf_styles.cpp).
  bool style_word(const ControlWord& word);
  // A control word of a table (row definition, cell and row ends, \intbl); true when it
  // was one (rtf_tables.cpp).
  Result<bool> table_word(const ControlWord& word);
  // The table read so far as one block, when it has rows (rtf_tables.cpp).
  Status flush_table();
  Status flush_ansi();
  Status flush_paragraph();
  Status push_char(char32_t c);
  Status push_utf16_unit(char16_t unit);
  Status emit_pending_surrogate();
  Status check_block_count() const;
};

// The name of font `font` of the font table (-1: the document's default font), or the
// default face when the table names none (rtf_styles.cpp).
std::string font_family_name(const Reader& r, std::int32_t font);

// Runs the picture destination that starts at `at` (after "\pict" and its delimiter) to its
// closing brace, pops the group that held it and returns the position after the brace.
Result<std::size_t> scan_rtf_picture(Reader& reader, std::size_t at);

}  // namespace lq::rtf
