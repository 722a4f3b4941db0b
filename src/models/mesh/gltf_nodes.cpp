// The glTF scene walk: the active scene's roots, each node's local transform composed onto
// its parent's, and every primitive instance added to the drawn mesh in millimetres with Z up.
#include <cmath>
#include <unordered_set>

#include "base/byte_cursor.hpp"
#include "core/page.hpp"
#include "models/mesh/gltf_internal.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {

namespace {

constexpr std::size_t kGltfNodeLimit = 100000;
constexpr std::size_t kGltfSceneLimit = 10000;
// Roots sit at depth 0, so a node at depth 128 is still drawn and one at depth 129 is refused.
constexpr std::uint64_t kGltfDepthLimit = 128;
constexpr std::uint64_t kGltfVisitLimit = 400000;
constexpr std::uint64_t kGltfVertexLimit = 1000000;
constexpr std::uint64_t kGltfTriangleLimit = 200000;
constexpr std::uint64_t kGltfLineLimit = 500000;
constexpr std::uint64_t kGltfPointLimit = 200000;
constexpr std::uint64_t kGltfObjBytes = 268435456;
// The same bound applies to numbers as read, to transformed positions and again after the scaling
// to millimetres.
constexpr double kGltfMagnitude = 1e12;
// The smallest magnitude accepted as a divisor, used for a quaternion's length and for the
// homogeneous coordinate.
constexpr double kGltfMinDivisor = 2.220446049250313e-16;

using GltfMatrix = std::array<double, 16>;  // column-major: (row r, column c) is m[4c + r]
constexpr GltfMatrix kGltfIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool usable_number(double v) { return std::isfinite(v) && std::fabs(v) <= kGltfMagnitude; }

// Returns a times b for column vectors, so the result applies b first and then a. Swapping the
// arguments would apply a parent's transform before its child's.
GltfMatrix gltf_multiply(const GltfMatrix& a, const GltfMatrix& b) {
  GltfMatrix r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * c + k];
      r[4 * c + row] = sum;
    }
  }
  return r;
}

// Gives one double per entry in order, or fails at the first bad entry. Callers check that the
// value is an array of the right length beforehand, which is what makes their fixed indexing into
// the result valid.
Result<std::vector<double>> read_numbers(const JsonValue& value, std::string_view label) {
  std::vector<double> out;
  for (const JsonValue& entry : value.elements) {
    if (!entry.is_number()) return ConvertError::invalid("glTF " + std::string(label) + " contains a non-number");
    // JSON numbers arrive in one of three representations. Large integers could lose digits as
    // doubles, but one that passes the 1e12 bound below is far under 2^53 and so is held exactly.
    const double v = entry.number_kind == JsonValue::NumberKind::Unsigned ? static_cast<double>(entry.unsigned_number)
                     : entry.number_kind == JsonValue::NumberKind::Signed ? static_cast<double>(entry.signed_number)
                                                                          : entry.float_number;
    if (!usable_number(v)) return ConvertError::invalid("glTF " + std::string(label) + " contains an invalid number");
    out.push_back(v);
  }
  return out;
}

// The fallback serves only an absent member. One that is present must be an array of exactly three
// usable numbers, so a malformed translation fails rather than turning into the default.
Result<std::array<double, 3>> read_gltf_vec3(const JsonValue* value, std::array<double, 3> fallback,
                                             std::string_view label) {
  if (!value) return fallback;
  const std::string name(label);
  if (!value->is_array()) return ConvertError::invalid("glTF " + name + " must be an array");
  if (value->elements.size() != 3) return ConvertError::invalid("glTF " + name + " must contain three values");
  Result<std::vector<double>> v = read_numbers(*value, label);
  if (!v) return std::move(v).error();
  return std::array<double, 3>{(*v)[0], (*v)[1], (*v)[2]};
}

