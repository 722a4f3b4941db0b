// The table block of the block renderer: the table flows between the blocks around it, its
// rows continue on the next page and the header row is drawn again on every continuation
// page. All columns share the content width; cell texts that do not fit are cut with "…",
// or, for a table that asks for it, wrap onto more lines, the row growing with them.
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

constexpr double kHeaderHeight = 26;
constexpr double kRowHeight = 24;
constexpr double kCellInset = 8;
constexpr double kMinCellTextWidth = 10;
constexpr double kMinColumnWidth = 40;
constexpr std::size_t kMinColumnChars = 4;
constexpr double kSpaceBefore = 8;
constexpr double kSpaceAfter = 12;
constexpr double kTextBaselineFactor = 0.65;

constexpr double kHeaderSize = 10;
constexpr double kHeaderAdvance = 0.6 * kHeaderSize;
constexpr double kCellSize = 9.5;
constexpr double kCellAdvance = 0.58 * kCellSize;

constexpr double kHeaderLineStep = 12.5;
constexpr double kCellLineStep = 12;
constexpr std::size_t kWrapColumnChars = 48;
constexpr std::size_t kWrapWordChars = 24;
constexpr std::size_t kMaxRepeatedHeaderLines = 3;

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += decode_utf8_at(text, i).length;
  return n;
}

struct Column {
  double left = 0;
  double width = 0;
  ColumnAlignment alignment = ColumnAlignment::Left;
};

std::size_t column_count(const Table& table) {
  std::size_t count = table.header.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  return std::max<std::size_t>(count, 1);
}

// Lays the columns side by side from their widths, scaled to the content width.
std::vector<Column> place_columns(const Table& table, const std::vector<double>& widths) {
  double raw_sum = 0;
  for (double w : widths) raw_sum += w;
  const double scale = kContentWidth / std::max(raw_sum, 1.0);
  std::vector<Column> columns(widths.size());
  double x = kContentLeft;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    columns[c].width = widths[c] * scale;
    columns[c].left = x;
    x += columns[c].width;
    if (c < table.alignments.size()) columns[c].alignment = table.alignments[c];
  }
  return columns;
}

// A column's share of the width follows its longest cell text.
std::vector<Column> column_layout(const Table& table) {
  const std::size_t count = column_count(table);
  std::vector<std::size_t> chars(count, kMinColumnChars);
  for (std::size_t c = 0; c < table.header.size(); ++c) chars[c] = std::max(chars[c], char_count(table.header[c]));
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) chars[c] = std::max(chars[c], char_count(row[c]));
  }
  double total = 0;
  for (std::size_t n : chars) total += static_cast<double>(n);
  total = std::max(total, 1.0);

  std::vector<double> widths(count);
  for (std::size_t c = 0; c < count; ++c) {
    widths[c] = std::max(static_cast<double>(chars[c]) / total * kContentWidth, kMinColumnWidth);
  }
  return place_columns(table, widths);
}

// The widest line of a cell text when it is not wrapped, and its widest word, in character
// advances (a wide character counts as wrap_text counts it).
struct CellExtent {
  double line = 0;
  double word = 0;
};

CellExtent cell_extent(std::string_view text) {
  CellExtent extent;
  double line = 0;
  double word = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    i += step.length;
    const char32_t c = step.valid ? step.scalar : U'\uFFFD';
    if (c == U'\n') {
      line = 0;
      word = 0;
      continue;
    }
    const bool wide = is_wide_char(c);
    const double units = wide ? kWideCharFactor : 1;
    line += units;
    if (is_unicode_white_space(c)) {
      word = 0;
    } else {
      word = wide ? units : word + units;
    }
    extent.line = std::max(extent.line, line);
    extent.word = std::max(extent.word, word);
  }
  return extent;
}

// What each column of a wrapped table needs: room for its longest word (up to
// kWrapWordChars, so that a long token cannot take the page) and for its longest line (up to
// kWrapColumnChars, about a line), with the cell insets.
struct ColumnNeeds {
  std::vector<double> least;
  std::vector<double> wanted;
};

