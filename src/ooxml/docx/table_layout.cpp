// Body tables: full-width grids in the proportions of the table grid, one outlined
// rectangle per cell with its text, rows moved whole to the next page when they do not fit.
// A cell that starts a vertical merge covers the rows whose cells continue it: it is drawn
// once over them (on each page they reach), its text laid out in the whole height.

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

}  // namespace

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

// A chart of a cell, scaled down to the cell's text width when it is wider.
DocxChart fitted_chart(const DocxChart& chart, double width) {
  DocxChart fitted = chart;
  if (fitted.width > width && width > 0) {
    fitted.height = fitted.height * width / fitted.width;
    fitted.width = width;
  }
  return fitted;
}

double cell_text_height(const DocxTableCell& cell, double width) {
  const double text_width = std::max(width, 6.0) - 6;
  double height = 6;
  for (const DocxParagraph& paragraph : cell.paragraphs) {
    for (const DocxChart& chart : paragraph.charts) height += fitted_chart(chart, text_width).height + 2;
    for (const DocxLine& line : break_docx_lines(paragraph.runs, text_width)) {
      height += line.segments.empty() ? 12 : 1.2 * line_font_size(line, 10);
    }
  }
  return height;
}

}  // namespace

std::vector<double> docx_row_heights(const std::vector<std::vector<CellPlace>>& places, const DocxTable& table) {
  std::vector<double> heights(places.size(), 20);
  for (std::size_t r = 0; r < places.size(); ++r) {
    for (const CellPlace& place : places[r]) {
      if (place.continues || place.rows > 1) continue;
      heights[r] = std::max(heights[r], cell_text_height(*place.cell, place.width));
    }
    // Cells past the last column still count, as the one-row measure counts them.
    const std::size_t drawn = places[r].size();
    for (std::size_t k = drawn; k < table.rows[r].cells.size(); ++k) {
      heights[r] = std::max(heights[r], cell_text_height(table.rows[r].cells[k], 72));
    }
  }
  for (std::size_t r = 0; r < places.size(); ++r) {
    for (const CellPlace& place : places[r]) {
      if (place.continues || place.rows < 2) continue;
      const std::size_t last = std::min(places.size(), r + place.rows) - 1;
      double sum = 0;
      for (std::size_t i = r; i <= last; ++i) sum += heights[i];
      const double need = cell_text_height(*place.cell, place.width);
      if (need > sum) heights[last] += need - sum;
    }
  }
  return heights;
}

