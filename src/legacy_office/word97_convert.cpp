// The Word binary document converter (Word 97 to 2007): the input is read whole under its
// byte cap, its compound-file directory checked, the WordDocument stream read and its FIB
// validated; the main story comes from the piece table (complex documents) or from the one
// text run (the others), is cut into paragraph blocks and flowed onto A4 pages, followed by
// the text of its footnotes, endnotes, text boxes, headers and footers. Encrypted
// and obfuscated documents are refused before any text is read; nothing is executed.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "base/path_names.hpp"
#include "base/roman_numeral.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "input/compound_check.hpp"
#include "input/compound_file.hpp"
#include "legacy_office/internal.hpp"
#include "legacy_office/legacy_office.hpp"
#include "legacy_office/word97_format.hpp"
#include "sniff/sniff_text.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace legacy_office {
namespace {

constexpr std::uint64_t kMaxWordInputBytes = 67108864;
constexpr std::string_view kWordInputLabel = "legacy Word document";
constexpr std::string_view kWordFlowNotice =
    "Legacy Word character text is flowed onto A4 pages; original styles, pagination, and exact layout are not "
    "reconstructed";
// The same when the first section sets the page.
constexpr std::string_view kWordSectionFlowNotice =
    "Legacy Word character text is flowed onto pages of its first section's size; original styles, pagination, and "
    "exact layout are not reconstructed";
// The same when the style sheet set the text's type and spacing.
constexpr std::string_view kWordStyledFlowNotice =
    "Legacy Word character text is flowed onto A4 pages in its styles' type and spacing; pagination and exact layout "
    "are not reconstructed";
constexpr std::string_view kWordStyledSectionFlowNotice =
    "Legacy Word character text is flowed onto pages of its first section's size in its styles' type and spacing; "
    "pagination and exact layout are not reconstructed";
constexpr std::string_view kWordOmissionNotice =
    "Table cells are laid out in their columns, without merged cells or shading; images, headers, footnotes, comments, "
    "and embedded objects "
    "are omitted, and macros are never executed";
// The notice of a document whose other stories were shown after its main text.
constexpr std::string_view kWordStoriesNotice =
    "Table cells are laid out in their columns, without merged cells or shading; footnotes, endnotes, and text boxes "
    "are shown once after "
    "the main text; headers, footers, images, comments, and embedded objects are omitted, and macros are never "
    "executed";

// The same two notices when the first section's header and footer are drawn on every page.
constexpr std::string_view kWordFurnitureOmissionNotice =
    "Table cells are laid out in their columns, without merged cells or shading; the first section's header and footer "
    "are drawn on every "
    "page; images, footnotes, comments, and embedded objects are omitted, and macros are never executed";
constexpr std::string_view kWordFurnitureStoriesNotice =
    "Table cells are laid out in their columns, without merged cells or shading; footnotes, endnotes, and text boxes "
    "are shown once after "
    "the main text; the first section's header and footer are drawn on every page; images, comments, and embedded "
    "objects are omitted, and macros are never executed";

// The stories after the main one, by their index in the FIB's story counts, in the order
// they are shown: footnotes, endnotes, then text boxes. Comments are not printed text, and
// headers and footers (with their text boxes) belong to the page edges, never to the body:
// they stay out.
constexpr std::size_t kShownStories[] = {0, 3, 4};

// The numbers automatic note marks show: footnotes count 1, 2, 3, endnotes i, ii, iii, as
// a new document numbers them.
struct NoteMarks {
  std::vector<std::string> main;  // in the main story, footnote and endnote marks in CP order
  std::vector<std::string> footnotes;
  std::vector<std::string> endnotes;
};

// The reference CPs of one PLC of the table stream; none when it cannot be read, since the
// marks are only a courtesy to the text around them.
std::vector<std::uint64_t> note_refs(const CompoundFile& file, std::string_view table_name, std::uint64_t fc,
                                     std::uint64_t lcb) {
  if (lcb == 0 || !file.is_stream(table_name)) return {};
  Result<std::vector<std::uint8_t>> plc = read_word_table_range(file, table_name, fc, lcb);
  if (!plc.ok()) return {};
  return word_note_ref_cps(*plc);
}

NoteMarks note_marks(const CompoundFile& file, const WordFib& fib) {
  const std::string_view table_name = fib.which_table ? "1Table" : "0Table";
  const std::vector<std::uint64_t> foot = note_refs(file, table_name, fib.fc_footnote_refs, fib.lcb_footnote_refs);
  const std::vector<std::uint64_t> end = note_refs(file, table_name, fib.fc_endnote_refs, fib.lcb_endnote_refs);
  NoteMarks marks;
  for (std::size_t i = 0; i < foot.size(); ++i) marks.footnotes.push_back(std::to_string(i + 1));
  for (std::size_t i = 0; i < end.size(); ++i) marks.endnotes.push_back(lower_roman_numeral(i + 1));
  std::size_t f = 0;
  std::size_t e = 0;
  while (f < foot.size() || e < end.size()) {
    if (e == end.size() || (f < foot.size() && foot[f] < end[e])) {
      marks.main.push_back(marks.footnotes[f++]);
    } else {
      marks.main.push_back(marks.endnotes[e++]);
    }
  }
  return marks;
}

// The paragraphs of one further story that hold text.
// The main story through the piece table of the table stream the FIB names; `clx` keeps
// the CLX for the other stories.
Result<std::string> read_main_through_pieces(const CompoundFile& file, Bytes word_document, const WordFib& fib,
                                             std::optional<std::string_view> code_page, std::vector<std::uint8_t>& clx,
                                             std::vector<std::string>& warnings) {
  const std::string_view table_name = fib.which_table ? "1Table" : "0Table";
  if (!file.is_stream(table_name)) {
    return ConvertError::invalid("legacy Word FIB selects a missing " + std::string(table_name) + " stream");
  }
  LQ_ASSIGN_OR_RETURN(clx, read_word_table_range(file, table_name, fib.fc_clx, fib.lcb_clx));
  std::vector<std::string> piece_warnings;
  LQ_ASSIGN_OR_RETURN(std::string text, read_word_piece_table_text(word_document, fib.cb_mac, fib.ccp_text, clx,
                                                                   code_page, piece_warnings));
  for (const std::string& w : piece_warnings) add_warning_to_list(warnings, w);
  return text;
}

Result<std::vector<DocumentBlock>> story_blocks(std::string_view text, std::vector<std::string>& warnings,
                                                const std::vector<std::string>* marks) {
  LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> blocks, word_text_to_blocks(text, warnings, marks));
  std::vector<DocumentBlock> kept;
  for (DocumentBlock& block : blocks) {
    const auto* paragraph = std::get_if<DocumentBlock::Paragraph>(&block.v);
    if (paragraph && !trim_unicode_white_space(paragraph->text).empty()) kept.push_back(std::move(block));
  }
  return kept;
}

