// The table pager: a table cut into pieces of at most 100 data rows by 32 columns, each
// drawn by the grid renderer, named after the caller's format id and emitted in order (row
// chunks outside, column chunks inside). Only one piece and its page are in memory at a time
// besides the table; cells are moved out of the table, which the pager consumes.
#include <algorithm>
#include <limits>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "table/internal.hpp"

namespace lq {
namespace {

using table::kColumnsPerPage;
using table::kRowsPerPage;
// The pages' titles and descriptions use an em dash and en dashes.
constexpr std::string_view kEmDash = "\u2014";
constexpr std::string_view kEnDash = "\u2013";

std::uint64_t chunks_of(std::uint64_t count, std::uint64_t size) { return count / size + (count % size != 0); }

std::string range_text(std::uint64_t first, std::uint64_t last) {
  std::string out = std::to_string(first);
  out += kEnDash;
  out += std::to_string(last);
  return out;
}

// Moves cells [first, last) of a row into a piece row of exactly last - first cells.
std::vector<std::string> take_cells(std::vector<std::string>& source, std::size_t first, std::size_t last) {
  std::vector<std::string> out(last - first);
  for (std::size_t c = first; c < last && c < source.size(); ++c) out[c - first] = std::move(source[c]);
  return out;
}

}  // namespace

Status paginate_table(Table table, std::string_view label, const ConvertOptions& options, PageSink& sink) {
  std::size_t columns = table.header.size();
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  const std::size_t row_count = table.rows.size();

  const std::uint64_t row_chunks = chunks_of(std::max<std::uint64_t>(row_count, 1), kRowsPerPage);
  const std::uint64_t column_chunks = chunks_of(columns, kColumnsPerPage);
  const std::uint64_t pages =
      checked_mul(row_chunks, column_chunks).value_or(std::numeric_limits<std::uint64_t>::max());
  if (pages == 0 || pages > options.max_pages) {
    return ConvertError::limit("delimited table requires " + std::to_string(pages) + " pages; maximum is " +
                               std::to_string(options.max_pages));
  }

  const std::string upper = ascii_upper(label);
  std::uint64_t page_number = 1;
  for (std::uint64_t rc = 0; rc < row_chunks; ++rc) {
    const std::size_t row_first = static_cast<std::size_t>(rc) * kRowsPerPage;
    const std::size_t row_last = std::min(row_count, row_first + kRowsPerPage);
    for (std::uint64_t cc = 0; cc < column_chunks; ++cc) {
      const std::size_t col_first = static_cast<std::size_t>(cc) * kColumnsPerPage;
      const std::size_t col_last = std::min(columns, col_first + kColumnsPerPage);

      Table piece;
      // Every page of a column range repeats its header, so the header cells are copied.
      piece.header.assign(col_last - col_first, std::string());
      for (std::size_t c = col_first; c < col_last && c < table.header.size(); ++c)
        piece.header[c - col_first] = table.header[c];
      piece.rows.reserve(row_last - row_first);
      for (std::size_t r = row_first; r < row_last; ++r) piece.rows.push_back(take_cells(table.rows[r], col_first, col_last));
      piece.alignments.assign(col_last - col_first, ColumnAlignment::Left);
      for (std::size_t c = col_first; c < col_last && c < table.alignments.size(); ++c) {
        piece.alignments[c - col_first] = table.alignments[c];
      }
      if (page_number == 1) piece.source_text = std::move(table.source_text);

      Page page = render_table_grid(piece);
      page.number = page_number;
      page.source_format = std::string(label);
      page.title = upper + " Table";
      if (column_chunks > 1) {
        page.title += ' ';
        page.title += kEmDash;
        page.title += " columns " + range_text(col_first + 1, col_last);
      }
      if (row_count > 0) {
        page.description = upper + " table rows " + range_text(row_first + 1, row_last) + " of " +
                           std::to_string(row_count) + ", columns " + range_text(col_first + 1, col_last);
      } else {
        page.description = upper + " table with headers and no data rows";
      }
      LQ_TRY(sink.emit_page(std::move(page)));
      ++page_number;
    }
    // Every column chunk of these rows is drawn: release their (now empty) cells.
    for (std::size_t r = row_first; r < row_last; ++r) std::vector<std::string>().swap(table.rows[r]);
  }
  return {};
}

}  // namespace lq
