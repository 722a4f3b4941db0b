// Body tables: columns as the table grid gives them, rows as tall as their content and
// "trHeight" make them, moved whole to the next page when they do not fit. A cell that
// starts a vertical merge covers the rows whose cells continue it: it is drawn once over
// them (on each page they reach), its text laid out in the whole height.

#include <algorithm>

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

std::vector<std::vector<CellPlace>> place_docx_cells(const DocxTable& table, const std::vector<double>& widths,
                                                    double left) {
  const std::size_t ncols = widths.size();
  std::vector<std::vector<CellPlace>> places(table.rows.size());
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    double x = left;
    std::size_t c = 0;
    for (const DocxTableCell& cell : table.rows[r].cells) {
      if (c >= ncols) break;
      CellPlace place;
      place.cell = &cell;
      place.column = c;
      place.span = std::min<std::size_t>(ncols - c, std::max<std::uint64_t>(cell.grid_span, 1));
      place.x = x;
      for (std::size_t i = c; i < c + place.span; ++i) place.width += widths[i];
      places[r].push_back(place);
      x += place.width;
      c += place.span;
    }
  }
  // A continuing cell joins the cell above it in the same column when that one is part of
  // a merge too; the first cell of the merge counts the rows.
  std::vector<std::pair<std::size_t, std::size_t>> open(ncols, {SIZE_MAX, SIZE_MAX});  // row, index of the head
  for (std::size_t r = 0; r < places.size(); ++r) {
    std::vector<std::pair<std::size_t, std::size_t>> next(ncols, {SIZE_MAX, SIZE_MAX});
    for (std::size_t k = 0; k < places[r].size(); ++k) {
      CellPlace& place = places[r][k];
      const VerticalMerge merge = place.cell->v_merge;
      const auto head = open[place.column];
      if (merge == VerticalMerge::Continue && head.first != SIZE_MAX && r > 0) {
        CellPlace& first = places[head.first][head.second];
        if (first.span == place.span) {
          place.continues = true;
          ++first.rows;
          next[place.column] = head;
          continue;
        }
      }
      if (merge != VerticalMerge::None) next[place.column] = {r, k};
    }
    open = std::move(next);
  }
  // A continuing cell counts the rows of its merge from its own row on, so that a merge
  // that goes on past a page break is drawn without looking ahead again.
  std::vector<std::size_t> below(ncols, 0);
  for (std::size_t r = places.size(); r-- > 0;) {
    std::vector<std::size_t> here(ncols, 0);
    for (CellPlace& place : places[r]) {
      if (!place.continues) continue;
      place.rows = 1 + below[place.column];
      here[place.column] = place.rows;
    }
    below = std::move(here);
  }
  return places;
}

namespace {

// The height of a row's own content: its top border line and its tallest single-row cell.
double row_content_height(const DocxTable& table, const std::vector<CellPlace>& places, std::size_t r) {
  double height = 0;
  double border = 0;
  for (const CellPlace& place : places) {
    if (place.continues) continue;
    border = std::max(border, docx_cell_top_border(table, *place.cell, r));
    if (place.rows > 1) continue;
    height = std::max(height, docx_cell_content_height(table, *place.cell, place.width));
  }
  return border + height;
}

}  // namespace

std::vector<double> docx_row_heights(const std::vector<std::vector<CellPlace>>& places, const DocxTable& table) {
  std::vector<double> heights(places.size(), 0);
  for (std::size_t r = 0; r < places.size(); ++r) {
    const DocxTableRow& row = table.rows[r];
    const double content = row_content_height(table, places[r], r);
    if (row.height && row.height_exact) {
      heights[r] = *row.height;
    } else {
      heights[r] = std::max(content, row.height.value_or(0));
    }
  }
  for (std::size_t r = 0; r < places.size(); ++r) {
    for (const CellPlace& place : places[r]) {
      if (place.continues || place.rows < 2) continue;
      const std::size_t last = std::min(places.size(), r + place.rows) - 1;
      double sum = 0;
      for (std::size_t i = r; i <= last; ++i) sum += heights[i];
      const double need = docx_cell_content_height(table, *place.cell, place.width);
      if (need > sum && !table.rows[last].height_exact) heights[last] += need - sum;
    }
  }
  return heights;
}

namespace {

// The rectangle of a cell from `top` over `rows` rows starting at `row`, as far as they fit
// on the current page (the first row always does).
double merged_height(const DocxLayout& layout, const std::vector<double>& heights, std::size_t row, std::size_t rows,
                     double top) {
  double height = heights[row];
  const double limit = body_bottom_limit(layout);
  for (std::size_t i = row + 1; i < row + rows && i < heights.size(); ++i) {
    if (limit < top + height + heights[i]) break;
    height += heights[i];
  }
  return height;
}

const CellNodeStyle& body_cell_style() {
  static const CellNodeStyle kStyle{"docx-table-cell-", "table-cell",   "cell", "docx-table-text-",
                                    "table-text",       CellRuns::Body, true};
  return kStyle;
}

// The leading heading rows of a table, when they fit on a page with room to spare: the
// count, or 0 when there are none or they would fill the page themselves.
std::size_t repeated_header_rows(const DocxLayout& layout, const DocxTable& table, const std::vector<double>& heights) {
  std::size_t count = 0;
  double height = 0;
  while (count < table.rows.size() && table.rows[count].header) height += heights[count++];
  if (count == table.rows.size()) return 0;
  const double body = body_bottom_limit(layout) - layout.margin_top;
  return height < body / 2 ? count : 0;
}

// Draws the heading rows again at the top of a page the table continues on. A cell merged
// down over heading rows covers only those; one merged past them is cut at the last one.
void draw_repeated_headers(DocxLayout& layout, const DocxTable& table,
                           const std::vector<std::vector<CellPlace>>& places, const std::vector<double>& heights,
                           std::size_t count) {
  for (std::size_t r = 0; r < count; ++r) {
    for (const CellPlace& place : places[r]) {
      if (place.continues) continue;
      double height = 0;
      for (std::size_t i = r; i < std::min(count, r + std::max<std::size_t>(place.rows, 1)); ++i) height += heights[i];
      draw_docx_cell(layout, table, place, r, false, layout.cursor_y, height, true, body_cell_style());
    }
    layout.cursor_y += heights[r];
  }
}

}  // namespace

