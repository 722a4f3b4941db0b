// The table pass, drawing side: each finished table's grid is fitted into its graphic
// frame, rows grow to fit their text, and every cell becomes a filled rectangle with a fixed
// grid stroke, a clip path and one text node per line. The look is one built-in style: a
// header row in the theme's accent1 with white text, banded rows in a light tint of it, and
// white cells otherwise.
#include <algorithm>
#include <cmath>

#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/graphic_frames.hpp"

namespace lq::pptx {

namespace {

// A row grows to fit its text up to this height (unless its own height is larger), so that
// a cell full of line breaks cannot push the table kilometres down the page.
constexpr double kMaxRowTextHeight = 10000;

bool usable(double v) { return std::isfinite(v) && v > 0; }

double largest_size(const std::vector<TextRun>& runs) {
  double size = 10;
  for (const TextRun& run : runs) size = std::max(size, run.font_size);
  return size;
}

std::size_t end_index(std::size_t start, std::uint64_t span, std::size_t limit) {
  const std::uint64_t wanted = span > limit - start ? limit : start + span;
  return std::max<std::size_t>(static_cast<std::size_t>(wanted), start + 1);
}

double lines_height(const std::vector<CellLine>& lines) {
  double total = 0;
  for (const CellLine& line : lines) total += line.height;
  return total;
}

std::string cell_suffix(std::size_t r, std::size_t c) { return std::to_string(r + 1) + "-" + std::to_string(c + 1); }

struct TableStyle {
  std::string header;
  std::string band;
};

// The table's column and row edges: columns scaled to the frame, rows grown to fit their
// unmerged cells' text (within a limit).
struct TableGrid {
  std::vector<double> xs;
  std::vector<double> ys;
  double frame_w = 0;
  double frame_h = 0;
};

std::optional<TableGrid> table_grid(const SlideTable& t, std::string_view family, FramePassOutput& out) {
  std::vector<double> row_heights;
  row_heights.reserve(t.rows.size());
  for (const TableRow& row : t.rows) row_heights.push_back(row.height);
  const std::vector<double> widths = sanitize_grid_sizes(t.grid_column_widths);
  const std::vector<double> heights = sanitize_grid_sizes(row_heights);
  double wt = -0.0, ht = -0.0;
  for (double w : widths) wt += w;
  for (double h : heights) ht += h;
  if ((wt <= 0 && t.cx <= 0) || (ht <= 0 && t.cy <= 0)) {
    out.warnings.push_back("PPTX table " + t.name + " has invalid grid extents");
    return std::nullopt;
  }
  TableGrid g;
  g.frame_w = t.cx > 0 ? t.cx : wt;
  g.frame_h = t.cy > 0 ? t.cy : ht;
  // Rows that all leave their height at 0 (as Markdown converters write them) are as tall as
  // their text: the frame's height is no share of theirs.
  const bool content_rows = std::none_of(row_heights.begin(), row_heights.end(), usable);
  const std::size_t columns = widths.size(), rows = t.rows.size();
  g.xs.resize(columns + 1);
  g.ys.resize(rows + 1);
  g.xs[0] = t.x;
  for (std::size_t i = 0; i < columns; ++i) g.xs[i + 1] = g.xs[i] + widths[i] * (g.frame_w / wt);
  g.ys[0] = t.y;
  for (std::size_t r = 0; r < rows; ++r) {
    const double base = content_rows ? 0.0 : heights[r] * (g.frame_h / ht);
    double required = 0;
    const auto& cells = t.rows[r].cells;
    for (std::size_t c = 0; c < cells.size() && c < columns; ++c) {
      const TableCell& cell = cells[c];
      if (cell.h_merge || cell.v_merge || cell.row_span >= 2) continue;
      const std::size_t e = end_index(c, cell.grid_span, columns);
      const auto lines = layout_cell_paragraphs(cell, family, r == 0 && t.first_row, g.xs[e] - g.xs[c]);
      required = std::max(required, lines_height(lines) + cell.marT + cell.marB);
    }
    g.ys[r + 1] = g.ys[r] + std::max(std::min(required, kMaxRowTextHeight), base);
  }
  return g;
}

// What every cell of one table shares.
struct TableDraw {
  const SlideTable& t;
  const TableStyle& style;
  std::string_view family;
  const std::string& label;
  const std::string& prefix;
  const Transform& transform;
  FramePassOutput& out;
};

// The cell's text lines, anchored at the top, middle or bottom and aligned per line.
void add_table_cell_text(const TableDraw& d, const TableCell& cell, bool header, double x0, double y0, double cw,
                         double ch, const std::string& suffix, const NodeMeta& meta, const std::string& clip_id) {
  const auto lines = layout_cell_paragraphs(cell, d.family, header, cw);
  const double th = lines_height(lines);
  double y;
  if (cell.anchor && *cell.anchor == "b")
    y = y0 + ch - cell.marB - th;
  else if ((cell.anchor && *cell.anchor == "ctr") || (!cell.anchor && header))
    y = y0 + std::max(ch - th, 0.0) / 2;
  else
    y = y0 + cell.marT;
  NodeMeta text_meta = meta;
  text_meta.kind = "table-cell-text";
  text_meta.outer_shadow = cell.outer_shadow;
  text_meta.glow = cell.glow;
  std::size_t j = 0;
  for (const CellLine& line : lines) {
    const double size = largest_size(line.runs);
    TextNode text;
    text.id = d.prefix + "text-" + suffix + "-" + std::to_string(++j);
    switch (line.alignment) {
      case CellAlignment::Left:
        text.x = x0 + cell.marL;
        text.anchor = TextAnchor::Start;
        break;
      case CellAlignment::Centre:
        text.x = x0 + cw / 2;
        text.anchor = TextAnchor::Middle;
        break;
      case CellAlignment::Right:
        text.x = x0 + cw - cell.marR;
        text.anchor = TextAnchor::End;
        break;
    }
    text.y = y + size;
    text.runs = line.runs;
    text.transform = d.transform;
    text.opacity = 1;
    text.stroke.paint = PaintNone{};
    text.clip_id = clip_id;
    text.meta = text_meta;
    d.out.nodes.emplace_back(std::move(text));
    y += line.height;
  }
}

// One cell over its spanned columns and rows: its box, its text clipped to the box.
void draw_table_cell(const TableDraw& d, const TableGrid& g, const TableCell& cell, std::size_t r, std::size_t c) {
  const std::size_t columns = g.xs.size() - 1, rows = g.ys.size() - 1;
  const std::size_t e = end_index(c, cell.grid_span, columns);
  const std::size_t q = end_index(r, cell.row_span, rows);
  const double x0 = g.xs[c], y0 = g.ys[r], cw = g.xs[e] - g.xs[c], ch = g.ys[q] - g.ys[r];
  const bool header = r == 0 && d.t.first_row;
  const bool banded = r % 2 == 1 && d.t.band_row;
  NodeMeta meta;
  meta.kind = "table-cell";
  meta.source_id = d.label + "!R" + std::to_string(r + 1) + "C" + std::to_string(c + 1);
  meta.semantic_role = "table-cell";
  const std::string suffix = cell_suffix(r, c);
  PathNode rect;
  rect.id = d.prefix + "cell-" + suffix;
  rect.d = dml::shape_rect_path(x0, y0, cw, ch);
  rect.fill_rule = "nonzero";
  rect.fill = cell.fill ? *cell.fill
              : header  ? solid_paint(d.style.header, 1)
              : banded  ? solid_paint(d.style.band, 1)
                        : solid_paint("#FFFFFF", 1);
  rect.stroke.paint = solid_paint("#1F2937", 1);
  rect.stroke.width = 0.75;
  rect.stroke.line_cap = LineCap::Butt;
  rect.stroke.line_join = LineJoin::Miter;
  rect.stroke.miter_limit = 10;
  rect.transform = d.transform;
  rect.meta = meta;
  ClipPath clip;
  clip.id = d.prefix + "clip-" + suffix;
  clip.d = rect.d;
  clip.fill_rule = "nonzero";
  clip.transform = d.transform;
  d.out.nodes.emplace_back(std::move(rect));
  add_table_cell_text(d, cell, header, x0, y0, cw, ch, suffix, meta, clip.id);
  d.out.clips.push_back(std::move(clip));
}

// The nodes of one table, appended to the output in cell order.
void draw_table(const SlideTable& t, std::uint64_t n, std::size_t k, const PresentationTheme& theme,
                const TableStyle& style, FramePassOutput& out) {
  const std::string label = t.name.empty() ? "Table " + std::to_string(k) : t.name;
  if (t.grid_column_widths.empty() || t.rows.empty()) {
    out.warnings.push_back("PPTX table " + t.name + " has no grid columns or rows");
    return;
  }
  const std::string_view family = theme.minor_font;
  const std::optional<TableGrid> grid = table_grid(t, family, out);
  if (!grid) return;
  const std::size_t columns = grid->xs.size() - 1, rows = t.rows.size();
  const Transform transform = rotation_about(t.rotation, t.x + grid->frame_w / 2, t.y + grid->frame_h / 2);
  const std::string prefix = "pptx-table-" + std::to_string(n) + "-" + std::to_string(k) + "-";
  const TableDraw d{t, style, family, label, prefix, transform, out};
  for (std::size_t r = 0; r < rows; ++r) {
    const auto& cells = t.rows[r].cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c >= columns) {
        out.warnings.push_back("PPTX table " + t.name + " row " + std::to_string(r + 1) +
                               " has more cells than grid columns");
        break;
      }
      const TableCell& cell = cells[c];
      if (cell.h_merge || cell.v_merge) continue;
      draw_table_cell(d, *grid, cell, r, c);
    }
  }
}

}  // namespace

