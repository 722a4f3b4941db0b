// The HATCH record with its boundary paths. After group 91 (the path count) each path
// starts with group 92, whose bit 1 marks a polyline path: 72 (has bulges), 73 (closed),
// 93 (vertex count), then 10, 20 and 42 per vertex. Other paths are edge lists: 93 (edge
// count), then per edge 72 (1 line, 2 circular arc, 3 elliptic arc, 4 spline) and its
// fields. A path ends with 97 (source object count) and its 330 handles. Groups 75, 76 and
// 98 close the boundary data, so the pattern lines and seed points that follow (which reuse
// codes 10, 20 and 72) are never taken for boundary points.
#include <numbers>

#include "cad/dxf/dxf_internal.hpp"

namespace lq::dxf {

namespace {

// Per hatch: at most this many paths, and per path this many vertices or edges.
constexpr std::size_t kMaxHatchPaths = 10000;
constexpr std::size_t kMaxHatchPathItems = kDxfMaxPolylineVertices;

enum class HatchState { Record, Polyline, Edges, AfterPath, Done };

struct HatchEdge {
  int type = 0;
  double x = 0, y = 0, x2 = 0, y2 = 0, r = 0, a0 = 0, a1 = 0;
  bool ccw = true;
  bool fit_count_seen = false;
  std::vector<DxfPoint> control;
  double pending_x = 0;
  bool has_pending = false;
};

// An edge as the entity the renderer draws. Clockwise arcs keep their points: the angles of
// a clockwise edge are measured in the mirrored sense, so the arc from 360 - end to
// 360 - start counter-clockwise covers the same points.
std::optional<DxfEntity> edge_entity(const HatchEdge& edge) {
  switch (edge.type) {
    case 1: {
      DxfLine e;
      e.x1 = edge.x, e.y1 = edge.y, e.x2 = edge.x2, e.y2 = edge.y2;
      return DxfEntity{std::move(e)};
    }
    case 2: {
      DxfArc e;
      e.cx = edge.x, e.cy = edge.y, e.radius = edge.r;
      e.start_angle = edge.ccw ? edge.a0 : 360 - edge.a1;
      e.end_angle = edge.ccw ? edge.a1 : 360 - edge.a0;
      return DxfEntity{std::move(e)};
    }
    case 3: {
      DxfEllipse e;
      e.cx = edge.x, e.cy = edge.y, e.major_x = edge.x2, e.major_y = edge.y2, e.ratio = edge.r;
      const double t0 = (edge.ccw ? edge.a0 : 360 - edge.a1) * std::numbers::pi / 180;
      const double t1 = (edge.ccw ? edge.a1 : 360 - edge.a0) * std::numbers::pi / 180;
      e.start_param = t0, e.end_param = t1;
      return DxfEntity{std::move(e)};
    }
    case 4: {
      if (edge.control.size() < 2) return std::nullopt;
      DxfSpline e;
      e.control_points = edge.control;
      return DxfEntity{std::move(e)};
    }
    default: return std::nullopt;
  }
}

struct HatchReader {
  DxfHatch hatch;
  HatchState state = HatchState::Record;
  std::size_t paths_left = 0;
  std::optional<HatchEdge> edge;

  DxfHatchLoop* loop() { return hatch.boundaries.empty() ? nullptr : &hatch.boundaries.back(); }

  void finish_edge() {
    if (!edge) return;
    DxfHatchLoop* l = loop();
    if (l != nullptr && l->edges.size() < kMaxHatchPathItems) {
      if (std::optional<DxfEntity> e = edge_entity(*edge)) l->edges.push_back(std::move(*e));
    }
    edge.reset();
  }

  void start_path(std::string_view flags) {
    finish_edge();
    if (paths_left == 0 || hatch.boundaries.size() >= kMaxHatchPaths) {
      state = HatchState::AfterPath;
      return;
    }
    --paths_left;
    const auto bits = parse_dxf_integer(flags, true, INT32_MIN, INT32_MAX).value_or(0);
    DxfHatchLoop l;
    l.edge_loop = (bits & 2) == 0;
    l.closed = true;
    hatch.boundaries.push_back(std::move(l));
    state = hatch.boundaries.back().edge_loop ? HatchState::Edges : HatchState::Polyline;
  }

  void polyline_group(const DxfGroupPair& p) {
    DxfHatchLoop& l = *loop();
    switch (p.code) {
      case 73: l.closed = flag_bit0(p.value); break;
      case 10:
        if (l.vertices.size() < kMaxHatchPathItems) l.vertices.push_back({real_or(p.value, 0), 0, 0});
        break;
      case 20:
        if (!l.vertices.empty()) l.vertices.back().y = real_or(p.value, 0);
        break;
      case 42:
        if (!l.vertices.empty()) l.vertices.back().bulge = real_or(p.value, 0);
        break;
      case 97: state = HatchState::AfterPath; break;
      default: break;
    }
  }

  void edge_group(const DxfGroupPair& p) {
    if (p.code == 72) {
      finish_edge();
      edge = HatchEdge{};
      edge->type = static_cast<int>(parse_dxf_integer(p.value, true, INT16_MIN, INT16_MAX).value_or(0));
      return;
    }
    if (p.code == 97 && edge && edge->type == 4 && !edge->fit_count_seen) {
      edge->fit_count_seen = true;
      return;
    }
    if (p.code == 97) {
      finish_edge();
      state = HatchState::AfterPath;
      return;
    }
    if (!edge) return;
    HatchEdge& e = *edge;
    if (e.type == 4) {
      if (p.code == 10) e.pending_x = real_or(p.value, 0), e.has_pending = true;
      if (p.code == 20 && e.has_pending && e.control.size() < kMaxHatchPathItems) {
        e.control.push_back({e.pending_x, real_or(p.value, 0)});
        e.has_pending = false;
      }
      return;
    }
    switch (p.code) {
      case 10: e.x = real_or(p.value, 0); break;
      case 20: e.y = real_or(p.value, 0); break;
      case 11: e.x2 = real_or(p.value, 0); break;
      case 21: e.y2 = real_or(p.value, 0); break;
      case 40: e.r = real_or(p.value, 0); break;
      case 50: e.a0 = real_or(p.value, 0); break;
      case 51: e.a1 = real_or(p.value, 0); break;
      case 73: e.ccw = flag_bit0(p.value); break;
      default: break;
    }
  }

  void group(const DxfGroupPair& p) {
    if (apply_style(hatch, p, false, false)) return;
    if (p.code == 70 && state == HatchState::Record) {
      hatch.solid = flag_bit0(p.value);
      return;
    }
    if (state == HatchState::Done) return;
    if (p.code == 91 && state == HatchState::Record) {
      paths_left = static_cast<std::size_t>(parse_dxf_integer(p.value, true, 0, INT32_MAX).value_or(0));
      state = HatchState::AfterPath;
      return;
    }
    if (state == HatchState::Record) return;
    if (p.code == 92) {
      start_path(p.value);
      return;
    }
    if (p.code == 75 || p.code == 76 || p.code == 98) {
      finish_edge();
      state = HatchState::Done;
      return;
    }
    if (state == HatchState::Polyline)
      polyline_group(p);
    else if (state == HatchState::Edges)
      edge_group(p);
  }
};

}  // namespace

PairResult parse_dxf_hatch(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  HatchReader r;
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      r.finish_edge();
      target.push_back(DxfEntity{std::move(r.hatch)});
      return next;
    }
    r.group(**next);
  }
}

}  // namespace lq::dxf
