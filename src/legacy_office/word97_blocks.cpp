// The main story of a Word document, character by character, into paragraph and page-break
// blocks: paragraph and line marks end a paragraph, cell and row marks become a visible
// separator, fields show their results only, automatic note marks their numbers, and
// object anchors become a placeholder.
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "legacy_office/internal.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::size_t kMaxBlocks = 200000;
constexpr std::size_t kMaxFieldDepth = 128;
constexpr std::size_t kMaxTableCells = 64;
constexpr std::size_t kMaxTableRows = 200000;
constexpr std::string_view kTab = "    ";
constexpr std::string_view kObjectPlaceholder = "[embedded object]";
constexpr std::string_view kControlsWarning =
    "legacy Word object anchors or nonprinting controls were omitted or shown as placeholders";

ConvertError too_many_blocks() {
  return ConvertError::limit("legacy Word document exceeds " + std::to_string(kMaxBlocks) + " text blocks");
}

class StoryWalk {
 public:
  StoryWalk(const std::vector<std::string>* marks, const WordFormatting* format) : marks_(marks), format_(format) {}

  // One character of the story; the next one stands at the CP after it (a character
  // outside the basic plane takes two).
  Status add(char32_t c, std::string_view bytes) {
    const Status status = add_at(c, bytes);
    cp_ += c >= 0x10000 ? 2 : 1;
    return status;
  }

  Status add_at(char32_t c, std::string_view bytes) {
    if (hidden_ > 0 && c != 0x13 && c != 0x14 && c != 0x15) return ok_status();
    switch (c) {
      case 0x02:
        // An automatically numbered note reference shows its note's number.
        if (marks_ && next_mark_ < marks_->size()) return append((*marks_)[next_mark_++]);
        marked_ = true;
        return ok_status();
      case 0x01:
      case 0x08: marked_ = true; return append(kObjectPlaceholder);
      case 0x07: return end_cell();
      case 0x09: return append(kTab);
      // A styled paragraph keeps its line breaks as breaks of its lines.
      case 0x0B: return format_ ? append("\n") : close_paragraph();
      case 0x0D:
        // A paragraph of a cell is a line of the cell.
        if (format_ && word_table_mark(*format_, cp_, table_cp_).in_table) return append("\n");
        return close_paragraph();
      case 0x0C:
        LQ_TRY(close_paragraph());
        LQ_TRY(flush_table());
        blocks_.push_back(DocumentBlock{DocumentBlock::PageBreak{}});
        last_styled_.reset();
        pending_space_ = 0;
        return ok_status();
      case 0x13:
        if (fields_.size() == kMaxFieldDepth) {
          return ConvertError::limit("legacy Word field nesting exceeds " + std::to_string(kMaxFieldDepth));
        }
        fields_.push_back(1);
        ++hidden_;
        return ok_status();
      case 0x14:
        if (!fields_.empty() && fields_.back() == 1) {
          fields_.back() = 0;
          --hidden_;
        }
        return ok_status();
      case 0x15:
        if (!fields_.empty()) {
          hidden_ -= fields_.back();
          fields_.pop_back();
        }
        return ok_status();
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      marked_ = true;
      return ok_status();
    }
    return append(bytes);
  }

  // The last paragraph (when not empty) and the blocks.
  Result<std::vector<DocumentBlock>> finish(std::vector<std::string>& warnings) {
    LQ_TRY(flush_table());
    if (!paragraph_.empty()) {
      if (blocks_.size() >= kMaxBlocks) return too_many_blocks();
      push_paragraph();
    }
    if (marked_) add_warning_to_list(warnings, kControlsWarning);
    return std::move(blocks_);
  }

  bool over_block_limit() const { return blocks_.size() > kMaxBlocks; }