ColumnNeeds column_needs(const Table& table) {
  const std::size_t count = column_count(table);
  ColumnNeeds needs{std::vector<double>(count, kMinColumnWidth), std::vector<double>(count, kMinColumnWidth)};
  const auto measure = [&](const std::vector<std::string>& row, double advance) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const CellExtent extent = cell_extent(row[c]);
      const double pad = 2 * kCellInset;
      needs.least[c] = std::max(needs.least[c], std::min(extent.word, double(kWrapWordChars)) * advance + pad);
      needs.wanted[c] = std::max(needs.wanted[c], std::min(extent.line, double(kWrapColumnChars)) * advance + pad);
    }
  };
  measure(table.header, kHeaderAdvance);
  for (const auto& row : table.rows) measure(row, kCellAdvance);
  for (std::size_t c = 0; c < count; ++c) needs.wanted[c] = std::max(needs.wanted[c], needs.least[c]);
  return needs;
}

// Wrapped cells share the width as a browser's automatic table layout does: every column
// first gets its least width, then the rest of the width goes to the columns whose texts
// want more, in proportion to what they want. The texts then wrap in their columns, so that
// words are cut only when one is longer than a whole column.
std::vector<Column> wrapped_column_layout(const Table& table) {
  const ColumnNeeds needs = column_needs(table);
  const std::size_t count = needs.least.size();
  double least_sum = 0;
  double wanted_sum = 0;
  for (std::size_t c = 0; c < count; ++c) {
    least_sum += needs.least[c];
    wanted_sum += needs.wanted[c];
  }
  std::vector<double> widths(count);
  if (least_sum >= kContentWidth) {
    widths = needs.least;  // scaled down to the content width when placed
  } else if (wanted_sum <= kContentWidth) {
    // Everything fits on one line: the spare width is spread in proportion to the texts.
    for (std::size_t c = 0; c < count; ++c) widths[c] = needs.wanted[c] / wanted_sum * kContentWidth;
  } else {
    const double spare = kContentWidth - least_sum;
    const double more = wanted_sum - least_sum;
    for (std::size_t c = 0; c < count; ++c) {
      widths[c] = needs.least[c] + spare * (needs.wanted[c] - needs.least[c]) / more;
    }
  }
  return place_columns(table, widths);
}

// The columns of a table split into bands of neighbours that fit side by side at their
// least widths (a column wider than the page is a band of its own): [first, end) each.
std::vector<std::pair<std::size_t, std::size_t>> column_bands(const Table& table) {
  const std::vector<double> least = column_needs(table).least;
  std::vector<std::pair<std::size_t, std::size_t>> bands;
  std::size_t first = 0;
  double used = 0;
  for (std::size_t c = 0; c < least.size(); ++c) {
    if (c > first && used + least[c] > kContentWidth) {
      bands.emplace_back(first, c);
      first = c;
      used = 0;
    }
    used += least[c];
  }
  bands.emplace_back(first, least.size());
  return bands;
}

// The cells of columns [first, end) of every row, with their alignments.
Table column_band(const Table& table, std::pair<std::size_t, std::size_t> band) {
  const auto slice = [&band](const std::vector<std::string>& row) {
    std::vector<std::string> cells;
    for (std::size_t c = band.first; c < band.second && c < row.size(); ++c) cells.push_back(row[c]);
    return cells;
  };
  Table part;
  if (!table.header.empty()) {
    part.header = slice(table.header);
    // A band keeps a header row, blank cells and all, so that its rows line up as the
    // first band's do.
    part.header.resize(band.second - band.first);
  }
  part.rows.reserve(table.rows.size());
  for (const auto& row : table.rows) part.rows.push_back(slice(row));
  for (std::size_t c = band.first; c < band.second && c < table.alignments.size(); ++c) {
    part.alignments.push_back(table.alignments[c]);
  }
  return part;
}