// Builds a node's transform from either its matrix or its translation, rotation and scale. With
// none of these members the defaults produce the identity.
Result<GltfMatrix> local_matrix(const JsonValue& node) {
  if (const JsonValue* matrix = node.member("matrix")) {
    // Only presence is tested, so a matrix beside any of the three members is refused even when
    // that member holds its default value.
    if (node.has_member("translation") || node.has_member("rotation") || node.has_member("scale")) {
      return ConvertError::invalid("glTF node cannot define both matrix and TRS transforms");
    }
    if (!matrix->is_array()) return ConvertError::invalid("glTF node.matrix must be an array");
    if (matrix->elements.size() != 16) return ConvertError::invalid("glTF node.matrix must contain 16 values");
    Result<std::vector<double>> v = read_numbers(*matrix, "node.matrix");
    if (!v) return std::move(v).error();
    GltfMatrix m{};
    // glTF stores matrices column by column, as GltfMatrix does, so the values are copied without
    // transposing.
    std::copy(v->begin(), v->end(), m.begin());
    return m;
  }
  Result<std::array<double, 3>> t = read_gltf_vec3(node.member("translation"), {0, 0, 0}, "node.translation");
  if (!t) return std::move(t).error();
  Result<std::array<double, 3>> s = read_gltf_vec3(node.member("scale"), {1, 1, 1}, "node.scale");
  if (!s) return std::move(s).error();
  double x = 0, y = 0, z = 0, w = 1;
  if (const JsonValue* rotation = node.member("rotation")) {
    if (!rotation->is_array()) return ConvertError::invalid("glTF node.rotation must be an array");
    if (rotation->elements.size() != 4) return ConvertError::invalid("glTF node.rotation must contain four values");
    Result<std::vector<double>> q = read_numbers(*rotation, "node.rotation");
    if (!q) return std::move(q).error();
    const double length = std::sqrt((*q)[0] * (*q)[0] + (*q)[1] * (*q)[1] + (*q)[2] * (*q)[2] + (*q)[3] * (*q)[3]);
    // Written as a negated comparison so that a NaN length would be refused too. The division that
    // follows needs a length above zero.
    if (!(length >= kGltfMinDivisor)) return ConvertError::invalid("glTF node.rotation quaternion has zero length");
    x = (*q)[0] / length, y = (*q)[1] / length, z = (*q)[2] / length, w = (*q)[3] / length;
  }
  // The rotation matrix of a unit quaternion, indexed by row and then column, which is why the
  // quaternion was normalised first. For a quarter turn about Z, x = y = 0 and z = w = 0.7071,
  // giving r[1][0] = 1 and r[0][1] = -1, so +X turns to +Y.
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  GltfMatrix m{};
  for (int c = 0; c < 3; ++c) {
    // Each column is multiplied by its own axis's scale, which means scale first, then rotation,
    // with the translation added last. Scaling rows instead would stretch along the parent's axes.
    for (int row = 0; row < 3; ++row) m[4 * c + row] = r[row][c] * (*s)[static_cast<std::size_t>(c)];
  }
  m[12] = (*t)[0], m[13] = (*t)[1], m[14] = (*t)[2], m[15] = 1;
  return m;
}

// The mesh's OBJ text (the form glTF was once drawn through) stays within kGltfObjBytes,
// checked after each vertex, face and line as it was.
Status check_gltf_text(ModelMesh& mesh) {
  if (!mesh.text_exceeds(kGltfObjBytes)) return {};
  return ConvertError::limit("generated glTF mesh exceeds " + std::to_string(kGltfObjBytes) + " bytes");
}

// What one walk shares across its recursion. The members other than path are references, so the
// caller's objects must outlive the walk, and the counters add up over the whole scene. Path holds
// the node indices from the current root down to the node being visited, not every node seen so
// far.
struct GltfWalk {
  const std::vector<JsonValue>& nodes;
  const std::vector<GltfMesh>& meshes;
  ModelMesh& mesh;
  GltfCounters& counters;
  Warnings& notices;
  std::unordered_set<std::uint64_t> path;
};