namespace {

// A line of a cell's text, or one of its charts.
struct CellLine {
  DocxLine line;
  ParaAlign align = ParaAlign::Left;
  const std::vector<TabStop>* tabs = nullptr;
  std::optional<DocxChart> chart;
};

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

void draw_cell(DocxLayout& layout, const CellPlace& place, std::uint64_t row_number, double top, double height,
               bool with_text) {
  const DocxTableCell& cell = *place.cell;
  PathNode rect;
  rect.id = layout.next_id("docx-table-cell-");
  rect.d = docx_rect_path(place.x, top, place.x + place.width, top + height);
  if (cell.fill) rect.fill = solid_paint(*cell.fill, 1);
  rect.stroke = solid_stroke("#808080", 0.5);
  rect.meta.kind = "table-cell";
  rect.meta.source_id = "R" + std::to_string(row_number) + "C" + std::to_string(place.column + 1);
  rect.meta.semantic_role = "cell";
  layout.page.nodes.emplace_back(std::move(rect));
  ++layout.body_nodes;
  if (!with_text) return;
  const double text_width = std::max(place.width - 6, 6.0);
  std::vector<CellLine> lines;
  double content = 0;
  for (const DocxParagraph& paragraph : cell.paragraphs) {
    if (!paragraph.images.empty() || !paragraph.text_boxes.empty()) add_layout_warning(layout, kCellObjectsNotice);
    for (const DocxChart& chart : paragraph.charts) {
      CellLine entry;
      entry.chart = fitted_chart(chart, text_width);
      content += entry.chart->height + 2;
      lines.push_back(std::move(entry));
    }
    const std::vector<TextRun> runs = expand_note_marks(layout, docx_label_runs(layout, paragraph));
    const ParaAlign align = paragraph.props.alignment.value_or(ParaAlign::Left);
    for (DocxLine& line : break_docx_lines(runs, text_width)) {
      content += 1.2 * line_font_size(line, 10);
      lines.push_back({std::move(line), align, &paragraph.props.tabs, std::nullopt});
    }
  }
  double y = top + 3;
  const double room = height - 6 - content;
  const CellVAlign v_align = cell.v_align.value_or(CellVAlign::Top);
  if (room > 0 && v_align == CellVAlign::Center) y += room / 2;
  if (room > 0 && v_align == CellVAlign::Bottom) y += room;
  for (CellLine& entry : lines) {
    if (entry.chart) {
      draw_docx_chart(layout, *entry.chart, place.x + 3, y);
      y += entry.chart->height + 2;
      continue;
    }
    const double u = line_font_size(entry.line, 10);
    const auto [x, anchor] = aligned_line_start(entry.align, place.x + 3, place.x + place.width - 3);
    push_docx_line(layout.page.nodes,
                   docx_text_node(layout.next_id("docx-table-text-"), x, y + u, std::move(entry.line.segments), anchor,
                                  "table-text", "cell"),
                   DocxTabContext{place.x + 3, place.x + place.width - 3, entry.tabs, layout.default_tab_stop});
    y = y + u + 0.2 * u;
  }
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
void draw_repeated_headers(DocxLayout& layout, const std::vector<std::vector<CellPlace>>& places,
                           const std::vector<double>& heights, std::size_t count) {
  for (std::size_t r = 0; r < count; ++r) {
    for (const CellPlace& place : places[r]) {
      if (place.continues) continue;
      double height = 0;
      for (std::size_t i = r; i < std::min(count, r + std::max<std::size_t>(place.rows, 1)); ++i) height += heights[i];
      draw_cell(layout, place, r + 1, layout.cursor_y, height, true);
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

std::vector<double> docx_column_widths(const DocxTable& table, double available) {
  const std::size_t ncols = docx_table_column_count(table);
  if (ncols == 0) return {};
  std::vector<double> widths(ncols, available / static_cast<double>(ncols));
  if (table.grid.size() < ncols) return widths;
  double sum = 0;
  for (double w : table.grid) sum += w;
  if (sum > 0) {
    for (std::size_t i = 0; i < ncols; ++i) widths[i] = table.grid[i] / sum * available;
  }
  return widths;
}

double measure_docx_row_height(const std::vector<DocxTableCell>& cells, const std::vector<double>& widths,
                               std::size_t ncols) {
  std::size_t c = 0;
  double height = 20;
  for (const DocxTableCell& cell : cells) {
    const std::size_t left = c < ncols ? ncols - c : 0;
    double width = 72;
    std::size_t span = 1;
    if (left > 0) {
      span = std::min<std::size_t>(left, std::max<std::uint64_t>(cell.grid_span, 1));
      width = 0;
      for (std::size_t i = c; i < c + span; ++i) width += widths[i];
    }
    c += span;
    height = std::max(height, cell_text_height(cell, width));
  }
  return height;
}

Status layout_docx_table(DocxLayout& layout, const DocxTable& table) {
  const double available = layout.page_width - layout.margin_left - layout.margin_right;
  const std::vector<double> widths = docx_column_widths(table, available);
  const std::size_t ncols = widths.size();
  if (ncols == 0) return ok_status();
  const std::vector<std::vector<CellPlace>> places = place_docx_cells(table, widths, layout.margin_left);
  const std::vector<double> heights = docx_row_heights(places, table);
  // Per column, the last row that a drawn merged rectangle covers.
  std::vector<std::size_t> covered(ncols, 0);
  std::vector<bool> any_covered(ncols, false);
  const std::size_t headers = repeated_header_rows(layout, table, heights);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const double h = heights[r];
    if (needs_new_page(layout, layout.cursor_y, h)) {
      LQ_TRY(finish_docx_page(layout, true));
      if (r >= headers) draw_repeated_headers(layout, places, heights, headers);
    }
    const std::uint64_t row_number = r + 1;
    if (places[r].size() < table.rows[r].cells.size()) add_layout_warning(layout, kTableColumnsNotice);
    for (const CellPlace& place : places[r]) {
      if (place.continues) {
        if (any_covered[place.column] && covered[place.column] >= r) continue;
        // The merge went on past a page break: its rectangle goes on here, without text.
        const std::size_t rows = place.rows;
        const double height = merged_height(layout, heights, r, rows, layout.cursor_y);
        draw_cell(layout, place, row_number, layout.cursor_y, height, false);
        std::size_t last = r;
        for (double sum = heights[r]; last + 1 < r + rows && sum + heights[last + 1] <= height + 1e-9;) {
          sum += heights[++last];
        }
        covered[place.column] = last;
        any_covered[place.column] = true;
        continue;
      }
      const double height = place.rows > 1 ? merged_height(layout, heights, r, place.rows, layout.cursor_y) : h;
      draw_cell(layout, place, row_number, layout.cursor_y, height, true);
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
  layout.cursor_y += 8;
  return ok_status();
}

}  // namespace lq::docx
