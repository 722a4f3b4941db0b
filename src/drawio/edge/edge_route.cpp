// Edge routing: an edge cell's geometry and style turned into a polyline in page
// coordinates, either orthogonal (horizontal and vertical runs with short stubs at the
// terminals) or straight (ending on the terminals' outlines).
#include <algorithm>
#include <cmath>

#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

bool is_horizontal_side(TerminalSide side) { return side == TerminalSide::East || side == TerminalSide::West; }

// TerminalSide::None gives the centre. On a rectangle of zero size all sides coincide, which lets
// a loose end point pass for a terminal.
Point side_midpoint(const ShapeRect& r, TerminalSide side) {
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  switch (side) {
    case TerminalSide::North: return {cx, r.y};
    case TerminalSide::East: return {r.x + r.width, cy};
    case TerminalSide::South: return {cx, r.y + r.height};
    case TerminalSide::West: return {r.x, cy};
    case TerminalSide::None: break;
  }
  return {cx, cy};
}

// The short step away from a side before the route may turn. Y grows downwards, so North is
// negative; None gives no step.
Point stub(TerminalSide side) {
  switch (side) {
    case TerminalSide::North: return {0, -10};
    case TerminalSide::East: return {10, 0};
    case TerminalSide::South: return {0, 10};
    case TerminalSide::West: return {-10, 0};
    case TerminalSide::None: break;
  }
  return {0, 0};
}

// Looks at the edgestyle value first and then at the bare names. "entityRelationEdgeStyle" counts
// only as a value.
bool is_orthogonal(const DrawioStyle& style) {
  const auto edge_style = style_value(style, "edgestyle");
  if (edge_style && (*edge_style == "elbowEdgeStyle" || *edge_style == "segmentEdgeStyle" ||
                     *edge_style == "orthogonalEdgeStyle" || *edge_style == "entityRelationEdgeStyle")) {
    return true;
  }
  for (const std::string& name : style.names) {
    if (name == "orthogonalEdgeStyle" || name == "elbowEdgeStyle" || name == "segmentEdgeStyle") return true;
  }
  return false;
}

// Distance between the intervals [s0, s1] and [t0, t1], or -1 if they overlap. [0, 10] and [15,
// 20] give 5; touching intervals give 0, which still counts as apart.
double gap(double s0, double s1, double t0, double t1) {
  if (t0 - s1 >= 0) return t0 - s1;
  if (s0 - t1 >= 0) return s0 - t1;
  return -1;
}

// Where an orthogonal route with waypoints leaves (or reaches) a terminal, as the editor's
// segment routing does: a waypoint beside the terminal, within its height (width), is met
// by a straight run from the facing side at the waypoint's y (x), with no stub.
std::optional<ConnectionConstraint> aligned_port(const ShapeRect& r, Point hint) {
  // A hint exactly on the border is not beside the terminal. A hint diagonal to it is beside on
  // both axes and gets no port, as does one inside.
  const bool beside_x = hint.x < r.x || hint.x > r.x + r.width;
  const bool beside_y = hint.y < r.y || hint.y > r.y + r.height;
  ConnectionConstraint c;
  if (beside_x && !beside_y) {
    c.side = hint.x < r.x ? TerminalSide::West : TerminalSide::East;
    c.point = {hint.x < r.x ? r.x : r.x + r.width, hint.y};
    return c;
  }
  if (beside_y && !beside_x) {
    c.side = hint.y < r.y ? TerminalSide::North : TerminalSide::South;
    c.point = {hint.x, hint.y < r.y ? r.y : r.y + r.height};
    return c;
  }
  return std::nullopt;
}

