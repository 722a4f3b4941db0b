// Edge routing of the graph renderer, on the layout's two axes: the drawing maps the
// route onto the page for the graph's direction.
#include <algorithm>
#include <cmath>

#include "diagram/graph_internal.hpp"

namespace lq::diagram {
namespace {

class Router {
 public:
  Router(const GraphLayout& layout, std::uint32_t edge) : layout_(layout), edge_(edge) {}

  void move(double o, double r) {
    route_.steps.push_back({'M', {{o, r}, {}, {}}});
    at_ = {o, r};
  }
  void line(double o, double r) {
    if (at_.o == o && at_.r == r) return;
    route_.steps.push_back({'L', {{o, r}, {}, {}}});
    at_ = {o, r};
  }
  void curve(AxisPoint c1, AxisPoint c2, AxisPoint end) {
    route_.steps.push_back({'C', {c1, c2, end}});
    at_ = end;
  }
  // An S-curve whose controls sit half-way between its two ends on the rank axis, so that
  // it stays within the gap it is drawn in.
  void s_curve(double o, double r) {
    const double m = (at_.r + r) / 2;
    const AxisPoint start = at_;
    curve({start.o, m}, {o, m}, {o, r});
    spot({(start.o + o) / 2, m});
  }
  void spot(AxisPoint p) { route_.label_spots.push_back(p); }

  // Where the edge crosses band b: its reserved thread there, or a gap near `o`.
  double pass(std::uint32_t band, double o) const {
    for (std::uint32_t w = layout_.way_start[edge_]; w < layout_.way_start[edge_ + 1]; ++w) {
      if (layout_.ways[w].band == band) return layout_.ways[w].o;
    }
    return layout_.free_o(band, o);
  }

  EdgeRoute take(AxisPoint tip) {
    route_.tip = tip;
    return std::move(route_);
  }

  AxisPoint at() const { return at_; }

