// Drawings on sheet pages: each object's anchor resolved against the layout, drawn when
// its box meets the page's rows and columns, shifted with the same offsets as the cells.
#include <algorithm>
#include <cmath>

#include "base/text_numbers.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "ooxml/xlsx/internal.hpp"

namespace lq::xlsx {
namespace {

void put(std::string& out, double v) { out += format_ooxml_number(v); }

// Separates values with single spaces and adds none at either end; callers put the spaces around
// path commands themselves.
void put_points(std::string& d, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) d += ' ';
    put(d, v);
    first = false;
  }
}

// Builds the path in sheet coordinates. Presets without a branch of their own are drawn as a
// rectangle, so an unknown shape still shows its box.
std::string shape_path(const std::string& preset, double x, double y, double w, double h) {
  std::string d;
  if (preset == "line") {
    d = "M ";
    put_points(d, {x, y});
    d += " L ";
    put_points(d, {x + w, y + h});
  } else if (preset == "ellipse") {
    const double rx = w * 0.5;
    const double ry = h * 0.5;
    const double cy = y + h * 0.5;
    d = "M ";
    put_points(d, {x, cy});
    d += " A ";
    put_points(d, {rx, ry});
    // The ellipse is drawn as two half arcs, left to right and back, because an SVG arc whose
    // start and end points coincide draws nothing.
    d += " 0 1 0 ";
    put_points(d, {x + w, cy});
    d += " A ";
    put_points(d, {rx, ry});
    d += " 0 1 0 ";
    put_points(d, {x, cy});
    d += " Z";
  } else if (preset == "leftBrace" || preset == "rightBrace") {
    // One curve serves both braces by mirroring: the open ends lie on `edge` and the point on
    // `tip`. A left brace in a 10 by 100 box at the origin runs from (10, 0) through (0, 50) to
    // (10, 100), and the path stays open.
    const bool left = preset == "leftBrace";
    const double edge = left ? x + w : x;
    const double tip = left ? x : x + w;
    const double mid = left ? x + 0.3 * w : x + 0.7 * w;
    d = "M ";
    put_points(d, {edge, y});
    d += " C ";
    put_points(d, {mid, y, mid, y + 0.35 * h, tip, y + 0.5 * h});
    d += " C ";
    put_points(d, {mid, y + 0.65 * h, mid, y + h, edge, y + h});
  } else if (preset == "rightArrow") {
    d = "M ";
    // In a 100 by 40 box at the origin the shaft spans y 10 to 30 up to x = 60, and the head spans
    // the full height there and ends at (100, 20).
    put_points(d, {x, y + 0.25 * h});
    d += " H ";
    put(d, x + 0.6 * w);
    d += " V ";
    put(d, y);
    d += " L ";
    put_points(d, {x + w, y + 0.5 * h});
    d += " L ";
    put_points(d, {x + 0.6 * w, y + h});
    d += " V ";
    put(d, y + 0.75 * h);
    d += " H ";
    put(d, x);
    d += " Z";
  } else {
    d = rect_path(x, y, w, h);
  }
  return d;
}

// Blank lines are kept as empty strings because the caller places each line by its number. A final
// newline adds no extra line, and empty text gives none.
std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    // Drops the carriage return, so "a\r\nb" gives "a" and "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = nl + 1;
  }
  return lines;
}

// Where one drawing object sits on the canvas: its box and its band's offset.
struct DrawingPlacement {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  // The offset is kept apart from the box because the nodes are built in sheet coordinates and
  // moved afterwards by put_drawing_nodes.
  double dx = 0;
  double dy = 0;
};

std::pair<double, double> drawing_marker_point(const SheetLayout& layout, const DrawingMarker& m) {
  const auto& ce = layout.column_edges;
  const auto& re = layout.row_edges;
  // Markers count from 0 while the edges are indexed by 1-based columns, so marker column 2 starts
  // at edge 3. Markers past the layout stop at the last edge. The edge lists must not be empty, or
  // `size() - 1` would wrap around.
  const std::uint64_t col = std::min<std::uint64_t>(m.column + 1, ce.size() - 1);
  const std::uint64_t row = std::min<std::uint64_t>(m.row + 1, re.size() - 1);
  return std::make_pair(ce[col] + m.column_offset, re[row] + m.row_offset);
}