// First fixes a side and a port for each terminal, then joins port, stub, waypoints and the other
// stub with horizontal and vertical runs. An exit or entry constraint beats the chosen port and
// also switches off the alignment with a waypoint.
std::vector<Point> orthogonal_route(const ShapeRect& s, const ShapeRect& t, const std::vector<Point>& way,
                                    const std::optional<ConnectionConstraint>& exit,
                                    const std::optional<ConnectionConstraint>& entry) {
  const double gx = gap(s.x, s.x + s.width, t.x, t.x + t.width);
  const double gy = gap(s.y, s.y + s.height, t.y, t.y + t.height);
  const Point d{t.x + t.width / 2 - (s.x + s.width / 2), t.y + t.height / 2 - (s.y + s.height / 2)};
  bool horizontal;
  if (gx >= 0 && gy >= 0) {
    // Apart on both axes, the route leaves along the wider gap: gx = 50 and gy = 20 start
    // horizontally. With a gap on one axis only, that axis is taken.
    horizontal = gx >= gy;
  } else if (gx >= 0) {
    horizontal = true;
  } else if (gy >= 0) {
    horizontal = false;
  } else {
    // The rectangles overlap, so the larger distance between the centres decides.
    horizontal = std::abs(d.x) >= std::abs(d.y);
  }
  TerminalSide source_side, target_side;
  if (horizontal) {
    source_side = d.x >= 0 ? TerminalSide::East : TerminalSide::West;
    target_side = d.x >= 0 ? TerminalSide::West : TerminalSide::East;
  } else {
    source_side = d.y >= 0 ? TerminalSide::South : TerminalSide::North;
    target_side = d.y >= 0 ? TerminalSide::North : TerminalSide::South;
  }
  // A constraint without a side keeps the side guessed above but still supplies the port, so this
  // must come before the ports and stubs are worked out.
  if (exit && exit->side != TerminalSide::None) source_side = exit->side;
  if (entry && entry->side != TerminalSide::None) target_side = entry->side;
  Point source_port = exit ? exit->point : side_midpoint(s, source_side);
  Point target_port = entry ? entry->point : side_midpoint(t, target_side);
  Point ss = stub(source_side), ts = stub(target_side);
  if (const auto aligned = way.empty() || exit ? std::nullopt : aligned_port(s, way.front())) {
    source_side = aligned->side;
    source_port = aligned->point;
    ss = {0, 0};
  }
  if (const auto aligned = way.empty() || entry ? std::nullopt : aligned_port(t, way.back())) {
    target_side = aligned->side;
    target_port = aligned->point;
    ts = {0, 0};
  }
  std::vector<Point> list = {source_port, {source_port.x + ss.x, source_port.y + ss.y}};
  list.insert(list.end(), way.begin(), way.end());
  list.push_back({target_port.x + ts.x, target_port.y + ts.y});

  std::vector<Point> q = {list[0]};
  // h tells whether the last run was horizontal; before any run it holds the direction in which
  // the source side is left. g is the direction in which the target must be reached.
  bool h = is_horizontal_side(source_side);
  const bool g = is_horizontal_side(target_side);
  for (std::size_t i = 1; i < list.size(); ++i) {
    const Point p = list[i], last = q.back();
    const double dx = p.x - last.x, dy = p.y - last.y;
    const bool small_x = std::abs(dx) < 0.01, small_y = std::abs(dy) < 0.01;
    // A point equal to the last one adds no run, so h must keep its value. This happens with the
    // zero stub of an aligned port.
    if (small_x && small_y) continue;
    if (small_x) {
      q.push_back(p);
      h = false;
    } else if (small_y) {
      q.push_back(p);
      h = true;
    } else if (i + 1 == list.size()) {
      if (h && !g) {
        // Leaves horizontally and arrives vertically, so one corner is enough.
        q.push_back({p.x, last.y});
      } else if (h && g) {
        // Both ends are horizontal, so the route crosses over halfway: from (0, 0) to (40, 20) it
        // turns at (20, 0) and (20, 20).
        const double m = (last.x + p.x) / 2;
        q.push_back({m, last.y});
        q.push_back({m, p.y});
      } else if (!h && g) {
        q.push_back({last.x, p.y});
      } else {
        const double m = (last.y + p.y) / 2;
        q.push_back({last.x, m});
        q.push_back({p.x, m});
      }
      q.push_back(p);
    } else {
      // Carries on in the current direction up to the waypoint's line and turns there once. The
      // run into the waypoint is therefore at right angles to the one before, which is why h
      // flips.
      q.push_back(h ? Point{p.x, last.y} : Point{last.x, p.y});
      q.push_back(p);
      h = !h;
    }
  }
  std::vector<Point> route = dedupe_route_points(q);
  // The list ended at the target's stub, so the port itself is added here. If the stub is zero the
  // two points coincide and simplify_route merges them.
  route.push_back(target_port);
  return simplify_route(route);
}

}  // namespace

// Reads a fixed connection point from the keys made of prefix plus "x", "y", "dx" and "dy".
// Without a rectangle, or unless both x and y are finite numbers, there is no constraint.
std::optional<ConnectionConstraint> connection_constraint(const DrawioStyle& style, const std::optional<ShapeRect>& r,
                                                          std::string_view prefix) {
  if (!r) return std::nullopt;
  const std::string p(prefix);
  const auto x_text = style_value(style, p + "x");
  const auto y_text = style_value(style, p + "y");
  if (!x_text || !y_text) return std::nullopt;
  const auto x = parse_float_text(*x_text), y = parse_float_text(*y_text);
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
  const double dx = style_number_or(style, p + "dx", 0), dy = style_number_or(style, p + "dy", 0);
  ConnectionConstraint c;
  // x and y are fractions of the rectangle, dx and dy are page units. For a rectangle at (100, 50)
  // sized 80 by 40, x = 1 and y = 0.5 give (180, 70).
  c.point = {r->x + r->width * *x + dx, r->y + r->height * *y + dy};
  // Left and right are tested before top and bottom, so the corner (0, 0) counts as West. The side
  // follows from the fractions alone; dx and dy do not change it.
  if (std::abs(*x) < 0.01)
    c.side = TerminalSide::West;
  else if (std::abs(*x - 1) < 0.01)
    c.side = TerminalSide::East;
  else if (std::abs(*y) < 0.01)
    c.side = TerminalSide::North;
  else if (std::abs(*y - 1) < 0.01)
    c.side = TerminalSide::South;
  return c;
}

