// Shapes the vertex renderer draws itself: the aws3d flat double edge (a fixed polygon),
// the network icon (a library frame with an icon stencil inside), and every other aws3d
// shape reduced to the isometric box the service stands on.
#include <algorithm>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

// Reads one shading strength. A number is held to 0 to 1, so "1.7" becomes 1; text that yields no
// number gives the fallback.
double shade(std::string_view piece, double fallback) {
  const auto value = style_number_text(piece);
  return value ? std::clamp(*value, 0.0, 1.0) : fallback;
}

}  // namespace

// The first nine points hang off the top left corner and the last nine mirror them from the bottom
// right, so both arrowheads keep their size and only the run between them follows the box. Colours
// are fixed; the cell's style is not read.
void paint_flat_double_edge(const DrawioCell& cell, const ShapeRect& r, const Transform& t, std::vector<Node>& nodes) {
  const double x = r.x, y = r.y, X = r.x + r.width, Y = r.y + r.height;
  const std::vector<Point> points = {
      {x + 15.3, y + 61.9}, {x + 30.8, y + 53.2}, {x + 15.4, y + 44.2}, {x, y + 53.2},        {x + 15.4, y + 8.8},
      {x + 92.1, y},        {x + 76.5, y + 8.8},  {x + 92.1, y + 17.7}, {x + 107.4, y + 8.8}, {X - 15.3, Y - 61.9},
      {X - 30.8, Y - 53.2}, {X - 15.4, Y - 44.2}, {X, Y - 53.2},        {X - 15.4, Y - 8.8},  {X - 92.1, Y},
      {X - 76.5, Y - 8.8},  {X - 92.1, Y - 17.7}, {X - 107.4, Y - 8.8}};
  nodes.push_back(vertex_path_node("drawio-" + cell.id, polygon_path(points), PaintSolid{"#F4B934", 1}, no_stroke(), t,
                                   "drawio-isometric-edge", cell.id));
}

void paint_network_icon(const DrawioCell& cell, const ShapeRect& r, const Transform& t, std::vector<Node>& nodes,
                        PageWarnings& warnings, const StencilMap& stencils) {
  // The frame is painted before the icon so that the icon lies on top of it.
  const bool framed = paint_library_shape(cell, r, t, nodes);
  const std::string icon = ascii_lower(style_value(cell.style, "network2icon").value_or(""));
  // Inside a frame the icon keeps a margin of one seventh on each side, since 1 / 1.4 is 5/7: a
  // width of 70 gives an offset of 10 and an icon 50 wide. Without a frame it takes the whole box.
  const ShapeRect box = framed ? ShapeRect{r.x + r.width / 7, r.y + r.height / 7, r.width / 1.4, r.height / 1.4} : r;
  // A cell that names no icon is complete with its frame, so no warning is added.
  if (icon.empty()) return;
  if (!paint_stencil_vertex(cell, icon, box, t, nodes, stencils)) {
    warnings.add("drawio shape 'mxgraph.networks2.icon' carries the icon '" + icon +
                 "'; pass that library's stencil file to draw it");
  }
}

bool is_isometric_box(std::string_view shape, const ShapeRect& r) {
  if (!shape.starts_with("mxgraph.aws3d.")) return false;
  // The prefix ends in a dot, so rfind always finds one. The words are matched anywhere in the
  // lower-cased last segment, which turns away "flatDoubleEdge" for containing "edge".
  const std::string last = ascii_lower(shape.substr(shape.rfind('.') + 1));
  for (std::string_view word : {"edge", "arrow", "plane"}) {
    if (last.find(word) != std::string::npos) return false;
  }
  return r.width > 0 && r.height > 0;
}

void paint_isometric_box(const DrawioCell& cell, std::string_view shape, const ShapeRect& r, const Transform& t,
                         std::vector<Node>& nodes, PageWarnings& warnings) {
  const DrawioStyle& style = cell.style;
  const auto fill_text = style_value(style, "fillcolor");
  // A missing key means white, while a text that parses to no colour leaves the body unfilled; the
  // two side faces are shaded either way.
  const auto fill = parse_drawio_color(fill_text ? *fill_text : "#FFFFFF");
  std::optional<std::string> outline;
  // The first key that parses to a colour wins, so "strokecolor2" set to none falls through to
  // "strokecolor". If neither gives one, the dark default keeps the box outlined.
  for (const char* key : {"strokecolor2", "strokecolor"}) {
    if (const auto text = style_value(style, key)) outline = parse_drawio_color(*text);
    if (outline) break;
  }
  if (!outline) outline = "#292929";
  const double width = std::max(style_number_or(style, "strokewidth", 1), 0.0);
  const double opacity = std::clamp(style_number_or(style, "opacity", 100) / 100, 0.0, 1.0);
  // Two strengths, left then right; anything after a second comma is ignored. "0.2" alone gives
  // 0.2 on the left and the default 0.3 on the right.
  const std::string_view shading = style_value(style, "shadingcols").value_or("0.1,0.3");
  const std::size_t comma = shading.find(',');
  const double left = shade(shading.substr(0, comma), 0.1);
  double right = 0.3;
  if (comma != std::string_view::npos) {
    const std::string_view rest = shading.substr(comma + 1);
    right = shade(rest.substr(0, rest.find(',')), 0.3);
  }
  const double x = r.x, y = r.y, w = r.width, h = r.height;
  // p1 to p6 run round the hexagon from the lower left, and c is where the three visible faces
  // meet. Its height, 0.5726, is twice 0.2863, which makes the top face p2, p3, p4, c a rhombus.
  const Point p1{x, y + 0.7236 * h}, p2{x, y + 0.2863 * h}, p3{x + 0.5 * w, y}, p4{x + w, y + 0.2863 * h},
      p5{x + w, y + 0.7236 * h}, p6{x + 0.5 * w, y + h}, c{x + 0.5 * w, y + 0.5726 * h};
  Stroke stroke = solid_stroke(*outline, opacity, 2 * width);
  stroke.line_join = LineJoin::Round;
  Paint body = PaintNone{};
  if (fill) body = PaintSolid{*fill, opacity};
  const std::string id = "drawio-" + cell.id;
  nodes.push_back(vertex_path_node(id + "-body", polygon_path({p1, p2, p3, p4, p5, p6}), std::move(body),
                                   std::move(stroke), t, "drawio-isometric", cell.id));
  // The side faces are translucent black laid over the body, so they darken any fill colour and
  // the top face keeps it unchanged. At opacity 50 a strength of 0.1 becomes 0.05.
  nodes.push_back(vertex_path_node(id + "-left", polygon_path({p2, c, p6, {x, y + 0.7177 * h}}),
                                   PaintSolid{"#000000", left * opacity}, no_stroke(), t, "drawio-isometric-face",
                                   cell.id));
  nodes.push_back(vertex_path_node(id + "-right", polygon_path({p4, c, p6, {x + w, y + 0.7177 * h}}),
                                   PaintSolid{"#000000", right * opacity}, no_stroke(), t, "drawio-isometric-face",
                                   cell.id));
  warnings.add("drawio shape '" + std::string(shape) +
               "' is drawn as the isometric box it stands on; the service glyph it carries is not drawn");
}

}  // namespace lq::drawio
