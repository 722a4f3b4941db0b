// The table model shared by every converter that presents its input as a grid of text
// cells, and the operations that draw it: the numeric-cell test, the pipe-table reader, the
// grid renderer (one table, one page) and the pager (a large table cut into pages of at
// most 100 rows by 32 columns).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"

namespace lq {

enum class ColumnAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// A grid of text cells. Rows may be shorter or longer than the header and than one another;
// the column count is the larger of the header's length and the longest row's length.
// `alignments` may be shorter than the column count (missing entries mean left) or longer
// (extra entries are ignored). `source_text` is embedded in the first page; empty for none.
// A data cell's own colours ("#RRGGBB"; empty: the grid's): its fill, drawn over the row's
// stripe, and its text's.
struct CellColors {
  std::string fill;
  std::string text;
  bool operator==(const CellColors&) const = default;
};

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<ColumnAlignment> alignments;
  std::string source_text;
  // By row and cell as in `rows`, where the cells have colours of their own (a spreadsheet's
  // fills and font colours); shorter lists, or none, leave the other cells plain. Drawn by
  // render_table_grid; paginate_table draws every cell plain.
  std::vector<std::vector<CellColors>> colors;
};

// Whether a cell reads as a number (numeric columns are right-aligned). An empty or blank
// cell counts as numeric; one pair of enclosing parentheses, one leading currency sign and
// one trailing currency or percent sign are allowed, and commas are ignored. Pure.
bool is_numeric_cell(std::string_view cell);

// Splits one pipe-table line into trimmed cells. The outer pipes are optional, "\|" is a
// literal pipe and a pipe inside a backtick code span does not split. Pure.
std::vector<std::string> split_pipe_row(std::string_view line);

// Reads every line that holds a pipe into one table: the first is the header, a delimiter
// row right after it gives the alignments, all later pipe lines are data rows. Left columns
// whose data cells are all numeric become right-aligned. `source_text` is the whole text.
// Fails with InvalidInput "no table content found in markdown" when no line yields a cell.
// No size limit of its own: callers bound the text they pass.
Result<Table> parse_pipe_table(std::string_view text);

// CR LF becomes LF, then every tab, LF and CR becomes one space.
std::string normalize_cell_text(std::string_view text);

// Draws the whole table as one page sized to fit it: header band, zebra stripes, a grid of
// hairlines and one text node per cell. The page is number 1 with source format
// "markdown_table"; cells longer than 512 characters are cut and noted with a page warning.
// Never fails and imposes no size limit: callers bound the table.
Page render_table_grid(const Table& table);

// Cuts the table into pieces of at most 100 data rows by 32 columns (row chunks outside,
// column chunks inside), draws each with render_table_grid, numbers the pages from 1, names
// them after `label` (a format id such as "csv") and emits them into the sink. Fails with
// LimitExceeded "delimited table requires {pages} pages; maximum is {max_pages}" before
// drawing anything when the table needs no page or more than options.max_pages pages; a
// sink error ends the call with that error (pages already emitted stay emitted).
Status paginate_table(Table table, std::string_view label, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
