// Extruded area solids as closed triangle meshes: the profile outline (rectangle, circle or
// closed polyline) placed by its 2D placement, triangulated once as the caps, and joined to
// its copy moved along the extrusion by side walls, all under the solid's own placement.
#include <cmath>
#include <numbers>

#include "models/ifc/ifc_model.hpp"

namespace lq {

namespace {

// Bounds dimensions, depths and finished coordinates alike.
constexpr double kIfcLimit = 1e12;
constexpr int kIfcCircleVertices = 64;

// Zero, negative, NaN and infinite values all fail.
bool positive_bounded(double v) { return std::isfinite(v) && v > 0 && v <= kIfcLimit; }
std::string sid(IfcId id) { return std::to_string(id); }

// The outline of an arbitrary closed profile, or nothing when it cannot be drawn.
Result<std::optional<std::vector<IfcPoint>>> polyline_outline(IfcId curve, const IfcModel& model) {
  using Out = std::optional<std::vector<IfcPoint>>;
  // Four points are the least for a closed outline, a triangle with its first point repeated, and
  // 4097 leave 4096 distinct ones. Outside this range the profile is reported as not drawable, not
  // as an error.
  const auto line = model.polylines.find(curve);
  if (line == model.polylines.end() || line->second.size() < 4 || line->second.size() > 4097) return Out();
  std::vector<IfcPoint> outline;
  outline.reserve(line->second.size());
  for (IfcId id : line->second) {
    const auto dims = model.point_dims.find(id);
    if (dims == model.point_dims.end() || dims->second != 2) return Out();
    const auto point = model.points.find(id);
    if (point == model.points.end()) {
      return ConvertError::invalid("IFC profile polyline #" + sid(curve) + " references missing point #" + sid(id));
    }
    outline.push_back(point->second);
  }
  // The closing tolerance grows with the outline but is not scaled below size 1. An outline
  // reaching 1000 from its first point may have a squared gap of 1e6 * 1e-20 = 1e-14, a distance
  // of 1e-7.
  const double s = std::max(1.0, max_point_distance(outline, outline.front()));
  const IfcPoint& a = outline.front();
  const IfcPoint& b = outline.back();
  const double gap = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
  // Written as a negated comparison so that a NaN gap also counts as open.
  if (!(gap <= s * s * 1e-20)) return Out();
  // The repeated end point must go, because the area sum, the caps and the walls close the ring
  // themselves by wrapping from the last vertex to the first.
  outline.pop_back();
  return Out(std::move(outline));
}

}  // namespace

bool any_point_out_of_range(const std::vector<IfcPoint>& points) {
  for (const IfcPoint& p : points) {
    for (double v : p) {
      if (!std::isfinite(v) || std::fabs(v) > kIfcLimit) return true;
    }
  }
  return false;
}

// Returns 0 for an empty list. A NaN distance is skipped, since it does not compare greater than
// the best so far.
double max_point_distance(const std::vector<IfcPoint>& points, const IfcPoint& from) {
  double best = 0;
  for (const IfcPoint& p : points) {
    const double d = std::sqrt((p[0] - from[0]) * (p[0] - from[0]) + (p[1] - from[1]) * (p[1] - from[1]) +
                               (p[2] - from[2]) * (p[2] - from[2]));
    if (d > best) best = d;
  }
  return best;
}

// There are three outcomes: a mesh, an empty optional for a profile that cannot be drawn, and an
// error for bad data or an exhausted limit. Callers must keep the last two apart.
Result<std::optional<IfcSolidMesh>> ifc_profile_outline(IfcId solid_id, const IfcExtrusion& extrusion,
                                                        const IfcModel& model, std::uint64_t& budget,
                                                        std::uint64_t allowance) {
  using Out = std::optional<IfcSolidMesh>;
  const auto profile = model.profiles.find(extrusion.swept_area);
  if (profile == model.profiles.end() || model.void_profiles.contains(extrusion.swept_area)) return Out();
  std::vector<IfcPoint> outline;
  std::optional<IfcId> position;
  if (const auto* r = std::get_if<IfcRectangleProfile>(&profile->second)) {
    if (!positive_bounded(r->x_dim) || !positive_bounded(r->y_dim)) {
      return ConvertError::invalid("IFC rectangle profile #" + sid(extrusion.swept_area) + " has invalid dimensions");
    }
    const double x = r->x_dim / 2, y = r->y_dim / 2;
    // The corners run counterclockwise around the profile's own origin.
    outline = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}};
    position = r->position;
  } else if (const auto* c = std::get_if<IfcCircleProfile>(&profile->second)) {
    if (!positive_bounded(c->radius)) {
      return ConvertError::invalid("IFC circle profile #" + sid(extrusion.swept_area) + " has invalid radius");
    }
    for (int k = 0; k < kIfcCircleVertices; ++k) {
      // The step k = 64 would repeat the vertex of k = 0, so it is left out and the ring closes by
      // wrapping.
      const double theta = k * 2 * std::numbers::pi / kIfcCircleVertices;
      outline.push_back({c->radius * std::cos(theta), c->radius * std::sin(theta), 0});
    }
    position = c->position;
  } else {
    LQ_ASSIGN_OR_RETURN(std::optional<std::vector<IfcPoint>> arbitrary,
                        polyline_outline(std::get<IfcArbitraryProfile>(profile->second).outer_curve, model));
    if (!arbitrary) return Out();
    outline = std::move(*arbitrary);
  }
  const std::size_t n = outline.size();
  // The solid needs the outline twice, once for each end, so a circle takes 128 vertices of the
  // allowance. The test comes before triangulation, which draws on the shared budget.
  if (2 * n > allowance) return ConvertError::limit("IFC generated profile vertices exceed 500000");
  if (position) {
    LQ_ASSIGN_OR_RETURN(const IfcMatrix m, ifc_profile_placement_2d(model, *position));
    for (IfcPoint& v : outline) v = apply_ifc_matrix(m, v);
  }
  // The shoelace sum is twice the signed area, positive for a counterclockwise outline. A 4 by 2
  // rectangle gives 16.
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const IfcPoint& a = outline[i];
    const IfcPoint& b = outline[(i + 1) % n];
    area += a[0] * b[1] - b[0] * a[1];
  }
  if (!std::isfinite(area) || std::fabs(area) <= 1e-12) return Out();
  // The index orders used for the caps and walls below assume a counterclockwise outline.
  if (area < 0) std::reverse(outline.begin(), outline.end());
  std::vector<std::uint64_t> indices(n);
  // Face indices are 1-based, so vertex 0 of the outline is index 1.
  for (std::size_t i = 0; i < n; ++i) indices[i] = i + 1;
  LQ_ASSIGN_OR_RETURN(const std::optional<IfcTriangles> caps, ifc_face_polygons(indices, outline, budget));
  if (!caps) return Out();
  const std::string who = "IFC extruded solid #" + sid(solid_id);
  // Depth and direction are tested after the caps, so an undrawable profile yields an empty result
  // even if its solid also has a bad depth.
  if (!positive_bounded(extrusion.depth)) return ConvertError::invalid(who + " has invalid depth");
  const auto dims = model.direction_dims.find(extrusion.direction);
  if (dims == model.direction_dims.end() || dims->second != 3) {
    return ConvertError::invalid(who + " direction is not three-dimensional");
  }
  const auto direction = model.directions.find(extrusion.direction);
  if (direction == model.directions.end()) {
    return ConvertError::invalid(who + " references missing direction #" + sid(extrusion.direction));
  }
  IfcPoint d = direction->second;
  const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!std::isfinite(dl) || dl <= 1e-12) return ConvertError::invalid(who + " has a zero extrusion direction");
  d = {d[0] / dl, d[1] / dl, d[2] / dl};
  // The profile lies in the local XY plane, so a direction without a Z part would sweep it within
  // that plane and enclose no volume.
  if (std::fabs(d[2]) <= 1e-12) return ConvertError::invalid(who + " direction is perpendicular to its profile normal");
  IfcMatrix m = kIfcIdentity;
  if (extrusion.position) {
    LQ_ASSIGN_OR_RETURN(m, ifc_axis_placement_matrix(model, *extrusion.position));
  }
  IfcSolidMesh mesh;
  mesh.vertices.reserve(2 * n);
  for (const IfcPoint& v : outline) mesh.vertices.push_back(apply_ifc_matrix(m, v));
  // The sweep is added before m is applied, so the direction is read in the solid's own frame. The
  // copy of vertex i lands at i + n, which the indices below rely on.
  for (const IfcPoint& v : outline) {
    const IfcPoint top{v[0] + extrusion.depth * d[0], v[1] + extrusion.depth * d[1], v[2] + extrusion.depth * d[2]};
    mesh.vertices.push_back(apply_ifc_matrix(m, top));
  }
  // Tested after placement, because the transform can push bounded inputs past the limit.
  if (any_point_out_of_range(mesh.vertices)) {
    return ConvertError::invalid(who + " coordinates are non-finite or outside ±1e12");
  }
  for (const auto& [a, b, c] : *caps) {
    // The first cap is reversed so that it faces away from the second.
    mesh.triangles.push_back({c, b, a});
    mesh.triangles.push_back({a + n, b + n, c + n});
  }
  // Each outline edge becomes a quad split along the diagonal from i to j + n. For n = 4 the last
  // edge wraps to j = 1 and gives (4,1,5) and (4,5,8).
  for (std::uint64_t i = 1; i <= n; ++i) {
    const std::uint64_t j = i == n ? 1 : i + 1;
    mesh.triangles.push_back({i, j, j + n});
    mesh.triangles.push_back({i, j + n, i + n});
  }
  return Out(std::move(mesh));
}

}  // namespace lq
