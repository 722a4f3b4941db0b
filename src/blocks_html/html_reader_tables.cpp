// Tables of the HTML reader: cells with their column span and alignment, rows, and the
// table block built when the table ends (a first row of header cells, or else the first
// row, becomes the header; numeric columns without an alignment are right-aligned).
#include <algorithm>

#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq::html {
namespace {

ColumnAlignment to_column_alignment(CellAlign a) {
  switch (a) {
    case CellAlign::Center: return ColumnAlignment::Center;
    case CellAlign::Right: return ColumnAlignment::Right;
    default: return ColumnAlignment::Left;
  }
}

}  // namespace

void HtmlReaderState::begin_cell(const xml::XmlTag& tag) {
  cell_text_.clear();
  cell_colspan_ = parse_unsigned(xml::attr_local(tag, "colspan")).value_or(1);
  if (cell_colspan_ == 0) cell_colspan_ = 1;
  cell_colspan_ = std::min(cell_colspan_, kMaxColumnSpan);

  cell_alignment_ = CellAlign::Unset;
  if (const std::optional<std::string> align = xml::attr_local(tag, "align")) {
    const std::string v = ascii_lower(*align);
    if (v == "left") cell_alignment_ = CellAlign::Left;
    if (v == "center") cell_alignment_ = CellAlign::Center;
    if (v == "right") cell_alignment_ = CellAlign::Right;
  } else if (const std::optional<std::string> style = xml::attr_local(tag, "style")) {
    const std::string v = ascii_lower(*style);
    auto has = [&](std::string_view a, std::string_view b) {
      return v.find(a) != std::string::npos || v.find(b) != std::string::npos;
    };
    if (has("text-align: right", "text-align:right")) {
      cell_alignment_ = CellAlign::Right;
    } else if (has("text-align: center", "text-align:center")) {
      cell_alignment_ = CellAlign::Center;
    } else if (has("text-align: left", "text-align:left")) {
      cell_alignment_ = CellAlign::Left;
    }
  }
}

Status HtmlReaderState::end_cell() {
  // Every cell, a span's empty places included, counts against the document's cell budget
  // before anything is stored.
  table_cells_ = table_cells_ > kMaxTableCells - cell_colspan_ ? kMaxTableCells + 1 : table_cells_ + cell_colspan_;
  if (table_cells_ > kMaxTableCells) return ConvertError::limit(std::string(kTableCellsExceeded));

  if (cell_alignment_ != CellAlign::Unset) {
    const std::size_t c = current_row_.size();
    if (column_alignments_.size() <= c) column_alignments_.resize(c + cell_colspan_, CellAlign::Unset);
    column_alignments_[c] = cell_alignment_;
  }
  current_row_.push_back(take_trimmed(cell_text_));
  current_row_.resize(current_row_.size() + (cell_colspan_ - 1));
  cell_colspan_ = 1;
  cell_alignment_ = CellAlign::Unset;
  in_header_cell_ = false;
  in_data_cell_ = false;
  return {};
}

void HtmlReaderState::end_row() {
  if (!current_row_.empty()) {
    if (row_has_header_cell_ && table_header_.empty()) {
      table_header_ = std::move(current_row_);
    } else {
      table_rows_.push_back(std::move(current_row_));
    }
  }
  current_row_.clear();
  row_has_header_cell_ = false;
}

void HtmlReaderState::end_table() {
  bool produce = true;
  if (table_header_.empty()) {
    if (table_rows_.empty()) {
      produce = false;
    } else {
      table_header_ = std::move(table_rows_.front());
      table_rows_.erase(table_rows_.begin());
    }
  }
  if (produce) {
    std::size_t columns = std::max<std::size_t>(table_header_.size(), 1);
    for (const auto& row : table_rows_) columns = std::max(columns, row.size());

    // One pass over the cells: a column is numeric when every row that reaches it has a
    // numeric cell there; columns that no row reaches count as numeric.
    std::vector<bool> numeric(columns, true);
    for (const auto& row : table_rows_) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (numeric[i] && !is_numeric_cell(row[i])) numeric[i] = false;
      }
    }
    Table table;
    table.alignments.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i) {
      if (i < column_alignments_.size() && column_alignments_[i] != CellAlign::Unset) {
        table.alignments.push_back(to_column_alignment(column_alignments_[i]));
      } else if (!table_rows_.empty() && numeric[i]) {
        table.alignments.push_back(ColumnAlignment::Right);
      } else {
        table.alignments.push_back(ColumnAlignment::Left);
      }
    }
    table.header = std::move(table_header_);
    table.rows = std::move(table_rows_);
    blocks_.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  }
  table_header_.clear();
  table_rows_.clear();
  column_alignments_.clear();
  in_table_ = false;
}

std::optional<std::uint64_t> parse_unsigned(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace lq::html