 private:
  const GraphLayout& layout_;
  std::uint32_t edge_;
  EdgeRoute route_;
  AxisPoint at_;
};

}  // namespace

namespace {

// Whether two nodes of one band sit side by side, with no node between them.
bool neighbours(const GraphLayout& layout, std::uint32_t a, std::uint32_t b) {
  const auto& spans = layout.bands[layout.band_of[a]].spans;
  const auto index = [&](std::uint32_t n) {
    const double left = layout.node_o[n] - layout.node_half[n];
    return std::lower_bound(spans.begin(), spans.end(), std::pair<double, double>{left, -1e300}) - spans.begin();
  };
  const auto i = index(a);
  const auto j = index(b);
  return i - j == 1 || j - i == 1;
}

EdgeRoute self_loop(const GraphLayout& layout, std::uint32_t edge, std::uint32_t node, double lane) {
  Router path(layout, edge);
  const double side = layout.node_o[node] + layout.node_half[node];
  const double mid = (layout.node_r0[node] + layout.node_r1[node]) / 2;
  const double reach = 28 + std::fabs(lane);
  path.move(side, mid - 8);
  path.curve({side + reach, mid - 22}, {side + reach, mid + 22}, {side + 4, mid + 8});
  // The label goes above the loop, or beside it.
  path.spot({side + reach / 2, mid - 22});
  path.spot({side + reach - 2, mid + 4});
  EdgeRoute route = path.take({side, mid + 8});
  route.along = {-1, 0};
  return route;
}

EdgeRoute flat_edge(const GraphLayout& layout, std::uint32_t edge, std::uint32_t from, std::uint32_t to, double lane) {
  Router path(layout, edge);
  const double so = layout.node_o[from];
  const double eo = layout.node_o[to];
  if (neighbours(layout, from, to)) {
    // Straight across the gap between the two, at the band's middle.
    const double sign = eo >= so ? 1 : -1;
    const double half = (layout.node_r1[from] - layout.node_r0[from]) / 2 - 4;
    const double mid = (layout.node_r0[from] + layout.node_r1[from]) / 2 + std::clamp(lane, -half, half);
    const double start = so + sign * layout.node_half[from];
    const double end = eo - sign * layout.node_half[to];
    path.move(start, mid);
    path.line(end - 4 * sign, mid);
    path.spot({(start + end) / 2, mid});
    EdgeRoute route = path.take({end, mid});
    route.along = {sign, 0};
    return route;
  }
  if (layout.flat_below[edge]) {
    // An arc through the gap after the band, from far side to far side.
    const double bottom = layout.bands[layout.band_of[from]].r1 + 28 + std::fabs(lane);
    path.move(so, layout.node_r1[from]);
    path.curve({so, bottom}, {eo, bottom}, {eo, layout.node_r1[to] + 4});
    path.spot({(so + eo) / 2, bottom - 7});
    EdgeRoute route = path.take({eo, layout.node_r1[to]});
    route.along = {0, -1};
    return route;
  }
  // An arc through the gap before the band, from near side to near side.
  const double top = layout.bands[layout.band_of[from]].r0 - 28 - std::fabs(lane);
  path.move(so, layout.node_r0[from]);
  path.curve({so, top}, {eo, top}, {eo, layout.node_r0[to] - 4});
  path.spot({(so + eo) / 2, top + 7});
  return path.take({eo, layout.node_r0[to]});
}

}  // namespace

EdgeRoute route_edge(const GraphLayout& layout, std::uint32_t edge, std::uint32_t from, std::uint32_t to, double lane) {
  const std::uint32_t ks = layout.band_of[from];
  const std::uint32_t kt = layout.band_of[to];
  if (from == to) return self_loop(layout, edge, from, lane);
  if (ks == kt) return flat_edge(layout, edge, from, to, lane);
  const bool down = kt > ks;
  const double dir = down ? 1 : -1;
  const std::vector<Band>& bands = layout.bands;
  // Travel enters a band on its near side and leaves it on its far side.
  const auto near = [&](std::uint32_t b) { return down ? bands[b].r0 : bands[b].r1; };
  const auto far = [&](std::uint32_t b) { return down ? bands[b].r1 : bands[b].r0; };
  const bool single = kt == ks + 1 || ks == kt + 1;
  // Edges of one pair between neighbouring bands also leave and reach their nodes apart.
  const auto spread = [&](std::uint32_t node) {
    const double room = std::max(0.0, layout.node_half[node] - 8);
    return single ? std::clamp(lane / 2, -room, room) : 0.0;
  };
  const double so = layout.node_o[from] + spread(from);
  const double sr = down ? layout.node_r1[from] : layout.node_r0[from];
  const double eo = layout.node_o[to] + spread(to);
  const double er = down ? layout.node_r0[to] : layout.node_r1[to];
  Router path(layout, edge);
  path.move(so, sr);
  // Out of the source's band first where the source is thinner than its band.
  path.line(so, far(ks));
  // Into the target: straight on where the target is thinner than its band.
  // A cubic whose two controls stand `bow` across reaches 3/4 of it at its middle; one that
  // ends at the target meets it at a slant, which the arrowhead follows.
  const double bow = (lane - spread(from) / 2 - spread(to) / 2) * 4 / 3;
  AxisPoint along{0, dir};
  const auto arrive = [&](bool single) {
    const bool thin = (er - near(kt)) * dir > 0;
    if (single) {
      const double m = (far(ks) + near(kt)) / 2;
      const double length = std::hypot(bow, er - m);
      if (!thin && bow != 0 && length > 0) along = {-bow / length, (er - m) / length};
      const AxisPoint end = thin ? AxisPoint{eo, near(kt)} : AxisPoint{eo - 4 * along.o, er - 4 * along.r};
      path.curve({so + bow, m}, {eo + bow, m}, end);
    } else {
      path.s_curve(eo, thin ? near(kt) : er - 4 * dir);
    }
    if (thin) path.line(eo, er - 4 * dir);
  };
  if (single) {
    path.spot({(so + eo) / 2 + bow * 3 / 4, (far(ks) + near(kt)) / 2});
    arrive(true);
  } else {
    // The bands to cross, in travel order, each with the position of its crossing.
    const std::uint32_t count = (down ? kt - ks : ks - kt) - 1;
    const std::uint32_t first = down ? ks + 1 : ks - 1;
    const std::uint32_t last = down ? kt - 1 : kt + 1;
    if (count > layout.max_crossed) {
      const double side = (so + eo) / 2 < layout.o_extent / 2 ? layout.margin / 2 : layout.o_extent - layout.margin / 2;
      path.s_curve(side, near(first));
      path.line(side, far(last));
    } else {
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t k = down ? first + i : first - i;
        const double share = static_cast<double>(i + 1) / (count + 1);
        const double o = path.pass(k, so + (eo - so) * share);
        path.s_curve(o, near(k));
        path.line(o, far(k));
      }
    }
    arrive(false);
  }
  EdgeRoute route = path.take({eo, er});
  route.along = along;
  return route;
}

