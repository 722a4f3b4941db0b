// The glTF meshes: every primitive's positions, triangles, line segments and points read straight
// from the buffer ranges of its accessors. Primitives outside the supported subset are
// skipped with a notice; malformed data ends the conversion.
#include <bit>
#include <cmath>

#include "base/byte_cursor.hpp"
#include "core/page.hpp"
#include "models/mesh/gltf_internal.hpp"

namespace lq {

namespace {

// Builds the geometry of every mesh from the resolved buffer ranges. read_gltf_meshes walks the
// meshes and hands each primitive to read_primitive, which loads positions and indices through
// read_primitive_data, checks the indices and lets build_topology turn them into triangles, lines
// or points. The kind of an error steers the flow: Unsupported from the accessor readers becomes a
// notice and a skipped primitive, while other errors end the conversion. The totals run across all
// meshes, and the limits are tested after each kept primitive.
constexpr std::size_t kGltfMeshLimit = 100000;
constexpr std::uint64_t kGltfPrimitiveLimit = 200000;
constexpr std::uint64_t kGltfAccessorElements = 1000000;
constexpr std::uint64_t kGltfPositionTotal = 1000000;
constexpr std::uint64_t kGltfTriangleTotal = 200000;
constexpr std::uint64_t kGltfLineTotal = 500000;
constexpr std::uint64_t kGltfPointTotal = 200000;

constexpr std::string_view kNoPosition = "glTF primitives without POSITION are skipped";

struct MeshTotals {
  std::uint64_t primitives = 0, positions = 0, triangles = 0, lines = 0, points = 0;
};

// The span of the resolved view inside its buffer.
std::span<const std::uint8_t> view_bytes(const GltfAccessor& accessor, const GltfBuffers& buffers,
                                         const std::vector<GltfBufferView>& views) {
  // Valid only after resolve_gltf_accessor_view has succeeded for this accessor, since neither the
  // optional nor the two indexes are checked here. The whole buffer is returned, which is why
  // callers cut it with view->start, an offset from the buffer's beginning.
  const GltfBufferView& view = views[static_cast<std::size_t>(*accessor.buffer_view)];
  return buffers[static_cast<std::size_t>(view.buffer)];
}

Result<std::vector<std::array<double, 3>>> read_positions(const GltfAccessor& accessor, const GltfBuffers& buffers,
                                                          const std::vector<GltfBufferView>& views) {
  // The error kind matters in this function: Unsupported makes read_primitive skip the primitive
  // with a notice, whereas Limit and Invalid stop the conversion.
  if (accessor.component_type != 5126 || accessor.component_count != 3 || accessor.normalized) {
    return ConvertError::unsupported("glTF POSITION accessors must be non-normalized FLOAT VEC3 values");
  }
  if (accessor.sparse) return ConvertError::unsupported("sparse glTF POSITION accessors are unsupported");
  // Tested before the reserve below, so a forged count cannot ask for a huge allocation.
  if (accessor.count > kGltfAccessorElements) {
    return ConvertError::limit("glTF POSITION accessor exceeds " + std::to_string(kGltfAccessorElements) + " vertices");
  }
  Result<GltfAccessorView> view = resolve_gltf_accessor_view(accessor, 12, buffers, views, "POSITION");
  if (!view) return std::move(view).error();
  const std::span<const std::uint8_t> range =
      view_bytes(accessor, buffers, views)
          .subspan(static_cast<std::size_t>(view->start), static_cast<std::size_t>(view->span));
  std::vector<std::array<double, 3>> positions;
  positions.reserve(static_cast<std::size_t>(accessor.count));
  for (std::uint64_t i = 0; i < accessor.count; ++i) {
    // The resolved span holds stride × (count − 1) + 12 bytes, so every element lies inside.
    const std::optional<std::span<const std::uint8_t>> element = bytes_at(range, i * view->stride, 12);
    if (!element) return ConvertError::invalid("truncated glTF float");
    std::array<double, 3> p{};
    for (int c = 0; c < 3; ++c) {
      // The four bytes are read as little-endian and reinterpreted as a float. NaN, infinities and
      // magnitudes above 1e12 are refused, so later stages get finite coordinates.
      const double v = std::bit_cast<float>(load_u32le(*element, 4 * static_cast<std::uint64_t>(c)));
      if (!std::isfinite(v) || std::fabs(v) > 1e12) {
        return ConvertError::invalid("glTF POSITION accessor contains an invalid coordinate at element " +
                                     std::to_string(i));
      }
      p[static_cast<std::size_t>(c)] = v;
    }
    positions.push_back(p);
  }
  return positions;
}

Result<std::vector<std::uint64_t>> read_indices(const GltfAccessor& accessor, const GltfBuffers& buffers,
                                                const std::vector<GltfBufferView>& views) {
  if (accessor.component_count != 1 || accessor.normalized || accessor.sparse) {
    return ConvertError::unsupported("glTF indices must use non-normalized, non-sparse SCALAR accessors");
  }
  std::uint64_t size = 0;
  switch (accessor.component_type) {
    case 5121: size = 1; break;
    case 5123: size = 2; break;
    case 5125: size = 4; break;
    default: return ConvertError::unsupported("glTF indices must use UNSIGNED_BYTE, UNSIGNED_SHORT, or UNSIGNED_INT");
  }
  if (accessor.count > kGltfAccessorElements) {
    return ConvertError::limit("glTF primitive index count exceeds its limit");
  }
  Result<GltfAccessorView> view = resolve_gltf_accessor_view(accessor, size, buffers, views, "indices");
  if (!view) return std::move(view).error();
  // Indices must be tightly packed; an explicit byteStride equal to the index size still passes.
  // The span is then exactly count * size, which keeps the unchecked reads below in range: 3
  // two-byte indices span 6 bytes and are read at 0, 2 and 4.
  if (view->stride != size) return ConvertError::unsupported("strided glTF index accessors are unsupported");
  const std::span<const std::uint8_t> range =
      view_bytes(accessor, buffers, views)
          .subspan(static_cast<std::size_t>(view->start), static_cast<std::size_t>(view->span));
  std::vector<std::uint64_t> indices;
  indices.reserve(static_cast<std::size_t>(accessor.count));
  for (std::uint64_t i = 0; i < accessor.count; ++i) {
    const std::uint64_t at = i * size;
    indices.push_back(size == 1   ? range[static_cast<std::size_t>(at)]
                      : size == 2 ? load_u16le(range, at)
                                  : load_u32le(range, at));
  }
  return indices;
}

// Steps of one primitive whose errors are wrapped or turned into skips.
struct PrimitiveData {
  std::vector<std::array<double, 3>> positions;
  // Empty optional means the primitive has no indices member, which is different from an index
  // list of length zero: only the former gets generated indices.
  std::optional<std::vector<std::uint64_t>> indices;
};

std::string mesh_label(std::size_t m, std::size_t p) {
  return "glTF mesh " + std::to_string(m) + " primitive " + std::to_string(p);
}

// Positions and indices, or the error of the step that failed; `at_once` set for the
// errors that end the conversion unwrapped.
Result<PrimitiveData> read_primitive_data(const JsonValue& primitive, std::uint64_t position_index,
                                          const GltfBuffers& buffers, const std::vector<GltfBufferView>& views,
                                          const std::vector<GltfAccessor>& accessors, bool& at_once) {
  PrimitiveData data;
  if (position_index >= accessors.size()) {
    return ConvertError::invalid("glTF POSITION accessor " + std::to_string(position_index) + " is missing");
  }
  Result<std::vector<std::array<double, 3>>> positions =
      read_positions(accessors[static_cast<std::size_t>(position_index)], buffers, views);
  if (!positions) return std::move(positions).error();
  data.positions = std::move(*positions);
  if (const JsonValue* value = primitive.member("indices")) {
    const std::optional<std::uint64_t> index = gltf_unsigned(value);
    if (!index) {
      // The one error that read_primitive passes on without the mesh and primitive label. The
      // positions have been read by then, so a fault in them is reported first.
      at_once = true;
      return gltf_not_unsigned("primitive.indices");
    }
    if (*index >= accessors.size()) {
      return ConvertError::invalid("glTF indices accessor " + std::to_string(*index) + " is missing");
    }
    Result<std::vector<std::uint64_t>> indices =
        read_indices(accessors[static_cast<std::size_t>(*index)], buffers, views);
    if (!indices) return std::move(indices).error();
    data.indices = std::move(*indices);
  }
  return data;
}

// The topology of one primitive from its index list; nothing when the mode is skipped.
Result<std::optional<GltfPrimitive>> build_topology(std::uint64_t mode, const std::vector<std::uint64_t>& v,
                                                    Warnings& notices) {
  GltfPrimitive out;
  const std::size_t n = v.size();
  switch (mode) {
    case 0: out.points = v; break;
    case 1:
      if (n % 2 != 0) return ConvertError::invalid("glTF LINES index count is not divisible by two");
      // The k + 1 < n form also holds for an empty list, where n - 1 would wrap.
      for (std::size_t k = 0; k + 1 < n; k += 2) out.lines.push_back({v[k], v[k + 1]});
      break;
    // Both modes join neighbours, and mode 2 also closes the ring: 7, 8, 9 gives 7-8 and 8-9, plus
    // 9-7 in mode 2. Fewer than two indices give no lines and no error.
    case 2:
    case 3:
      if (n >= 2) {
        for (std::size_t k = 0; k + 1 < n; ++k) out.lines.push_back({v[k], v[k + 1]});
        if (mode == 2) out.lines.push_back({v[n - 1], v[0]});
      }
      break;
    case 4:
      if (n % 3 != 0) return ConvertError::invalid("glTF TRIANGLES index count is not divisible by three");
      for (std::size_t k = 0; k + 2 < n; k += 3) out.triangles.push_back({v[k], v[k + 1], v[k + 2]});
      break;
    case 5: {
      // A strip's first triangle ends at its third index, so the walk starts at 2 and runs until
      // next_strip_triangle returns nothing.
      std::size_t at = 2;
      while (const std::optional<std::array<std::uint64_t, 3>> t = next_strip_triangle(v, at)) {
        out.triangles.push_back(*t);
      }
      break;
    }
    case 6:
      // Each triangle joins the first index to a neighbouring pair: 0, 1, 2, 3 gives 0-1-2 and
      // 0-2-3. Triangles that repeat an index are dropped, so 0, 1, 1, 2 keeps only 0-1-2; mode 4
      // does no such filtering.
      for (std::size_t k = 2; k < n; ++k) {
        const std::array<std::uint64_t, 3> t{v[0], v[k - 1], v[k]};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) out.triangles.push_back(t);
      }
      break;
    default: add_warning_to_list(notices, "glTF primitive with an unknown mode was skipped"); return std::nullopt;
  }
  return std::optional<GltfPrimitive>(std::move(out));
}

// One primitive: kept, skipped (nothing) or an error that ends the conversion.
Result<std::optional<GltfPrimitive>> read_primitive(const JsonValue& primitive, std::size_t m, std::size_t p,
                                                    const GltfBuffers& buffers,
                                                    const std::vector<GltfBufferView>& views,
                                                    const std::vector<GltfAccessor>& accessors, Warnings& notices) {
  if (!primitive.is_object()) {
    add_warning_to_list(notices, kNoPosition);
    return std::nullopt;
  }
  if (primitive.has_member("targets")) add_warning_to_list(notices, "glTF morph targets are not applied");
  const JsonValue* attributes = primitive.member("attributes");
  // Two or more members mean that at least one is not POSITION. The notice is added even if the
  // primitive is skipped later.
  if (attributes && attributes->is_object() && attributes->members.size() >= 2) {
    add_warning_to_list(notices,
                        "glTF normals, texture coordinates, vertex colors and other vertex attributes are not applied");
  }
  // A POSITION that is not an unsigned integer counts as missing and skips the primitive, unlike a
  // malformed indices value, which ends the conversion.
  const std::optional<std::uint64_t> position_index =
      attributes ? gltf_unsigned(attributes->member("POSITION")) : std::nullopt;
  if (!position_index) {
    add_warning_to_list(notices, kNoPosition);
    return std::nullopt;
  }
  bool at_once = false;
  Result<PrimitiveData> data = read_primitive_data(primitive, *position_index, buffers, views, accessors, at_once);
  if (!data) {
    ConvertError error = std::move(data).error();
    if (at_once) return error;
    // Turns an unsupported accessor layout into a skip, so one sparse POSITION accessor, for
    // example, does not cost the rest of the model. Other kinds get the mesh and primitive label
    // and stop the conversion.
    if (error.kind == ErrorKind::Unsupported) {
      add_warning_to_list(notices, "glTF primitive skipped: " + error.message);
      return std::nullopt;
    }
    return in_context(mesh_label(m, p), error);
  }
  std::vector<std::uint64_t> indices;
  if (data->indices) {
    indices = std::move(*data->indices);
    // Every index must name a loaded position, so the topology built below can be used to look up
    // positions without a further check. With 3 positions, index 3 is an error. This runs before
    // the mode is read, so it also applies to primitives whose mode is unknown.
    for (std::uint64_t i : indices) {
      if (i >= data->positions.size()) return ConvertError::invalid(mesh_label(m, p) + " has an out-of-range index");
    }
  } else {
    // Without an index list the positions are used in order: 6 positions in mode 4 give triangles
    // 0-1-2 and 3-4-5.
    indices.resize(data->positions.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  }
  // Triangles, the glTF default when mode is absent.
  std::uint64_t mode = 4;
  if (const JsonValue* value = primitive.member("mode")) {
    const std::optional<std::uint64_t> n = gltf_unsigned(value);
    if (!n) return ConvertError::invalid("glTF primitive.mode must be a nonnegative integer");
    mode = *n;
  }
  // build_topology fills only the index lists. The positions are moved in afterwards, once it is
  // known that the primitive is neither an error nor skipped.
  Result<std::optional<GltfPrimitive>> kept = build_topology(mode, indices, notices);
  if (!kept || !*kept) return kept;
  (*kept)->positions = std::move(data->positions);
  return kept;
}

}  // namespace

Result<std::vector<GltfMesh>> read_gltf_meshes(const JsonValue& document, const GltfBuffers& buffers,
                                               const std::vector<GltfBufferView>& views,
                                               const std::vector<GltfAccessor>& accessors, Warnings& notices) {
  const JsonValue* meshes = document.member("meshes");
  if (!meshes || !meshes->is_array()) return ConvertError::unsupported("glTF asset has no mesh array");
  if (meshes->elements.size() > kGltfMeshLimit) {
    return ConvertError::limit("glTF has more than " + std::to_string(kGltfMeshLimit) + " meshes");
  }
  std::vector<GltfMesh> out;
  out.reserve(meshes->elements.size());
  MeshTotals totals;
  for (std::size_t m = 0; m < meshes->elements.size(); ++m) {
    const JsonValue* primitives = meshes->elements[m].member("primitives");
    if (!primitives || !primitives->is_array()) {
      return ConvertError::invalid("glTF mesh " + std::to_string(m) + " has no primitives array");
    }
    // Counted from the array size before any primitive is read, so skipped primitives count
    // towards this limit but not towards the geometry totals below.
    totals.primitives += primitives->elements.size();
    if (totals.primitives > kGltfPrimitiveLimit) {
      return ConvertError::limit("glTF has more than " + std::to_string(kGltfPrimitiveLimit) + " primitives");
    }
    GltfMesh mesh;
    for (std::size_t p = 0; p < primitives->elements.size(); ++p) {
      Result<std::optional<GltfPrimitive>> primitive =
          read_primitive(primitives->elements[p], m, p, buffers, views, accessors, notices);
      if (!primitive) return std::move(primitive).error();
      if (!*primitive) continue;
      // Positions are counted per use: two primitives sharing an accessor of 600000 vertices reach
      // 1200000 and exceed the limit. The test follows the build, so one primitive can overshoot
      // for a moment; a fan of 1000000 distinct indices makes 999998 triangles before it is
      // refused.
      totals.positions += (*primitive)->positions.size();
      totals.triangles += (*primitive)->triangles.size();
      totals.lines += (*primitive)->lines.size();
      totals.points += (*primitive)->points.size();
      if (totals.positions > kGltfPositionTotal || totals.triangles > kGltfTriangleTotal ||
          totals.lines > kGltfLineTotal || totals.points > kGltfPointTotal) {
        return ConvertError::limit("glTF mesh geometry exceeds configured limits");
      }
      mesh.push_back(std::move(**primitive));
    }
    // A mesh whose primitives were all skipped is still added, empty, so that position m in the
    // result remains mesh m of the document.
    out.push_back(std::move(mesh));
  }
  return out;
}

}  // namespace lq
