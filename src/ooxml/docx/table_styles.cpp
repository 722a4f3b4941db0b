// Table styles: a cell takes the whole-table format of its table's style, then the column
// and row bands, the first and last column, the first and last row and the corner cells
// that the table's look switches on, each over the one before. The cell's own shading and
// vertical alignment, its paragraphs' own alignment and its runs' own properties win.

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

void overlay(TableCellFormat& target, const DocxTableStyle& style, TableRegion region) {
  const auto& format = style.regions[static_cast<std::size_t>(region)];
  if (!format) return;
  merge_style_props(target.text, format->text);
  merge_borders(target.borders, format->borders);
  if (format->fill) target.fill = format->fill;
  if (format->v_align) target.v_align = format->v_align;
}

void give_cell(DocxTableCell& cell, const TableCellFormat& format) {
  DocxBorders borders = format.borders;
  merge_borders(borders, cell.borders);
  cell.borders = std::move(borders);
  if (!cell.fill && format.fill) cell.fill = format.fill;
  if (!cell.v_align && format.v_align) cell.v_align = format.v_align;
  const StyleProps& text = format.text;
  for (DocxParagraph& paragraph : cell.paragraphs) {
    if (!paragraph.props.alignment && text.alignment) paragraph.props.alignment = text.alignment;
    // The style's spacing stands over the document defaults, under the paragraph's own.
    const std::uint8_t own_spacing = paragraph.paragraph_set;
    if (!(own_spacing & kParagraphSetBefore) && text.space_before) paragraph.props.space_before = text.space_before;
    if (!(own_spacing & kParagraphSetAfter) && text.space_after) paragraph.props.space_after = text.space_after;
    if (!(own_spacing & kParagraphSetLine) && text.line_spacing) {
      paragraph.props.line_spacing = text.line_spacing;
      paragraph.props.line_rule = text.line_rule;
    }
    for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
      TextRun& run = paragraph.runs[i];
      const std::uint8_t own = i < paragraph.run_set.size() ? paragraph.run_set[i] : 0;
      if (!(own & kRunSetBold) && text.bold) run.bold = *text.bold;
      if (!(own & kRunSetItalic) && text.italic) run.italic = *text.italic;
      if (!(own & kRunSetColor) && text.color) run.fill = solid_paint(*text.color, 1);
      if (!(own & kRunSetSize) && text.font_size) run.font_size = *text.font_size;
      if (!(own & kRunSetFont) && text.font_family) run.font_family = *text.font_family;
    }
  }
}

}  // namespace

void apply_docx_table_style(DocxTable& table, const DocxStyles& styles) {
  const std::optional<DocxTableStyle> style = resolve_table_style(styles, table.style_id);
  if (!style) return;
  DocxBorders borders = style->borders;
  merge_borders(borders, table.borders);
  table.borders = std::move(borders);
  const TableLook& look = table.look;
  const std::size_t ncols = docx_table_column_count(table);
  const std::size_t nrows = table.rows.size();
  const std::uint64_t row_band = style->row_band_size.value_or(1);
  const std::uint64_t col_band = style->col_band_size.value_or(1);
  for (std::size_t r = 0; r < nrows; ++r) {
    const bool first_row = look.first_row && r == 0;
    const bool last_row = look.last_row && r + 1 == nrows && nrows > 1;
    std::size_t c = 0;
    for (DocxTableCell& cell : table.rows[r].cells) {
      if (c >= ncols) break;
      const std::size_t span = std::min<std::size_t>(ncols - c, std::max<std::uint64_t>(cell.grid_span, 1));
      const bool first_col = look.first_column && c == 0;
      const bool last_col = look.last_column && c + span >= ncols && ncols > 1;
      TableCellFormat format;
      overlay(format, *style, TableRegion::WholeTable);
      // Bands count from the first row and column that are not headers.
      if (look.column_bands && !first_col && !last_col) {
        const std::size_t index = c - (look.first_column ? 1 : 0);
        overlay(format, *style, (index / col_band) % 2 == 0 ? TableRegion::Band1Vert : TableRegion::Band2Vert);
      }
      if (look.row_bands && !first_row && !last_row) {
        const std::size_t index = r - (look.first_row ? 1 : 0);
        overlay(format, *style, (index / row_band) % 2 == 0 ? TableRegion::Band1Horz : TableRegion::Band2Horz);
      }
      if (first_col) overlay(format, *style, TableRegion::FirstCol);
      if (last_col) overlay(format, *style, TableRegion::LastCol);
      if (first_row) overlay(format, *style, TableRegion::FirstRow);
      if (last_row) overlay(format, *style, TableRegion::LastRow);
      if (first_row && first_col) overlay(format, *style, TableRegion::NwCell);
      if (first_row && last_col) overlay(format, *style, TableRegion::NeCell);
      if (last_row && first_col) overlay(format, *style, TableRegion::SwCell);
      if (last_row && last_col) overlay(format, *style, TableRegion::SeCell);
      give_cell(cell, format);
      c += span;
    }
  }
}

}  // namespace lq::docx
