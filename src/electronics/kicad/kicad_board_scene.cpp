/*
 * Gathers board geometry under fixed limits and lays the finished scene out as one page. Shapes
 * enter through push_board_item, which checks counts and coordinates, widens the extent, takes the
 * paint from the layer and stores a draw rank. Arcs are turned into polylines beforehand, from
 * three points or from a centre and a sweep. Coordinates stay in board millimetres until
 * compose_board_page, which has to run last because its scale and offset come from the completed
 * extent.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "cad/cad_path_data.hpp"
#include "electronics/kicad/kicad_board.hpp"

namespace lq {

namespace {

// Bounds coordinates, stroke widths and the radius of an arc through three points.
constexpr double kBoardMaxCoordinate = 1000000.0;

// Lower ranks are painted first, so higher ones lie on top. The order of the tests matters: a
// track keeps rank 1 whatever its layer, while a footprint graphic on the board edge gets 5
// because the edge test comes before the footprint one.
unsigned draw_rank(std::string_view item_class, std::string_view layer) {
  if (item_class == "pcb:zone_fill") return 0;
  if (item_class == "pcb:track" || item_class == "pcb:track_arc") return 1;
  if (item_class == "pcb:via" || item_class == "pcb:pad") return 2;
  if (layer == "Edge.Cuts" || layer == "edge.Cuts") return 5;
  if (item_class == "pcb:footprint_graphic") return 4;
  if (layer.ends_with(".SilkS")) return 4;
  return 3;
}

}  // namespace

KicadPoint place_footprint_point(const FootprintPlacement& placement, double px, double py) {
  // The angle is negated because y runs down the page, so a positive angle turns counter-clockwise
  // to the eye: at 90 degrees the point (1,0) lands at (0,-1), straight up.
  const double theta = -placement.angle * std::numbers::pi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  return {px * c - py * s + placement.x, px * s + py * c + placement.y};
}

void add_board_notice(BoardScene& scene, std::string_view text) {
  // Once the list is full, further notices are dropped silently; reading a board does not fail
  // over them.
  if (scene.notices.size() >= kBoardMaxNotices) return;
  add_warning_to_list(scene.notices, text);
}

const char* kicad_layer_color(std::string_view layer) {
  if (layer == "F.Cu" || layer == "top_side.Cu") return "#c5413a";
  if (layer == "B.Cu" || layer == "bottom_side.Cu") return "#357ab8";
  // The outer copper layers were matched by name above, so this suffix test gives the remaining
  // copper layers their shared colour. Moving it up would hide the two outer colours.
  if (layer.ends_with(".Cu")) return "#d08a2e";
  if (layer.ends_with(".SilkS")) return "#354151";
  if (layer == "Edge.Cuts" || layer == "edge.Cuts") return "#111827";
  if (layer.ends_with(".Mask")) return "#20906a";
  return "#64748b";
}

Result<std::string> board_item_layer(const SexprTree& tree, SexprIndex node) {
  const std::optional<SexprText> layer = sexpr_child_value(tree, node, "layer");
  if (!layer || layer->view().empty()) return ConvertError::invalid("KiCad geometry has no valid layer");
  return std::string(layer->view());
}

Status push_board_item(BoardScene& scene, std::string d, const std::vector<KicadPoint>& points, ItemStyle style) {
  // Shapes and texts share this budget, and read_board_text makes the same test.
  if (scene.items.size() + scene.texts.size() >= kBoardMaxItems) {
    return ConvertError::limit("KiCad PCB geometry exceeds " + std::to_string(kBoardMaxItems) + " rendered items");
  }
  for (const KicadPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kBoardMaxCoordinate ||
        std::fabs(p.y) > kBoardMaxCoordinate) {
      return ConvertError::limit("KiCad geometry coordinate exceeds ±1000000 mm");
    }
  }
  scene.point_count = std::min<std::uint64_t>(scene.point_count + points.size(), UINT64_MAX - 1);
  // The count runs over the whole board, not per shape. Exactly 1000000 points still pass.
  if (scene.point_count > kBoardMaxPoints) {
    return ConvertError::limit("KiCad PCB geometry exceeds " + std::to_string(kBoardMaxPoints) + " rendered points");
  }
  double width = style.width;
  // A bad width does not lose the shape: NaN, negative and oversized values become 0.12. This has
  // to come before the margin below, or a NaN or huge width would reach the extent.
  if (!std::isfinite(width) || width < 0 || width > kBoardMaxCoordinate) {
    add_board_notice(scene, "KiCad geometry with an invalid stroke width uses a small preview width");
    width = 0.12;
  }
  if (!points.empty()) {
    // An outline spreads half its width to either side of its points, so a line of width 0.2
    // widens the extent by 0.1 all round.
    const double margin = style.filled ? 0 : width / 2;
    for (const KicadPoint& p : points) scene.extend(p.x - margin, p.y - margin, p.x + margin, p.y + margin);
  }
  const char* colour = kicad_layer_color(style.layer);
  PcbItem item;
  if (style.filled) item.fill = solid_paint(colour);
  // An item of zero width gets no stroke, so a via or zone fill consists of its fill alone.
  if (width > 0) {
    Stroke stroke;
    stroke.paint = solid_paint(colour);
    stroke.width = width;
    stroke.line_cap = LineCap::Round;
    stroke.line_join = LineJoin::Round;
    stroke.miter_limit = 4;
    item.stroke = std::move(stroke);
  }
  item.d = std::move(d);
  // The rank must be taken before the next line moves the layer name out of the style.
  item.rank = draw_rank(style.item_class, style.layer);
  item.layer = std::move(style.layer);
  item.fill_rule = style.fill_rule;
  item.item_class = style.item_class;
  scene.items.push_back(std::move(item));
  return ok_status();
}

Status push_line_item(BoardScene& scene, std::string layer, const char* item_class, KicadPoint a, KicadPoint b,
                      double width) {
  std::string d = polyline_path_data({a, b}, false);
  return push_board_item(scene, std::move(d), {a, b}, {std::move(layer), "nonzero", item_class, width, false});
}

std::string polyline_path_data(const std::vector<KicadPoint>& points, bool closed) {
  std::string d;
  d.reserve(points.size() * 16 + 2);
  for (std::size_t i = 0; i < points.size(); ++i) {
    d += i == 0 ? "M " : " L ";
    append_cad_number(d, points[i].x);
    d += ' ';
    append_cad_number(d, points[i].y);
  }
  if (closed) d += " Z";
  return d;
}

namespace {

std::vector<KicadPoint> arc_points(double cx, double cy, double r, double a0, double sweep) {
  const double step = 15.0 * std::numbers::pi / 180.0;
  // Aims at steps of at most 15 degrees, with 2 to 144 segments. A sweep of 100 degrees gives 7
  // segments and 8 points; one of 5 degrees still gets 2 segments. Clamping before the cast keeps
  // a huge sweep within int range.
  const int count = static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) / step), 2.0, 144.0));
  std::vector<KicadPoint> out;
  out.reserve(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) {
    const double a = a0 + sweep * i / count;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return out;
}

}  // namespace

std::vector<KicadPoint> arc_through_points(KicadPoint s, KicadPoint m, KicadPoint e) {
  // The divisor of the circumcentre formula, proportional to the area of the triangle. Near zero
  // the points lie on a line or coincide and no circle is defined, so the three points are
  // returned as straight pieces.
  const double d = 2 * (s.x * (m.y - e.y) + m.x * (e.y - s.y) + e.x * (s.y - m.y));
  if (std::fabs(d) < 1e-10) return {s, m, e};
  const double s1 = s.x * s.x + s.y * s.y, s2 = m.x * m.x + m.y * m.y, s3 = e.x * e.x + e.y * e.y;
  const double ux = (s1 * (m.y - e.y) + s2 * (e.y - s.y) + s3 * (s.y - m.y)) / d;
  const double uy = (s1 * (e.x - m.x) + s2 * (s.x - e.x) + s3 * (m.x - s.x)) / d;
  const double r = std::hypot(s.x - ux, s.y - uy);
  if (!std::isfinite(r) || r > kBoardMaxCoordinate) return {s, m, e};
  const double two_pi = 2 * std::numbers::pi;
  const double a0 = std::atan2(s.y - uy, s.x - ux), am = std::atan2(m.y - uy, m.x - ux),
               ae = std::atan2(e.y - uy, e.x - ux);
  // Angles of the mid and end points measured from the start, brought into 0 to 2 pi so that they
  // can be compared.
  double t = std::fmod(am - a0, two_pi), u = std::fmod(ae - a0, two_pi);
  if (t < 0) t += two_pi;
  if (u < 0) u += two_pi;
  // The sweep must pass the mid point. With mid at 90 and end at 180 degrees the sweep is 180;
  // with mid at 270 and end at 180 the end would come first, so the arc runs the other way, by
  // -180.
  const double sweep = u >= t ? u : u - two_pi;
  return arc_points(ux, uy, r, a0, sweep);
}

std::vector<KicadPoint> arc_from_center(KicadPoint center, KicadPoint start, double degrees) {
  const double r = std::hypot(start.x - center.x, start.y - center.y);
  const double a0 = std::atan2(start.y - center.y, start.x - center.x);
  return arc_points(center.x, center.y, r, a0, degrees * std::numbers::pi / 180.0);
}

Page compose_board_page(const BoardScene& scene, std::string title) {
  Page page = new_page(1, "kicadpcb", 842, 595);
  page.title = std::move(title);
  page.description = "2D KiCad PCB artwork and routing preview";
  // The floor keeps the divisions below finite when the extent has no width or height. The scene
  // must have an extent, since the minimums start out infinite and also feed the offsets.
  const double width = std::max(scene.max_x - scene.min_x, 1e-6), height = std::max(scene.max_y - scene.min_y, 1e-6);
  // 786 and 539 are the page's 842 and 595 less a margin of 28 on either side. The smaller ratio
  // is used so that both directions fit: a 100 by 50 board gets min(7.86, 10.78) = 7.86.
  const double s = std::clamp(std::min(786 / width, 539 / height), 1e-9, 10000.0);
  const double tx = 28 - scene.min_x * s, ty = 28 - scene.min_y * s;
  std::vector<std::size_t> order(scene.items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Indices are sorted, as the scene is const. Stability keeps items of equal rank in the order
  // they were read.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return scene.items[a].rank < scene.items[b].rank; });
  page.nodes.reserve(order.size() + scene.texts.size());
  for (const std::size_t index : order) {
    const PcbItem& item = scene.items[index];
    PathNode node;
    node.id = "kicad-geometry-" + std::to_string(index);
    node.d = item.d;
    node.fill_rule = item.fill_rule;
    node.fill = item.fill;
    node.stroke = item.stroke ? *item.stroke : no_stroke();
    // Path data stays in millimetres and the transform scales it, stroke width included.
    node.transform = {s, 0, 0, s, tx, ty};
    node.meta.kind = "pcb_geometry";
    node.meta.source_id = item.layer;
    node.meta.semantic_role = item.item_class;
    page.nodes.emplace_back(std::move(node));
  }
  // Texts follow the geometry and so lie on top of it. They carry no transform, so position and
  // font size are scaled here by hand.
  for (std::size_t i = 0; i < scene.texts.size(); ++i) {
    const PcbText& text = scene.texts[i];
    TextNode node;
    node.id = "kicad-text-" + std::to_string(i);
    node.x = text.x * s + tx;
    node.y = text.y * s + ty;
    TextRun run;
    run.text = text.text;
    run.font_family = "sans-serif";
    run.font_size = text.size * s;
    run.fill = solid_paint(kicad_layer_color(text.layer));
    node.runs.push_back(std::move(run));
    node.anchor = TextAnchor::Middle;
    node.stroke = no_stroke();
    node.meta.kind = "pcb_text";
    node.meta.source_id = text.layer;
    page.nodes.emplace_back(std::move(node));
  }
  return page;
}

}  // namespace lq
