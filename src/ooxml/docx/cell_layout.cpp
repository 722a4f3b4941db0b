// The inside of a table cell: its paragraphs laid out as body paragraphs are (spacing, line
// pitch, indents, alignment) between the cell's margins, its shading, and its borders as
// the cell, the table and the table's style give them.

#include <algorithm>

#include "base/text_numbers.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

constexpr double kDefaultCellMarginX = 5.4;  // 108 twips, the margins Word and its peers start from

struct CellInsets {
  double top = 0;
  double left = kDefaultCellMarginX;
  double bottom = 0;
  double right = kDefaultCellMarginX;
};

// Settles each side by itself: the cell's margin, else the table's, else the default. A margin set
// to 0 counts as given, so a table with left margin 0 yields 0 and not 5.4.
CellInsets cell_insets(const DocxTable& table, const DocxTableCell& cell) {
  CellInsets insets;
  const auto pick = [](const std::optional<double>& own, const std::optional<double>& shared, double fallback) {
    return own ? *own : shared.value_or(fallback);
  };
  insets.top = pick(cell.margins.top, table.cell_margins.top, 0);
  insets.left = pick(cell.margins.left, table.cell_margins.left, kDefaultCellMarginX);
  insets.bottom = pick(cell.margins.bottom, table.cell_margins.bottom, 0);
  insets.right = pick(cell.margins.right, table.cell_margins.right, kDefaultCellMarginX);
  return insets;
}

// A chart of a cell, scaled down to the cell's text width when it is wider.
DocxChart fitted_chart(const DocxChart& chart, double width) {
  DocxChart fitted = chart;
  if (fitted.width > width && width > 0) {
    // The height is scaled before the width is overwritten, as it needs the old width. A 300 by
    // 200 chart in a 150 wide cell becomes 150 by 100.
    fitted.height = fitted.height * width / fitted.width;
    fitted.width = width;
  }
  return fitted;
}

// A line of a cell's text (or one of its charts) at its offset below the content top.
struct CellLine {
  DocxLine line;
  double top = 0;
  LinePitch pitch;
  double left = 0;  // from the cell's inner left edge
  double width = 0;
  ParaAlign align = ParaAlign::Left;
  const std::vector<TabStop>* tabs = nullptr;
  std::optional<DocxChart> chart;
};

struct CellContent {
  std::vector<CellLine> lines;
  double height = 0;
};

std::vector<TextRun> cell_runs(DocxLayout* layout, const DocxParagraph& paragraph, CellRuns runs) {
  // Measuring passes no layout, and without one there is no page number or note state to fill in,
  // so the runs are taken as stored.
  if (layout == nullptr || runs == CellRuns::Stored) return paragraph.runs;
  if (runs == CellRuns::Story) return substitute_page_number(paragraph.runs, *layout);
  return expand_note_marks(*layout, docx_label_runs(*layout, paragraph));
}

// Appends one paragraph to the content: space before, charts, text lines, space after.
// content.height is the running position, so each entry takes it as its top before adding its own
// height.
void lay_out_paragraph(DocxLayout* layout, const DocxParagraph& paragraph, double inner, CellRuns runs,
                       CellContent& content) {
  const StyleProps& props = paragraph.props;
  if (!paragraph.drop_space_before) content.height += props.space_before.value_or(0);
  for (const DocxChart& chart : paragraph.charts) {
    CellLine entry;
    entry.chart = fitted_chart(chart, inner);
    entry.top = content.height;
    // Leaves a gap of 2 points below each chart.
    content.height += entry.chart->height + 2;
    content.lines.push_back(std::move(entry));
  }
  const double left = std::max(props.indent_left.value_or(0), 0.0);
  // Negative indents count as zero, and at least 6 points remain however large the indents are, so
  // the line breaker gets a positive width.
  const double width = std::max(inner - left - std::max(props.indent_right.value_or(0), 0.0), 6.0);
  std::size_t index = 0;
  std::vector<DocxLine> lines;
  // A paragraph holding just an object adds no text line; otherwise an empty line would add height
  // beside its chart.
  if (!docx_object_only(paragraph)) lines = break_docx_lines(cell_runs(layout, paragraph, runs), width);
  for (DocxLine& line : lines) {
    CellLine entry;
    // The pitch is read from the line before the line is moved into the entry below.
    entry.pitch = docx_line_pitch(line, props);
    entry.top = content.height;
    // The first-line indent may be negative for a hanging indent: with left 36 and first line -18,
    // the first line starts at 18 and the others at 36.
    entry.left = left + (index++ == 0 ? props.indent_first_line.value_or(0) : 0);
    entry.width = width;
    entry.align = props.alignment.value_or(ParaAlign::Left);
    entry.tabs = &props.tabs;
    content.height += entry.pitch.height;
    entry.line = std::move(line);
    content.lines.push_back(std::move(entry));
  }
  if (!paragraph.drop_space_after) content.height += props.space_after.value_or(0);
}