std::size_t docx_table_column_count(const DocxTable& table) {
  std::size_t count = table.grid.size();
  for (const DocxTableRow& row : table.rows) {
    std::size_t sum = 0;
    for (const DocxTableCell& cell : row.cells) {
      sum += std::max<std::uint64_t>(cell.grid_span, 1);
      if (sum >= kMaxTableColumns) break;
    }
    count = std::max(count, sum);
  }
  return std::min(count, kMaxTableColumns);
}

namespace {

// The widths of the first row's cells ("tcW"), spread over the columns they span; nothing
// when a cell gives none.
std::optional<std::vector<double>> cell_widths(const DocxTable& table, std::size_t ncols) {
  if (table.rows.empty()) return std::nullopt;
  std::vector<double> widths;
  for (const DocxTableCell& cell : table.rows.front().cells) {
    if (!cell.width || *cell.width <= 0) return std::nullopt;
    const std::size_t span = std::max<std::uint64_t>(cell.grid_span, 1);
    for (std::size_t k = 0; k < span && widths.size() < ncols; ++k) widths.push_back(*cell.width / span);
  }
  if (widths.size() != ncols) return std::nullopt;
  return widths;
}

}  // namespace

// The grid's own widths; a table whose width is a share of the text width stretches them to
// it. Without a grid the first row's cell widths, else equal columns over the table width.
std::vector<double> docx_column_widths(const DocxTable& table, double available) {
  const std::size_t ncols = docx_table_column_count(table);
  if (ncols == 0) return {};
  const std::optional<double> target = table.width_share ? std::optional(*table.width_share * available) : table.width;
  double sum = 0;
  for (std::size_t i = 0; i < std::min(ncols, table.grid.size()); ++i) sum += table.grid[i];
  std::vector<double> widths;
  if (table.grid.size() >= ncols && sum > 0) {
    widths.assign(table.grid.begin(), table.grid.begin() + static_cast<std::ptrdiff_t>(ncols));
  } else if (auto from_cells = cell_widths(table, ncols)) {
    widths = std::move(*from_cells);
  } else {
    return std::vector<double>(ncols, target.value_or(available) / static_cast<double>(ncols));
  }
  if (table.width_share && target) {
    double total = 0;
    for (double w : widths) total += w;
    if (total > 0) {
      for (double& w : widths) w = w / total * *target;
    }
  }
  return widths;
}

Status layout_docx_table(DocxLayout& layout, const DocxTable& table) {
  const double available = layout.page_width - layout.margin_left - layout.margin_right;
  const std::vector<double> widths = docx_column_widths(table, available);
  const std::size_t ncols = widths.size();
  if (ncols == 0) return ok_status();
  std::vector<std::vector<CellPlace>> places =
      place_docx_cells(table, widths, docx_table_left(table, layout.margin_left));
  const std::vector<double> heights = docx_row_heights(places, table);
  // Per column, the last row that a drawn merged rectangle covers.
  std::vector<std::size_t> covered(ncols, 0);
  std::vector<bool> any_covered(ncols, false);
  const std::size_t headers = repeated_header_rows(layout, table, heights);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const double h = heights[r];
    if (needs_new_page(layout, layout.cursor_y, h)) {
      const double left = layout.margin_left;
      LQ_TRY(next_docx_column(layout));
      // The rows go on in the next column, at its left edge.
      if (layout.margin_left != left)
        places = place_docx_cells(table, widths, docx_table_left(table, layout.margin_left));
      if (r >= headers) draw_repeated_headers(layout, table, places, heights, headers);
    }
    const bool last_row = r + 1 == table.rows.size();
    if (places[r].size() < table.rows[r].cells.size()) add_layout_warning(layout, kTableColumnsNotice);
    for (const CellPlace& place : places[r]) {
      if (place.continues) {
        if (any_covered[place.column] && covered[place.column] >= r) continue;
        // The merge went on past a page break: its rectangle goes on here, without text.
        const std::size_t rows = place.rows;
        const double height = merged_height(layout, heights, r, rows, layout.cursor_y);
        draw_docx_cell(layout, table, place, r, last_row || r + rows >= table.rows.size(), layout.cursor_y, height,
                       false, body_cell_style());
        std::size_t last = r;
        for (double sum = heights[r]; last + 1 < r + rows && sum + heights[last + 1] <= height + 1e-9;) {
          sum += heights[++last];
        }
        covered[place.column] = last;
        any_covered[place.column] = true;
        continue;
      }
      const double height = place.rows > 1 ? merged_height(layout, heights, r, place.rows, layout.cursor_y) : h;
      draw_docx_cell(layout, table, place, r, last_row || r + place.rows >= table.rows.size(), layout.cursor_y, height,
                     true, body_cell_style());
      if (place.rows > 1) {
        std::size_t last = r;
        for (double sum = heights[r]; last + 1 < r + place.rows && sum + heights[last + 1] <= height + 1e-9;) {
          sum += heights[++last];
        }
        covered[place.column] = last;
        any_covered[place.column] = true;
      }
    }
    layout.cursor_y += h;
  }
  layout.cursor_y += docx_table_bottom_border(table);
  return ok_status();
}

}  // namespace lq::docx
