// The outline of a stroke, as strokepath makes it: the path is flattened, cut by the dash
// pattern, and each piece covered by polygons of one orientation (a quadrilateral for every
// segment, a wedge or a round piece for every join, a cap at each open end), so that the
// outline filled by the nonzero rule is the area the stroke paints.
#include <cmath>
#include <numbers>

#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

using Point = std::pair<double, double>;
using Polygon = std::vector<Point>;

// Curves are cut into at most this many lines; the outline holds at most this many polygons.
constexpr int kMaxCurvePieces = 64;
constexpr std::size_t kMaxOutlinePolygons = 400000;
constexpr int kRoundPieces = 16;

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

Point cubic_at(const Point& a, const Point& b, const Point& c, const Point& d, double t) {
  const double s = 1 - t;
  const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
  return {k0 * a.first + k1 * b.first + k2 * c.first + k3 * d.first,
          k0 * a.second + k1 * b.second + k2 * c.second + k3 * d.second};
}

double distance(const Point& a, const Point& b) { return std::hypot(b.first - a.first, b.second - a.second); }

// The subpaths as polylines, curves cut into pieces of about a quarter of the line width.
std::vector<Polyline> flatten(const std::vector<UserPathElement>& elements, double width) {
  std::vector<Polyline> lines;
  for (const UserPathElement& e : elements) {
    if (e.kind == 0 || lines.empty()) {
      lines.emplace_back();
      lines.back().points.emplace_back(e.xy[0], e.xy[1]);
      if (e.kind == 0) continue;
    }
    Polyline& line = lines.back();
    if (e.kind == 3) {
      line.closed = true;
    } else if (e.kind == 1) {
      line.points.emplace_back(e.xy[0], e.xy[1]);
    } else if (e.kind == 2) {
      const Point a = line.points.back(), b{e.xy[0], e.xy[1]}, c{e.xy[2], e.xy[3]}, d{e.xy[4], e.xy[5]};
      const double span = distance(a, b) + distance(b, c) + distance(c, d);
      const int pieces = std::clamp(int(std::ceil(span / std::max(width / 4, 0.5))), 2, kMaxCurvePieces);
      for (int i = 1; i <= pieces; ++i) line.points.push_back(cubic_at(a, b, c, d, double(i) / pieces));
    }
  }
  return lines;
}

// The pieces the dash pattern leaves of one polyline (the polyline itself without dashes).
// More pieces than the outline may hold set `overflow`.
std::vector<Polyline> dashed(const Polyline& line, const std::vector<double>& dash, double offset, bool& overflow) {
  double total = 0;
  for (double d : dash) total += d;
  if (dash.empty() || !(total > 0)) return {line};
  std::vector<Point> pts = line.points;
  if (line.closed && pts.size() > 1) pts.push_back(pts.front());
  std::size_t index = 0;
  double left = dash[0];
  bool on = true;
  // The pattern advanced by the offset.
  for (double skip = std::fmod(std::max(offset, 0.0), total); skip > 0;) {
    if (skip < left) {
      left -= skip;
      break;
    }
    skip -= left;
    index = (index + 1) % dash.size();
    left = dash[index];
    on = !on;
  }
  std::vector<Polyline> out;
  if (on) out.push_back(Polyline{{pts.front()}, false});
  for (std::size_t i = 1; i < pts.size(); ++i) {
    Point a = pts[i - 1];
    double length = distance(a, pts[i]);
    const Point b = pts[i];
    while (length > left) {
      if (out.size() > kMaxOutlinePolygons) {
        overflow = true;
        return out;
      }
      const double t = left / length;
      const Point cut{a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
      if (on) out.back().points.push_back(cut);
      on = !on;
      if (on) out.push_back(Polyline{{cut}, false});
      length -= left;
      a = cut;
      index = (index + 1) % dash.size();
      left = dash[index];
    }
    left -= length;
    if (on) out.back().points.push_back(b);
  }
  return out;
}

double signed_area(const Polygon& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& u = p[i];
    const Point& v = p[(i + 1) % p.size()];
    a += u.first * v.second - v.first * u.second;
  }
  return a / 2;
}

class Outline {
 public:
  Outline(Interpreter& in, std::vector<Polygon>& out) : in_(in), out_(out) {}

  Status add(Polygon polygon) {
    if (polygon.size() < 3) return ok_status();
    const double area = signed_area(polygon);
    if (area == 0) return ok_status();
    if (area < 0) std::reverse(polygon.begin(), polygon.end());
    if (out_.size() >= kMaxOutlinePolygons) {
      return ConvertError::limit("PostScript strokepath exceeds " + std::to_string(kMaxOutlinePolygons) + " pieces");
    }
    LQ_TRY(charge_memory(in_, polygon.size() * sizeof(Point) + sizeof(Polygon)));
    out_.push_back(std::move(polygon));
    return ok_status();
  }

  Status disc(const Point& c, double r) {
    Polygon p;
    for (int i = 0; i < kRoundPieces; ++i) {
      const double a = 2 * std::numbers::pi * i / kRoundPieces;
      p.emplace_back(c.first + r * std::cos(a), c.second + r * std::sin(a));
    }
    return add(std::move(p));
  }

