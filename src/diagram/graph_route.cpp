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

}  // namespace lq::diagram
