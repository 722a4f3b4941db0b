/*
 * Turns coordinates into SVG path data and wraps it in PathNodes. Each public builder writes its
 * `d` text through the shared number and point helpers, then passes it to schematic_path, which
 * attaches id, stroke, kind and transform. Coordinates stay in model units; the transform is
 * stored on the node and not applied here. The box and the dot set their fill on the node they get
 * back, so schematic_path leaves the fill alone.
 */
#include "electronics/schematic_paths.hpp"

#include <utility>

#include "electronics/schematic_text.hpp"

namespace lq {

Stroke schematic_stroke(std::string colour, double width, LineCap cap, LineJoin join) {
  Stroke s;
  s.paint = solid_paint(std::move(colour));
  s.width = width;
  s.line_cap = cap;
  s.line_join = join;
  s.miter_limit = 4;
  return s;
}

void append_schematic_point(std::string& d, double x, double y) {
  append_schematic_number(d, x);
  d += ' ';
  append_schematic_number(d, y);
}

namespace {

PathNode schematic_path(std::string id, std::string d, Stroke stroke, std::string_view kind,
                        const Transform& transform) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.stroke = std::move(stroke);
  node.transform = transform;
  node.meta.kind = std::string(kind);
  return node;
}

}  // namespace

PathNode schematic_line(std::string id, double x1, double y1, double x2, double y2, Stroke stroke,
                        std::string_view kind, const Transform& transform) {
  std::string d = "M ";
  append_schematic_point(d, x1, y1);
  d += " L ";
  append_schematic_point(d, x2, y2);
  return schematic_path(std::move(id), std::move(d), std::move(stroke), kind, transform);
}

PathNode schematic_polyline(std::string id, const std::vector<std::pair<double, double>>& points, bool closed,
                            Stroke stroke, std::string_view kind, const Transform& transform) {
  std::string d;
  // An empty list leaves `d` empty, and a node without path data is still returned. A single point
  // gives just a move, with no line.
  for (std::size_t i = 0; i < points.size(); ++i) {
    d += i == 0 ? "M " : " L ";
    append_schematic_point(d, points[i].first, points[i].second);
  }
  if (closed && !d.empty()) d += " Z";
  return schematic_path(std::move(id), std::move(d), std::move(stroke), kind, transform);
}

PathNode schematic_box(std::string id, double x, double y, double hx, double hy, Stroke stroke, std::string_view kind,
                       std::string source_id, const Transform& transform) {
  std::string d = "M ";
  // From the upper-left corner three relative strokes draw three sides and Z the fourth: (10, 20)
  // with hx 4, hy 3 starts at 6 17, then h 8, v 6, h -8.
  append_schematic_point(d, x - hx, y - hy);
  d += " h ";
  append_schematic_number(d, 2 * hx);
  d += " v ";
  append_schematic_number(d, 2 * hy);
  d += " h ";
  append_schematic_number(d, -2 * hx);
  d += " Z";
  PathNode node = schematic_path(std::move(id), std::move(d), std::move(stroke), kind, transform);
  node.fill = solid_paint("#f8fafc");
  node.meta.source_id = std::move(source_id);
  return node;
}

PathNode schematic_dot(std::string id, double x, double y, double r, Stroke stroke, std::string_view kind,
                       const Transform& transform) {
  // An SVG arc that ends where it starts draws nothing, so the circle takes two half turns. For r
  // 2 about (10, 10) the pen moves to (8, 10), arcs to (12, 10) and back.
  std::string d = "M ";
  append_schematic_point(d, x, y);
  d += " m ";
  append_schematic_number(d, -r);
  d += " 0 a ";
  append_schematic_point(d, r, r);
  d += " 0 1 0 ";
  append_schematic_number(d, 2 * r);
  d += " 0 a ";
  append_schematic_point(d, r, r);
  d += " 0 1 0 ";
  append_schematic_number(d, -2 * r);
  d += " 0";
  PathNode node = schematic_path(std::move(id), std::move(d), std::move(stroke), kind, transform);
  node.fill = solid_paint("#dc2626");
  return node;
}

}  // namespace lq