 private:
  Status append(std::string_view bytes) {
    last_was_cell_ = false;
    paragraph_ += bytes;
    if (paragraph_.size() > kMaxWordTextBytes) {
      return ConvertError::limit("legacy Word paragraph exceeds " + std::to_string(kMaxWordTextBytes) + " bytes");
    }
    if (format_) {
      const std::size_t stretch = word_char_cp_run(*format_, cp_, char_cp_);
      if (runs_.empty() || runs_.back().char_cp != stretch) runs_.push_back(WordTextRun{{}, stretch});
      runs_.back().text += bytes;
    }
    return ok_status();
  }

  Status close_paragraph() {
    if (blocks_.size() >= kMaxBlocks) return too_many_blocks();
    // A paragraph after a table starts below it, on its own line.
    LQ_TRY(flush_table());
    push_paragraph();
    paragraph_.clear();
    return ok_status();
  }

  // A cell mark: the end of a cell, or of a row when its paragraph says so (without the
  // document's formatting, a mark right after a cell's is the row's).
  Status end_cell() {
    WordTableMark mark;
    if (format_) mark = word_table_mark(*format_, cp_, table_cp_);
    // A mark whose paragraph says nothing of a table (no formatting, or none read for it):
    // a mark right after a cell's is the row's.
    if (!mark.in_table && !mark.row_end) mark.row_end = last_was_cell_ && paragraph_.empty();
    last_was_cell_ = true;
    // A row of more cells than a table can hold ends there.
    if (!mark.row_end && row_cells_.size() >= kMaxTableCells) LQ_TRY(end_row(mark));
    if (!mark.row_end) {
      // The first cell's paragraph spacing stands for every cell's.
      if (table_.rows.empty() && row_cells_.empty()) cell_spacing_ = {mark.before, mark.after};
      row_cells_.emplace_back(trim_unicode_white_space(paragraph_));
      paragraph_.clear();
      runs_.clear();
      return ok_status();
    }
    paragraph_.clear();
    runs_.clear();
    return end_row(mark);
  }

  // The open row's cells as a row of the table, at the widths and lines `mark` gives.
  Status end_row(const WordTableMark& mark) {
    if (row_cells_.empty()) return ok_status();
    if (table_.rows.size() >= kMaxTableRows) return ConvertError::limit("legacy Word table exceeds 200000 rows");
    if (table_.rows.empty()) {
      for (std::size_t i = 0; i + 1 < mark.edges.size(); ++i) {
        table_.column_widths.push_back(std::max(mark.edges[i + 1] - mark.edges[i], 0.0));
      }
      if (const std::optional<double> pad = mark.cell_padding ? mark.cell_padding : mark.gap_half) {
        table_.padding = std::clamp(*pad, 0.0, 36.0);
      }
      table_.padding_top = std::clamp(mark.cell_top.value_or(0) + cell_spacing_.first, 0.0, 72.0);
      table_.padding_bottom = std::clamp(mark.cell_bottom.value_or(0) + cell_spacing_.second, 0.0, 72.0);
    }
    std::vector<std::uint8_t> sides = mark.sides;
    // Without a row definition (no formatting) the cells are lined, as a table's grid is.
    sides.resize(row_cells_.size(), format_ && !mark.edges.empty() ? 0 : 0x0F);
    table_.sides.push_back(std::move(sides));
    table_.rows.push_back(std::move(row_cells_));
    row_cells_.clear();
    return ok_status();
  }

  // The rows read so far as one table block.
  Status flush_table() {
    last_was_cell_ = false;
    if (!row_cells_.empty()) {
      table_.sides.emplace_back(row_cells_.size(), 0x0F);
      table_.rows.push_back(std::move(row_cells_));
      row_cells_.clear();
    }
    if (table_.rows.empty()) return ok_status();
    if (blocks_.size() >= kMaxBlocks) return too_many_blocks();
    if (format_) table_.type = word_normal_type(*format_);
    blocks_.push_back(office_table_block(std::move(table_)));
    table_ = OfficeTableRows{};
    last_styled_.reset();
    pending_space_ = 0;
    return ok_status();
  }

