// Writing IFC face sets as OBJ text under a transform, and walking representation items and
// mapped representations (with an explicit stack, a cycle check and a visit budget).
#include <cmath>

#include "models/ifc/ifc_model.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {

namespace {

// Turns representation items into OBJ lines. ifc_mapped_items walks the items under a placement
// matrix, writes face sets through ifc_triangulated_face_set, and enters a mapped item as a new
// frame whose matrix combines the enclosing transform, the mapping operator and the inverse of the
// map's origin. Vertex, triangle and visit totals live in IfcObjOutput and carry over from call to
// call, so the limits cover the whole document. Matrices are stored by rows, with the translation
// at positions 3, 7 and 11.
constexpr std::uint64_t kIfcObjVertices = 1000000;
constexpr std::uint64_t kIfcObjTriangles = 200000;
// Frames at depths 0 to 32 are walked; one at depth 33 is dropped with the omission notice.
constexpr std::size_t kIfcMappedDepth = 32;
constexpr std::uint64_t kIfcMappedVisits = 1000000;
constexpr double kIfcOutBound = 1e12;

// Called after each line is appended, so the text passes its limit by no more than one line.
Status check_obj_size(const IfcObjOutput& out) {
  if (out.text.size() > out.max_bytes) {
    return ConvertError::limit("IFC mesh intermediate exceeds " + std::to_string(out.max_bytes) + " bytes");
  }
  return {};
}

}  // namespace

// Appends the set's points and faces. Each call writes the points again, so a shared set gets a
// separate copy per placement. An error can leave part of the set in out, so the text must not be
// used after a failure.
Status ifc_triangulated_face_set(IfcObjOutput& out, const std::vector<IfcPoint>& points, const IfcFaceSet& face_set,
                                 const IfcMatrix& transform) {
  // OBJ numbers vertices from 1 across the whole text. After an earlier set of 8 points base is 8,
  // and this set's index 1 is written as 9.
  const std::uint64_t base = out.vertices;
  out.vertices += points.size();
  if (out.vertices > kIfcObjVertices) return ConvertError::limit("IFC expanded vertices exceed 1000000");
  for (const IfcPoint& p : points) {
    const IfcPoint q = apply_ifc_matrix(transform, p);
    for (double v : q) {
      // The finite test is needed on its own, because NaN compares false against the bound and
      // would pass.
      if (!std::isfinite(v) || std::fabs(v) > kIfcOutBound) {
        return ConvertError::invalid("IFC transformed vertex coordinate is non-finite or outside ±1e12");
      }
    }
    append_obj_vertex(out.text, q[0], q[1], q[2]);
    LQ_TRY(check_obj_size(out));
  }
  const std::uint64_t n = points.size();
  // Copied by value because the indices are rewritten below; the stored set must stay unchanged
  // for its next placement.
  for (std::array<std::uint64_t, 3> t : face_set.triangles) {
    for (std::uint64_t& i : t) {
      // PnIndex adds a second 1-based step: with a PnIndex of 5, 7, 9 the index 2 becomes 7. Zero
      // is refused first, since i - 1 would wrap.
      if (face_set.pn_index) {
        if (i < 1 || i > face_set.pn_index->size()) {
          return ConvertError::invalid("IFC PnIndex is shorter than CoordIndex references");
        }
        i = (*face_set.pn_index)[i - 1];
      }
      // Runs after the mapping, so it covers direct indices and values taken from PnIndex alike.
      if (i < 1 || i > n) return ConvertError::invalid("IFC triangle index is outside its Cartesian point list");
    }
    // Compares the count before raising it, so the 200000th triangle is written and the next one
    // fails.
    if (out.triangles++ >= kIfcObjTriangles) return ConvertError::limit("IFC expanded triangles exceed 200000");
    out.text += 'f';
    for (std::uint64_t i : t) {
      out.text += ' ';
      out.text += std::to_string(i + base);
    }
    out.text += '\n';
    LQ_TRY(check_obj_size(out));
  }
  return {};
}

