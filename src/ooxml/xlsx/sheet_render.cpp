// One print region of one worksheet as one page: the grid, cell fills, conditional
// colours and data bars, borders, clipped cell text, the drawings and the paper geometry.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "ooxml/xlsx/internal.hpp"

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
  return format_fixed_number(v, {0, false, NegativeZero::kKeep, NonFiniteText::kCLibrary});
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

namespace {

// The layout covers every region; a region beyond it (it cannot come from pagination) is
// drawn empty.
double layout_edge(const std::vector<double>& e, std::uint64_t i) { return i < e.size() ? e[i] : e.back(); }

// Where the title rows and columns and the region sit on the page's canvas, and its size.
struct SheetCanvas {
  PageFrame frame;
  double width = 0;
  double height = 0;
};

SheetCanvas sheet_canvas(const XlsxWorksheet& sheet, const SheetLayout& layout, std::uint64_t page_number,
                         const PrintRegion& region) {
  const auto& ce = layout.column_edges;
  const auto& re = layout.row_edges;
  const auto& tr = sheet.print_title_rows;
  const auto& tc = sheet.print_title_columns;
  SheetCanvas canvas;
  PageFrame& frame = canvas.frame;
  frame.page_number = page_number;
  frame.region = region;
  frame.title_rows_active = tr && tr->second < region.first_row;
  frame.title_cols_active = tc && tc->second < region.first_col;
  const double title_w = frame.title_cols_active ? layout_edge(ce, tc->second + 1) - layout_edge(ce, tc->first) : 0;
  const double title_h = frame.title_rows_active ? layout_edge(re, tr->second + 1) - layout_edge(re, tr->first) : 0;
  frame.title_col_dx = frame.title_cols_active ? -layout_edge(ce, tc->first) : 0;
  frame.region_dx = title_w - layout_edge(ce, region.first_col);
  frame.title_row_dy = frame.title_rows_active ? -layout_edge(re, tr->first) : 0;
  frame.region_dy = title_h - layout_edge(re, region.first_row);
  const double region_w = layout_edge(ce, region.last_col + 1) - layout_edge(ce, region.first_col);
  const double region_h = layout_edge(re, region.last_row + 1) - layout_edge(re, region.first_row);
  canvas.width = title_w + std::max(region_w, 1.0);
  canvas.height = title_h + std::max(region_h, 1.0);
  return canvas;
}

// The paper size and where (and at what scale) the canvas sits on it.
struct PaperPlacement {
  double scale = 1.0;
  double origin_x = 0;
  double origin_y = 0;
  double paper_w = 0;
  double paper_h = 0;
};

PaperPlacement place_on_paper(const PageSetup& setup, double W, double H) {
  PaperPlacement p;
  p.paper_w = W;
  p.paper_h = H;
  if (!setup.present) return p;
  p.paper_w = setup.width;
  p.paper_h = setup.height;
  double avail_w = setup.width - setup.margin_left - setup.margin_right;
  double avail_h = setup.height - setup.margin_top - setup.margin_bottom;
  if (!(avail_w > 1.0)) avail_w = 1.0;
  if (!(avail_h > 1.0)) avail_h = 1.0;
  p.scale = setup.scale;
  if (setup.fit_to_width != 0 || setup.fit_to_height != 0 || setup.fit_to_page) {
    std::vector<double> factors;
    if (setup.fit_to_width != 0) factors.push_back(avail_w / W);
    if (setup.fit_to_height != 0) factors.push_back(avail_h / H);
    if (!factors.empty()) p.scale = std::clamp(*std::min_element(factors.begin(), factors.end()), 0.1, 4.0);
  }
  p.origin_x = setup.margin_left;
  p.origin_y = setup.margin_top;
  if (setup.horizontal_centered) p.origin_x += std::max(avail_w - p.scale * W, 0.0) * 0.5;
  if (setup.vertical_centered) p.origin_y += std::max(avail_h - p.scale * H, 0.0) * 0.5;
  return p;
}

// One cell's box on the canvas (before its band's offset).
struct CellBox {
  double x;
  double y;
  double w;
  double h;
};

// What the cells of one page are drawn into, and the conditional tests they have spent.
struct CellPageSink {
  const SheetRenderInput& input;
  const PageFrame& frame;
  Page& page;
  std::vector<Node>& nodes;
  std::uint64_t conditional_tests = 0;
  // Text clips by the columns they span (first << 16 | last): every cell text over the
  // same columns shares one clip, which runs the full height of the sheet.
  std::unordered_map<std::uint64_t, std::string> column_clips;
};

// The clip over columns first..last (sheet coordinates), added to the page on first use.
const std::string& column_clip(CellPageSink& sink, std::uint64_t first, std::uint64_t last) {
  auto [it, added] = sink.column_clips.try_emplace(cell_key(first, last));
  if (added) {
    const auto& ce = sink.input.layout->column_edges;
    const auto& re = sink.input.layout->row_edges;
    ClipPath& clip = sink.page.clips.emplace_back();
    clip.id = "column-clip-" + std::to_string(first) + "-" + std::to_string(last);
    clip.d = rect_path(ce[first], 0, ce[last + 1] - ce[first], re.back());
    it->second = clip.id;
  }
  return it->second;
}

// Margin kept between a cell's text and its edges.
constexpr double kTextPadding = 3.0;

bool is_general_format(const XlsxStyles& styles, const CellFormat& format) {
  auto it = styles.number_formats.find(format.num_fmt_id);
  if (it == styles.number_formats.end()) return format.num_fmt_id == 0;
  return equals_ascii_ci(it->second, "General");
}

// The text a cell shows in its box: a General number rounded to the digits that fit, any
// other number that does not fit as '#'s (never clipped into a different value); text as it
// is. Widths are those of the face the page names (its open twin's where it has one).
std::string shown_cell_text(const XlsxStyles& styles, const XlsxCell& cell, const CellFormat& format,
                            const CellFont& font, double box_width, bool numeric) {
  if (!numeric || cell.display_text == "TRUE" || cell.display_text == "FALSE") return cell.display_text;
  const double room = box_width - 2.0;
  const double width = number_text_width(cell.display_text, font.family, font.bold, font.size);
  if (width <= room) return cell.display_text;
  if (is_general_format(styles, format) && read_number(cell.display_text)) {
    return fit_general_number(cell.value_text, room, font.size, font.family, font.bold);
  }
  // A formatted number may take the padding too (number_padding), as the suites show it.
  if (width <= box_width) return cell.display_text;
  return hash_fill(room, font.size);
}

// The space between a number and the cell edge it is aligned to: the usual padding, less when
// the number needs it to fit (shown_cell_text), so that no digit is clipped at the other edge.
double number_padding(std::string_view shown, const CellFont& font, double box_width) {
  const double width = number_text_width(shown, font.family, font.bold, font.size);
  return std::clamp(box_width - width, 0.0, kTextPadding);
}

// Whether the cell at (r, c) shows nothing, so a neighbour's text may run over it.
bool empty_for_overflow(const SheetRenderInput& input, std::uint64_t r, std::uint64_t c) {
  const auto& cells = input.sheet->cells.cells();
  const std::size_t i = input.sheet->cells.lower_bound(r, c);
  if (i >= cells.size() || cells[i].row != r || cells[i].col != c) {
    // A stored cell may still be covered by a merged range; those are rare and stored.
    return true;
  }
  return cells[i].display_text.empty() && !input.covered[i] && input.merge_origin.count(cell_key(r, c)) == 0;
}

void add_cell_data_bar(std::vector<Node>& made, const CellIds& ids, const CellConditionalEffect& effect,
                       const CellBox& b) {
  const double start = std::clamp((*effect.bar)[0], 0.0, 1.0);
  const double end = std::clamp((*effect.bar)[1], 0.0, 1.0);
  const double xa = b.x + 1 + start * (b.w - 2);
  const double xb = b.x + 1 + end * (b.w - 2);
  if (std::fabs(xb - xa) > 0.1) {
    made.emplace_back(sheet_rect_node(ids.make("cell-data-bar-"), solid_paint(effect.bar_color, 0.65), std::nullopt,
                                      "conditional-data-bar", std::min(xa, xb), b.y + 2.0, std::fabs(xb - xa),
                                      std::max(b.h - 4.0, 1.0)));
  }
}

// The path of border edge `e` (left, right, top, bottom) of a cell box.
void cell_edge_path(std::string& d, std::size_t e, const CellBox& b) {
  d.reserve(48);
  d += "M ";
  switch (e) {
    case 0:
      put(d, b.x);
      d += ' ';
      put(d, b.y);
      d += " V ";
      put(d, b.y + b.h);
      break;
    case 1:
      put(d, b.x + b.w);
      d += ' ';
      put(d, b.y);
      d += " V ";
      put(d, b.y + b.h);
      break;
    case 2:
      put(d, b.x);
      d += ' ';
      put(d, b.y);
      d += " H ";
      put(d, b.x + b.w);
      break;
    default:
      put(d, b.x);
      d += ' ';
      put(d, b.y + b.h);
      d += " H ";
      put(d, b.x + b.w);
      break;
  }
}

void add_cell_border_edges(std::vector<Node>& made, const CellIds& ids, const CellBorder& border, std::string_view ref,
                           const CellBox& b) {
  for (std::size_t e = 0; e < 4; ++e) {
    const auto& side = border.edges[e];
    if (!side) continue;
    PathNode& path = std::get<PathNode>(made.emplace_back().v);
    path.id = ids.make_edge("cell-border-", e);
    cell_edge_path(path.d, e, b);
    path.fill = PaintNone{};
    path.stroke = solid_stroke(side->color, side->width);
    path.meta.kind = "cell-border";
    path.meta.source_id = ref;
  }
}

// The columns a cell's box covers and the columns its text may run into: those of the
// page's region, or of its active title columns.
struct CellSpan {
  std::uint64_t last_col;
  std::uint64_t last_row;
  std::uint64_t band_first_col;
  std::uint64_t band_last_col;
};

// The last column that left-aligned text too wide for its cell runs into: empty
// neighbours to the right are taken while the text needs room, within the page's band.
std::uint64_t overflow_right(const CellPageSink& sink, const XlsxCell& cell, std::string_view shown,
                             const CellFont& font, const CellBox& b, const CellSpan& span) {
  if (span.last_row != cell.row) return span.last_col;
  const auto& ce = sink.input.layout->column_edges;
  const double need = estimate_text_width(shown, font.size) + kTextPadding;
  double room = b.w;
  std::uint64_t last = span.last_col;
  while (room < need && last < span.band_last_col && last + 2 < ce.size() &&
         empty_for_overflow(sink.input, cell.row, last + 1)) {
    ++last;
    room += ce[last + 1] - ce[last];
  }
  return last;
}

// The first column that right-aligned text too wide for its cell runs into, leftwards.
std::uint64_t overflow_left(const CellPageSink& sink, const XlsxCell& cell, std::string_view shown,
                            const CellFont& font, const CellBox& b, const CellSpan& span) {
  if (span.last_row != cell.row || span.last_col != cell.col) return cell.col;
  const auto& ce = sink.input.layout->column_edges;
  const double need = estimate_text_width(shown, font.size) + kTextPadding;
  double room = b.w;
  std::uint64_t first = cell.col;
  while (room < need && first > span.band_first_col && first > 1 &&
         empty_for_overflow(sink.input, cell.row, first - 1)) {
    --first;
    room += ce[first + 1] - ce[first];
  }
  return first;
}

// The cell's text, aligned in its box and clipped to the columns it may cover (the clip
// goes onto the page once for all cells over the same columns).
void add_cell_text(CellPageSink& sink, std::vector<Node>& made, const CellIds& ids, const XlsxCell& cell,
                   const CellFormat& format, const CellFont& font, const CellConditionalEffect& effect,
                   std::string_view ref, const CellBox& b, const CellSpan& span) {
  TextNode& text = std::get<TextNode>(made.emplace_back(std::in_place_type<TextNode>).v);
  text.id = ids.make("cell-text-");
  const bool numeric = reads_as_number(cell.value_text);
  std::string shown = shown_cell_text(*sink.input.styles, cell, format, font, b.w, numeric);
  std::uint64_t clip_first = cell.col;
  std::uint64_t clip_last = span.last_col;
  if (format.horizontal == HorizontalAlign::Right || (format.horizontal == HorizontalAlign::General && numeric)) {
    text.anchor = TextAnchor::End;
    text.x = b.x + b.w - (numeric ? number_padding(shown, font, b.w) : kTextPadding);
    if (!numeric) clip_first = overflow_left(sink, cell, shown, font, b, span);
  } else if (format.horizontal == HorizontalAlign::Center) {
    text.anchor = TextAnchor::Middle;
    text.x = b.x + b.w * 0.5;
  } else {
    text.anchor = TextAnchor::Start;
    text.x = b.x + (numeric ? number_padding(shown, font, b.w) : kTextPadding);
    if (!numeric) clip_last = overflow_right(sink, cell, shown, font, b, span);
  }
  text.y = b.y + (b.h + 0.72 * font.size) * 0.5;
  text.clip_id = column_clip(sink, clip_first, clip_last);
  TextRun& run = text.runs.emplace_back();
  run.text = std::move(shown);
  run.font_family = font.family;
  run.font_size = font.size;
  run.bold = font.bold;
  run.italic = font.italic;
  // A conditional format's colour first, then the colour the number format's section names.
  std::string color = effect.text_color ? *effect.text_color : std::string();
  if (color.empty()) color = number_format_color(*sink.input.styles, cell.value_text, format.num_fmt_id);
  run.fill = solid_paint(color.empty() ? font.color : color, 1.0);
  text.stroke.paint = PaintNone{};
  text.meta.kind = "cell-text";
  text.meta.source_id = source_id(sink.input.sheet->name, ref);
  text.meta.semantic_role = "cell";
}

// One cell's fill, data bar, borders and text, straight onto the page or into a group
// offset by (dx, dy).
void draw_sheet_cell(CellPageSink& sink, const XlsxCell& cell, const CellBox& b, const CellSpan& span, double dx,
                     double dy) {
  const XlsxWorksheet& sheet = *sink.input.sheet;
  const XlsxStyles& styles = *sink.input.styles;
  const CellFormat& format = styles.format_of(cell.style_index);
  const CellFont& font = format.font_id < styles.fonts.size() ? styles.fonts[format.font_id] : styles.fonts.front();
  const CellBorder& border =
      format.border_id < styles.borders.size() ? styles.borders[format.border_id] : styles.borders.front();
  std::optional<std::string> fill;
  if (format.fill_id < styles.fills.size()) fill = styles.fills[format.fill_id].color;
  const CellConditionalEffect effect = apply_conditional_rules(sink.input, cell, sink.conditional_tests);
  if (effect.fill_color) fill = effect.fill_color;

  // The cell's nodes go straight onto the page, or into its offset group, built in
  // place: a node is large, so nothing is made first and moved in afterwards.
  const bool grouped = std::fabs(dx) > 1e-12 || std::fabs(dy) > 1e-12;
  GroupNode* group = nullptr;
  if (grouped) {
    group = &std::get<GroupNode>(sink.nodes.emplace_back(std::in_place_type<GroupNode>).v);
    group->nodes.reserve(cell_node_count(fill.has_value(), effect.bar.has_value(), border, cell));
  }
  std::vector<Node>& made = grouped ? group->nodes : sink.nodes;
  const std::size_t first_made = made.size();
  CellIds ids(cell.row, cell.col);
  if (fill) {
    made.emplace_back(
        sheet_rect_node(ids.make("cell-fill-"), solid_paint(*fill, 1.0), std::nullopt, "cell", b.x, b.y, b.w, b.h));
  }
  if (effect.bar) add_cell_data_bar(made, ids, effect, b);
  char ref_buf[kCellReferenceCapacity];
  const std::string_view ref = cell_reference_chars(ref_buf, cell.row, cell.col);
  add_cell_border_edges(made, ids, border, ref, b);
  if (!cell.display_text.empty()) add_cell_text(sink, made, ids, cell, format, font, effect, ref, b, span);
  if (grouped) {
    if (made.size() > first_made) {
      group->id = ids.make_region(sink.frame.page_number);
      group->transform = {1, 0, 0, 1, dx, dy};
      group->meta.kind = "worksheet-cell-region";
      group->meta.source_id = source_id(sheet.name, ref);
    } else {
      sink.nodes.pop_back();
    }
  }
}

// The stored cells of rows r0..r1 that the page shows (in its columns or its active
// title columns), each over its merged range when it starts one.
void draw_sheet_band(CellPageSink& sink, std::uint64_t r0, std::uint64_t r1, bool title_band) {
  const SheetRenderInput& input = sink.input;
  const XlsxWorksheet& sheet = *input.sheet;
  const PageFrame& frame = sink.frame;
  const PrintRegion& region = frame.region;
  const auto& ce = input.layout->column_edges;
  const auto& re = input.layout->row_edges;
  const auto& tc = sheet.print_title_columns;
  const auto& cells = sheet.cells.cells();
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
    const CellSpan span{last_c, last_r, col_title ? tc->first : region.first_col,
                        col_title ? tc->second : region.last_col};
    draw_sheet_cell(sink, cell, CellBox{x, y, w, h}, span, dx, dy);
  }
}

