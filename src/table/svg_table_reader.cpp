/*
 * Rebuilds a Markdown pipe table from the positions of an SVG page's text items. The items are
 * sorted by y, cut into rows, and each row is sorted by x. Their texts are then cleaned and
 * escaped, and only after that measured, because escaping lengthens them. Columns are counted by
 * order within a row, so an x gap leaves no blank cell.
 */
#include "table/svg_table_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/text_utf8.hpp"
#include "svg/svg_metadata.hpp"
#include "svg/text_writers.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

constexpr double kRowTolerance = 12;
constexpr std::size_t kMinColumnWidth = 3;

struct Cell {
  std::string text;
  double x = 0;
  double y = 0;
};

std::vector<Cell> collect_cells(std::string_view svg) {
  std::vector<Cell> cells;
  for (SvgTextItem& item : collect_svg_text_items(svg)) cells.push_back({std::move(item.text), item.x, item.y});
  return cells;
}

// "&name;" or "&#...;": what Markdown would read as a character reference.
bool starts_reference(std::string_view text) {
  // Starts past the '&' that the caller has already matched. "&lt;" and "&#60;" pass, while "& b;"
  // and "&#;" fail for want of a name.
  std::size_t i = 1;
  if (i < text.size() && text[i] == '#') ++i;
  const std::size_t first = i;
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z') ||
                             (text[i] >= '0' && text[i] <= '9'))) {
    ++i;
  }
  return i > first && i < text.size() && text[i] == ';';
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8_at(text, pos).length;
  return count;
}

// The text as SVG shows it by default: line ends removed, tabs as blanks, runs of blanks
// as one (a line end inside a cell would end the table row).
std::string displayed_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '\t') c = ' ';
    // Looks at the output rather than the input, so blanks on both sides of a dropped line end
    // still merge: "a \n b" gives "a b", but "a\nb" gives "ab".
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return std::string(trim_unicode_white_space(out));
}

// Cell text as Markdown text: the cell separator, the escape character and what would
// start inline HTML or a character reference are escaped with a backslash.
std::string escape_cell(std::string_view raw) {
  const std::string text = displayed_text(raw);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|' || c == '\\' || c == '<' || c == '>' || (c == '&' && starts_reference(text.substr(i)))) out += '\\';
    out += c;
  }
  return out;
}

void write_row(std::string& out, const std::vector<std::string>& row, const std::vector<std::size_t>& widths) {
  out += "| ";
  // Runs over the widths, not the row, so a short row is filled out with blank cells.
  for (std::size_t column = 0; column < widths.size(); ++column) {
    const std::string_view cell = column < row.size() ? std::string_view(row[column]) : std::string_view();
    out += cell;
    const std::size_t chars = char_count(cell);
    if (chars < widths[column]) out.append(widths[column] - chars, ' ');
    out += " | ";
  }
  out += '\n';
}

}  // namespace

Result<std::string> read_svg_table(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  std::vector<Cell> cells = collect_cells(svg);
  // Past this point there is at least one row, which escaped.front() below relies on.
  if (cells.empty()) return std::string();
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.y < b.y; });
  std::vector<std::vector<Cell>> rows;
  for (Cell& cell : cells) {
    // Measured from the row's first, smallest y, so rows cannot drift: y values 0, 8 and 14 give
    // rows {0, 8} and {14}. A gap of exactly 12 starts a new row.
    if (rows.empty() || !(std::abs(cell.y - rows.back().front().y) < kRowTolerance)) rows.emplace_back();
    rows.back().push_back(std::move(cell));
  }
  std::size_t columns = 0;
  std::vector<std::vector<std::string>> escaped;
  escaped.reserve(rows.size());
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
    columns = std::max(columns, row.size());
    std::vector<std::string> texts;
    texts.reserve(row.size());
    for (const Cell& cell : row) texts.push_back(escape_cell(cell.text));
    escaped.push_back(std::move(texts));
  }
  // The minimum of 3 gives even an empty column a "---" delimiter.
  std::vector<std::size_t> widths(columns, kMinColumnWidth);
  for (const auto& row : escaped) {
    // Byte lengths are never below the character counts write_row pads from, so every cell fits
    // its column.
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  }
  std::string out;
  write_row(out, escaped.front(), widths);
  out += "| ";
  for (std::size_t width : widths) {
    out.append(width, '-');
    out += " | ";
  }
  out += '\n';
  for (std::size_t r = 1; r < escaped.size(); ++r) write_row(out, escaped[r], widths);
  return out;
}

}  // namespace lq