// Where the main story's characters are stored: the pieces of the piece table, or the one
// run of a document without one.
std::vector<WordPieceSpan> story_pieces(const WordFib& fib, bool pieces, Bytes clx) {
  if (pieces) return word_piece_spans(clx);
  const bool wide = fib.fc_mac - fib.fc_min >= 2 * fib.ccp_text;
  return {WordPieceSpan{0, fib.total_cps, fib.fc_min, !wide}};
}

void replace_warning(std::vector<std::string>& warnings, std::string_view from, std::string_view to) {
  for (std::string& warning : warnings) {
    if (warning == from) warning = std::string(to);
  }
}

// The main story's blocks: styled by the document's formatting when it was read, else plain
// text, as is a story of empty paragraphs alone (a blank page of them).
Result<std::vector<DocumentBlock>> main_story_blocks(std::string_view text, std::vector<std::string>& warnings,
                                                     const std::vector<std::string>& marks,
                                                     const WordFormatting* format) {
  if (format) {
    LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> styled, word_text_to_blocks(text, warnings, &marks, format));
    if (!styled.empty()) {
      replace_warning(warnings, kWordFlowNotice, kWordStyledFlowNotice);
      return styled;
    }
  }
  return word_text_to_blocks(text, warnings, &marks);
}

// The page of the first section, when the section table reads and sets one.
std::optional<PageGeometry> first_section_page(const CompoundFile& file, Bytes word_document, const WordFib& fib) {
  const std::string_view table_name = fib.which_table ? "1Table" : "0Table";
  if (fib.lcb_section_table == 0 || !file.is_stream(table_name)) return std::nullopt;
  Result<std::vector<std::uint8_t>> table =
      read_word_table_range(file, table_name, fib.fc_section_table, fib.lcb_section_table);
  if (!table.ok()) return std::nullopt;
  return word_first_section_page(word_document, *table);
}