// The anchor point of a cell text by its column's alignment.
std::pair<double, TextAnchor> text_anchor(const Column& column) {
  switch (column.alignment) {
    case ColumnAlignment::Center: return {column.left + column.width / 2, TextAnchor::Middle};
    case ColumnAlignment::Right: return {column.left + column.width - kCellInset, TextAnchor::End};
    default: return {column.left + kCellInset, TextAnchor::Start};
  }
}

void draw_table_header_row(BlockLayout& layout, const Table& table, const std::vector<Column>& columns) {
  const double top = layout.y;
  layout.add_box("tbl_hdr_bg", kContentLeft, top, kContentWidth, kHeaderHeight, "#f1f5f9", "#cbd5e1", 1);
  const TextStyle style{kSansSerif, kHeaderSize, kHeadingColor, true};
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    const auto [x, anchor] = text_anchor(columns[c]);
    const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
    std::vector<TextRun> runs;
    runs.push_back(styled_text_run(fit_text(table.header[c], room, kHeaderAdvance), style));
    layout.add_text("tbl_hdr_txt", x, top + kTextBaselineFactor * kHeaderHeight, std::move(runs), "table-header",
                    anchor);
  }
}

Status layout_one_line_table(BlockLayout& layout, const Table& table) {
  const std::vector<Column> columns = column_layout(table);
  const bool has_header = !table.header.empty();

  layout.y += kSpaceBefore;
  // The header height counts even without a header, so a first row never sits alone.
  if (layout.y + kHeaderHeight + kRowHeight > kContentBottom) LQ_TRY(layout.break_page());
  if (has_header) {
    draw_table_header_row(layout, table, columns);
    layout.y += kHeaderHeight;
  }

  const TextStyle style{kSansSerif, kCellSize, kBodyColor, false};
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (layout.y + kRowHeight > kContentBottom) {
      LQ_TRY(layout.break_page());
      if (has_header) {
        draw_table_header_row(layout, table, columns);
        layout.y += kHeaderHeight;
      }
    }
    const std::string_view fill = r % 2 == 0 ? "#ffffff" : "#f8fafc";
    layout.add_box("tbl_row_bg", kContentLeft, layout.y, kContentWidth, kRowHeight, fill, "#e2e8f0", 0.75);
    const auto& row = table.rows[r];
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto [x, anchor] = text_anchor(columns[c]);
      const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
      std::vector<TextRun> runs;
      runs.push_back(styled_text_run(fit_text(row[c], room, kCellAdvance), style));
      layout.add_text("tbl_cell", x, layout.y + kTextBaselineFactor * kRowHeight, std::move(runs), "table-cell",
                      anchor);
    }
    layout.y += kRowHeight;
  }
  layout.y += kSpaceAfter;
  return {};
}

// ---- wrapped cells ---------------------------------------------------------------------

// A row of one line is as high as in the one-line layout and puts its text on the same
// baseline; every further line adds one line step.
struct RowKind {
  double height;  // of a one-line row
  double line_step;
  double advance;
  TextStyle text;
  std::string_view bg_prefix;
  std::string_view text_prefix;
  std::string_view role;
  std::string_view stroke;
  double stroke_width;
};

const RowKind kHeaderKind{kHeaderHeight,
                          kHeaderLineStep,
                          kHeaderAdvance,
                          TextStyle{kSansSerif, kHeaderSize, kHeadingColor, true},
                          "tbl_hdr_bg",
                          "tbl_hdr_txt",
                          "table-header",
                          "#cbd5e1",
                          1};
const RowKind kBodyKind{kRowHeight,   kCellLineStep, kCellAdvance, TextStyle{kSansSerif, kCellSize, kBodyColor, false},
                        "tbl_row_bg", "tbl_cell",    "table-cell", "#e2e8f0",
                        0.75};

