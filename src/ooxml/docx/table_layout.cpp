// Body tables: full-width grids in the proportions of the table grid, one outlined
// rectangle per cell with its text, rows moved whole to the next page when they do not fit.

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

std::size_t column_count(const DocxTable& table) {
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

}  // namespace

std::vector<double> docx_column_widths(const DocxTable& table, double available) {
  const std::size_t ncols = column_count(table);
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
    const double text_width = std::max(width, 6.0) - 6;
    double cell_height = 6;
    for (const DocxParagraph& paragraph : cell.paragraphs) {
      for (const DocxLine& line : break_docx_lines(paragraph.runs, text_width)) {
        cell_height += line.segments.empty() ? 12 : 1.2 * line_font_size(line, 10);
      }
    }
    height = std::max(height, cell_height);
  }
  return height;
}

Status layout_docx_table(DocxLayout& layout, const DocxTable& table) {
  const double available = layout.page_width - layout.margin_left - layout.margin_right;
  const std::vector<double> widths = docx_column_widths(table, available);
  const std::size_t ncols = widths.size();
  if (ncols == 0) return ok_status();
  std::uint64_t row_number = 0;
  for (const DocxTableRow& row : table.rows) {
    const double h = std::max(20.0, measure_docx_row_height(row.cells, widths, ncols));
    if (needs_new_page(layout, layout.cursor_y, h)) LQ_TRY(finish_docx_page(layout, true));
    ++row_number;
    double x = layout.margin_left;
    std::size_t c = 0;
    for (const DocxTableCell& cell : row.cells) {
      if (c >= ncols) {
        add_layout_warning(layout, kTableColumnsNotice);
        break;
      }
      const std::size_t span = std::min<std::size_t>(ncols - c, std::max<std::uint64_t>(cell.grid_span, 1));
      double width = 0;
      for (std::size_t i = c; i < c + span; ++i) width += widths[i];
      PathNode rect;
      rect.id = layout.next_id("docx-table-cell-");
      rect.d = docx_rect_path(x, layout.cursor_y, x + width, layout.cursor_y + h);
      if (cell.fill) rect.fill = solid_paint(*cell.fill, 1);
      rect.stroke = solid_stroke("#808080", 0.5);
      rect.meta.kind = "table-cell";
      rect.meta.source_id = "R" + std::to_string(row_number) + "C" + std::to_string(c + 1);
      rect.meta.semantic_role = "cell";
      layout.page.nodes.emplace_back(std::move(rect));
      ++layout.body_nodes;
      const double text_left = x + 3;
      double top = layout.cursor_y + 3;
      const double text_width = std::max(width - 6, 6.0);
      for (const DocxParagraph& paragraph : cell.paragraphs) {
        if (!paragraph.images.empty() || !paragraph.text_boxes.empty()) {
          add_layout_warning(layout, kCellObjectsNotice);
        }
        const std::vector<TextRun> runs = expand_note_marks(layout, docx_label_runs(layout, paragraph));
        for (DocxLine& line : break_docx_lines(runs, text_width)) {
          const double u = line_font_size(line, 10);
          layout.page.nodes.emplace_back(docx_text_node(layout.next_id("docx-table-text-"), text_left, top + u,
                                                        std::move(line.segments), TextAnchor::Start, "table-text",
                                                        "cell"));
          top = top + u + 0.2 * u;
        }
      }
      x += width;
      c += span;
    }
    layout.cursor_y += h;
  }
  layout.cursor_y += 8;
  return ok_status();
}

}  // namespace lq::docx