// The object's box from its anchor, or nothing when it lies outside the page's region and
// its active titles.
std::optional<DrawingPlacement> place_drawing(const SheetRenderInput& input, const PageFrame& frame,
                                              const DrawingAnchor& anchor) {
  const XlsxWorksheet& sheet = *input.sheet;
  const auto& ce = input.layout->column_edges;
  const auto& re = input.layout->row_edges;
  const PrintRegion& region = frame.region;
  const auto& tr = sheet.print_title_rows;
  const auto& tc = sheet.print_title_columns;
  // An index past the layout reads the last edge, so a region that reaches the sheet's end can
  // still ask for `last_row + 1`.
  auto edge = [](const std::vector<double>& e, std::uint64_t i) { return i < e.size() ? e[i] : e.back(); };
  DrawingPlacement p;
  auto [fx, fy] = drawing_marker_point(*input.layout, anchor.from);
  p.x = fx;
  p.y = fy;
  if (anchor.absolute && anchor.position) {
    p.x = anchor.position->first;
    p.y = anchor.position->second;
  }
  p.w = std::max(anchor.extent_width, 0.0);
  p.h = std::max(anchor.extent_height, 0.0);
  // The second marker overrides the extent on each axis separately, and only where it lies beyond
  // the first. With both markers on the same row line, the width comes from the markers and the
  // height from the extent.
  if (anchor.to) {
    auto [tx, ty] = drawing_marker_point(*input.layout, *anchor.to);
    const double dw = std::max(tx - fx, 0.0);
    const double dh = std::max(ty - fy, 0.0);
    if (dw > 0) p.w = dw;
    if (dh > 0) p.h = dh;
  }
  // Title ranges use 1-based rows and columns, so the zero-based marker is shifted before the
  // comparison.
  const std::uint64_t anchor_col = anchor.from.column + 1;
  const std::uint64_t anchor_row = anchor.from.row + 1;
  // Edge `last_row + 1` is the bottom of the region's last row. A box that merely touches a border
  // still counts as meeting the region.
  const bool fits_v = !(p.y + p.h < edge(re, region.first_row)) && !(p.y > edge(re, region.last_row + 1));
  const bool fits_h = !(p.x + p.w < edge(ce, region.first_col)) && !(p.x > edge(ce, region.last_col + 1));
  // The active flag must be tested first: `tr` may be read only when the page has title rows. `tc`
  // follows the same rule below.
  const bool row_title = frame.title_rows_active && anchor_row >= tr->first && anchor_row <= tr->second;
  const bool col_title = frame.title_cols_active && anchor_col >= tc->first && anchor_col <= tc->second;
  // Each axis is met by a title band or by the region. An object anchored in a repeated title row
  // therefore passes vertically even where its box lies outside the region's rows.
  if (!((row_title || fits_v) && (col_title || fits_h))) return std::nullopt;
  // The offset is also chosen per axis, so an object in a title row but in ordinary columns moves
  // down with the titles and across with the region.
  p.dx = col_title ? frame.title_col_dx : frame.region_dx;
  p.dy = row_title ? frame.title_row_dy : frame.region_dy;
  return p;
}

// A shape's outline and its text lines.
void add_drawing_shape_nodes(std::vector<Node>& made, const SheetDrawingObject& object, const std::string& pn_n,
                             const DrawingPlacement& p) {
  PathNode path;
  path.id = "drawing-shape-" + pn_n;
  path.d = shape_path(object.preset, p.x, p.y, p.w, p.h);
  path.fill = object.fill;
  path.stroke = object.stroke;
  path.meta.kind = "drawing-shape";
  path.meta.source_id = object.name;
  path.meta.alt_text = object.description;
  // The outline goes in before the text, since later nodes paint over earlier ones and a filled
  // shape would otherwise hide its lines.
  made.emplace_back(std::move(path));
  std::uint64_t i = 0;
  for (std::string& line_text : text_lines(object.text)) {
    ++i;
    TextNode text;
    text.id = "drawing-text-" + pn_n + "-" + std::to_string(i);
    text.x = p.x + 3.0;
    // `i` is already 1 for the first line, so the baseline lies one font size below the top. For a
    // box at y = 100 with size 11, the lines sit at 111 and 122.
    text.y = p.y + static_cast<double>(i) * object.font_size;
    text.anchor = TextAnchor::Start;
    TextRun run;
    run.text = std::move(line_text);
    run.font_family = object.font_family;
    run.font_size = object.font_size;
    run.fill = object.text_fill;
    text.runs.push_back(std::move(run));
    text.stroke.paint = PaintNone{};
    text.meta.kind = "drawing-text";
    text.meta.source_id = object.name;
    made.emplace_back(std::move(text));
  }
}