CellContent lay_out_cell(DocxLayout* layout, const DocxTableCell& cell, double inner, CellRuns runs) {
  CellContent content;
  for (const DocxParagraph& paragraph : cell.paragraphs) {
    // The notice needs a layout, so it is raised when the cell is drawn and not while its height
    // is measured.
    if (layout && (!paragraph.images.empty() || !paragraph.text_boxes.empty())) {
      add_layout_warning(*layout, kCellObjectsNotice);
    }
    lay_out_paragraph(layout, paragraph, inner, runs, content);
  }
  return content;
}

// The border of one edge: the cell's own, else the table's outer edge or the line between
// rows or columns.
std::optional<DocxBorder> edge(const std::optional<DocxBorder>& own, const std::optional<DocxBorder>& outer,
                               const std::optional<DocxBorder>& inside, bool at_outside) {
  const std::optional<DocxBorder>& chosen = own ? own : at_outside ? outer : inside;
  // A border that is present but has no line still wins the choice above and yields nothing. This
  // is how a cell switches off an edge that the table would draw.
  if (!chosen || !chosen->line) return std::nullopt;
  return chosen;
}

void push_border(DocxLayout& layout, const CellNodeStyle& style, const DocxBorder& border, std::string d) {
  PathNode line;
  line.id = layout.next_id(std::string(style.cell_prefix) + "border-");
  line.d = std::move(d);
  line.stroke = solid_stroke(border.color, border.width);
  line.meta.kind = style.cell_kind + "-border";
  line.meta.semantic_role = std::string(style.role);
  layout.page.nodes.emplace_back(std::move(line));
}

// The last argument is an absolute coordinate, not a length: a horizontal segment from 10, 20 to
// 50 runs "M 10 20 H 50".
std::string segment(double x, double y, bool horizontal, double to) {
  return "M " + format_ooxml_number(x) + " " + format_ooxml_number(y) + (horizontal ? " H " : " V ") +
         format_ooxml_number(to);
}

// Top and left edges of every cell; the right edge of a row's last cell and the bottom edge
// of the table's last row, or any edge the cell sets itself.
void draw_cell_borders(DocxLayout& layout, const DocxTable& table, const CellPlace& place, std::size_t row,
                       bool last_row, double top, double bottom, const CellNodeStyle& style) {
  const DocxBorders& own = place.cell->borders;
  const DocxBorders& shared = table.borders;
  const std::size_t ncols = docx_table_column_count(table);
  // A spanning cell reaches the right side when its span does: column 2 with span 2 ends at 4, the
  // last edge of a table with 4 columns.
  const bool last_col = place.column + place.span >= ncols;
  const double x0 = place.x;
  const double x1 = place.x + place.width;
  if (const auto top_edge = edge(own.top, shared.top, shared.inside_h, row == 0)) {
    // A stroke is centred on its path, so half the width is added to keep it inside the cell: a 1
    // point border at top 100 runs at 100.5 and covers 100 to 101.
    const double y = top + top_edge->width / 2;
    push_border(layout, style, *top_edge, segment(x0, y, true, x1));
  }
  const std::optional<DocxBorder> bottom_edge = edge(own.bottom, shared.bottom, shared.inside_h, last_row);
  // An inner bottom edge is normally left to the row below, which draws it as its top edge;
  // drawing it here as well would double the line.
  if (bottom_edge && (last_row || own.bottom)) {
    // The table's last border lies wholly below the row; docx_table_bottom_border reports the room
    // it takes.
    const double y = last_row ? bottom + bottom_edge->width / 2 : bottom;
    push_border(layout, style, *bottom_edge, segment(x0, y, true, x1));
  }
  // The side borders of the last row run down through the bottom border, so the corners are
  // filled.
  const double y_end = last_row && bottom_edge ? bottom + bottom_edge->width : bottom;
  if (const auto left_edge = edge(own.left, shared.left, shared.inside_v, place.column == 0)) {
    push_border(layout, style, *left_edge, segment(x0, top, false, y_end));
  }
  const std::optional<DocxBorder> right_edge = edge(own.right, shared.right, shared.inside_v, last_col);
  if (right_edge && (last_col || own.right)) push_border(layout, style, *right_edge, segment(x1, top, false, y_end));
}

}  // namespace

