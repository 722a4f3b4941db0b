// The formatting of a Word binary document, as far as its pages show it: the style sheet
// (STSH) with each style's character and paragraph properties along its base chain, the
// font table, the character and paragraph property runs of the formatted disk pages (FKPs)
// and their mapping from file offsets to the main story's character positions through the
// pieces. Formatting is a courtesy to the text: a structure that does not read leaves the
// text with the properties read so far, never fails the conversion. Private to this folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "legacy_office/internal.hpp"

namespace lq::legacy_office {

// The character properties the pages draw; each set or unset.
struct WordCharProps {
  std::optional<double> size;  // points
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> hidden;
  std::optional<std::uint16_t> font;  // index into the font table
  std::optional<std::string> color;   // "#rrggbb"; unset for automatic
  std::optional<std::uint16_t> char_style;
};

// The paragraph properties the pages draw; each set or unset. Lengths in points.
struct WordParaProps {
  std::optional<double> before;
  std::optional<double> after;
  std::optional<std::uint8_t> outline_level;  // 0 to 8 for heading levels 1 to 9, 9 for body text
  std::optional<bool> contextual_spacing;
  std::optional<std::uint16_t> list;  // the list override (1-based; 0 for none) and its level
  std::optional<std::uint8_t> list_level;
};

// One property operation (sprm) of a grpprl: its code and its operand's bytes.
struct WordSprm {
  std::uint16_t code = 0;
  Bytes operand;
};

// What a paragraph mark says of the table it stands in: the paragraph is in a table's cell
// (sprmPFInTable), or ends its row (sprmPFTtp), and the row-end mark's row definition
// (sprmTDefTable): the cells' boundaries in points from the first one's left edge and each
// cell's lined sides (bit 0 top, 1 right, 2 bottom, 3 left, the table's borders where a
// cell has none of its own), and half the gap between cells (sprmTDxaGapHalf).
struct WordTableMark {
  bool in_table = false;
  bool row_end = false;
  std::vector<double> edges;
  std::vector<std::uint8_t> sides;
  std::optional<double> gap_half;
  std::optional<double> cell_padding;  // sprmTCellPadding(Default): the left padding, points
  std::optional<double> cell_top, cell_bottom;  // and the top and bottom padding
  // The paragraph's space above and below, as its style and its own properties give them.
  double before = 0;
  double after = 0;
};

// The table operations of a paragraph's grpprl.
void apply_word_table_sprms(Bytes grpprl, WordTableMark& mark);

// The operations of a grpprl one at a time, in order; the walk ends at the first operation
// that runs past the grpprl's end.
class WordSprmReader {
 public:
  explicit WordSprmReader(Bytes grpprl) : grpprl_(grpprl) {}
  bool next(WordSprm& out);