// The vertex numbers of a primitive's corners in the whole mesh.
template <std::size_t N>
Result<std::array<std::uint64_t, N>> gltf_mesh_corners(std::uint64_t base, const std::array<std::uint64_t, N>& corners,
                                                       std::string_view overflow) {
  std::array<std::uint64_t, N> out{};
  for (std::size_t k = 0; k < N; ++k) {
    const std::optional<std::uint64_t> n = checked_add(base, corners[k]);
    // The 1-based number the OBJ text held must fit as well.
    if (!n || !checked_add(*n, std::uint64_t{1})) return ConvertError::limit(std::string(overflow));
    out[k] = *n;
  }
  return out;
}

// Adds one transformed copy of a primitive to the mesh. Vertices go in first because the faces,
// lines and points that follow refer to them. A failure part way leaves what was already added in
// place, so callers must stop on error.
Status emit_gltf_primitive_instance(const GltfPrimitive& primitive, const GltfMatrix& m, GltfWalk& walk) {
  // Taken before any vertex is added, this is the offset for the primitive's own indices. If 10
  // vertices are already counted, its corner 2 becomes mesh vertex 12. It holds only while the
  // counter rises once per added vertex.
  const std::uint64_t base = walk.counters.vertices;
  for (const std::array<double, 3>& p : primitive.positions) {
    // This is 1 for transforms built from translation, rotation and scale. A matrix given in the
    // file may have another bottom row, so the positions are divided by w after it is checked to
    // be finite and not near zero.
    const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    if (!std::isfinite(w) || std::fabs(w) < kGltfMinDivisor) {
      return ConvertError::invalid("glTF node transform produced an invalid homogeneous coordinate");
    }
    const double x = (m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]) / w;
    const double y = (m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]) / w;
    const double z = (m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]) / w;
    if (!usable_number(x) || !usable_number(y) || !usable_number(z)) {
      return ConvertError::invalid("glTF node transform produced an invalid position");
    }
    // Metres become millimetres and Y up becomes Z up: (1, 2, 3) turns into (1000, -3000, 2000).
    // The minus sign makes the axis change a rotation rather than a mirror, so triangle winding
    // keeps its sense.
    const double out[3] = {1000 * x, -1000 * z, 1000 * y};
    for (double v : out) {
      // A second check is needed because scaling can cross the bound: 2e9 passes above, but
      // becomes 2e12 here.
      if (!usable_number(v)) {
        return ConvertError::limit("glTF preview coordinates exceed the supported range after meter scaling");
      }
    }
    walk.mesh.add_vertex(out[0], out[1], out[2]);
    LQ_TRY(check_gltf_text(walk.mesh));
    if (++walk.counters.vertices > kGltfVertexLimit) {
      return ConvertError::limit("glTF scene exceeds " + std::to_string(kGltfVertexLimit) + " expanded vertices");
    }
  }
  for (const std::array<std::uint64_t, 3>& t : primitive.triangles) {
    // Tested before adding, so exactly 200000 triangles are allowed. Instances count separately: a
    // mesh of 1000 triangles used by three nodes takes 3000 from the limit.
    if (walk.counters.triangles >= kGltfTriangleLimit) {
      return ConvertError::limit("glTF scene exceeds " + std::to_string(kGltfTriangleLimit) + " triangles");
    }
    LQ_ASSIGN_OR_RETURN(const auto corners, gltf_mesh_corners(base, t, "glTF OBJ face index overflowed"));
    walk.mesh.add_face(corners);
    LQ_TRY(check_gltf_text(walk.mesh));
    ++walk.counters.triangles;
  }
  for (const std::array<std::uint64_t, 2>& l : primitive.lines) {
    if (walk.counters.lines >= kGltfLineLimit) {
      return ConvertError::limit("glTF scene exceeds " + std::to_string(kGltfLineLimit) + " lines");
    }
    LQ_ASSIGN_OR_RETURN(const auto corners, gltf_mesh_corners(base, l, "glTF OBJ line index overflowed"));
    walk.mesh.add_polyline(corners);
    LQ_TRY(check_gltf_text(walk.mesh));
    ++walk.counters.lines;
  }
  for (const std::uint64_t p : primitive.points) {
    if (walk.counters.points >= kGltfPointLimit) {
      return ConvertError::limit("glTF scene exceeds " + std::to_string(kGltfPointLimit) + " points");
    }
    LQ_ASSIGN_OR_RETURN(const auto corner,
                        gltf_mesh_corners(base, std::array<std::uint64_t, 1>{p}, "glTF OBJ point index overflowed"));
    walk.mesh.add_point(corner[0]);
    LQ_TRY(check_gltf_text(walk.mesh));
    ++walk.counters.points;
  }
  return {};
}