// The first section's header and footer, read through the pieces (or the one text run);
// none when the document has no header story or its PLC does not read.
PageFurniture first_section_furniture(const CompoundFile& file, Bytes word_document, const WordFib& fib,
                                      const WordFormatting& format, bool pieces, Bytes clx,
                                      std::optional<std::string_view> code_page) {
  const std::string_view table_name = fib.which_table ? "1Table" : "0Table";
  if (fib.header_plc.lcb == 0 || fib.story_cps[1] == 0 || !file.is_stream(table_name)) return {};
  const Result<std::vector<std::uint8_t>> plc =
      read_word_table_range(file, table_name, fib.header_plc.fc, fib.header_plc.lcb);
  if (!plc.ok()) return {};
  const std::uint64_t header_start = fib.ccp_text + fib.story_cps[0];
  const std::uint64_t header_end = header_start + fib.story_cps[1];
  const WordStoryReader read_story = [&](std::uint64_t begin, std::uint64_t end) -> std::optional<std::string> {
    if (end > header_end) return std::nullopt;
    std::vector<std::string> story_warnings;
    Result<std::string> text =
        pieces ? read_word_piece_table_range(word_document, fib.cb_mac, begin, end, clx, code_page, story_warnings)
               : read_word_simple_range(word_document, fib, begin, end, code_page, story_warnings);
    if (!text.ok()) return std::nullopt;
    return std::move(*text);
  };
  return word_page_furniture(read_story, *plc, header_start, word_normal_type(format));
}

Result<std::vector<std::uint8_t>> read_word_document_stream(const CompoundFile& file) {
  constexpr std::string_view kName = "WordDocument";
  Result<std::optional<CompoundEntry>> entry = file.find(kName);
  if (!entry.ok())
    return ConvertError::invalid("cannot open legacy Word WordDocument stream: " + entry.error().message);
  if (!entry->has_value()) return ConvertError::invalid("cannot open legacy Word WordDocument stream: no such stream");
  const CompoundEntry& stream = **entry;
  if (stream.length == 0 || stream.length > kMaxWordStreamBytes) {
    return ConvertError::limit("legacy Word WordDocument stream has " + std::to_string(stream.length) +
                               " bytes; allowed range is 1..=" + std::to_string(kMaxWordStreamBytes));
  }
  Result<std::vector<std::uint8_t>> bytes = file.read_stream_prefix(stream, stream.length);
  if (!bytes.ok()) {
    if (bytes.error().kind == ErrorKind::Io) return std::move(bytes).error();
    return ConvertError::invalid("cannot open legacy Word WordDocument stream: " + bytes.error().message);
  }
  if (bytes->size() < stream.length) {
    return ConvertError::invalid("legacy Word WordDocument stream ended before its declared size");
  }
  return std::move(bytes).value();
}

constexpr std::uint64_t kMaxWordBytes = 67108864;

bool begins_with_compound_signature(const DetectInput& input) {
  const Result<std::vector<std::uint8_t>> head = input.head();
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  return true;
}

}  // namespace

