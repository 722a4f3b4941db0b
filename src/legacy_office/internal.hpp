// Private declarations of the legacy Office readers: the Word binary document structures
// (the FIB, the piece table, the text runs and the walk of the main story into blocks) and
// the PowerPoint binary records (record headers, the edit chain, the persist directories,
// the slide list and the text atoms). Each reader works on a byte span it does not own and
// proves every field lies inside its record and stream before it reads it; nothing throws.
// The converter entries and content sniffers are declared in legacy_office/legacy_office.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/conversion_budget.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "input/compound_file.hpp"

namespace lq::legacy_office {

// The smallest compound file: its header sector alone.
inline constexpr std::uint64_t kMinCompoundBytes = 512;

using Bytes = std::span<const std::uint8_t>;

// Compound-file inputs are at least 512 bytes long and begin with the compound-file
// signature.
bool is_compound_input(Bytes input);

// UTF-16LE code units appended to `out` as UTF-8, a surrogate pair as one character and an
// unpaired surrogate as U+FFFD (the unit after an unpaired high surrogate is read on its
// own). Stops at a unit 0 when `stop_at_nul` is set and once `out` would hold more than
// `max_bytes`. An odd trailing byte is the caller's to refuse.
enum class Utf16Outcome : std::uint8_t { Clean, Replaced, Nul, TooLong };
Utf16Outcome append_utf16le(Bytes bytes, std::string& out, std::uint64_t max_bytes, bool stop_at_nul);

// Warning lists hold each text once, in order of first appearance (add_warning_to_list).

// ---------------------------------------------------------------------------------------
// Word documents (word97_fib.cpp, word97_text.cpp, word97_blocks.cpp)

inline constexpr std::uint64_t kMaxWordStreamBytes = 67108864;
inline constexpr std::uint64_t kMaxWordTextBytes = 50331648;

// Where a structure of the table stream lies: its offset and size.
struct WordFcLcb {
  std::uint64_t fc = 0;
  std::uint64_t lcb = 0;
};

struct WordFib {
  std::uint64_t cb_mac = 0;
  std::uint64_t ccp_text = 0;
  // The CP counts of the stories after the main one, in the order they follow it:
  // footnotes, headers and footers, comments, endnotes, text boxes, header text boxes.
  std::array<std::uint64_t, 6> story_cps{};
  std::uint64_t total_cps = 0;
  std::uint64_t fc_min = 0;
  std::uint64_t fc_mac = 0;
  std::uint64_t fc_clx = 0;
  std::uint64_t lcb_clx = 0;
  // The footnote and endnote reference PLCs (their CPs in the main story).
  std::uint64_t fc_footnote_refs = 0;
  std::uint64_t lcb_footnote_refs = 0;
  std::uint64_t fc_endnote_refs = 0;
  std::uint64_t lcb_endnote_refs = 0;
  // The section table (PlcfSed): the CPs where sections end and a descriptor for each.
  std::uint64_t fc_section_table = 0;
  std::uint64_t lcb_section_table = 0;
  // The formatting: the style sheet, the character and paragraph bin tables and the font
  // table; and the PLC of the header and footer stories.
  WordFcLcb style_sheet;
  WordFcLcb char_bins;
  WordFcLcb para_bins;
  WordFcLcb font_table;
  WordFcLcb header_plc;
  // The list definitions (PlfLst) and the list overrides (PlfLfo).
  WordFcLcb list_table;
  WordFcLcb list_overrides;
  std::uint16_t lid = 0;
  bool complex = false;
  bool encrypted = false;
  bool which_table = false;
  bool template_file = false;
  bool far_east = false;
};

// The FIB at the start of a WordDocument stream, validated field by field.
Result<WordFib> parse_word_fib(Bytes word_document);

// The page size, margins and orientation of the first section: the properties (SEPX) its
// descriptor in the section table points at, in the WordDocument stream. Nothing when the
// section sets none of them or its properties do not read; what it leaves out keeps the
// default page's value.
std::optional<PageGeometry> word_first_section_page(Bytes word_document, Bytes section_table);

// The encoding label of 8-bit text for a FIB language id; nothing where the id says nothing
// reliable (an English far-east document).
std::optional<std::string_view> word_code_page_for_lid(std::uint16_t lid, bool far_east);

// The lcb bytes at fc of a table stream.
Result<std::vector<std::uint8_t>> read_word_table_range(const CompoundFile& file, std::string_view stream_name,
                                                        std::uint64_t fc, std::uint64_t lcb);

// The main story of a complex document through the CLX's piece table.
Result<std::string> read_word_piece_table_text(Bytes word_document, std::uint64_t cb_mac, std::uint64_t ccp_text,
                                               Bytes clx, std::optional<std::string_view> code_page,
                                               std::vector<std::string>& warnings);

// The text of the CP range [cp_begin, cp_end) of a complex document, as far as the piece
// table covers it: the stories after the main one.
Result<std::string> read_word_piece_table_range(Bytes word_document, std::uint64_t cb_mac, std::uint64_t cp_begin,
                                                std::uint64_t cp_end, Bytes clx,
                                                std::optional<std::string_view> code_page,
                                                std::vector<std::string>& warnings);

// The text of the CP range [cp_begin, cp_end) of a non-complex document, when its text
// range holds every story; empty otherwise.
Result<std::string> read_word_simple_range(Bytes word_document, const WordFib& fib, std::uint64_t cp_begin,
                                           std::uint64_t cp_end, std::optional<std::string_view> code_page,
                                           std::vector<std::string>& warnings);

// The main story of a non-complex document: one run of text from fcMin.
Result<std::string> read_word_simple_text(Bytes word_document, const WordFib& fib,
                                          std::optional<std::string_view> code_page,
                                          std::vector<std::string>& warnings);

// Text runs: UTF-16LE, or 8-bit bytes in a code page (Windows-1252 with a warning when the
// FIB gives none). Both append to `out`.
Status decode_word_utf16(Bytes bytes, std::string& out, std::vector<std::string>& warnings);
Status decode_word_compressed(Bytes bytes, std::optional<std::string_view> code_page, std::string& out,
                              std::vector<std::string>& warnings);

// The main-story text cut into paragraph and page-break blocks: cell and row marks become a
// visible separator, tabs four spaces, fields their shown results, object anchors a
// placeholder.
// `marks`, when given, are the numbers that the story's automatic note reference marks show,
// in order; a mark past their end is left out.
// `format`, when given, styles the paragraphs of the main story (word97_format.hpp): each
// becomes rich text in its style's type and spacing instead of plain text.
struct WordFormatting;
Result<std::vector<DocumentBlock>> word_text_to_blocks(std::string_view text, std::vector<std::string>& warnings,
                                                       const std::vector<std::string>* marks = nullptr,
                                                       const WordFormatting* format = nullptr);

// The reference CPs of a footnote or endnote PLC (n + 1 CPs, then n two-byte records); none
// when the PLC is absent or not of that shape.
std::vector<std::uint64_t> word_note_ref_cps(Bytes plc);

// The whole Word conversion over an input held in memory.
ConvertResult convert_doc_bytes(Bytes input, const ConvertOptions& options, std::string_view format_id, PageSink& sink);

// ---------------------------------------------------------------------------------------
// PowerPoint presentations (ppt97_records.cpp, ppt97_structure.cpp, ppt97_convert.cpp)

inline constexpr std::uint64_t kMaxPptStreamBytes = 67108864;
inline constexpr std::uint64_t kMaxPptTextBytes = 33554432;
inline constexpr std::uint64_t kMaxPptRecords = 1000000;
inline constexpr std::size_t kMaxPptBlocks = 500000;

inline constexpr std::uint16_t kPptSlideContainer = 0x03EE;
inline constexpr std::uint16_t kPptSlideAtom = 0x03EF;
inline constexpr std::uint16_t kPptMainMaster = 0x03F8;
inline constexpr std::uint16_t kPptClientTextbox = 0xF00D;
inline constexpr std::uint16_t kPptTextHeaderAtom = 0x0F9F;
inline constexpr std::uint16_t kPptTextCharsAtom = 0x0FA0;
inline constexpr std::uint16_t kPptTextBytesAtom = 0x0FA8;
inline constexpr std::uint16_t kPptOutlineTextRefAtom = 0x0F9E;

struct PptRecordHeader {
  std::uint64_t offset = 0;
  std::uint64_t body = 0;  // offset + 8
  std::uint64_t end = 0;   // body + recLen
  std::uint16_t type = 0;
  std::uint16_t instance = 0;
  std::uint8_t version = 0;
  bool is_container() const { return version == 0xF; }
};

// The record header at `offset`, whose record must end by `container_end` and the stream's end.
Result<PptRecordHeader> read_ppt_record_header(Bytes stream, std::uint64_t offset, std::uint64_t container_end);

// The direct children of a body, each counted in `budget` (above 1000000 the phase fails).
Result<std::vector<PptRecordHeader>> list_ppt_child_records(Bytes stream, std::uint64_t body, std::uint64_t end,
                                                            std::uint64_t& budget);

// Every record under a body in pre-order (a slide container's body is depth 0; the walk
// refuses to enter a body 64 levels down). `keep` selects the records handed to `out`.
Status walk_ppt_slide_records(Bytes stream, std::uint64_t body, std::uint64_t end, std::uint64_t& budget,
                              std::uint16_t keep_type, std::vector<PptRecordHeader>& out);

// What a text style sets of a paragraph or its characters, each unset where it says
// nothing: the alignment (0 left, 1 centre, 2 right, 3 justified, ...), the size in points,
// bold and italic.
struct PptTextLook {
  std::optional<std::uint16_t> align;
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
};

// Fills what `target` leaves unset from `source`.
void merge_ppt_text_look(PptTextLook& target, const PptTextLook& source);

// A run of a text box's style: `count` characters, the paragraphs' indent level.
struct PptStyleRun {
  std::uint64_t count = 0;
  std::uint16_t level = 0;
  PptTextLook look;
};

struct PptTextStyles {
  std::vector<PptStyleRun> paragraphs;
  std::vector<PptStyleRun> characters;
};

// The paragraph and character runs of a StyleTextPropAtom for a text of `chars` characters;
// reading stops at the first field past the record.
PptTextStyles parse_ppt_style_text_props(Bytes doc, const PptRecordHeader& atom, std::uint64_t chars);

// The levels (at most five) of a TxMasterStyleAtom, whose instance is its text type.
std::vector<PptTextLook> parse_ppt_master_style(Bytes doc, const PptRecordHeader& atom);

struct PptSlideEntry {
  std::vector<std::string> outline_texts;
  std::uint32_t persist_id_ref = 0;
  std::int32_t slide_id = 0;
};

struct PptPresentation {
  std::unordered_map<std::uint32_t, std::uint32_t> persist_offsets;
  std::vector<PptSlideEntry> slides;
  // The slide size of the DocumentAtom in master units (1/576 inch); 10 x 7.5 inches when
  // the atom gives none.
  std::int32_t slide_width = 5760;
  std::int32_t slide_height = 4320;
  // The persist references of the master slides by master id (the master slide list).
  std::unordered_map<std::uint32_t, std::uint32_t> master_persist;
  // The DocumentContainer's drawing group (PPDrawingGroup), which holds the picture store.
  std::optional<PptRecordHeader> drawing_group;
};

// Embedded picture data on one page and in the whole conversion, and the size of a metafile
// picture (compressed or inflated) that is converted.
inline constexpr std::uint64_t kMaxPptPageImageBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxPptImageBytes = std::uint64_t{128} << 20;
inline constexpr std::uint64_t kMaxPptMetafileBytes = 12582912;

// One entry of the picture store: its BLIP record inside the entry, or the offset and size
// of the record in the Pictures stream.
struct PptBlipEntry {
  std::optional<PptRecordHeader> embedded;
  std::uint32_t delay_offset = 0;
  std::uint32_t size = 0;
};

// The pictures shapes refer to by their 1-based store index.
struct PptPictures {
  Bytes doc;
  Bytes stream;  // the Pictures stream (empty when the file has none)
  std::vector<PptBlipEntry> store;
};

// The picture store of a drawing group (none without one).
Result<std::vector<PptBlipEntry>> read_ppt_blip_store(Bytes doc, const std::optional<PptRecordHeader>& drawing_group,
                                                      std::uint64_t& budget);

// A picture as a data URI, charged to the budget, or why it is not drawn.
struct PptPictureOutcome {
  std::optional<std::string> href;
  std::string_view reason;
  // A JPEG's Exif orientation, and the notice of one that did not decode in full.
  std::uint16_t orientation = 1;
  std::optional<std::string> notice = std::nullopt;
};
PptPictureOutcome ppt_picture_href(const PptPictures& pictures, std::uint32_t index, ConversionBudget& budget);

// The edit chain, persist directories and presentation slide list of a presentation.
Result<PptPresentation> parse_ppt_structure(Bytes current_user, Bytes document, std::vector<std::string>& warnings);

// The text of a TextCharsAtom or TextBytesAtom.
Result<std::string> decode_ppt_text_atom(Bytes document, const PptRecordHeader& atom,
                                         std::vector<std::string>& warnings);

// The text a slide's OfficeArtClientTextbox shows: its own text atom, or the outline text
// it refers to; nothing for a box without text.
Result<std::optional<std::string>> ppt_textbox_text(Bytes document, const PptRecordHeader& textbox,
                                                    const std::vector<std::string>& outline_texts,
                                                    std::vector<std::string>& warnings);

// Whether a text holds a character other than Unicode white space.
bool ppt_text_is_visible(std::string_view text);

// Appends the paragraphs of one slide text to the blocks.
Status ppt_text_to_paragraphs(std::string_view text, std::vector<DocumentBlock>& blocks);

// Adds a kept text's length to the conversion's total (above kMaxPptTextBytes it fails).
Status charge_ppt_text(std::uint64_t& total, std::uint64_t bytes);

// One slide drawn on a page of the given size in points (ppt97_slides.cpp): its background,
// its shapes at their anchors and the text of its text boxes (its outline texts when the
// drawing shows none). Text lengths are charged to `text_total`, records to `budget`.
// `master` is the slide's master container, if it has one, which gives the colour scheme,
// the background and the shapes (placeholders aside) that the slide's flags take from it.
Result<Page> draw_ppt_slide(Bytes doc, const PptRecordHeader& container, std::optional<PptRecordHeader> master,
                            const PptSlideEntry& slide, std::uint64_t number, double width, double height,
                            std::uint64_t& budget, std::uint64_t& text_total, const PptPictures& pictures,
                            ConversionBudget& image_budget, std::vector<std::string>& warnings);

// The whole PowerPoint conversion over an input held in memory.
ConvertResult convert_ppt_bytes(Bytes input, const ConvertOptions& options, PageSink& sink);

// ---------------------------------------------------------------------------------------
// Visio drawings (vsd_summary.cpp)

ConvertResult convert_vsd_bytes(Bytes input, const ConvertOptions& options, PageSink& sink);

}  // namespace lq::legacy_office