// Sorted positions with near-equal neighbours merged.
void dedup_grid_positions(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  std::vector<double> kept;
  for (double p : v) {
    if (kept.empty() || std::fabs(p - kept.back()) >= 1e-9) kept.push_back(p);
  }
  v = std::move(kept);
}

// The gridlines of the page's columns and rows (titles first) as one path.
PathNode sheet_grid_node(const XlsxWorksheet& sheet, const SheetLayout& layout, const SheetCanvas& canvas) {
  const auto& ce = layout.column_edges;
  const auto& re = layout.row_edges;
  const auto& tr = sheet.print_title_rows;
  const auto& tc = sheet.print_title_columns;
  const PageFrame& frame = canvas.frame;
  const PrintRegion& region = frame.region;
  std::vector<double> xs;
  std::vector<double> ys;
  if (frame.title_cols_active) {
    for (std::uint64_t c = tc->first; c <= tc->second + 1; ++c) {
      xs.push_back(layout_edge(ce, c) - layout_edge(ce, tc->first));
    }
  }
  for (std::uint64_t c = region.first_col; c <= region.last_col + 1; ++c) {
    xs.push_back(layout_edge(ce, c) + frame.region_dx);
  }
  if (frame.title_rows_active) {
    for (std::uint64_t r = tr->first; r <= tr->second + 1; ++r) {
      ys.push_back(layout_edge(re, r) - layout_edge(re, tr->first));
    }
  }
  for (std::uint64_t r = region.first_row; r <= region.last_row + 1; ++r) {
    ys.push_back(layout_edge(re, r) + frame.region_dy);
  }
  dedup_grid_positions(xs);
  dedup_grid_positions(ys);
  std::string grid;
  for (double x : xs) {
    grid += "M ";
    put(grid, x);
    grid += " 0 V ";
    put(grid, canvas.height);
    grid += ' ';
  }
  for (double y : ys) {
    grid += "M 0 ";
    put(grid, y);
    grid += " H ";
    put(grid, canvas.width);
    grid += ' ';
  }
  PathNode grid_node;
  grid_node.id = "sheet-grid-" + std::to_string(frame.page_number);
  grid_node.d = std::move(grid);
  grid_node.fill = PaintNone{};
  grid_node.stroke = solid_stroke("#D9D9D9", 0.5);
  grid_node.meta.kind = "grid";
  grid_node.meta.source_id = sheet.name;
  return grid_node;
}