// A picture, while the page's and the conversion's image budgets last.
void add_drawing_picture_node(std::vector<Node>& made, Page& page, const SheetDrawingObject& object,
                              const std::string& pn_n, const DrawingPlacement& p, std::uint64_t& page_image_bytes,
                              ConversionBudget& budget) {
  if (!object.href) return;
  // Every drawn copy of a picture counts against the page's and the conversion's
  // budgets, however many anchors share its part.
  const std::uint64_t bytes = object.href->size();
  // Both limits are tested before either counter changes, so a refused picture costs nothing and a
  // smaller one later may still fit. Filling a budget exactly is allowed.
  if (page_image_bytes + bytes > kMaxPageImageBytes || budget.image_bytes + bytes > kMaxDocumentImageBytes) {
    add_warning(page, "XLSX picture " + object.name + " was not embedded: the image budget is spent");
    return;
  }
  page_image_bytes += bytes;
  budget.image_bytes += bytes;
  ImageNode image;
  image.id = "drawing-image-" + pn_n;
  image.href = *object.href;
  image.x = p.x;
  image.y = p.y;
  image.width = p.w;
  image.height = p.h;
  image.meta.kind = "drawing-image";
  image.meta.source_id = object.name;
  image.meta.alt_text = object.description;
  orient_image_node(image, object.orientation);
  made.emplace_back(std::move(image));
}

// The object's nodes onto the page, in a group when its band is offset.
void put_drawing_nodes(Page& page, std::vector<Node>& made, const SheetDrawingObject& object, const std::string& pn_n,
                       const DrawingPlacement& p) {
  // Coordinates are left as they are and the group's matrix moves them by (dx, dy). Without an
  // offset the nodes go straight onto the page, with no needless group.
  if (std::fabs(p.dx) > 1e-12 || std::fabs(p.dy) > 1e-12) {
    GroupNode group;
    group.id = "drawing-region-" + pn_n;
    group.transform = {1, 0, 0, 1, p.dx, p.dy};
    group.meta.kind = "worksheet-drawing-region";
    group.meta.source_id = object.name;
    group.nodes = std::move(made);
    page.nodes.emplace_back(std::move(group));
  } else {
    // The nodes are moved out, so `made` must not be used after this call.
    for (auto& node : made) page.nodes.push_back(std::move(node));
  }
}

}  // namespace

// Gives the right and bottom reach of an object in sheet coordinates, before any page offset.
std::pair<double, double> drawing_far_corner(const SheetLayout& layout, const DrawingAnchor& anchor) {
  auto [x, y] = drawing_marker_point(layout, anchor.from);
  if (anchor.absolute && anchor.position) {
    x = anchor.position->first;
    y = anchor.position->second;
  }
  double w = std::max(anchor.extent_width, 0.0);
  double h = std::max(anchor.extent_height, 0.0);
  if (anchor.to) {
    auto [tx, ty] = drawing_marker_point(layout, *anchor.to);
    // As in placement, a second marker that is not beyond the start leaves the extent's size in
    // force on that axis.
    if (tx - x > 0) w = tx - x;
    if (ty - y > 0) h = ty - y;
  }
  return {x + w, y + h};
}

void draw_sheet_drawings(const SheetRenderInput& input, const PageFrame& frame, Page& page, ConversionBudget& budget) {
  if (input.drawings == nullptr) return;
  const std::uint64_t pn = frame.page_number;
  // Starts at zero for each page drawn, while `budget` carries its total on through the
  // conversion.
  std::uint64_t page_image_bytes = 0;
  std::uint64_t n = 0;
  for (const SheetDrawingObject& object : *input.drawings) {
    // Counted before any skip, so an object's number, and with it the last part of its node ids,
    // is the same on whichever page it is drawn.
    ++n;
    // An object over a page split is drawn once, on the page that holds its anchor.
    if (n <= input.drawing_owner.size() && input.drawing_owner[n - 1] != frame.region_index) continue;
    // Owning the object is not enough: its box must also meet this page's region or its active
    // titles.
    const std::optional<DrawingPlacement> placed = place_drawing(input, frame, object.anchor);
    if (!placed) continue;
    const DrawingPlacement& p = *placed;
    const bool line = object.kind == DrawingKind::Shape && object.preset == "line";
    // A line may be flat in one direction, so a width of 50 with a height of 0 is drawn; other
    // objects need both to be positive.
    if (line ? !(p.w > 0 || p.h > 0) : !(p.w > 0 && p.h > 0)) {
      add_warning(page, "drawing object " + object.name + " has no positive anchor extent");
      continue;
    }
    // Page and object number together keep ids apart when one object appears on several pages:
    // object 2 on page 3 gives "3-2".
    const std::string pn_n = std::to_string(pn) + "-" + std::to_string(n);
    std::vector<Node> made;
    switch (object.kind) {
      case DrawingKind::Chart:
        if (object.chart) made = render_chart_part(*object.chart, "drawing-chart-" + pn_n, p.x, p.y, p.w, p.h);
        break;
      case DrawingKind::Shape: add_drawing_shape_nodes(made, object, pn_n, p); break;
      case DrawingKind::Picture: add_drawing_picture_node(made, page, object, pn_n, p, page_image_bytes, budget); break;
    }
    // A chart object without chart data or a picture over budget yields no nodes, and this keeps
    // an empty group off the page.
    if (made.empty()) continue;
    put_drawing_nodes(page, made, object, pn_n, p);
  }
}

}  // namespace lq::xlsx
