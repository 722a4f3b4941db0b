// One print region of one worksheet as one page: the grid, cell fills, conditional
// colours and data bars, borders, clipped cell text, the drawings and the paper geometry.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "byte_cursor.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "text_numbers.hpp"

namespace lq::xlsx {
namespace {

constexpr std::uint64_t kMaxRegionCells = 200000;
constexpr double kMaxCanvas = 200000.0;

void put(std::string& out, double v) { append_ooxml_number(out, v); }

Stroke solid_stroke(const std::string& color, double width) {
  Stroke s;
  s.paint = solid_paint(color, 1.0);
  s.width = width;
  s.line_cap = LineCap::Butt;
  s.line_join = LineJoin::Miter;
  s.miter_limit = 10;
  return s;
}

std::string canvas_number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

bool in_span(std::uint64_t v, std::uint64_t a, std::uint64_t b) { return v >= a && v <= b; }

// The ids of one cell's nodes: a prefix, then "{row}-{column}", with the row and column
// digits written once.
class CellIds {
 public:
  CellIds(std::uint64_t r, std::uint64_t c) {
    char* p = std::to_chars(rc_, rc_ + sizeof rc_, r).ptr;
    *p++ = '-';
    p = std::to_chars(p, rc_ + sizeof rc_, c).ptr;
    len_ = static_cast<std::size_t>(p - rc_);
  }
  // prefix + "{r}-{c}".
  std::string make(std::string_view prefix) const { return join(prefix, {}, std::string_view(rc_, len_), {}); }
  // prefix + "{r}-{c}-{edge}".
  std::string make_edge(std::string_view prefix, std::size_t edge) const {
    const char digit = static_cast<char>('0' + edge);
    return join(prefix, {}, std::string_view(rc_, len_), std::string_view(&digit, 1));
  }
  // "cell-region-{page}-{r}-{c}".
  std::string make_region(std::uint64_t page_number) const {
    char page[24];
    char* p = std::to_chars(page, page + sizeof page, page_number).ptr;
    *p++ = '-';
    return join("cell-region-", std::string_view(page, static_cast<std::size_t>(p - page)), std::string_view(rc_, len_),
                {});
  }

 private:
  static std::string join(std::string_view a, std::string_view b, std::string_view rc, std::string_view edge) {
    std::string id(a.size() + b.size() + rc.size() + (edge.empty() ? 0 : edge.size() + 1), '\0');
    char* p = id.data();
    for (std::string_view piece : {a, b, rc}) {
      if (piece.empty()) continue;  // an empty view may have no data to copy from
      std::memcpy(p, piece.data(), piece.size());
      p += piece.size();
    }
    if (!edge.empty()) {
      *p++ = '-';
      std::memcpy(p, edge.data(), edge.size());
    }
    return id;
  }

