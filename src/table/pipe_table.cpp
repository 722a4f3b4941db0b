// Markdown pipe tables: the row splitter and the reader that turns every pipe line of a
// text into one table, unbounded for callers that bound their own text and bounded by the
// delimited-table limits for whole input files.
#include <algorithm>

#include "base/text_utf8.hpp"
#include "table/internal.hpp"

namespace lq {
namespace {

constexpr std::string_view kNoTableContent = "no table content found in markdown";

// Splits one line; with `bounded` the 257th cell and a cell over 65536 bytes fail.
Result<std::vector<std::string>> split_row(std::string_view line, bool bounded) {
  std::vector<std::string> cells;
  auto finish_cell = [&](std::string_view cell) -> Status {
    if (bounded && cells.size() >= table::kMaxColumns) return ConvertError::limit(std::string(table::kTooManyColumns));
    if (bounded && cell.size() > table::kMaxFieldBytes) return ConvertError::limit(std::string(table::kFieldTooLong));
    cells.emplace_back(cell);
    return {};
  };

  std::string_view rest = trim_start_unicode_white_space(line);
  if (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);
  std::string cell;
  bool in_code = false;
  std::size_t i = 0;
  while (i < rest.size()) {
    const char c = rest[i];
    if (c == '\\' && i + 1 < rest.size() && rest[i + 1] == '|') {
      cell.push_back('|');
      i += 2;
      continue;
    }
    if (c == '`') {
      in_code = !in_code;
      cell.push_back(c);
    } else if (c == '|' && !in_code) {
      // Ends the cell, kept even when empty; the code flag is off here already.
      LQ_TRY(finish_cell(trim_unicode_white_space(cell)));
      cell.clear();
    } else {
      // Ordinary bytes, a pipe inside code, or a backslash not escaping a pipe. Multi-byte
      // characters never contain ASCII bytes, so copying byte by byte keeps them intact.
      cell.push_back(c);
    }
    ++i;
  }
  const std::string_view last = trim_unicode_white_space(cell);
  if (!last.empty()) LQ_TRY(finish_cell(last));
  return cells;
}

// A delimiter row: every cell non-empty, holding a '-', made only of '-', ':' and spaces.
bool is_delimiter_row(const std::vector<std::string>& cells) {
  for (const std::string& raw : cells) {
    const std::string_view cell = trim_unicode_white_space(raw);
    if (cell.empty() || cell.find('-') == std::string_view::npos) return false;
    if (cell.find_first_not_of("-: ") != std::string_view::npos) return false;
  }
  return true;
}

ColumnAlignment delimiter_alignment(std::string_view cell) {
  cell = trim_unicode_white_space(cell);
  const bool ends = cell.ends_with(':');
  if (ends && cell.starts_with(':')) return ColumnAlignment::Center;
  if (ends) return ColumnAlignment::Right;
  return ColumnAlignment::Left;
}

// Left columns whose data cells are all numeric (or that no data row reaches) become right.
void align_numeric_columns(Table& table) {
  if (table.rows.empty()) return;
  const std::size_t limit = std::min(table.alignments.size(), table.header.size());
  for (std::size_t col = 0; col < limit; ++col) {
    if (table.alignments[col] != ColumnAlignment::Left) continue;
    const bool numeric = std::all_of(table.rows.begin(), table.rows.end(), [col](const auto& row) {
      return col >= row.size() || is_numeric_cell(row[col]);
    });
    if (numeric) table.alignments[col] = ColumnAlignment::Right;
  }
}

enum class PipeState { Header, Delimiter, Body };

Result<Table> parse_pipe_text(std::string_view text, bool bounded, bool keep_source) {
  Table table;
  PipeState state = PipeState::Header;
  std::uint64_t records = 0;
  std::uint64_t cells_total = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(start, end - start);
    if (bounded) {
      if (next - start > table::kMaxRecordBytes) return ConvertError::limit(std::string(table::kRecordTooLong));
      if (++records > table::kMaxRecords) return ConvertError::limit(std::string(table::kTooManyRecords));
    }
    start = next;
    if (line.ends_with('\r') && lf != std::string_view::npos) line.remove_suffix(1);

    line = trim_unicode_white_space(line);
    if (line.empty() || line.find('|') == std::string_view::npos) continue;
    LQ_ASSIGN_OR_RETURN(std::vector<std::string> cells, split_row(line, bounded));
    if (cells.empty()) continue;
    if (bounded) {
      cells_total += cells.size();
      if (cells_total > table::kMaxCells) return ConvertError::limit(std::string(table::kTooManyCells));
    }

    switch (state) {
      case PipeState::Header:
        table.header = std::move(cells);
        state = PipeState::Delimiter;
        break;
      case PipeState::Delimiter:
        if (is_delimiter_row(cells)) {
          for (const std::string& cell : cells) table.alignments.push_back(delimiter_alignment(cell));
          if (table.alignments.size() < table.header.size()) table.alignments.resize(table.header.size(), ColumnAlignment::Left);
        } else {
          table.alignments.assign(table.header.size(), ColumnAlignment::Left);
          table.rows.push_back(std::move(cells));
        }
        state = PipeState::Body;
        break;
      case PipeState::Body:
        table.rows.push_back(std::move(cells));
        break;
    }
  }
  if (state == PipeState::Header) return ConvertError::invalid(std::string(kNoTableContent));
  align_numeric_columns(table);
  if (keep_source) table.source_text = std::string(text);
  return table;
}

}  // namespace

std::vector<std::string> split_pipe_row(std::string_view line) {
  // Unbounded splitting cannot fail.
  return std::move(split_row(line, false)).value();
}

Result<Table> parse_pipe_table(std::string_view text) { return parse_pipe_text(text, false, true); }

namespace table {

Result<Table> parse_pipe_table_bounded(std::string_view text, bool keep_source) {
  return parse_pipe_text(text, true, keep_source);
}

}  // namespace table
}  // namespace lq