// The fallback when there is no hierarchy to follow. Every primitive is drawn once, untransformed
// by any node, but still under the same limits and the same axis and unit change.
Status emit_all_at_identity(GltfWalk& walk) {
  for (const GltfMesh& mesh : walk.meshes) {
    for (const GltfPrimitive& primitive : mesh) {
      if (Status s = emit_gltf_primitive_instance(primitive, kGltfIdentity, walk); !s) return s;
    }
  }
  return {};
}

// The indices of an optional array member, each a non-negative integer.
Result<std::vector<std::uint64_t>> gltf_index_list(const JsonValue* array, std::string_view path) {
  std::vector<std::uint64_t> out;
  // A missing member and one that is not an array both read as an empty list, whereas a bad entry
  // inside an array is an error.
  if (!array || !array->is_array()) return out;
  for (const JsonValue& entry : array->elements) {
    const std::optional<std::uint64_t> n = gltf_unsigned(&entry);
    if (!n) return gltf_not_unsigned(path);
    out.push_back(*n);
  }
  return out;
}

// Depth-first; the depth limit bounds the recursion at 129 frames.
Status instantiate_gltf_node(std::uint64_t index, const GltfMatrix& parent, std::uint64_t depth, GltfWalk& walk) {
  if (depth > kGltfDepthLimit) {
    return ConvertError::limit("glTF node hierarchy exceeds depth " + std::to_string(kGltfDepthLimit));
  }
  // Only an index already among the current ancestors is a cycle. A node reached through two
  // parents is legal and drawn twice, since its index is removed again once its subtree is done.
  if (!walk.path.insert(index).second) return ConvertError::invalid("glTF node graph contains a cycle");
  walk.counters.node_visits = std::max(walk.counters.node_visits, walk.counters.node_visits + 1);
  // Bounds visits rather than distinct nodes, as sharing can multiply them. In a chain where each
  // node lists the next one twice, depth d is visited 2^d times, so 19 nodes would already need
  // 524287 visits.
  if (walk.counters.node_visits > kGltfVisitLimit) {
    return ConvertError::limit("glTF scene instancing exceeds the node visit limit");
  }
  if (index >= walk.nodes.size()) {
    return ConvertError::invalid("glTF node index " + std::to_string(index) + " is invalid");
  }
  const JsonValue& node = walk.nodes[static_cast<std::size_t>(index)];
  static const JsonValue kEmptyNode = [] {
    JsonValue v;
    v.kind = JsonValue::Kind::Object;
    return v;
  }();
  // An entry that is not an object is treated as a node with no children, no mesh and an identity
  // transform. The empty node is static, so this reference stays valid throughout the recursion.
  const JsonValue& read = node.is_object() ? node : kEmptyNode;
  Result<std::vector<std::uint64_t>> children = gltf_index_list(read.member("children"), "node.children[]");
  if (!children) return std::move(children).error();
  std::optional<std::uint64_t> mesh;
  if (const JsonValue* value = read.member("mesh")) {
    mesh = gltf_unsigned(value);
    if (!mesh) return gltf_not_unsigned("node.mesh");
  }
  Result<GltfMatrix> local = local_matrix(read);
  if (!local) return std::move(local).error();
  // The local transform acts first. Under a parent that moves by (1, 0, 0), a child scaled by 2
  // takes the point (1, 0, 0) to 2 and then to 3 on X.
  const GltfMatrix world = gltf_multiply(parent, *local);
  if (mesh) {
    if (*mesh >= walk.meshes.size()) {
      return ConvertError::invalid("glTF node references missing mesh " + std::to_string(*mesh));
    }
    for (const GltfPrimitive& primitive : walk.meshes[static_cast<std::size_t>(*mesh)]) {
      if (Status s = emit_gltf_primitive_instance(primitive, world, walk); !s) return s;
    }
  }
  if (read.has_member("skin")) add_warning_to_list(walk.notices, "glTF skin deformation is not applied");
  for (std::uint64_t child : *children) {
    if (Status s = instantiate_gltf_node(child, world, depth + 1, walk); !s) return s;
  }
  // Reached only on success. Every error ends the whole walk, so stale entries left in path are
  // never consulted.
  walk.path.erase(index);
  return {};
}

}  // namespace