// The wrapped lines of one cell held end to end in one text, so that a row of many short
// lines costs its bytes and one offset a line, not a string a line.
class WrappedCell {
 public:
  WrappedCell() = default;
  explicit WrappedCell(const std::vector<std::string>& lines) {
    std::size_t bytes = 0;
    for (const auto& line : lines) bytes += line.size();
    text_.reserve(bytes);
    ends_.reserve(lines.size());
    for (const auto& line : lines) {
      text_ += line;
      ends_.push_back(text_.size());
    }
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back(line(i));
    return out;
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

using CellLines = std::vector<WrappedCell>;

CellLines wrap_row(const std::vector<std::string>& row, const std::vector<Column>& columns, const RowKind& kind) {
  CellLines cells;
  cells.reserve(row.size());
  for (std::size_t c = 0; c < row.size(); ++c) {
    const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
    cells.emplace_back(wrap_text_breaking_words(row[c], room, kind.advance));
  }
  return cells;
}

std::size_t line_count(const CellLines& cells) {
  std::size_t n = 1;
  for (const auto& cell : cells) n = std::max(n, cell.size());
  return n;
}

double row_height(const RowKind& kind, std::size_t lines) {
  return kind.height + kind.line_step * static_cast<double>(lines - 1);
}

// How many lines of a row fit between `top` and the bottom margin (0 when not even one).
std::size_t lines_fitting(const RowKind& kind, double top) {
  if (top + kind.height > kContentBottom) return 0;
  return 1 + static_cast<std::size_t>(std::floor((kContentBottom - top - kind.height) / kind.line_step));
}

// Draws lines [first, first + count) of every cell as one row box at `layout.y` and moves
// `layout.y` below it.
void draw_row_lines(BlockLayout& layout, const CellLines& cells, const std::vector<Column>& columns,
                    const RowKind& kind, std::string_view fill, std::size_t first, std::size_t count) {
  const double height = row_height(kind, count);
  layout.add_box(kind.bg_prefix, kContentLeft, layout.y, kContentWidth, height, fill, kind.stroke, kind.stroke_width);
  const double baseline = layout.y + kTextBaselineFactor * kind.height;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const auto [x, anchor] = text_anchor(columns[c]);
    for (std::size_t i = first; i < first + count && i < cells[c].size(); ++i) {
      std::vector<TextRun> runs;
      runs.push_back(styled_text_run(std::string(cells[c].line(i)), kind.text));
      layout.add_text(kind.text_prefix, x, baseline + kind.line_step * static_cast<double>(i - first), std::move(runs),
                      kind.role, anchor);
    }
  }
  layout.y += height;
}

class WrappedTable {
 public:
  WrappedTable(BlockLayout& layout, const Table& table)
      : layout_(layout), table_(table), columns_(wrapped_column_layout(table)) {}

  Status run() {
    const bool has_header = !table_.header.empty();
    CellLines header;
    if (has_header) {
      header = wrap_row(table_.header, columns_, kHeaderKind);
      repeated_header_ = header;
      // The copy drawn again on continuation pages is held to a few lines, so that it can
      // never fill a page by itself; the first drawing shows the whole header.
      for (std::size_t c = 0; c < repeated_header_.size(); ++c) {
        if (repeated_header_[c].size() <= kMaxRepeatedHeaderLines) continue;
        std::vector<std::string> lines = repeated_header_[c].lines();
        const double room = std::max(columns_[c].width - 2 * kCellInset, kMinCellTextWidth);
        lines[kMaxRepeatedHeaderLines - 1] =
            fit_text(lines[kMaxRepeatedHeaderLines - 1] + " " + lines[kMaxRepeatedHeaderLines], room, kHeaderAdvance);
        lines.resize(kMaxRepeatedHeaderLines);
        repeated_header_[c] = WrappedCell(lines);
      }
      repeated_height_ = row_height(kHeaderKind, line_count(repeated_header_));
    }

    layout_.y += kSpaceBefore;
    // As in the one-line layout, the header never sits alone at the foot of a page: it
    // moves on with the first row, or with that row's first line when the row is taller
    // than a page (the header's height counts even without a header).
    const double header_height = has_header ? row_height(kHeaderKind, line_count(header)) : kHeaderHeight;
    double first_row = kRowHeight;
    if (!table_.rows.empty()) {
      first_row = row_height(kBodyKind, line_count(wrap_row(table_.rows[0], columns_, kBodyKind)));
      if (kContentTop + header_height + first_row > kContentBottom) first_row = kRowHeight;
    }
    if (layout_.y + header_height + first_row > kContentBottom && !layout_.page_is_blank()) LQ_TRY(break_page(false));
    if (has_header) LQ_TRY(draw_row(header, kHeaderKind, "#f1f5f9", false));
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
      const CellLines cells = wrap_row(table_.rows[r], columns_, kBodyKind);
      LQ_TRY(draw_row(cells, kBodyKind, r % 2 == 0 ? "#ffffff" : "#f8fafc", has_header));
    }
    layout_.y += kSpaceAfter;
    return {};
  }