ConvertResult convert_doc_bytes(Bytes input, const ConvertOptions& options, std::string_view format_id,
                                PageSink& sink) {
  if (!is_compound_input(input)) {
    return ConvertError::invalid("legacy Word input is not a Compound File Binary document");
  }
  Result<CompoundFile> file = CompoundFile::open_bytes(input);
  if (!file.ok()) return ConvertError::invalid("legacy Word compound file is invalid: " + file.error().message);
  LQ_TRY(validate_word_compound(*file, input.size()));
  if (!file->is_stream("WordDocument")) {
    return ConvertError::invalid("legacy Word file does not contain a WordDocument stream");
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> word_document, read_word_document_stream(*file));
  LQ_ASSIGN_OR_RETURN(const WordFib fib, parse_word_fib(word_document));
  if (fib.encrypted) {
    return ConvertError::unsupported(
        "encrypted or obfuscated legacy Word documents are rejected; access controls are not bypassed");
  }
  if (fib.ccp_text == 0) return ConvertError::invalid("legacy Word document has no main-story text");

  std::vector<std::string> warnings{std::string(kWordFlowNotice), std::string(kWordOmissionNotice)};
  const std::optional<std::string_view> code_page = word_code_page_for_lid(fib.lid, fib.far_east);
  std::string text;
  std::vector<std::uint8_t> clx;
  // The text is read through the piece table whenever the FIB points at one: Word saves
  // most files with fComplex clear yet with a piece table, and their fcMin..fcMac range need
  // not match the CP counts. Only a file without one reads the simple range; a non-complex
  // file whose piece table does not read falls back to it.
  bool pieces = false;
  if (fib.complex && fib.lcb_clx == 0) return ConvertError::invalid("complex legacy Word document has no piece table");
  if (fib.lcb_clx > 0) {
    Result<std::string> through_pieces = read_main_through_pieces(*file, word_document, fib, code_page, clx, warnings);
    if (through_pieces.ok()) {
      text = std::move(*through_pieces);
      pieces = true;
    } else if (fib.complex) {
      return std::move(through_pieces).error();
    }
  }
  if (!pieces) {
    clx.clear();
    LQ_ASSIGN_OR_RETURN(text, read_word_simple_text(word_document, fib, code_page, warnings));
  }
  if (text.size() > kMaxWordTextBytes) {
    return ConvertError::limit("legacy Word extracted text exceeds " + std::to_string(kMaxWordTextBytes) + " bytes");
  }
  const NoteMarks marks = note_marks(*file, fib);
  const std::optional<WordFormatting> format =
      read_word_formatting(*file, word_document, fib, story_pieces(fib, pieces, clx));
  LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> blocks,
                      main_story_blocks(text, warnings, marks.main, format ? &*format : nullptr));
  if (blocks.empty()) return ConvertError::invalid("legacy Word document contains no renderable main-story text");
  std::uint64_t text_bytes = text.size();
  std::string().swap(text);

  // The other stories follow the main one in CP order.
  std::array<std::uint64_t, 6> story_start{};
  std::uint64_t cp = fib.ccp_text;
  for (std::size_t k = 0; k < story_start.size(); ++k) {
    story_start[k] = cp;
    cp += fib.story_cps[k];
  }
  std::vector<DocumentBlock> further;
  for (const std::size_t k : kShownStories) {
    if (fib.story_cps[k] == 0) continue;
    const std::uint64_t begin = story_start[k];
    const std::uint64_t end = begin + fib.story_cps[k];
    std::string story;
    if (pieces) {
      LQ_ASSIGN_OR_RETURN(story,
                          read_word_piece_table_range(word_document, fib.cb_mac, begin, end, clx, code_page, warnings));
    } else {
      LQ_ASSIGN_OR_RETURN(story, read_word_simple_range(word_document, fib, begin, end, code_page, warnings));
    }
    text_bytes += story.size();
    if (text_bytes > kMaxWordTextBytes) {
      return ConvertError::limit("legacy Word extracted text exceeds " + std::to_string(kMaxWordTextBytes) + " bytes");
    }
    const std::vector<std::string>* story_marks = k == 0 ? &marks.footnotes : (k == 3 ? &marks.endnotes : nullptr);
    LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> shown, story_blocks(story, warnings, story_marks));
    for (DocumentBlock& block : shown) further.push_back(std::move(block));
  }
  if (!further.empty()) {
    replace_warning(warnings, kWordOmissionNotice, kWordStoriesNotice);
    for (DocumentBlock& block : further) blocks.push_back(std::move(block));
  }

  const std::optional<PageGeometry> page = first_section_page(*file, word_document, fib);
  if (page) {
    replace_warning(warnings, kWordFlowNotice, kWordSectionFlowNotice);
    replace_warning(warnings, kWordStyledFlowNotice, kWordStyledSectionFlowNotice);
  }
  PageFurniture furniture;
  if (format) furniture = first_section_furniture(*file, word_document, fib, *format, pieces, clx, code_page);
  if (!furniture.empty()) {
    replace_warning(warnings, kWordOmissionNotice, kWordFurnitureOmissionNotice);
    replace_warning(warnings, kWordStoriesNotice, kWordFurnitureStoriesNotice);
  }
  FormatNotice notice(sink, std::string(format_id),
                      std::string(fib.template_file ? "Legacy Word template" : "Legacy Word document"),
                      LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options, page.value_or(PageGeometry{}),
                                furniture.empty() ? nullptr : &furniture));
  return warnings;
}

}  // namespace legacy_office

// A Word binary document: a compound file whose WordDocument stream begins with the FIB
// identifier EC A5. A file too large to open is taken by its .dot name and signature alone.
bool sniff_doc(const DetectInput& input) {
  const std::optional<std::uint64_t> size = input.size();
  if (!size || *size < legacy_office::kMinCompoundBytes) return false;
  if (*size > legacy_office::kMaxWordBytes) {
    const std::optional<std::string_view> extension = path_extension(input.path());
    return extension && extension->size() == 3 && starts_with_ascii_ci(*extension, "dot") &&
           legacy_office::begins_with_compound_signature(input);
  }
  const Result<CompoundFile> file = input.compound_file();
  if (!file.ok()) return false;
  const Result<std::optional<CompoundEntry>> stream = file->find("WordDocument");
  if (!stream.ok() || !stream->has_value() || (*stream)->kind != CompoundEntryKind::Stream) return false;
  const Result<std::vector<std::uint8_t>> bytes = file->read_stream(**stream, 2);
  return bytes.ok() && bytes->size() == 2 && (*bytes)[0] == 0xEC && (*bytes)[1] == 0xA5;
}

ConvertResult convert_doc(const Path& input_path, const ConvertOptions& options, std::string_view format_id,
                          PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, legacy_office::kMaxWordInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> input,
                      read_input_bounded(input_path, cap, legacy_office::kWordInputLabel));
  return legacy_office::convert_doc_bytes(input, options, format_id, sink);
}

}  // namespace lq