// Chooses the roots and walks each one from the identity. They come from the selected scene or,
// without a scenes array, from the nodes that no other node lists as a child. Without a nodes
// array or any roots, the meshes are drawn directly instead.
Status read_gltf_nodes(const JsonValue& document, const std::vector<GltfMesh>& meshes, ModelMesh& mesh,
                       GltfCounters& counters, Warnings& notices) {
  static const std::vector<JsonValue> kNoNodes;
  const JsonValue* nodes = document.member("nodes");
  GltfWalk walk{nodes && nodes->is_array() ? nodes->elements : kNoNodes, meshes, mesh, counters, notices, {}};
  if (!nodes || !nodes->is_array()) {
    add_warning_to_list(notices, "glTF has no node scene graph; meshes are instantiated once at identity");
    return emit_all_at_identity(walk);
  }
  if (nodes->elements.size() > kGltfNodeLimit) {
    return ConvertError::limit("glTF has more than " + std::to_string(kGltfNodeLimit) + " nodes");
  }
  std::vector<std::uint64_t> roots;
  const JsonValue* scenes = document.member("scenes");
  if (scenes && scenes->is_array()) {
    if (scenes->elements.size() > kGltfSceneLimit) {
      return ConvertError::limit("glTF has more than " + std::to_string(kGltfSceneLimit) + " scenes");
    }
    // A missing scene member selects scene 0. An empty scenes array therefore fails the range
    // check below instead of falling back to the unparented nodes.
    const std::uint64_t chosen = gltf_unsigned(document.member("scene")).value_or(0);
    if (chosen >= scenes->elements.size()) {
      return ConvertError::invalid("glTF default scene index is outside the scenes array");
    }
    Result<std::vector<std::uint64_t>> listed =
        gltf_index_list(scenes->elements[static_cast<std::size_t>(chosen)].member("nodes"), "scene.nodes[]");
    if (!listed) return std::move(listed).error();
    roots = std::move(*listed);
    if (!document.has_member("scene")) {
      add_warning_to_list(notices, "glTF has no explicit default scene; the first scene was selected");
    }
    if (scenes->elements.size() > 1) {
      add_warning_to_list(notices, "only the default glTF scene is rendered; other scenes are omitted");
    }
  } else {
    // All child lists are gathered before any root is picked, because a parent may come after its
    // child in the array. If node 0 lists 1 and 2 and node 3 stands alone, the roots are 0 and 3.
    std::unordered_set<std::uint64_t> listed_as_child;
    for (const JsonValue& node : nodes->elements) {
      Result<std::vector<std::uint64_t>> children = gltf_index_list(node.member("children"), "node.children[]");
      if (!children) return std::move(children).error();
      listed_as_child.insert(children->begin(), children->end());
    }
    for (std::uint64_t i = 0; i < nodes->elements.size(); ++i) {
      if (!listed_as_child.contains(i)) roots.push_back(i);
    }
    add_warning_to_list(notices, "glTF has no scenes array; root nodes are used as the preview scene");
  }
  // This covers a scene that lists no nodes, an empty nodes array, and, without scenes, a graph in
  // which every node is some node's child, as in a pure cycle.
  if (roots.empty()) {
    add_warning_to_list(notices, "glTF scene has no roots; mesh definitions are used at identity");
    return emit_all_at_identity(walk);
  }
  // One walk serves all roots, so the limits cover the scene as a whole. Path is empty again
  // between roots, which lets a later root reach nodes an earlier one has already drawn.
  for (std::uint64_t root : roots) {
    if (Status s = instantiate_gltf_node(root, kGltfIdentity, 0, walk); !s) return s;
  }
  return {};
}

}  // namespace lq