 private:
  // Every page the table starts is counted against the page limit at once, since a single
  // wrapped cell can otherwise run over any number of pages before the limit is tested.
  Status break_page(bool repeat_header) {
    if (layout_.page_no() >= layout_.max_pages()) return ConvertError::limit(std::string(kPagesExceeded));
    LQ_TRY(layout_.break_page());
    if (repeat_header) {
      draw_row_lines(layout_, repeated_header_, columns_, kHeaderKind, "#f1f5f9", 0, line_count(repeated_header_));
    }
    return {};
  }

  // A row that does not fit below the rows before it moves to the next page; a row taller
  // than a whole page fills the rest of this one and goes on over the next pages, the
  // header drawn again on each.
  Status draw_row(const CellLines& cells, const RowKind& kind, std::string_view fill, bool repeat_header) {
    const std::size_t total = line_count(cells);
    const double fresh_top = kContentTop + (repeat_header ? repeated_height_ : 0);
    std::size_t drawn = 0;
    while (drawn < total) {
      const std::size_t left = total - drawn;
      std::size_t room = lines_fitting(kind, layout_.y);
      if (room < left && (room == 0 || (drawn == 0 && lines_fitting(kind, fresh_top) >= left))) {
        LQ_TRY(break_page(repeat_header));
        room = std::max<std::size_t>(lines_fitting(kind, layout_.y), 1);
      }
      const std::size_t count = std::min(room, left);
      draw_row_lines(layout_, cells, columns_, kind, fill, drawn, count);
      drawn += count;
      if (drawn < total) LQ_TRY(break_page(repeat_header));
    }
    return {};
  }

  BlockLayout& layout_;
  const Table& table_;
  std::vector<Column> columns_;
  CellLines repeated_header_;
  double repeated_height_ = 0;
};

}  // namespace

Status layout_table_block(BlockLayout& layout, const Table& table, bool wrap_cells, bool column_bands_on_pages) {
  if (!wrap_cells) return layout_one_line_table(layout, table);
  // More columns than fit at the least column width always go on in bands: wrapped in
  // columns narrower than that, a cell would make a line of every character or two, and a
  // row of many such cells more lines than its text has bytes.
  const bool crowded = static_cast<double>(column_count(table)) * kMinColumnWidth > kContentWidth;
  if (!column_bands_on_pages && !crowded) return WrappedTable(layout, table).run();
  const auto bands = column_bands(table);
  if (bands.size() == 1) return WrappedTable(layout, table).run();
  // As a spreadsheet prints a sheet wider than its page: every row of the first columns,
  // then, from a fresh page, every row of the next columns.
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (i > 0) {
      if (layout.page_no() >= layout.max_pages()) return ConvertError::limit(std::string(kPagesExceeded));
      LQ_TRY(layout.break_page());
    }
    const Table part = column_band(table, bands[i]);
    LQ_TRY(WrappedTable(layout, part).run());
  }
  return {};
}

}  // namespace lq::html
