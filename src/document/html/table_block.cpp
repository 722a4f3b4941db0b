// The table block of the block renderer: the table flows between the blocks around it, its
// rows continue on the next page and the header row is drawn again on every continuation
// page. All columns share the content width; cell texts that do not fit are cut with "…",
// or, for a table that asks for it, wrap onto more lines, the row growing with them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "document/html/internal.hpp"
#include "text_utf8.hpp"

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

// A column's share of the width follows its longest cell text; with wrapped cells a text
// counts at most `cap` characters (about a line), so that one long text does not squeeze
// the other columns to a few characters.
std::vector<Column> column_layout(const Table& table, std::size_t cap) {
  std::size_t count = table.header.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  count = std::max<std::size_t>(count, 1);

  std::vector<std::size_t> chars(count, kMinColumnChars);
  for (std::size_t c = 0; c < table.header.size(); ++c)
    chars[c] = std::max(chars[c], std::min(char_count(table.header[c]), cap));
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) chars[c] = std::max(chars[c], std::min(char_count(row[c]), cap));
  }
  double total = 0;
  for (std::size_t n : chars) total += static_cast<double>(n);
  total = std::max(total, 1.0);

  std::vector<Column> columns(count);
  double raw_sum = 0;
  for (std::size_t c = 0; c < count; ++c) {
    columns[c].width = std::max(static_cast<double>(chars[c]) / total * kContentWidth, kMinColumnWidth);
    raw_sum += columns[c].width;
  }
  const double scale = kContentWidth / std::max(raw_sum, 1.0);
  double x = kContentLeft;
  for (std::size_t c = 0; c < count; ++c) {
    columns[c].width *= scale;
    columns[c].left = x;
    x += columns[c].width;
    if (c < table.alignments.size()) columns[c].alignment = table.alignments[c];
  }
  return columns;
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
  const std::vector<Column> columns = column_layout(table, std::numeric_limits<std::size_t>::max());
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

using CellLines = std::vector<std::vector<std::string>>;

CellLines wrap_row(const std::vector<std::string>& row, const std::vector<Column>& columns, const RowKind& kind) {
  CellLines cells;
  cells.reserve(row.size());
  for (std::size_t c = 0; c < row.size(); ++c) {
    const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
    cells.push_back(wrap_text_breaking_words(row[c], room, kind.advance));
  }
  return cells;
}

std::size_t line_count(const CellLines& cells) {
  std::size_t n = 1;
  for (const auto& lines : cells) n = std::max(n, lines.size());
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
      runs.push_back(styled_text_run(cells[c][i], kind.text));
      layout.add_text(kind.text_prefix, x, baseline + kind.line_step * static_cast<double>(i - first), std::move(runs),
                      kind.role, anchor);
    }
  }
  layout.y += height;
}

class WrappedTable {
 public:
  WrappedTable(BlockLayout& layout, const Table& table)
      : layout_(layout), table_(table), columns_(column_layout(table, kWrapColumnChars)) {}

  Status run() {
    const bool has_header = !table_.header.empty();
    CellLines header;
    if (has_header) {
      header = wrap_row(table_.header, columns_, kHeaderKind);
      repeated_header_ = header;
      // The copy drawn again on continuation pages is held to a few lines, so that it can
      // never fill a page by itself; the first drawing shows the whole header.
      for (std::size_t c = 0; c < repeated_header_.size(); ++c) {
        auto& lines = repeated_header_[c];
        if (lines.size() <= kMaxRepeatedHeaderLines) continue;
        const double room = std::max(columns_[c].width - 2 * kCellInset, kMinCellTextWidth);
        lines[kMaxRepeatedHeaderLines - 1] =
            fit_text(lines[kMaxRepeatedHeaderLines - 1] + " " + lines[kMaxRepeatedHeaderLines], room, kHeaderAdvance);
        lines.resize(kMaxRepeatedHeaderLines);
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

Status layout_table_block(BlockLayout& layout, const Table& table, bool wrap_cells) {
  if (!wrap_cells) return layout_one_line_table(layout, table);
  return WrappedTable(layout, table).run();
}

}  // namespace lq::html