  // The paragraph whose mark stands at the current CP: plain text, or styled when the
  // document's formatting was read.
  void push_paragraph() {
    if (!format_) {
      blocks_.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(paragraph_)}});
      return;
    }
    WordStyledParagraph styled = word_styled_paragraph(*format_, runs_, cp_, para_cp_, list_counts_);
    runs_.clear();
    // Two paragraphs of one style that drop the space between them (contextual spacing).
    if (last_styled_ && !pending_space_ && last_istd_ == styled.istd) {
      if (last_contextual_) std::get<DocumentBlock::RichText>(blocks_[*last_styled_].v).space_after = 0;
      if (styled.contextual_spacing) styled.before = 0;
    }
    if (styled.empty) {
      // An empty paragraph is a line of its type: the space it takes goes before the next.
      pending_space_ += styled.before + styled.line_height + styled.after;
      last_styled_.reset();
      return;
    }
    styled.block.space_before = styled.before + pending_space_;
    styled.block.space_after = styled.after;
    styled.block.line_pitch = styled.line_height;
    pending_space_ = 0;
    blocks_.push_back(DocumentBlock{std::move(styled.block)});
    last_styled_ = blocks_.size() - 1;
    last_istd_ = styled.istd;
    last_contextual_ = styled.contextual_spacing;
  }

  std::vector<DocumentBlock> blocks_;
  std::string paragraph_;
  // The table being read: its rows so far, the open row's cells, whether the last mark was
  // a cell's, and the cursor of the table marks into the paragraph stretches.
  OfficeTableRows table_;
  std::vector<std::string> row_cells_;
  std::pair<double, double> cell_spacing_{0, 0};
  bool last_was_cell_ = false;
  std::size_t table_cp_ = 0;
  std::vector<std::uint8_t> fields_;  // 1 while a field's instructions are hidden
  std::uint64_t hidden_ = 0;
  bool marked_ = false;
  const std::vector<std::string>* marks_;
  std::size_t next_mark_ = 0;
  // The styling of paragraphs, when the document's formatting was read: the CP of the
  // character being read, the cursors into the CP stretches, the open paragraph's runs,
  // the space of empty paragraphs not yet given to a block, and the index of the styled
  // block just before, when nothing came between.
  const WordFormatting* format_;
  std::uint64_t cp_ = 0;
  std::size_t char_cp_ = 0;
  std::size_t para_cp_ = 0;
  std::vector<WordTextRun> runs_;
  WordListCounts list_counts_;
  double pending_space_ = 0;
  std::optional<std::size_t> last_styled_;
  std::uint16_t last_istd_ = 0;
  bool last_contextual_ = false;
};

}  // namespace

Result<std::vector<DocumentBlock>> word_text_to_blocks(std::string_view text, std::vector<std::string>& warnings,
                                                       const std::vector<std::string>* marks,
                                                       const WordFormatting* format) {
  StoryWalk walk(marks, format);
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    // The text was decoded here, so it is valid UTF-8; a stray byte would read as U+FFFD.
    const char32_t c = step.valid ? step.scalar : 0xFFFD;
    LQ_TRY(walk.add(c, step.valid ? text.substr(at, step.length) : std::string_view("\xEF\xBF\xBD")));
    if (walk.over_block_limit()) return too_many_blocks();
    at += step.length;
  }
  return walk.finish(warnings);
}

std::vector<std::uint64_t> word_note_ref_cps(Bytes plc) {
  if (plc.size() < 10 || (plc.size() - 4) % 6 != 0) return {};
  const std::size_t count = (plc.size() - 4) / 6;
  std::vector<std::uint64_t> cps;
  cps.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t cp = load_u32le(plc, 4 * i);
    if (!cps.empty() && cp <= cps.back()) return {};
    cps.push_back(cp);
  }
  return cps;
}

}  // namespace lq::legacy_office
