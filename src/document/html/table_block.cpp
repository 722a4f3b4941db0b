// The table block of the block renderer: the table flows between the blocks around it, its
// rows continue on the next page and the header row is drawn again on every continuation
// page. All columns share the content width; cell texts that do not fit are cut with "…".
#include <algorithm>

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

std::vector<Column> column_layout(const Table& table) {
  std::size_t count = table.header.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  count = std::max<std::size_t>(count, 1);

  std::vector<std::size_t> chars(count, kMinColumnChars);
  for (std::size_t c = 0; c < table.header.size(); ++c) chars[c] = std::max(chars[c], char_count(table.header[c]));
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) chars[c] = std::max(chars[c], char_count(row[c]));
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

}  // namespace

Status layout_table_block(BlockLayout& layout, const Table& table) {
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

}  // namespace lq::html