  char rc_[48];
  std::size_t len_ = 0;
};

// "{sheet}!{reference}" in one allocation.
std::string source_id(std::string_view sheet_name, std::string_view ref) {
  std::string id(sheet_name.size() + 1 + ref.size(), '!');
  std::memcpy(id.data(), sheet_name.data(), sheet_name.size());
  std::memcpy(id.data() + sheet_name.size() + 1, ref.data(), ref.size());
  return id;
}

// Whether a cell's stored value reads as a number: plain decimals ("-12", "3.25") are
// numbers without parsing, every other text goes through the number reader.
bool reads_as_number(std::string_view text) {
  std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  const std::size_t int_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  bool plain = i > int_start;
  if (plain && i < text.size() && text[i] == '.') {
    const std::size_t frac_start = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    plain = i > frac_start;
  }
  if (plain && i == text.size()) return true;
  return read_number(text).has_value();
}

// The nodes a cell can make: fill, data bar, its border edges and its text.
std::size_t cell_node_count(bool fill, bool bar, const CellBorder& border, const XlsxCell& cell) {
  std::size_t n = (fill ? 1 : 0) + (bar ? 1 : 0) + (cell.display_text.empty() ? 0 : 1);
  for (const auto& edge : border.edges) n += edge ? 1 : 0;
  return n;
}

// The stored cells that the page may draw (in its rows and columns or its active titles):
// the room its node and clip lists need.
std::size_t drawable_cells(const XlsxWorksheet& sheet, const PrintRegion& region, const PageFrame& frame) {
  const auto& cells = sheet.cells.cells();
  const auto& tc = sheet.print_title_columns;
  std::size_t n = 0;
  auto band = [&](std::uint64_t r0, std::uint64_t r1) {
    for (std::size_t i = sheet.cells.lower_bound(r0, 1); i < cells.size() && cells[i].row <= r1; ++i) {
      const std::uint64_t c = cells[i].col;
      if (in_span(c, region.first_col, region.last_col) ||
          (frame.title_cols_active && in_span(c, tc->first, tc->second))) {
        ++n;
      }
    }
  };
  if (frame.title_rows_active) band(sheet.print_title_rows->first, sheet.print_title_rows->second);
  band(region.first_row, region.last_row);
  return n;
}

}  // namespace

std::string rect_path(double x, double y, double w, double h) {
  // Written into one buffer and copied once: "M x y H x+w V y+h H x Z".
  char buf[5 * kFixedDecimalCapacity + 16];
  std::size_t n = 0;
  auto number = [&](double v) { n += ooxml_number_chars(buf + n, v); };
  auto text = [&](std::string_view t) {
    std::memcpy(buf + n, t.data(), t.size());
    n += t.size();
  };
  text("M ");
  number(x);
  text(" ");
  number(y);
  text(" H ");
  number(x + w);
  text(" V ");
  number(y + h);
  text(" H ");
  number(x);
  text(" Z");
  return std::string(buf, n);
}

PathNode sheet_rect_node(std::string id, Paint fill, std::optional<Stroke> stroke, std::string kind, double x, double y,
                         double w, double h) {
  PathNode node;
  node.id = std::move(id);
  node.d = rect_path(x, y, w, h);
  node.fill_rule = "nonzero";
  node.fill = std::move(fill);
  if (stroke) {
    node.stroke = std::move(*stroke);
  } else {
    node.stroke.paint = PaintNone{};
  }
  node.meta.kind = std::move(kind);
  return node;
}

void prepare_merges(SheetRenderInput& input) {
  const XlsxWorksheet& sheet = *input.sheet;
  const auto& cells = sheet.cells.cells();
  input.covered.assign(cells.size(), false);
  input.merge_origin.clear();
  // Marking walks the stored cells of each range's rows; a budget keeps overlapping ranges
  // over a large sheet from multiplying the work.
  std::uint64_t budget = 20000000;
  for (std::size_t m = 0; m < sheet.merged_ranges.size(); ++m) {
    const CellRange& r = sheet.merged_ranges[m];
    if (r.last_row < r.first_row || r.last_col < r.first_col) continue;
    input.merge_origin.emplace(cell_key(r.first_row, r.first_col), m);
    for (std::size_t i = sheet.cells.lower_bound(r.first_row, r.first_col); i < cells.size() && budget > 0;
         ++i, --budget) {
      const XlsxCell& c = cells[i];
      if (c.row > r.last_row) break;
      if (c.col < r.first_col || c.col > r.last_col) continue;
      if (c.row == r.first_row && c.col == r.first_col) continue;
      input.covered[i] = true;
    }
  }
}

Result<Page> render_sheet_page(const SheetRenderInput& input, std::uint64_t page_number, const PrintRegion& region,
                               std::uint64_t region_index, std::uint64_t region_count, ConversionBudget& budget) {
  const XlsxWorksheet& sheet = *input.sheet;
  const XlsxStyles& styles = *input.styles;
  const SheetLayout& layout = *input.layout;
  const auto& ce = layout.column_edges;
  const auto& re = layout.row_edges;
  const std::string range_text = range_reference_text(region);

  const auto cell_count = checked_mul<std::uint64_t>(region.last_row + 1 - region.first_row,
                                                      region.last_col + 1 - region.first_col);
  if (!cell_count) return ConvertError::limit("XLSX print region size overflow");
  const std::uint64_t region_cells = *cell_count;
  if (region_cells > kMaxRegionCells) {
    return ConvertError::limit("worksheet " + sheet.name + " print region " + range_text + " spans " +
                               std::to_string(region_cells) + " cells; maximum is " + std::to_string(kMaxRegionCells));
  }
  // The layout covers every region; a region beyond it (it cannot come from pagination) is
  // drawn empty.
  auto edge = [](const std::vector<double>& e, std::uint64_t i) { return i < e.size() ? e[i] : e.back(); };

  PageFrame frame;
  frame.page_number = page_number;
  frame.region = region;
  const auto& tr = sheet.print_title_rows;
  const auto& tc = sheet.print_title_columns;
  frame.title_rows_active = tr && tr->second < region.first_row;
  frame.title_cols_active = tc && tc->second < region.first_col;
  const double title_w = frame.title_cols_active ? edge(ce, tc->second + 1) - edge(ce, tc->first) : 0;
  const double title_h = frame.title_rows_active ? edge(re, tr->second + 1) - edge(re, tr->first) : 0;
  frame.title_col_dx = frame.title_cols_active ? -edge(ce, tc->first) : 0;
  frame.region_dx = title_w - edge(ce, region.first_col);
  frame.title_row_dy = frame.title_rows_active ? -edge(re, tr->first) : 0;
  frame.region_dy = title_h - edge(re, region.first_row);
  const double region_w = edge(ce, region.last_col + 1) - edge(ce, region.first_col);
  const double region_h = edge(re, region.last_row + 1) - edge(re, region.first_row);
  const double W = title_w + std::max(region_w, 1.0);
  const double H = title_h + std::max(region_h, 1.0);
  if (W > kMaxCanvas || H > kMaxCanvas) {
    return ConvertError::limit("worksheet " + sheet.name + " canvas is " + canvas_number(W) + "x" + canvas_number(H) +
                               " points");
  }

  // Paper geometry.
  const PageSetup& setup = sheet.page_setup;
  double scale = 1.0;
  double origin_x = 0;
  double origin_y = 0;
  double paper_w = W;
  double paper_h = H;
  if (setup.present) {
    paper_w = setup.width;
    paper_h = setup.height;
    double avail_w = setup.width - setup.margin_left - setup.margin_right;
    double avail_h = setup.height - setup.margin_top - setup.margin_bottom;
    if (!(avail_w > 1.0)) avail_w = 1.0;
    if (!(avail_h > 1.0)) avail_h = 1.0;
    scale = setup.scale;
    if (setup.fit_to_width != 0 || setup.fit_to_height != 0 || setup.fit_to_page) {
      std::vector<double> factors;
      if (setup.fit_to_width != 0) factors.push_back(avail_w / W);
      if (setup.fit_to_height != 0) factors.push_back(avail_h / H);
      if (!factors.empty()) scale = std::clamp(*std::min_element(factors.begin(), factors.end()), 0.1, 4.0);
    }
    origin_x = setup.margin_left;
    origin_y = setup.margin_top;
    if (setup.horizontal_centered) origin_x += std::max(avail_w - scale * W, 0.0) * 0.5;
    if (setup.vertical_centered) origin_y += std::max(avail_h - scale * H, 0.0) * 0.5;
  }

  Page page = new_page(page_number, "xlsx", paper_w, paper_h);
  page.title = region_count < 2
                   ? sheet.name
                   : sheet.name + " (" + std::to_string(region_index) + "/" + std::to_string(region_count) + ")";
  page.description = "Worksheet " + sheet.name + " region " + range_text + " rendered as an SVG grid";
  for (const std::string& w : sheet.warnings) add_warning_str(page, w);
  add_conditional_warnings(sheet, page);

  std::vector<Node> nodes;
  // Ungrouped cells may put several nodes on the top level, grouped ones one; each puts
  // at most one clip. Reserving for the drawable cells keeps the lists from being moved
  // while they grow in the common cases.
  const std::size_t region_stored = drawable_cells(sheet, region, frame);
  nodes.reserve(region_stored + 1);
  page.clips.reserve(region_stored);
  nodes.emplace_back();  // the grid, filled in at the end
  std::uint64_t conditional_tests = 0;

  const auto& cells = sheet.cells.cells();
  auto draw_band = [&](std::uint64_t r0, std::uint64_t r1, bool title_band) {
    for (std::size_t i = sheet.cells.lower_bound(r0, 1); i < cells.size() && cells[i].row <= r1; ++i) {
      const XlsxCell& cell = cells[i];
      const std::uint64_t r = cell.row;
      const std::uint64_t c = cell.col;
      const bool col_title = frame.title_cols_active && in_span(c, tc->first, tc->second);
      if (!col_title && !in_span(c, region.first_col, region.last_col)) continue;
      if (input.covered[i]) continue;
      const double dx = col_title ? frame.title_col_dx : frame.region_dx;
      const double dy = title_band ? frame.title_row_dy : frame.region_dy;
      std::uint64_t last_r = r;
      std::uint64_t last_c = c;
      if (auto it = input.merge_origin.find(cell_key(r, c)); it != input.merge_origin.end()) {
        last_r = sheet.merged_ranges[it->second].last_row;
        last_c = sheet.merged_ranges[it->second].last_col;
      }
      if (last_c + 1 >= ce.size() || last_r + 1 >= re.size()) continue;
      const double x = ce[c];
      const double w = ce[last_c + 1] - x;
      const double y = re[r];
      const double h = re[last_r + 1] - y;
      if (!(w > 0) || !(h > 0)) continue;

      const CellFormat& format = styles.format_of(cell.style_index);
      const CellFont& font = format.font_id < styles.fonts.size() ? styles.fonts[format.font_id] : styles.fonts.front();
      const CellBorder& border =
          format.border_id < styles.borders.size() ? styles.borders[format.border_id] : styles.borders.front();
      std::optional<std::string> fill;
      if (format.fill_id < styles.fills.size()) fill = styles.fills[format.fill_id].color;
      const CellConditionalEffect effect = apply_conditional_rules(input, cell, conditional_tests);
      if (effect.fill_color) fill = effect.fill_color;

      // The cell's nodes go straight onto the page, or into its offset group, built in
      // place: a node is large, so nothing is made first and moved in afterwards.
      const bool grouped = std::fabs(dx) > 1e-12 || std::fabs(dy) > 1e-12;
      GroupNode* group = nullptr;
      if (grouped) {
        group = &std::get<GroupNode>(nodes.emplace_back(std::in_place_type<GroupNode>).v);
        group->nodes.reserve(cell_node_count(fill.has_value(), effect.bar.has_value(), border, cell));
      }
      std::vector<Node>& made = grouped ? group->nodes : nodes;
      const std::size_t first_made = made.size();
      CellIds ids(r, c);
      if (fill) {
        made.emplace_back(
            sheet_rect_node(ids.make("cell-fill-"), solid_paint(*fill, 1.0), std::nullopt, "cell", x, y, w, h));
      }
      if (effect.bar) {
        const double start = std::clamp((*effect.bar)[0], 0.0, 1.0);
        const double end = std::clamp((*effect.bar)[1], 0.0, 1.0);
        const double xa = x + 1 + start * (w - 2);
        const double xb = x + 1 + end * (w - 2);
        if (std::fabs(xb - xa) > 0.1) {
          made.emplace_back(sheet_rect_node(ids.make("cell-data-bar-"), solid_paint(effect.bar_color, 0.65),
                                            std::nullopt, "conditional-data-bar", std::min(xa, xb), y + 2.0,
                                            std::fabs(xb - xa), std::max(h - 4.0, 1.0)));
        }
      }
      char ref_buf[kCellReferenceCapacity];
      const std::string_view ref = cell_reference_chars(ref_buf, r, c);
      for (std::size_t e = 0; e < 4; ++e) {
        const auto& side = border.edges[e];
        if (!side) continue;
        PathNode& path = std::get<PathNode>(made.emplace_back().v);
        path.id = ids.make_edge("cell-border-", e);
        std::string& d = path.d;
        d.reserve(48);
        d += "M ";
        switch (e) {
          case 0:
            put(d, x);
            d += ' ';
            put(d, y);
            d += " V ";
            put(d, y + h);
            break;
          case 1:
            put(d, x + w);
            d += ' ';
            put(d, y);
            d += " V ";
            put(d, y + h);
            break;
          case 2:
            put(d, x);
            d += ' ';
            put(d, y);
            d += " H ";
            put(d, x + w);
            break;
          default:
            put(d, x);
            d += ' ';
            put(d, y + h);
            d += " H ";
            put(d, x + w);
            break;
        }
        path.fill = PaintNone{};
        path.stroke = solid_stroke(side->color, side->width);
        path.meta.kind = "cell-border";
        path.meta.source_id = ref;
      }
      if (!cell.display_text.empty()) {
        TextNode& text = std::get<TextNode>(made.emplace_back(std::in_place_type<TextNode>).v);
        text.id = ids.make("cell-text-");
        const bool numeric = reads_as_number(cell.value_text);
        if (format.horizontal == HorizontalAlign::Right || (format.horizontal == HorizontalAlign::General && numeric)) {
          text.anchor = TextAnchor::End;
          text.x = x + w - 3.0;
        } else if (format.horizontal == HorizontalAlign::Center) {
          text.anchor = TextAnchor::Middle;
          text.x = x + w * 0.5;
        } else {
          text.anchor = TextAnchor::Start;
          text.x = x + 3.0;
        }
        text.y = y + (h + 0.72 * font.size) * 0.5;
        ClipPath& clip = page.clips.emplace_back();
        clip.id = ids.make("cell-clip-");
        clip.d = rect_path(x, y, w, h);
        text.clip_id = clip.id;
        TextRun& run = text.runs.emplace_back();
        run.text = cell.display_text;
        run.font_family = font.family;
        run.font_size = font.size;
        run.bold = font.bold;
        run.italic = font.italic;
        run.fill = solid_paint(effect.text_color ? *effect.text_color : font.color, 1.0);
        text.stroke.paint = PaintNone{};
        text.meta.kind = "cell-text";
        text.meta.source_id = source_id(sheet.name, ref);
        text.meta.semantic_role = "cell";
      }
      if (grouped) {
        if (made.size() > first_made) {
          group->id = ids.make_region(page_number);
          group->transform = {1, 0, 0, 1, dx, dy};
          group->meta.kind = "worksheet-cell-region";
          group->meta.source_id = source_id(sheet.name, ref);
        } else {
          nodes.pop_back();
        }
      }
    }
  };
  if (frame.title_rows_active) draw_band(tr->first, tr->second, true);
  draw_band(region.first_row, region.last_row, false);
  if (conditional_tests >= kMaxConditionalTests) add_warning_str(page, kConditionalBudgetWarning);

  // Gridlines.
  std::vector<double> xs;
  std::vector<double> ys;
  if (frame.title_cols_active) {
    for (std::uint64_t c = tc->first; c <= tc->second + 1; ++c) xs.push_back(edge(ce, c) - edge(ce, tc->first));
  }
  for (std::uint64_t c = region.first_col; c <= region.last_col + 1; ++c) xs.push_back(edge(ce, c) + frame.region_dx);
  if (frame.title_rows_active) {
    for (std::uint64_t r = tr->first; r <= tr->second + 1; ++r) ys.push_back(edge(re, r) - edge(re, tr->first));
  }
  for (std::uint64_t r = region.first_row; r <= region.last_row + 1; ++r) ys.push_back(edge(re, r) + frame.region_dy);
  auto dedup = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    std::vector<double> kept;
    for (double p : v) {
      if (kept.empty() || std::fabs(p - kept.back()) >= 1e-9) kept.push_back(p);
    }
    v = std::move(kept);
  };
  dedup(xs);
  dedup(ys);
  std::string grid;
  for (double x : xs) {
    grid += "M ";
    put(grid, x);
    grid += " 0 V ";
    put(grid, H);
    grid += ' ';
  }
  for (double y : ys) {
    grid += "M 0 ";
    put(grid, y);
    grid += " H ";
    put(grid, W);
    grid += ' ';
  }
  PathNode grid_node;
  grid_node.id = "sheet-grid-" + std::to_string(page_number);
  grid_node.d = std::move(grid);
  grid_node.fill = PaintNone{};
  grid_node.stroke = solid_stroke("#D9D9D9", 0.5);
  grid_node.meta.kind = "grid";
  grid_node.meta.source_id = sheet.name;
  nodes.front() = Node(std::move(grid_node));

  page.nodes = std::move(nodes);
  draw_sheet_drawings(input, frame, page, budget);

  if ((std::fabs(scale - 1) > 1e-12 || std::fabs(origin_x) > 1e-12 || std::fabs(origin_y) > 1e-12) &&
      !page.nodes.empty()) {
    GroupNode group;
    group.id = "sheet-region-" + std::to_string(page_number);
    group.transform = {scale, 0, 0, scale, origin_x, origin_y};
    group.meta.kind = "worksheet-region";
    group.meta.source_id = sheet.name + "!" + range_text;
    group.nodes = std::move(page.nodes);
    page.nodes.clear();
    page.nodes.emplace_back(std::move(group));
  }
  return page;
}

}  // namespace lq::xlsx