std::vector<double> sanitize_grid_sizes(const std::vector<double>& sizes) {
  double sum = 0;
  std::size_t count = 0;
  for (double v : sizes) {
    if (!usable(v)) continue;
    sum += v;
    ++count;
  }
  const double mean = count == 0 ? 1.0 : sum / static_cast<double>(count);
  std::vector<double> out(sizes);
  for (double& v : out) {
    if (!usable(v)) v = mean;
  }
  return out;
}

std::vector<CellLine> layout_cell_paragraphs(const TableCell& cell, std::string_view family, bool header,
                                             double width) {
  const double available = std::max(width - cell.marL - cell.marR, 4.0);
  std::vector<CellLine> out;
  for (const TableParagraph& paragraph : cell.paragraphs) {
    const CellAlignment alignment = paragraph.alignment.value_or(CellAlignment::Left);
    std::vector<TextRun> runs = paragraph.runs;
    for (TextRun& run : runs) {
      run.font_family = run.font_family.empty() ? with_generic_family(family) : with_generic_family(run.font_family);
      if (!(run.font_size > 0)) run.font_size = 12;
      if (std::holds_alternative<PaintNone>(run.fill)) run.fill = solid_paint(header ? "#FFFFFF" : "#000000", 1);
    }
    for (TextLine& line : break_text_lines(runs, available)) {
      if (line.runs.empty()) continue;
      const double height = 1.15 * largest_size(line.runs);
      out.push_back(CellLine{std::move(line.runs), alignment, height});
    }
  }
  return out;
}

void draw_slide_tables(const std::vector<SlideTable>& tables, std::uint64_t slide_number,
                       const PresentationTheme& theme, FramePassOutput& out) {
  if (tables.empty()) return;
  TableStyle style;
  style.header = dml::resolve_scheme_color(theme.colors, "accent1");
  style.band = dml::apply_color_transform(style.header, "tint", 40000);
  for (std::size_t k = 0; k < tables.size(); ++k) draw_table(tables[k], slide_number, k + 1, theme, style, out);
}

}  // namespace lq::pptx
