/*
 * Places the points of a connector preset in its frame, writes them as path data and finds the two
 * ends with their directions. The three public functions share one ConnectorGeometry, whose curved
 * flag decides how the points are read. A curved list must hold one start point plus three for
 * each segment, because connector_path_data places its C commands by index alone.
 */
#include "ooxml/drawingml/connector_geometry.hpp"

#include <cmath>

#include "ooxml/drawingml/path_text.hpp"

namespace lq::dml {

namespace {

// A value that is infinite or not a number counts as missing, so it cannot spread into the points.
double adjust_or(const AdjustValues& adjust, const char* name, double fallback) {
  const auto it = adjust.find(name);
  return it == adjust.end() || !std::isfinite(it->second) ? fallback : it->second;
}

// The first point of `points`, walked from the end given by `forward`, that differs from
// the end point, and the unit vector from it to the end.
std::optional<PathEnd> end_of(const std::vector<PathPoint>& points, bool at_start) {
  if (points.empty()) return std::nullopt;
  const PathPoint end = at_start ? points.front() : points.back();
  const std::size_t n = points.size();
  // Points that coincide with the end are skipped, as they give no direction. A bentConnector2 of
  // zero height ends in two equal points, so its end direction comes from the first point. On a
  // curve the nearest distinct control point gives the tangent.
  for (std::size_t k = 1; k < n; ++k) {
    const PathPoint p = at_start ? points[k] : points[n - 1 - k];
    const double dx = end.first - p.first, dy = end.second - p.second;
    const double len = std::hypot(dx, dy);
    if (len > 1e-9) return PathEnd{end.first, end.second, dx / len, dy / len};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ConnectorGeometry> connector_geometry(std::string_view p, const GeometryBox& box,
                                                    const AdjustValues& adjust) {
  const double l = box.x, t = box.y, w = box.width, h = box.height, r = l + w, b = t + h;
  const double hc = l + w / 2, vc = t + h / 2;
  ConnectorGeometry g;
  if (p == "line" || p == "straightConnector1") {
    g.points = {{l, t}, {r, b}};
    return g;
  }
  // Adjust values of the connectors are shares of the frame, in 100000ths, measured from its
  // top-left corner.
  auto ax = [&](const char* name) { return l + w * adjust_or(adjust, name, 50000) / 100000.0; };
  // With t = 20 and h = 200, a value of 25000 gives 70, 150000 gives 320 (below the frame), and a
  // missing one gives the middle, 120.
  auto ay = [&](const char* name) { return t + h * adjust_or(adjust, name, 50000) / 100000.0; };
  if (p == "bentConnector2") {
    g.points = {{l, t}, {r, t}, {r, b}};
    return g;
  }
  if (p == "bentConnector3") {
    const double x1 = ax("adj1");
    g.points = {{l, t}, {x1, t}, {x1, b}, {r, b}};
    return g;
  }
  if (p == "bentConnector4") {
    const double x1 = ax("adj1"), y2 = ay("adj2");
    g.points = {{l, t}, {x1, t}, {x1, y2}, {r, y2}, {r, b}};
    return g;
  }
  if (p == "bentConnector5") {
    const double x1 = ax("adj1"), y2 = ay("adj2"), x3 = ax("adj3");
    g.points = {{l, t}, {x1, t}, {x1, y2}, {x3, y2}, {x3, b}, {r, b}};
    return g;
  }
  // The presets below are cubic curves, so the flag is set once here, after the polylines have
  // returned.
  g.curved = true;
  if (p == "curvedConnector2") {
    g.points = {{l, t}, {hc, t}, {r, vc}, {r, b}};
    return g;
  }
  if (p == "curvedConnector3") {
    // Two cubics meet at (x2, vc). The control points on both sides of the joint share x2, so the
    // curve passes through it vertically without a kink.
    const double x2 = ax("adj1"), x1 = (l + x2) / 2, x3 = (r + x2) / 2;
    const double y3 = t + h * 3 / 4, hd4 = t + h / 4;
    g.points = {{l, t}, {x1, t}, {x2, hd4}, {x2, vc}, {x2, y3}, {x3, b}, {r, b}};
    return g;
  }
  if (p == "curvedConnector4") {
    // Three cubics, ten points, with joints at (x2, y1) and (x3, y4). Later values are midpoints
    // of earlier ones, so the order of the declarations matters.
    const double x2 = ax("adj1"), x1 = (l + x2) / 2, x3 = (r + x2) / 2, x4 = (x2 + x3) / 2, x5 = (x3 + r) / 2;
    const double y4 = ay("adj2"), y1 = (t + y4) / 2, y2 = (t + y1) / 2, y3 = (y1 + y4) / 2, y5 = (b + y4) / 2;
    g.points = {{l, t}, {x1, t}, {x2, y2}, {x2, y1}, {x2, y3}, {x4, y4}, {x3, y4}, {x5, y4}, {r, y5}, {r, b}};
    return g;
  }
  if (p == "curvedConnector5") {
    // Four cubics, thirteen points, with joints at (x3, y1), (x1, y4) and (x6, y5).
    const double x3 = ax("adj1"), x6 = ax("adj3"), x1 = (x3 + x6) / 2, x2 = (l + x3) / 2, x4 = (x3 + x1) / 2,
                 x5 = (x6 + x1) / 2, x7 = (x6 + r) / 2;
    const double y4 = ay("adj2"), y1 = (t + y4) / 2, y2 = (t + y1) / 2, y3 = (y1 + y4) / 2, y5 = (b + y4) / 2,
                 y6 = (y5 + y4) / 2, y7 = (y5 + b) / 2;
    g.points = {{l, t},   {x2, t},  {x3, y2}, {x3, y1}, {x3, y3}, {x4, y4}, {x1, y4},
                {x5, y4}, {x6, y6}, {x6, y5}, {x6, y7}, {x7, b},  {r, b}};
    return g;
  }
  return std::nullopt;
}

std::string connector_path_data(const ConnectorGeometry& g) {
  std::string d;
  for (std::size_t i = 0; i < g.points.size(); ++i) {
    // The first point must be handled before i - 1 is formed, which would wrap around for an
    // unsigned 0. On curves C falls on indexes 1, 4, 7 and so on, and the other points just
    // follow.
    if (i == 0)
      d += "M ";
    else if (!g.curved)
      d += " L ";
    else if ((i - 1) % 3 == 0)
      d += " C ";
    else
      d += ' ';
    d += format_path_number(g.points[i].first);
    d += ' ';
    d += format_path_number(g.points[i].second);
  }
  return d;
}

// Both directions point out of the path: a line from (0, 0) to (3, 4) has (-0.6, -0.8) at its
// start and (0.6, 0.8) at its end.
std::optional<std::pair<PathEnd, PathEnd>> connector_ends(const ConnectorGeometry& g) {
  auto start = end_of(g.points, true);
  auto end = end_of(g.points, false);
  if (!start || !end) return std::nullopt;
  return std::make_pair(*start, *end);
}

}  // namespace lq::dml
