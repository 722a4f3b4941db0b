// Line ends: the arrowheads, diamonds and ovals that a:headEnd and a:tailEnd put on the
// start and the end of an open line, sized from the line's width.
#include <cmath>

#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {

namespace {

double size_factor(std::string_view size) {
  if (size == "sm") return 2;
  if (size == "lg") return 5;
  return 3;
}

bool drawn(const SlideShape::LineEnd& end) { return !end.type.empty() && end.type != "none"; }

// The line width that sizes a head: heads on thin lines are drawn as on a line of 0.7 mm,
// so that a hairline's arrow is still seen (as the office applications draw it).
double head_base_width(double line_width) { return std::max(line_width, 0.7 / 25.4 * 72); }

std::string point(double x, double y) { return dml::format_path_number(x) + " " + dml::format_path_number(y); }

}  // namespace

bool has_line_ends(const SlideShape& s) { return drawn(s.head_end) || drawn(s.tail_end); }

double line_end_inset(const SlideShape::LineEnd& end, double line_width) {
  if (end.type != "triangle" && end.type != "stealth") return 0;
  // The line stops inside the head, so that its butt end does not show past the tip.
  return 0.5 * size_factor(end.len) * head_base_width(line_width);
}

std::optional<PathNode> line_end_node(const SlideShape::LineEnd& end, const dml::PathEnd& at, const Stroke& line,
                                      std::string id) {
  if (!drawn(end)) return std::nullopt;
  const double lw = head_base_width(line.width);
  const double len = size_factor(end.len) * lw, half = size_factor(end.w) * lw / 2;
  // Along the line (pointing out of it) and across it.
  const double ux = at.dx, uy = at.dy, nx = -uy, ny = ux;
  const double x = at.x, y = at.y;
  PathNode node;
  node.id = std::move(id);
  node.fill_rule = "nonzero";
  node.stroke.paint = PaintNone{};
  const double bx = x - ux * len, by = y - uy * len;
  if (end.type == "arrow") {
    // An open head: two strokes of the line's own width meeting at the tip.
    node.d = "M " + point(bx + nx * half, by + ny * half) + " L " + point(x, y) + " L " +
             point(bx - nx * half, by - ny * half);
    node.stroke = line;
    node.stroke.dash_array.clear();
    node.stroke.line_join = LineJoin::Miter;
    node.fill = PaintNone{};
    return node;
  }
  node.fill = line.paint;
  if (end.type == "stealth") {
    const double mx = x - ux * len * 0.65, my = y - uy * len * 0.65;
    node.d = "M " + point(x, y) + " L " + point(bx + nx * half, by + ny * half) + " L " + point(mx, my) + " L " +
             point(bx - nx * half, by - ny * half) + " Z";
  } else if (end.type == "diamond") {
    const double cx = x - ux * len / 2, cy = y - uy * len / 2;
    node.d = "M " + point(x, y) + " L " + point(cx + nx * half, cy + ny * half) + " L " + point(bx, by) + " L " +
             point(cx - nx * half, cy - ny * half) + " Z";
  } else if (end.type == "oval") {
    const double rx = len / 2, ry = half;
    const double cx = x - ux * rx, cy = y - uy * rx;
    const std::string radii = dml::format_path_number(rx) + " " + dml::format_path_number(ry) + " " +
                              dml::format_path_number(std::atan2(uy, ux) * 180 / M_PI);
    node.d = "M " + point(cx + ux * rx, cy + uy * rx) + " A " + radii + " 1 0 " + point(cx - ux * rx, cy - uy * rx) +
             " A " + radii + " 1 0 " + point(cx + ux * rx, cy + uy * rx) + " Z";
  } else {
    // triangle, and any other written type
    node.d = "M " + point(x, y) + " L " + point(bx + nx * half, by + ny * half) + " L " +
             point(bx - nx * half, by - ny * half) + " Z";
  }
  return node;
}

}  // namespace lq::pptx
