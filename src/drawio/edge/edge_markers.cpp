// Edge markers: arrowheads and entity-relation symbols computed as path data in page
// coordinates, with the inset by which the line stops short of the tip.
#include <cmath>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

// Moves a by k times b. With a unit vector as b, k is a distance in page units, and a negative k
// goes the opposite way.
Point add(Point a, Point b, double k) { return {a.x + b.x * k, a.y + b.y * k}; }

std::string circle_path(Point centre, double radius) {
  return ellipse_path({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
}

// A stroke across the line at distance e behind the tip p, reaching h to each side.
std::string marker_bar_path(Point p, Point u, Point n, double h, double e) {
  const Point base = add(p, u, -e);
  const Point a = add(base, n, h), b = add(base, n, -h);
  return path_template("M {} {} L {} {}", {a.x, a.y, b.x, b.y});
}

std::string open_path(Point a, Point b, Point c) {
  return path_template("M {} {} L {} {} L {} {}", {a.x, a.y, b.x, b.y, c.x, c.y});
}

EdgeMarker marker_from_path(std::string d, bool filled, double inset) {
  return EdgeMarker{{MarkerItem{std::move(d), filled ? MarkerFill::StrokeColor : MarkerFill::None}}, inset};
}

EdgeMarker stroke_only_marker(std::string d) { return EdgeMarker{{MarkerItem{std::move(d), MarkerFill::None}}, 0}; }

}  // namespace

// Here p is the tip and u the unit direction in which the line arrives at it, so negative
// multiples of u lead back along the line. Returns nothing for an unknown kind, a size that is not
// positive or NaN, or a zero direction such as unit() gives for coincident points.
std::optional<EdgeMarker> edge_marker(std::string_view kind, Point p, Point u, double size, double stroke_width) {
  const double s = size + stroke_width;
  if (!(s > 0) || (u.x == 0 && u.y == 0)) return std::nullopt;
  const bool thin = kind.size() >= 4 && kind.ends_with("Thin");
  // u turned by a quarter turn: offsets along n and -n give the two sides of the marker. For u =
  // (1, 0) it is (0, 1).
  const Point n{-u.y, u.x};
  const Point b = add(p, u, -s);
  const double t = thin ? s / 3 : s / 2;
  if (kind == "classic" || kind == "classicThin") {
    // The back is notched, and the inset equals the depth of the notch so that the line meets it.
    // With size 6 and stroke width 1, s is 7: the wings lie 7 back and 3.5 to each side, the notch
    // 5.25 back.
    return marker_from_path(polygon_path({p, add(b, n, t), add(p, u, -0.75 * s), add(b, n, -t)}), true, 0.75 * s);
  }
  if (kind == "block" || kind == "blockThin" || kind == "async") {
    return marker_from_path(polygon_path({p, add(b, n, t), add(b, n, -t)}), true, s);
  }
  if (kind == "open" || kind == "openThin" || kind == "openAsync") {
    // An open head has no body to hide the line, so the inset stays 0 and the line runs up to the
    // tip.
    return stroke_only_marker(open_path(add(b, n, t), p, add(b, n, -t)));
  }
  if (kind == "diamond" || kind == "diamondThin") {
    const double l = 1.118 * s;
    const Point m = add(p, u, -l / 2);
    const double dt = thin ? l / 4 : l / 2;
    // The inset is the full length l, so the line ends at the rear corner. With s = 10 the diamond
    // is 11.18 long and 5.59 to each side, or 2.795 when thin.
    return marker_from_path(polygon_path({p, add(m, n, dt), add(p, u, -l), add(m, n, -dt)}), true, l);
  }
  if (kind == "box") {
    const double h = s / 2;
    return marker_from_path(polygon_path({add(p, n, h), add(p, n, -h), add(b, n, -h), add(b, n, h)}), true, s);
  }
  // Half a size behind the tip, so that a circle of radius s / 2 around it touches p and its far
  // side lies at the inset s.
  const Point centre = add(p, u, -s / 2);
  if (kind == "oval") return marker_from_path(circle_path(centre, s / 2), true, s);
  if (kind == "circle") return EdgeMarker{{MarkerItem{circle_path(centre, s / 2), MarkerFill::White}}, s};
  if (kind == "circlePlus") {
    const Point a1 = add(centre, u, -s / 2), a2 = add(centre, u, s / 2);
    const Point b1 = add(centre, n, s / 2), b2 = add(centre, n, -s / 2);
    return EdgeMarker{
        {MarkerItem{circle_path(centre, s / 2), MarkerFill::White},
         MarkerItem{line_path(a1.x, a1.y, a2.x, a2.y) + " " + line_path(b1.x, b1.y, b2.x, b2.y), MarkerFill::None}},
        s};
  }
  if (kind == "halfCircle") {
    const double h = s / 2;
    const Point a = add(b, n, h), c = add(b, n, -h);
    // For u = (1, 0) the arc starts below the line, passes left of b and ends above, so it bulges
    // away from the tip and is open towards it.
    return stroke_only_marker(path_template("M {} {} A {} {} 0 0 1 {} {}", {a.x, a.y, h, h, c.x, c.y}));
  }
  if (kind == "dash") {
    const Point a = add(p, n, s / 2), c = add(b, n, -s / 2);
    return stroke_only_marker(line_path(a.x, a.y, c.x, c.y));
  }
  if (kind == "cross") {
    const Point a = add(p, n, s / 2), c = add(b, n, -s / 2), a2 = add(p, n, -s / 2), c2 = add(b, n, s / 2);
    return stroke_only_marker(line_path(a.x, a.y, c.x, c.y) + " " + line_path(a2.x, a2.y, c2.x, c2.y));
  }
  // Sizes of the ER symbols. With size 6 and stroke width 1, e is 8 and h is 4: the crow's foot
  // spreads 4 to each side at the tip and closes 8 behind it.
  const double e = s + 1, h = e / 2;
  auto crow = [&] { return open_path(add(p, n, -h), add(p, u, -e), add(p, n, h)); };
  auto bar = [&](double distance) { return marker_bar_path(p, u, n, h, distance); };
  if (kind == "ERone") return stroke_only_marker(bar(e / 2));
  if (kind == "ERmandOne") return stroke_only_marker(bar(e / 2) + " " + bar(e));
  if (kind == "ERmany") return stroke_only_marker(crow());
  if (kind == "ERoneToMany") return stroke_only_marker(bar(e) + " " + crow());
  if (kind == "ERzeroToOne" || kind == "ERzeroToMany") {
    const double r = size / 2;
    MarkerItem zero{circle_path(add(p, u, -1.5 * e), r), MarkerFill::White};
    MarkerItem rest{kind == "ERzeroToOne" ? bar(e / 2) : crow(), MarkerFill::None};
    // The inset reaches the far edge of the circle, so the line stops there. With e = 8 and size 6
    // that is 12 + 3 = 15.
    return EdgeMarker{{std::move(zero), std::move(rest)}, 1.5 * e + r};
  }
  return std::nullopt;
}

}  // namespace lq::drawio
