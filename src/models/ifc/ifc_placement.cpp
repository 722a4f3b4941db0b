// IFC placements as 4x4 transforms: axis placements, local-placement chains up to the world
// frame (walked iteratively with a cycle check) and the 2D placements of profiles.
#include <cmath>

#include "models/ifc/ifc_model.hpp"

namespace lq {

namespace {

// The starting placement is depth 0, so the limit counts the parents above it: a placement with 64
// parents still resolves, and a 65th parent is refused.
constexpr std::size_t kIfcPlacementChain = 64;
// Vectors this short are treated as having no direction, because dividing by their length would
// magnify rounding noise into an arbitrary axis.
constexpr double kIfcTiny = 1e-12;

using IfcVec = std::array<double, 3>;
double dot3(const IfcVec& a, const IfcVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const IfcVec& a) { return std::sqrt(dot3(a, a)); }
// The finite test also rejects NaN and lengths whose squares overflowed to infinity, so a caller
// may divide by a length that passed.
bool usable_length(double l) { return std::isfinite(l) && l > kIfcTiny; }

std::string id_text(IfcId id) { return std::to_string(id); }

}  // namespace

// The product applies b first and a second, because points are column vectors on the right.
// Swapping the arguments gives a different transform whenever rotation and translation mix.
IfcMatrix multiply_ifc_matrix(const IfcMatrix& a, const IfcMatrix& b) {
  IfcMatrix out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += a[i * 4 + k] * b[k * 4 + j];
      out[i * 4 + j] = v;
    }
  }
  return out;
}