namespace {

// Pieces each curve of a route is cut into when it is cut at a frame.
constexpr int kClipPieces = 16;

struct AxisBox {
  double o0, r0, o1, r1;
  bool inside(AxisPoint p) const { return p.o > o0 && p.o < o1 && p.r > r0 && p.r < r1; }
};

AxisBox axis_box(const GraphLayout& layout, const PageBox& b) {
  const AxisPoint a = layout.from_page(b.x, b.y);
  const AxisPoint c = layout.from_page(b.x + b.w, b.y + b.h);
  return {std::min(a.o, c.o), std::min(a.r, c.r), std::max(a.o, c.o), std::max(a.r, c.r)};
}

// The route's points, its curves as runs of lines.
std::vector<AxisPoint> route_points(const EdgeRoute& route) {
  std::vector<AxisPoint> points;
  for (const RouteStep& step : route.steps) {
    if (step.command != 'C' || points.empty()) {
      points.push_back(step.points[step.command == 'C' ? 2 : 0]);
      continue;
    }
    const AxisPoint p0 = points.back();
    const AxisPoint& p1 = step.points[0];
    const AxisPoint& p2 = step.points[1];
    const AxisPoint& p3 = step.points[2];
    for (int k = 1; k <= kClipPieces; ++k) {
      const double t = static_cast<double>(k) / kClipPieces;
      const double u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      points.push_back({a * p0.o + b * p1.o + c * p2.o + d * p3.o, a * p0.r + b * p1.r + c * p2.r + d * p3.r});
    }
  }
  return points;
}

// Where the segment from `in` (inside the box) to `out` (outside) crosses its border.
AxisPoint border_point(const AxisBox& box, AxisPoint in, AxisPoint out) {
  for (int k = 0; k < 30; ++k) {
    const AxisPoint mid{(in.o + out.o) / 2, (in.r + out.r) / 2};
    (box.inside(mid) ? in : out) = mid;
  }
  return out;
}

}  // namespace

EdgeRoute clip_route_at_frames(const GraphLayout& layout, const EdgeRoute& route, const PageBox* source_frame,
                               const PageBox* target_frame) {
  std::vector<AxisPoint> points = route_points(route);
  points.push_back(route.tip);
  if (points.size() < 2) return route;
  std::size_t first = 0;
  std::size_t last = points.size() - 1;
  AxisPoint start = points.front();
  AxisPoint tip = route.tip;
  if (source_frame != nullptr) {
    const AxisBox box = axis_box(layout, *source_frame);
    for (std::size_t i = points.size() - 1; i-- > 0;) {
      if (box.inside(points[i]) && !box.inside(points[i + 1])) {
        start = border_point(box, points[i], points[i + 1]);
        first = i + 1;
        break;
      }
    }
  }
  if (target_frame != nullptr) {
    const AxisBox box = axis_box(layout, *target_frame);
    for (std::size_t i = first + 1; i < points.size(); ++i) {
      if (box.inside(points[i]) && !box.inside(points[i - 1])) {
        tip = border_point(box, points[i], points[i - 1]);
        last = i - 1;
        break;
      }
    }
  }
  if (first == 0 && last == points.size() - 1) return route;
  EdgeRoute out;
  out.steps.push_back({'M', {start, {}, {}}});
  for (std::size_t i = first; i <= last && i < points.size() - 1; ++i) out.steps.push_back({'L', {points[i], {}, {}}});
  const AxisPoint from = out.steps.size() > 1 ? out.steps.back().points[0] : start;
  const double length = std::hypot(tip.o - from.o, tip.r - from.r);
  out.along = length > 1e-9 ? AxisPoint{(tip.o - from.o) / length, (tip.r - from.r) / length} : route.along;
  out.tip = tip;
  out.steps.push_back({'L', {{tip.o - 4 * out.along.o, tip.r - 4 * out.along.r}, {}, {}}});
  for (const AxisPoint& spot : route.label_spots) {
    bool clear = true;
    if (source_frame != nullptr && axis_box(layout, *source_frame).inside(spot)) clear = false;
    if (target_frame != nullptr && axis_box(layout, *target_frame).inside(spot)) clear = false;
    if (clear) out.label_spots.push_back(spot);
  }
  if (out.label_spots.empty()) {
    const std::size_t middle = out.steps.size() / 2;
    out.label_spots.push_back(out.steps[middle].points[0]);
  }
  return out;
}

}  // namespace lq::diagram