 private:
  Interpreter& in_;
  std::vector<Polygon>& out_;
};

Point unit_normal(const Point& a, const Point& b) {
  const double l = distance(a, b);
  return {-(b.second - a.second) / l, (b.first - a.first) / l};
}

// The join at `p` between the segment arriving along `n0` and the one leaving along `n1`
// (their unit normals), on the side the path turns away from.
Status join(Outline& outline, const StrokeStyle& style, const Point& p, const Point& n0, const Point& n1) {
  const double h = style.width / 2;
  if (style.join == LineJoin::Round) return outline.disc(p, h);
  const double turn = n0.first * n1.second - n0.second * n1.first;
  if (std::fabs(turn) < 1e-12 && n0.first * n1.first + n0.second * n1.second > 0) return ok_status();
  const double side = turn > 0 ? -1 : 1;  // the outer side of the corner
  const Point a{p.first + side * n0.first * h, p.second + side * n0.second * h};
  const Point b{p.first + side * n1.first * h, p.second + side * n1.second * h};
  if (style.join == LineJoin::Miter) {
    const double cos_angle = std::clamp(n0.first * n1.first + n0.second * n1.second, -1.0, 1.0);
    const double half = std::sqrt((1 + cos_angle) / 2);  // cos of half the turn
    // The miter's length over the line width is 1 / sin(phi / 2), phi the angle between the
    // segments, which is the turn's cosine of half as computed here.
    if (half > 1e-9 && 1 / half <= style.miter_limit) {
      const double mx = side * (n0.first + n1.first), my = side * (n0.second + n1.second);
      const double ml = std::hypot(mx, my);
      const double reach = h / half;
      if (ml > 0) return outline.add({p, a, {p.first + mx / ml * reach, p.second + my / ml * reach}, b});
    }
  }
  return outline.add({p, a, b});
}

Status cap(Outline& outline, const StrokeStyle& style, const Point& p, const Point& n, double direction) {
  const double h = style.width / 2;
  if (style.cap == LineCap::Round) return outline.disc(p, h);
  if (style.cap != LineCap::Square) return ok_status();
  // The segment's direction is the normal turned back; the square reaches half a width past p.
  const Point d{n.second * direction, -n.first * direction};
  const Point far{p.first + d.first * h, p.second + d.second * h};
  return outline.add({{p.first + n.first * h, p.second + n.second * h},
                      {far.first + n.first * h, far.second + n.second * h},
                      {far.first - n.first * h, far.second - n.second * h},
                      {p.first - n.first * h, p.second - n.second * h}});
}

Status stroke_polyline(Outline& outline, const StrokeStyle& style, const Polyline& line) {
  std::vector<Point> pts;
  for (const Point& p : line.points) {
    if (pts.empty() || distance(pts.back(), p) > 1e-9) pts.push_back(p);
  }
  const bool closed = line.closed && pts.size() > 2;
  if (closed && distance(pts.front(), pts.back()) <= 1e-9) pts.pop_back();
  const double h = style.width / 2;
  if (pts.size() == 1) {
    // A subpath of one point: a round cap paints a dot, a square cap a square.
    if (style.cap == LineCap::Round) return outline.disc(pts[0], h);
    if (style.cap == LineCap::Square) {
      const Point& p = pts[0];
      return outline.add({{p.first - h, p.second - h},
                          {p.first + h, p.second - h},
                          {p.first + h, p.second + h},
                          {p.first - h, p.second + h}});
    }
    return ok_status();
  }
  const std::size_t segments = closed ? pts.size() : pts.size() - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    const Point n = unit_normal(a, b);
    LQ_TRY(outline.add({{a.first + n.first * h, a.second + n.second * h},
                        {b.first + n.first * h, b.second + n.second * h},
                        {b.first - n.first * h, b.second - n.second * h},
                        {a.first - n.first * h, a.second - n.second * h}}));
    if (i + 1 < segments || closed) {
      const Point& c = pts[(i + 2) % pts.size()];
      LQ_TRY(join(outline, style, b, n, unit_normal(b, c)));
    }
  }
  if (closed) return ok_status();
  LQ_TRY(cap(outline, style, pts.front(), unit_normal(pts[0], pts[1]), -1));
  return cap(outline, style, pts.back(), unit_normal(pts[pts.size() - 2], pts.back()), 1);
}

}  // namespace

Result<std::vector<std::vector<std::pair<double, double>>>> stroke_outline(Interpreter& in,
                                                                           const std::vector<UserPathElement>& elements,
                                                                           const StrokeStyle& style) {
  std::vector<Polygon> polygons;
  if (!(style.width > 0)) return polygons;
  Outline outline(in, polygons);
  for (const Polyline& line : flatten(elements, style.width)) {
    bool overflow = false;
    const std::vector<Polyline> pieces = dashed(line, style.dash, style.dash_offset, overflow);
    if (overflow) {
      return ConvertError::limit("PostScript strokepath exceeds " + std::to_string(kMaxOutlinePolygons) + " pieces");
    }
    for (const Polyline& piece : pieces) LQ_TRY(stroke_polyline(outline, style, piece));
  }
  return polygons;
}

}  // namespace lq::postscript