 private:
  Bytes grpprl_;
  std::size_t at_ = 0;
};

// Each property set in `source` replaces the one of `target`.
void merge_word_char_props(WordCharProps& target, const WordCharProps& source);
void merge_word_para_props(WordParaProps& target, const WordParaProps& source);

// Applies the character operations of a grpprl to `props`; a toggle that says "as the
// style" or "the style's opposite" takes `style` for the style's value.
void apply_word_char_sprms(Bytes grpprl, WordCharProps& props, const WordCharProps& style);
void apply_word_para_sprms(Bytes grpprl, WordParaProps& props);

// The paragraph style a PAPX names (its first two bytes) and its operations after them.
struct WordStyle {
  bool paragraph = false;      // a paragraph style; else a character style (or another kind)
  std::uint16_t sti = 0x0FFE;  // the built-in style it is, 0x0FFE for a user style
  // Resolved along the base chain: what the style and its bases set.
  WordCharProps chars;
  WordParaProps para;
};

struct WordStyleSheet {
  std::vector<WordStyle> styles;   // by istd; a missing style is an empty entry
  std::uint16_t default_font = 0;  // the document's default font, an index into the font table
  bool read = false;               // the sheet was found and read
};

// The style sheet of the table stream's STSH, resolved; empty when it does not read.
WordStyleSheet read_word_style_sheet(Bytes stsh);

// The font names of the table stream's SttbfFfn, by index; empty when it does not read.
std::vector<std::string> read_word_font_names(Bytes sttbf_ffn);

// A run of the formatted disk pages: file offsets [fc_begin, fc_end) and the operations
// that apply there (a span of the WordDocument stream), and for paragraph runs the style.
struct WordFcRun {
  std::uint64_t fc_begin = 0;
  std::uint64_t fc_end = 0;
  Bytes grpprl;
  std::uint16_t istd = 0;
};

// The runs of the FKPs a PlcfBteChpx (`paragraphs` false) or PlcfBtePapx lists, in file
// order; those read before a fault when one does not read.
std::vector<WordFcRun> read_word_fkp_runs(Bytes word_document, Bytes plcf_bte, bool paragraphs);

// A piece of text: character positions [cp_begin, cp_end) stored from byte `fc` of the
// WordDocument stream, one byte a character (`compressed`) or two.
struct WordPieceSpan {
  std::uint64_t cp_begin = 0;
  std::uint64_t cp_end = 0;
  std::uint64_t fc = 0;
  bool compressed = false;
};

// The pieces of a CLX's piece table in CP order; none when it does not read.
std::vector<WordPieceSpan> word_piece_spans(Bytes clx);

// A stretch of character positions and the FKP run that covers it (an index into the runs).
struct WordCpRun {
  std::uint64_t cp_begin = 0;
  std::uint64_t cp_end = 0;
  std::size_t run = 0;
};

// The FC runs laid over the pieces as CP stretches, in CP order, clipped to [0, cp_limit).
std::vector<WordCpRun> word_cp_runs(const std::vector<WordPieceSpan>& pieces, const std::vector<WordFcRun>& runs,
                                    std::uint64_t cp_limit);

// A level of a list: its first number, its number format (nfc), what follows its mark (0
// a tab, 1 a space, 2 nothing) and its number text, whose bytes 0 to 8 stand for the numbers
// of those levels.
struct WordListLevel {
  std::int32_t start = 1;
  std::uint8_t nfc = 0;
  std::uint8_t follow = 0;
  std::string text;
};
struct WordList {
  std::int32_t lsid = 0;
  std::vector<WordListLevel> levels;  // one for a simple list, else nine
};
struct WordLists {
  std::vector<WordList> lists;
  std::vector<std::int32_t> override_lists;  // the list each override (by index less one) names
};
// The counts of each list's levels so far, by list id.
using WordListCounts = std::unordered_map<std::int32_t, std::array<std::uint32_t, 9>>;

// The lists of the table stream: `lists` from the PlfLst on (its LVLs follow it beyond its
// `list_bytes`), `overrides` the PlfLfo. What does not read is left out.
WordLists read_word_lists(Bytes lists, std::uint64_t list_bytes, Bytes overrides);

// The mark of the next paragraph of override `ilfo` at level `ilvl`, counted in `counts`,
// with a space after it where its level puts a tab or a space; empty for none.
std::string word_list_mark(const WordLists& lists, WordListCounts& counts, std::uint16_t ilfo, std::uint8_t ilvl);

// What the walk of the main story needs to style its paragraphs.
struct WordFormatting {
  WordStyleSheet sheet;
  std::vector<std::string> fonts;
  std::vector<WordFcRun> char_runs;
  std::vector<WordFcRun> para_runs;
  std::vector<WordCpRun> char_cps;
  std::vector<WordCpRun> para_cps;
  WordLists lists;
};

// The formatting of the main story, or nothing when the document has no readable style
// sheet (its paragraphs are then plain text).
std::optional<WordFormatting> read_word_formatting(const CompoundFile& file, Bytes word_document, const WordFib& fib,
                                                   const std::vector<WordPieceSpan>& pieces);

// One paragraph's text in runs of one character stretch each, to be styled.
struct WordTextRun {
  std::string text;
  std::size_t char_cp = SIZE_MAX;  // index into char_cps, SIZE_MAX for none
};

// The stretch of char_cps holding `cp`, looked up from `cursor` on (which moves forward,
// for a walk in CP order); SIZE_MAX when none holds it.
std::size_t word_char_cp_run(const WordFormatting& format, std::uint64_t cp, std::size_t& cursor);

// A paragraph styled: its block (a heading when its style or outline level says so, else a
// paragraph, or a list item marked as its list counts, set at the faces' widths; its
// spacing left to the caller), the style it is
// of, the space its style puts above and below it, the height of its largest line, and
// whether it shows any text.
struct WordStyledParagraph {
  DocumentBlock::RichText block;
  std::uint16_t istd = 0;
  double before = 0;
  double after = 0;
  double line_height = 0;
  bool contextual_spacing = false;
  bool empty = true;
};

// The paragraph of `runs` whose mark stands at `mark_cp`; `para_cp` is the cursor into
// para_cps, moved forward.
WordStyledParagraph word_styled_paragraph(const WordFormatting& format, const std::vector<WordTextRun>& runs,
                                          std::uint64_t mark_cp, std::size_t& para_cp, WordListCounts& list_counts);

// Reads the text of the CP range [begin, end) of the document's stories; nothing when it
// does not read.
using WordStoryReader = std::function<std::optional<std::string>(std::uint64_t begin, std::uint64_t end)>;

// The table mark of the paragraph whose mark stands at `cp`; `cursor` (a cursor into
// para_cps) moves forward.
WordTableMark word_table_mark(const WordFormatting& format, std::uint64_t cp, std::size_t& cursor);

// The header and footer of the first section, for every page: the odd header and footer
// stories the header story's PLC marks out (CPs from `header_start`, where the header story
// begins), in `type`, their PAGE and NUMPAGES fields as the furniture's marks. Empty when
// the document has none.
PageFurniture word_page_furniture(const WordStoryReader& read_story, Bytes header_plc, std::uint64_t header_start,
                                  const StyledRun& type);

// The normal style's type (its size, face, weight and slant), for text the walk does not style.
StyledRun word_normal_type(const WordFormatting& format);

}  // namespace lq::legacy_office
