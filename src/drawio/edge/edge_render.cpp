// Edge drawing: the routed line (straight, rounded or curved) shortened by its markers'
// insets, the marker paths at both ends, an optional shadow, and the label placed along the
// route.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Consulted only for the warning in render_drawio_edge. It has to hold each kind edge_marker can
// draw, plus "none"; a kind added there but not here would be drawn and still reported as not
// drawn.
constexpr std::array<std::string_view, 24> kDrawnArrows = {
    "none",       "box",         "open",        "oval",        "dash",        "block",
    "async",      "cross",       "ERone",       "circle",      "ERmany",      "classic",
    "diamond",    "openThin",    "blockThin",   "openAsync",   "ERmandOne",   "circlePlus",
    "halfCircle", "classicThin", "diamondThin", "ERoneToMany", "ERzeroToOne", "ERzeroToMany"};

double length(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Coincident points have no direction and give (0, 0) instead of a division by zero. edge_marker
// takes that as a reason to draw nothing.
Point unit(Point from, Point to) {
  const double l = length(from, to);
  if (l <= kEpsilon) return {0, 0};
  return {(to.x - from.x) / l, (to.y - from.y) / l};
}

// Negative widths and sizes are raised to 0.
double edge_number(const DrawioStyle& style, std::string_view key, double fallback) {
  return std::max(style_number_or(style, key, fallback), 0.0);
}

// Moves the end of the route back along it by `inset`.
void trim_end(std::vector<Point>& points, double inset) {
  double remaining = inset;
  // Drops whole segments the inset swallows, but keeps two points at least, since the code below
  // needs a segment. For x = 0, 10, 14 and inset 6, the last segment of 4 goes, 2 remain, and the
  // end lands at x = 8.
  while (points.size() > 2) {
    const double l = length(points[points.size() - 2], points.back());
    if (l > remaining) break;
    remaining -= l;
    points.pop_back();
  }
  // Relies on the route having two points or more.
  const Point a = points[points.size() - 2];
  Point& b = points.back();
  const double l = length(a, b);
  if (l > remaining) {
    b = {b.x + (a.x - b.x) * remaining / l, b.y + (a.y - b.y) * remaining / l};
  } else {
    // The inset is longer than what is left, so the segment shrinks to a point; moving on would
    // turn the line round.
    b = a;
  }
}

void append_point(std::string& out, std::string_view command, Point p) {
  out += command;
  append_drawio_number(out, p.x);
  out.push_back(' ');
  append_drawio_number(out, p.y);
}

// Two points give a plain line whatever the flags say, and curved wins over rounded. The list must
// not be empty, because p[0] is read at once.
std::string edge_path_data(const std::vector<Point>& p, bool curved, bool rounded) {
  std::string out;
  append_point(out, "M ", p[0]);
  const std::size_t n = p.size();
  if (n >= 3 && curved) {
    // Each inner point is a control point and each curve ends halfway to the next point, so
    // neighbouring curves join without a kink. (0, 0), (10, 0), (10, 10) gives "Q 10 0 10 5", then
    // a straight run to (10, 10).
    for (std::size_t i = 1; i + 1 < n; ++i) {
      append_point(out, " Q ", p[i]);
      append_point(out, " ", {(p[i].x + p[i + 1].x) / 2, (p[i].y + p[i + 1].y) / 2});
    }
    append_point(out, " L ", p[n - 1]);
  } else if (n >= 3 && rounded) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const Point a = p[i - 1], c = p[i], b = p[i + 1];
      // The corner radius is at most 10 and at most half of either adjoining segment, so two
      // corners that share a segment cannot overlap.
      const double r = std::min({10.0, length(c, a) / 2, length(c, b) / 2});
      // Nearly coincident neighbours leave no room for a curve, so the corner stays sharp.
      if (r <= 0.01) {
        append_point(out, " L ", c);
        continue;
      }
      const Point ua = unit(c, a), ub = unit(c, b);
      append_point(out, " L ", {c.x + ua.x * r, c.y + ua.y * r});
      append_point(out, " Q ", c);
      append_point(out, " ", {c.x + ub.x * r, c.y + ub.y * r});
    }
    append_point(out, " L ", p[n - 1]);
  } else {
    for (std::size_t i = 1; i < n; ++i) append_point(out, " L ", p[i]);
  }
  return out;
}

// The result is dereferenced without a test, so the route must have points.
ShapeRect route_box(const std::vector<Point>& route) {
  ContentBounds b;
  b.unite_points(route);
  return *b.rect;
}

}  // namespace

// Measures along the untrimmed polyline it is given, even when the edge is drawn curved or
// rounded. An empty route gives the origin, a single point that point.
Point point_along_route(const std::vector<Point>& route, const DrawioGeometry& g) {
  const std::size_t n = route.size();
  if (n == 0) return {0, 0};
  if (n == 1) return route[0];
  // A relative x runs from -1 at the source through 0 in the middle to 1 at the target, so x =
  // -0.5 gives a quarter of the length. Geometry that is not relative uses the middle.
  const double t = g.relative ? std::clamp((g.x + 1) / 2, 0.0, 1.0) : 0.5;
  double total = 0;
  for (std::size_t i = 1; i < n; ++i) total += length(route[i - 1], route[i]);
  // The default direction serves a route without length, so that the sideways offset below still
  // has a defined effect.
  Point anchor = route[0], direction{1, 0};
  if (total > kEpsilon) {
    double remaining = t * total;
    bool found = false;
    for (std::size_t i = 1; i < n; ++i) {
      const double l = length(route[i - 1], route[i]);
      if (l >= remaining) {
        // A segment of zero length can be picked when nothing remains to be walked; the guard
        // avoids dividing by 0.
        const double f = l > 0 ? remaining / l : 0;
        anchor = {route[i - 1].x + (route[i].x - route[i - 1].x) * f,
                  route[i - 1].y + (route[i].y - route[i - 1].y) * f};
        direction = unit(route[i - 1], route[i]);
        found = true;
        break;
      }
      remaining -= l;
    }
    // Rounding in the subtractions can leave a tiny rest after the last segment; the label then
    // sits at the end of the route.
    if (!found) {
      anchor = route[n - 1];
      direction = unit(route[n - 2], route[n - 1]);
    }
  }
  const double offset = g.relative ? g.y : 0;
  // Shifts at right angles to the segment. On a run to the right, direction is (1, 0), so a
  // relative y of 10 lifts the anchor by 10. The absolute offset is added afterwards and does not
  // turn with the line.
  anchor = {anchor.x + offset * direction.y, anchor.y - offset * direction.x};
  if (g.offset) anchor = {anchor.x + g.offset->x, anchor.y + g.offset->y};
  return anchor;
}