// Compares with the last point kept, not with the previous input, so a chain of tiny steps still
// yields a point once it has moved by 0.01 on either axis.
std::vector<Point> dedupe_route_points(const std::vector<Point>& points) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points) {
    if (!out.empty() && std::abs(p.x - out.back().x) < 0.01 && std::abs(p.y - out.back().y) < 0.01) continue;
    out.push_back(p);
  }
  return out;
}

// Removes inner points that lie on a straight run; the first and last points left after the
// merging stay.
std::vector<Point> simplify_route(const std::vector<Point>& points) {
  std::vector<Point> d = dedupe_route_points(points);
  if (d.size() <= 2) return d;
  std::vector<Point> out = {d.front()};
  for (std::size_t i = 1; i + 1 < d.size(); ++i) {
    const Point a = out.back(), c = d[i], b = d[i + 1];
    const Point u{c.x - a.x, c.y - a.y}, v{b.x - c.x, b.y - c.y};
    // The cross product shows a bend, the negative dot product a reversal. (0, 0), (5, 0), (10, 0)
    // loses its middle point; (0, 0), (10, 0), (5, 0) keeps it, since the line doubles back there.
    if (std::abs(u.x * v.y - u.y * v.x) >= 0.01 || u.x * v.x + u.y * v.y < 0) out.push_back(c);
  }
  out.push_back(d.back());
  return out;
}

// The result may have fewer than two points, for instance when neither end has a terminal or a
// point of its own. render_drawio_edge needs at least two.
std::vector<Point> route_drawio_edge(const DrawioCell& cell, std::size_t position, const DrawioPageContext& context) {
  // The waypoints and loose end points of the geometry are relative to this origin and are shifted
  // by it below. The terminal rectangles are used as they come.
  const Point o = position < context.origin_cache.size() ? context.origin_cache[position] : Point{0, 0};
  const DrawioGeometry& g = cell.geometry;
  std::vector<Point> way;
  way.reserve(g.points.size());
  for (const Point& p : g.points) way.push_back({p.x + o.x, p.y + o.y});
  std::optional<Point> source_point, target_point;
  if (g.source_point) source_point = Point{g.source_point->x + o.x, g.source_point->y + o.y};
  if (g.target_point) target_point = Point{g.target_point->x + o.x, g.target_point->y + o.y};
  const auto rs = drawio_terminal_rect(context, cell.source);
  const auto rt = drawio_terminal_rect(context, cell.target);
  auto terminal = [&](const std::string& id) -> const DrawioCell* {
    const auto it = context.id_index.find(id);
    return it == context.id_index.end() ? nullptr : &(*context.cells)[it->second];
  };
  const DrawioCell* source_cell = terminal(cell.source);
  const DrawioCell* target_cell = terminal(cell.target);
  const auto exit = connection_constraint(cell.style, rs, "exit");
  const auto entry = connection_constraint(cell.style, rt, "entry");

  // The orthogonal path needs a source rectangle and at least a target point. An edge lacking
  // either is routed straight, even if its style asks for orthogonal.
  if (is_orthogonal(cell.style) && rs && (rt || target_point)) {
    // A loose target becomes a rectangle of zero size, so the same routing code serves both cases.
    const ShapeRect t = rt ? *rt : ShapeRect{target_point->x, target_point->y, 0, 0};
    return orthogonal_route(*rs, t, way, exit, entry);
  }

  // The first place the line heads for after the source, needed to choose the point on the source
  // outline. Waypoints come first, then the loose target point, the entry port and the centre of
  // the target.
  std::optional<Point> guide;
  if (!way.empty()) {
    guide = way.front();
  } else if (target_point) {
    guide = target_point;
  } else if (entry) {
    guide = entry->point;
  } else if (rt) {
    guide = Point{rt->x + rt->width / 2, rt->y + rt->height / 2};
  }
  std::vector<Point> route;
  if (exit) {
    route.push_back(exit->point);
  } else if (rs) {
    if (source_cell != nullptr && guide) {
      route.push_back(perimeter_point(source_cell, *rs, cell_shape_kind(source_cell->style).kind, *guide));
    }
  } else if (source_point) {
    route.push_back(*source_point);
  }
  route.insert(route.end(), way.begin(), way.end());
  if (entry) {
    route.push_back(entry->point);
  } else if (rt) {
    if (target_cell != nullptr && !route.empty()) {
      // Aims from the last point so far, so the source end and the waypoints must already be in
      // the list. If the list is empty there is no direction and the target adds no point.
      route.push_back(perimeter_point(target_cell, *rt, cell_shape_kind(target_cell->style).kind, route.back()));
    }
  } else if (target_point) {
    route.push_back(*target_point);
  }
  return simplify_route(route);
}

}  // namespace lq::drawio