// Puts the page's nodes into one group placing the canvas on the paper, unless it sits
// at the origin unscaled.
void place_sheet_nodes(Page& page, const PaperPlacement& paper, std::uint64_t page_number,
                       const std::string& sheet_name, const std::string& range_text) {
  if ((std::fabs(paper.scale - 1) > 1e-12 || std::fabs(paper.origin_x) > 1e-12 || std::fabs(paper.origin_y) > 1e-12) &&
      !page.nodes.empty()) {
    GroupNode group;
    group.id = "sheet-region-" + std::to_string(page_number);
    group.transform = {paper.scale, 0, 0, paper.scale, paper.origin_x, paper.origin_y};
    group.meta.kind = "worksheet-region";
    group.meta.source_id = sheet_name + "!" + range_text;
    group.nodes = std::move(page.nodes);
    page.nodes.clear();
    page.nodes.emplace_back(std::move(group));
  }
}

}  // namespace

Result<Page> render_sheet_page(const SheetRenderInput& input, std::uint64_t page_number, const PrintRegion& region,
                               std::uint64_t region_index, std::uint64_t region_count, ConversionBudget& budget) {
  const XlsxWorksheet& sheet = *input.sheet;
  const std::string range_text = range_reference_text(region);

  const auto cell_count = checked_mul<std::uint64_t>(region.last_row + 1 - region.first_row,
                                                      region.last_col + 1 - region.first_col);
  if (!cell_count) return ConvertError::limit("XLSX print region size overflow");
  const std::uint64_t region_cells = *cell_count;
  if (region_cells > kMaxRegionCells) {
    return ConvertError::limit("worksheet " + sheet.name + " print region " + range_text + " spans " +
                               std::to_string(region_cells) + " cells; maximum is " + std::to_string(kMaxRegionCells));
  }
  SheetCanvas canvas = sheet_canvas(sheet, *input.layout, page_number, region);
  canvas.frame.region_index = region_index;
  // A drawing this page owns may reach past the region (it is drawn once, here): the
  // canvas grows to hold it.
  if (input.drawings != nullptr) {
    for (std::size_t i = 0; i < input.drawing_owner.size() && i < input.drawings->size(); ++i) {
      if (input.drawing_owner[i] != region_index) continue;
      const auto [x, y] = drawing_far_corner(*input.layout, (*input.drawings)[i].anchor);
      if (std::isfinite(x)) canvas.width = std::max(canvas.width, x + canvas.frame.region_dx);
      if (std::isfinite(y)) canvas.height = std::max(canvas.height, y + canvas.frame.region_dy);
    }
  }
  const PageFrame& frame = canvas.frame;
  if (canvas.width > kMaxCanvas || canvas.height > kMaxCanvas) {
    return ConvertError::limit("worksheet " + sheet.name + " canvas is " + canvas_number(canvas.width) + "x" +
                               canvas_number(canvas.height) + " points");
  }
  const PaperPlacement paper = place_on_paper(sheet.page_setup, canvas.width, canvas.height);

  Page page = new_page(page_number, "xlsx", paper.paper_w, paper.paper_h);
  page.title = region_count < 2
                   ? sheet.name
                   : sheet.name + " (" + std::to_string(region_index) + "/" + std::to_string(region_count) + ")";
  page.description = sheet.chart_sheet
                         ? "Chart sheet " + sheet.name + " rendered as its chart"
                         : "Worksheet " + sheet.name + " region " + range_text + " rendered as an SVG grid";
  for (const std::string& w : sheet.warnings) add_warning_str(page, w);
  add_conditional_warnings(sheet, page);

  std::vector<Node> nodes;
  // Ungrouped cells may put several nodes on the top level, grouped ones one; each puts
  // at most one clip. Reserving for the drawable cells keeps the lists from being moved
  // while they grow in the common cases.
  const std::size_t region_stored = drawable_cells(sheet, region, frame);
  nodes.reserve(region_stored + 1);
  page.clips.reserve(region_stored);
  if (!sheet.chart_sheet) {
    // A chart sheet draws no cells and no grid: its page is its chart. The grid is
    // printed only where the sheet's print options ask for it.
    const bool grid = sheet.page_setup.grid_lines;
    if (grid) nodes.emplace_back();  // the grid, filled in at the end
    CellPageSink sink{input, frame, page, nodes, 0, {}};
    if (frame.title_rows_active)
      draw_sheet_band(sink, sheet.print_title_rows->first, sheet.print_title_rows->second, true);
    draw_sheet_band(sink, region.first_row, region.last_row, false);
    if (sink.conditional_tests >= kMaxConditionalTests) add_warning_str(page, kConditionalBudgetWarning);
    if (grid) nodes.front() = Node(sheet_grid_node(sheet, *input.layout, canvas));
  }
  page.nodes = std::move(nodes);
  draw_sheet_drawings(input, frame, page, budget);
  place_sheet_nodes(page, paper, page_number, sheet.name, range_text);
  return page;
}

}  // namespace lq::xlsx