// Needs a route of two points or more, because the second and the second-last are read without a
// test. Nodes are appended in the order shadow, line, end markers, start markers, label, so the
// markers follow the line they finish.
void render_drawio_edge(const DrawioCell& cell, const std::vector<Point>& route, VertexOutput& out) {
  const DrawioStyle& style = cell.style;
  const ShapePaint paint = resolve_shape_paint(style, route_box(route), "none", "#000000");
  const double width = edge_number(style, "strokewidth", 1);
  const auto stroke_text = style_value(style, "strokecolor");
  const auto parsed_marker_color = stroke_text ? parse_drawio_color(*stroke_text) : std::nullopt;
  const std::string marker_color = parsed_marker_color.value_or("#000000");
  // A missing endarrow means "classic", whereas a missing startarrow means "none". An empty value
  // counts as given: it draws no marker and raises no warning.
  const std::string_view end_kind = style_value(style, "endarrow").value_or("classic");
  const std::string_view start_kind = style_value(style, "startarrow").value_or("none");
  const double end_size = edge_number(style, "endsize", 6), start_size = edge_number(style, "startsize", 6);
  for (std::string_view kind : {end_kind, start_kind}) {
    if (!kind.empty() && std::find(kDrawnArrows.begin(), kDrawnArrows.end(), kind) == kDrawnArrows.end()) {
      out.warnings.add("drawio arrowhead '" + std::string(kind) + "' is not drawn; the connector keeps its line");
    }
  }
  const std::size_t n = route.size();
  // Both marker directions come from the full route and point outwards to the tip. The trimmed
  // copy would not do, since its end segment may have been dropped or shrunk to a point.
  const Point end_dir = unit(route[n - 2], route[n - 1]);
  const auto end_marker = edge_marker(end_kind, route[n - 1], end_dir, end_size, width);
  const auto start_marker = edge_marker(start_kind, route[0], unit(route[1], route[0]), start_size, width);

  std::vector<Point> trimmed = route;
  if (end_marker && end_marker->inset > 0) trim_end(trimmed, end_marker->inset);
  if (start_marker && start_marker->inset > 0) {
    // trim_end works on the back of the list only, so the list is turned round for the start and
    // then turned back.
    std::reverse(trimmed.begin(), trimmed.end());
    trim_end(trimmed, start_marker->inset);
    std::reverse(trimmed.begin(), trimmed.end());
  }
  const std::string d = edge_path_data(trimmed, style_flag(style, "curved"), style_flag(style, "rounded"));
  const std::string id = "drawio-" + cell.id;
  if (paint.shadow) out.nodes.push_back(shadow_path_node(id + "-shadow", d, paint, kIdentity));
  Stroke line = no_stroke();
  if (paint.stroke) {
    line = *paint.stroke;
    // Round caps would extend each dash into the gaps, so a dashed line gets butt caps.
    line.line_cap = line.dash_array.empty() ? LineCap::Round : LineCap::Butt;
    line.line_join = LineJoin::Round;
  }
  out.nodes.push_back(vertex_path_node(id, d, PaintNone{}, line, kIdentity, "drawio-edge", cell.id));
  const std::pair<const std::optional<EdgeMarker>*, std::string_view> ends[] = {{&end_marker, "end"},
                                                                                {&start_marker, "start"}};
  for (const auto& [marker, which] : ends) {
    if (!*marker) continue;
    // Only an explicit "0" turns the fill off. It affects markers filled with the stroke colour;
    // white ones keep their fill, which hides what lies beneath.
    const bool fill_off = style_value(style, which == "end" ? "endfill" : "startfill") == "0";
    for (std::size_t i = 0; i < (*marker)->items.size(); ++i) {
      const MarkerItem& item = (*marker)->items[i];
      Paint fill = PaintNone{};
      if (item.fill == MarkerFill::StrokeColor && !fill_off) fill = PaintSolid{marker_color, 1};
      if (item.fill == MarkerFill::White) fill = PaintSolid{"#FFFFFF", 1};
      Stroke stroke = no_stroke();
      if (paint.stroke) {
        stroke = *paint.stroke;
        // The marker outline is solid even where the line is dashed.
        stroke.dash_array.clear();
      }
      out.nodes.push_back(vertex_path_node(id + "-" + std::string(which) + "-" + std::to_string(i), item.d,
                                           std::move(fill), std::move(stroke), kIdentity, "drawio-edge-marker",
                                           cell.id));
    }
  }
  if (trim_unicode_white_space(cell.value).empty()) return;
  // Uses the full route, so the size of the arrowheads does not move the label.
  const Point anchor = point_along_route(route, cell.geometry);
  layout_drawio_label(cell, {anchor.x, anchor.y, 0, 0}, out.nodes, out.bounds, out.clips, true, 0);
}

}  // namespace lq::drawio