// The space the top border takes inside the cell. It must choose the edge just as
// draw_cell_borders does, since draw_docx_cell moves the text down by it.
double docx_cell_top_border(const DocxTable& table, const DocxTableCell& cell, std::size_t row) {
  const auto top = edge(cell.borders.top, table.borders.top, table.borders.inside_h, row == 0);
  return top ? top->width : 0;
}

// Measures without drawing: margins plus content. The top border is not included, so a row height
// needs docx_cell_top_border on top of this for the text to fit.
double docx_cell_content_height(const DocxTable& table, const DocxTableCell& cell, double width) {
  const CellInsets insets = cell_insets(table, cell);
  const double inner = std::max(width - insets.left - insets.right, 6.0);
  return insets.top + lay_out_cell(nullptr, cell, inner, CellRuns::Stored).height + insets.bottom;
}

// Moves the table left by the first cell's margin, so that the cell's text and not its border
// lines up with the page text: margin 72, indent 0 and inset 5.4 put the edge at 66.6 and the text
// at 72.
double docx_table_left(const DocxTable& table, double margin_left) {
  double inset = kDefaultCellMarginX;
  if (!table.rows.empty() && !table.rows.front().cells.empty()) {
    inset = cell_insets(table, table.rows.front().cells.front()).left;
  } else if (table.cell_margins.left) {
    inset = *table.cell_margins.left;
  }
  return margin_left + table.indent - inset;
}

double docx_table_bottom_border(const DocxTable& table) {
  double width = 0;
  if (table.rows.empty()) return 0;
  for (const DocxTableCell& cell : table.rows.back().cells) {
    // Passes true for the outside, as these cells are in the last row, matching the choice made
    // when they are drawn. The widest edge decides.
    if (const auto bottom = edge(cell.borders.bottom, table.borders.bottom, table.borders.inside_h, true)) {
      width = std::max(width, bottom->width);
    }
  }
  return width;
}

void draw_docx_cell(DocxLayout& layout, const DocxTable& table, const CellPlace& place, std::size_t row, bool last_row,
                    double top, double height, bool with_text, const CellNodeStyle& style) {
  const DocxTableCell& cell = *place.cell;
  PathNode rect;
  rect.id = layout.next_id(style.cell_prefix);
  rect.d = docx_rect_path(place.x, top, place.x + place.width, top + height);
  if (cell.fill) rect.fill = solid_paint(*cell.fill, 1);
  // The rectangle carries only the shading; the edges are separate paths because each may have its
  // own colour and width, or none.
  rect.stroke = no_stroke();
  rect.meta.kind = style.cell_kind;
  // Counted from one: row 0, column 2 gives "R1C3".
  rect.meta.source_id = "R" + std::to_string(row + 1) + "C" + std::to_string(place.column + 1);
  rect.meta.semantic_role = std::string(style.role);
  layout.page.nodes.emplace_back(std::move(rect));
  if (style.body) ++layout.body_nodes;
  draw_cell_borders(layout, table, place, row, last_row, top, top + height, style);
  if (!with_text) return;
  const CellInsets insets = cell_insets(table, cell);
  const double inner_left = place.x + insets.left;
  // The same width as in docx_cell_content_height; if the two differed, lines would break
  // differently from the measured ones.
  const double inner = std::max(place.width - insets.left - insets.right, 6.0);
  CellContent content = lay_out_cell(&layout, cell, inner, style.runs);
  double y = top + docx_cell_top_border(table, cell, row) + insets.top;
  // The height left over once border, margins and content are placed. With height 40, a 1 point
  // border, no vertical margins and 12 of content, room is 27, and centring moves the text down by
  // 13.5. Content taller than the cell gives a negative room and stays at the top.
  const double room = top + height - insets.bottom - y - content.height;
  const CellVAlign v_align = cell.v_align.value_or(CellVAlign::Top);
  if (room > 0 && v_align == CellVAlign::Center) y += room / 2;
  if (room > 0 && v_align == CellVAlign::Bottom) y += room;
  for (CellLine& entry : content.lines) {
    if (entry.chart) {
      draw_docx_chart(layout, *entry.chart, inner_left, y + entry.top);
      continue;
    }
    // An empty line makes no text node, but its height is already in the tops of the lines after
    // it.
    if (entry.line.segments.empty()) continue;
    const double left = inner_left + entry.left;
    const auto [x, anchor] = aligned_line_start(entry.align, left, left + entry.width);
    push_docx_line(layout.page.nodes,
                   docx_text_node(layout.next_id(style.text_prefix), x, y + entry.top + entry.pitch.ascent,
                                  std::move(entry.line.segments), anchor, style.text_kind, std::string(style.role)),
                   DocxTabContext{left, left + entry.width, entry.tabs, layout.default_tab_stop});
  }
}

}  // namespace lq::docx