namespace {

std::string tid(IfcId id) { return std::to_string(id); }

using IfcVec3 = std::array<double, 3>;
double len3(const IfcVec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot3v(const IfcVec3& a, const IfcVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
IfcVec3 scaled(const IfcVec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }
IfcVec3 minus(const IfcVec3& a, const IfcVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// A length fit to divide by: NaN, infinity and near-zero values all fail.
bool good(double l) { return std::isfinite(l) && l > 1e-12; }

// An absent id gives an empty result, which lets the caller use its default axis; a direction that
// is missing or not three-dimensional is an error. The vector is returned without normalising it.
Result<std::optional<IfcVec3>> ifc_operator_axis(std::optional<IfcId> id, const IfcModel& model) {
  if (!id) return std::optional<IfcVec3>();
  const auto dims = model.direction_dims.find(*id);
  if (dims == model.direction_dims.end() || dims->second != 3) {
    return ConvertError::invalid("IFC transformation direction #" + tid(*id) + " is not three-dimensional");
  }
  const auto d = model.directions.find(*id);
  if (d == model.directions.end()) return ConvertError::invalid("IFC direction #" + tid(*id) + " is missing");
  return std::optional<IfcVec3>(d->second);
}

// Builds perpendicular unit axes in a fixed order: z from Axis3, x from Axis1 without its z part,
// y from Axis2 without its z and x parts. Each step relies on the earlier axes already having unit
// length. A given Axis2 keeps its side, so the frame may be mirrored.
Result<IfcMatrix> ifc_operator_matrix(IfcId target, const IfcOperator3d& op, const IfcModel& model) {
  const std::string who = "IFC transformation operator #" + tid(target);
  const auto dims = model.point_dims.find(op.local_origin);
  if (dims == model.point_dims.end() || dims->second != 3) {
    return ConvertError::invalid(who + " LocalOrigin is not three-dimensional");
  }
  // Written as a negated comparison, which refuses zero and negative scales.
  if (!std::isfinite(op.scale) || !(op.scale > 0) || op.scale > 1000000) {
    return ConvertError::invalid(who + " has invalid or excessive scale");
  }
  const auto origin = model.points.find(op.local_origin);
  if (origin == model.points.end()) {
    return ConvertError::invalid(who + " references missing LocalOrigin #" + tid(op.local_origin));
  }
  LQ_ASSIGN_OR_RETURN(const std::optional<IfcVec3> a3, ifc_operator_axis(op.axis3, model));
  IfcVec3 z = a3.value_or(IfcVec3{0, 0, 1});
  if (!good(len3(z))) return ConvertError::invalid(who + " has an invalid Axis3");
  z = scaled(z, 1 / len3(z));
  LQ_ASSIGN_OR_RETURN(const std::optional<IfcVec3> a1, ifc_operator_axis(op.axis1, model));
  // The usual default for x is (1,0,0), which would vanish in the projection below when z points
  // the same way, so (0,1,0) takes its place.
  const bool z_is_x = std::fabs(z[0] - 1) <= 1e-12 && std::fabs(z[1]) <= 1e-12 && std::fabs(z[2]) <= 1e-12;
  IfcVec3 x = a1.value_or(z_is_x ? IfcVec3{0, 1, 0} : IfcVec3{1, 0, 0});
  // Removes the part along z: with z (0,0,1), an Axis1 of (1,0,1) becomes (1,0,0).
  x = minus(x, scaled(z, dot3v(x, z)));
  if (!good(len3(x))) return ConvertError::invalid(who + " Axis1 is parallel to Axis3");
  x = scaled(x, 1 / len3(x));
  LQ_ASSIGN_OR_RETURN(const std::optional<IfcVec3> a2, ifc_operator_axis(op.axis2, model));
  IfcVec3 y = a2.value_or(IfcVec3{0, 1, 0});
  y = minus(minus(y, scaled(z, dot3v(y, z))), scaled(x, dot3v(y, x)));
  if (good(len3(y))) {
    y = scaled(y, 1 / len3(y));
  } else if (a2) {
    return ConvertError::invalid(who + " Axis2 is parallel to its derived axes");
  } else {
    // Only the default Axis2 gets here, when it lies in the plane of z and x. The cross product of
    // z and x gives the remaining direction: z (0,1,0) and x (1,0,0) give (0,0,-1).
    y = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    if (!good(len3(y))) return ConvertError::invalid(who + " Axis2 is parallel to its derived axes");
    y = scaled(y, 1 / len3(y));
  }
  const double s = op.scale;
  const IfcPoint& o = origin->second;
  // The scaled axes form the columns; the origin is not scaled.
  return IfcMatrix{s * x[0], s * y[0], s * z[0], o[0], s * x[1], s * y[1], s * z[1], o[1],
                   s * x[2], s * y[2], s * z[2], o[2], 0,        0,        0,        1};
}

// The rigid inverse: the transposed rotation and the translation moved back through it.
IfcMatrix rigid_inverse(const IfcMatrix& b) {
  // Holds only for perpendicular unit axes without scale, where the transpose undoes the rotation.
  // A pure shift of 5 along x gives -5 at position 3.
  IfcMatrix r{b[0], b[4], b[8], 0, b[1], b[5], b[9], 0, b[2], b[6], b[10], 0, 0, 0, 0, 1};
  for (int i = 0; i < 3; ++i) r[i * 4 + 3] = -(r[i * 4] * b[3] + r[i * 4 + 1] * b[7] + r[i * 4 + 2] * b[11]);
  return r;
}

// One item list in progress, with the position to resume at. The list is not owned: it belongs to
// the caller or to the model and must outlive the walk.
struct IfcItemFrame {
  const std::vector<IfcId>* items;
  std::size_t next = 0;
  IfcMatrix transform;
  std::size_t depth;
  std::optional<IfcId> mapped;  // the mapped item this list belongs to, left on return
};

}  // namespace

// Walks depth first in list order. Items that cannot be drawn only set the omission flag, whereas
// broken references, cycles and exceeded limits end the conversion.
Status ifc_mapped_items(const std::vector<IfcId>& items, const IfcMatrix& transform, const IfcModel& model,
                        IfcMeshTable& meshes, IfcObjOutput& out) {
  // Holds only the mapped items on the current path. Each is erased when its frame is popped, so
  // using an item again in a sibling branch is not taken for a cycle.
  std::unordered_set<IfcId> visiting;
  std::vector<IfcItemFrame> stack;
  stack.push_back({&items, 0, transform, 0, std::nullopt});
  while (!stack.empty()) {
    IfcItemFrame& top = stack.back();
    if (top.depth > kIfcMappedDepth || top.next == top.items->size()) {
      if (top.depth > kIfcMappedDepth) meshes.omitted = true;
      if (top.mapped) visiting.erase(*top.mapped);
      stack.pop_back();
      continue;
    }
    // Advanced before descending, so the walk goes on with the following item when the nested
    // frame is popped.
    const IfcId item = (*top.items)[top.next++];
    if (const auto set = meshes.sets.find(item); set != meshes.sets.end()) {
      const std::vector<IfcPoint>* points = nullptr;
      if (const auto pl = model.point_lists.find(set->second.coordinates); pl != model.point_lists.end()) {
        points = &pl->second;
      } else if (const auto gl = model.generated_point_lists.find(item); gl != model.generated_point_lists.end()) {
        points = &gl->second;
      } else {
        return ConvertError::invalid("IFC face set #" + tid(item) + " references missing point list #" +
                                     tid(set->second.coordinates));
      }
      LQ_TRY(ifc_triangulated_face_set(out, *points, set->second, top.transform));
      // Lets the converter tell which face sets the products used.
      meshes.referenced.insert(item);
      continue;
    }
    const auto mapped = model.mapped_items.find(item);
    // Also reached by solids that gave no mesh, since they never entered meshes.sets.
    if (mapped == model.mapped_items.end() || model.unsupported_operators.contains(mapped->second.target)) {
      meshes.omitted = true;
      continue;
    }
    // Depth and cycle checks do not bound the fan-out: if each level maps the next one twice,
    // level 20 alone has 1048576 items. The count is kept in out and so spans all products.
    if (++out.mapped_visits > kIfcMappedVisits) {
      return ConvertError::limit("IFC mapped item expansion exceeds " + std::to_string(kIfcMappedVisits) + " visits");
    }
    if (!visiting.insert(item).second) {
      return ConvertError::invalid("IFC mapped representation cycle detected at item #" + tid(item));
    }
    const IfcMappedItemRef& ref = mapped->second;
    const auto map = model.representation_maps.find(ref.source);
    if (map == model.representation_maps.end()) {
      return ConvertError::invalid("IFC mapped item #" + tid(item) + " references missing representation map #" +
                                   tid(ref.source));
    }
    const auto op = model.transform_operators.find(ref.target);
    if (op == model.transform_operators.end()) {
      return ConvertError::invalid("IFC mapping target #" + tid(ref.target) +
                                   " is not a supported 3D transformation operator");
    }
    LQ_ASSIGN_OR_RETURN(const IfcMatrix t, ifc_operator_matrix(ref.target, op->second, model));
    const IfcMapDef& def = map->second;
    LQ_ASSIGN_OR_RETURN(const IfcMatrix b, ifc_axis_placement_matrix(model, def.origin));
    // Read from right to left: out of the map's origin frame, through the operator, then into the
    // enclosing placement. With the map origin at x 5, the operator origin at x 10 and no
    // rotation, scaling or outer transform, a point at x 6 goes to 1 and then to 11.
    const IfcMatrix composed = multiply_ifc_matrix(multiply_ifc_matrix(top.transform, t), rigid_inverse(b));
    const auto rep = model.shape_representations.find(def.representation);
    if (rep == model.shape_representations.end()) {
      return ConvertError::invalid("IFC representation map #" + tid(ref.source) +
                                   " references missing mapped representation #" + tid(def.representation));
    }
    // Taken from top before the push, which may reallocate the stack and leave that reference
    // dangling.
    const std::size_t depth = top.depth + 1;
    stack.push_back({&rep->second, 0, composed, depth, item});
  }
  return {};
}

}  // namespace lq