// The point counts as having a fourth coordinate of 1, so column 3 is added as the translation.
// The bottom row is not read, which suits affine matrices but not projective ones.
IfcPoint apply_ifc_matrix(const IfcMatrix& m, const IfcPoint& p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
          m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

// Builds a right-handed orthonormal frame: Z from the axis, X from the reference direction with
// its Z part removed, Y as their cross product. With axis (0,0,2) and reference (1,0,1), Z becomes
// (0,0,1), the part along Z is 1, X becomes (1,0,0) and Y (0,1,0).
Result<IfcMatrix> ifc_axis_placement_matrix(const IfcModel& model, IfcId id) {
  const auto found = model.axis_placements.find(id);
  if (found == model.axis_placements.end()) {
    return ConvertError::invalid("IFC placement references missing Axis2Placement3D #" + id_text(id));
  }
  const IfcAxisPlacement& p = found->second;
  const auto location = model.points.find(p.location);
  if (location == model.points.end()) {
    return ConvertError::invalid("IFC axis placement references missing Cartesian point #" + id_text(p.location));
  }
  if (model.point_dims.at(p.location) != 3) {
    return ConvertError::invalid("IFC Axis2Placement3D #" + id_text(id) + " location is not three-dimensional");
  }
  // A two-coordinate direction is stored with a zero third value, so it would pass for a 3D one if
  // its recorded dimension were not tested here.
  for (const std::optional<IfcId>& d : {p.axis, p.ref_direction}) {
    if (!d) continue;
    const auto dims = model.direction_dims.find(*d);
    if (dims == model.direction_dims.end() || dims->second != 3) {
      return ConvertError::invalid("IFC Axis2Placement3D #" + id_text(id) + " direction #" + id_text(*d) +
                                   " is not three-dimensional");
    }
  }
  IfcVec z{0, 0, 1};
  if (p.axis) {
    // The loop above found a recorded dimension for this id. The decoder writes dimension and
    // direction together, which is what at() relies on.
    const IfcVec a = model.directions.at(*p.axis);
    const double l = norm3(a);
    if (!usable_length(l)) return ConvertError::invalid("IFC Axis direction is invalid");
    z = {a[0] / l, a[1] / l, a[2] / l};
  }
  IfcVec r{1, 0, 0};
  if (p.ref_direction) {
    const auto d = model.directions.find(*p.ref_direction);
    if (d == model.directions.end()) return ConvertError::invalid("IFC RefDirection is missing");
    r = d->second;
  }
  // Subtracting the projection on Z makes X perpendicular to it. If nothing usable is left, the
  // two directions were parallel and fix no rotation about Z.
  const double zr = dot3(z, r);
  IfcVec x{r[0] - zr * z[0], r[1] - zr * z[1], r[2] - zr * z[2]};
  const double xl = norm3(x);
  if (!usable_length(xl)) return ConvertError::invalid("IFC Axis and RefDirection are parallel");
  x = {x[0] / xl, x[1] / xl, x[2] / xl};
  IfcVec y{z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  const double yl = norm3(y);
  if (!usable_length(yl)) return ConvertError::invalid("IFC placement basis is degenerate");
  y = {y[0] / yl, y[1] / yl, y[2] / yl};
  const IfcPoint& l = location->second;
  // The columns are X, Y, Z and the origin, so the matrix takes local coordinates to the parent's
  // frame.
  return IfcMatrix{x[0], y[0], z[0], l[0], x[1], y[1], z[1], l[1], x[2], y[2], z[2], l[2], 0, 0, 0, 1};
}

Result<IfcMatrix> resolve_ifc_placement(const IfcModel& model, IfcId id) {
  // Walk up the chain, resolving each placement's own frame on the way; then compose from
  // the world frame down.
  std::vector<IfcMatrix> frames;
  std::unordered_set<IfcId> visiting;
  std::optional<IfcId> next = id;
  for (std::size_t depth = 0; next; ++depth) {
    if (depth > kIfcPlacementChain) return ConvertError::limit("IFC local placement chain exceeds 64");
    // An id that was already seen would repeat the walk, so a loop shorter than the depth limit is
    // reported as a cycle, not as a chain that is too long.
    if (!visiting.insert(*next).second) {
      return ConvertError::invalid("IFC local placement cycle detected at #" + id_text(*next));
    }
    const auto found = model.local_placements.find(*next);
    if (found == model.local_placements.end()) {
      return ConvertError::invalid("IFC product references missing local placement #" + id_text(*next));
    }
    LQ_ASSIGN_OR_RETURN(IfcMatrix local, ifc_axis_placement_matrix(model, found->second.relative_placement));
    frames.push_back(local);
    next = found->second.relative_to;
  }
  // The loop runs at least once, since next starts out set, so there is a last frame, the one
  // without a parent.
  IfcMatrix result = frames.back();
  // Three frames give frames[2] * frames[1] * frames[0], which puts the starting placement nearest
  // the point. With one frame the loop body is skipped.
  for (std::size_t i = frames.size() - 1; i-- > 0;) result = multiply_ifc_matrix(result, frames[i]);
  return result;
}

// Y is X turned a quarter counterclockwise, and Z is left alone. A RefDirection of (0,2) gives ux
// = 0 and uy = 1, so the local point (1,0) lands at the origin plus (0,1).
Result<IfcMatrix> ifc_profile_placement_2d(const IfcModel& model, IfcId id) {
  const auto found = model.axis_placements_2d.find(id);
  if (found == model.axis_placements_2d.end()) {
    return ConvertError::invalid("IFC profile references missing 2D placement #" + id_text(id));
  }
  const IfcAxisPlacement2d& p = found->second;
  const auto dims = model.point_dims.find(p.location);
  if (dims == model.point_dims.end() || dims->second != 2) {
    return ConvertError::invalid("IFC 2D placement #" + id_text(id) + " location is not two-dimensional");
  }
  const auto location = model.points.find(p.location);
  if (location == model.points.end()) {
    return ConvertError::invalid("IFC 2D placement #" + id_text(id) + " references missing Cartesian point #" +
                                 id_text(p.location));
  }
  double rx = 1, ry = 0;
  if (p.ref_direction) {
    const auto d = model.direction_dims.find(*p.ref_direction);
    if (d == model.direction_dims.end() || d->second != 2) {
      return ConvertError::invalid("IFC 2D placement #" + id_text(id) + " direction #" + id_text(*p.ref_direction) +
                                   " is not two-dimensional");
    }
    const auto dir = model.directions.find(*p.ref_direction);
    if (dir == model.directions.end()) {
      return ConvertError::invalid("IFC 2D placement references missing direction #" + id_text(*p.ref_direction));
    }
    rx = dir->second[0], ry = dir->second[1];
  }
  const double l = std::sqrt(rx * rx + ry * ry);
  if (!usable_length(l))
    return ConvertError::invalid("IFC 2D placement #" + id_text(id) + " has an invalid RefDirection");
  const double ux = rx / l, uy = ry / l;
  const IfcPoint& o = location->second;
  return IfcMatrix{ux, -uy, 0, o[0], uy, ux, 0, o[1], 0, 0, 1, o[2], 0, 0, 0, 1};
}

}  // namespace lq
