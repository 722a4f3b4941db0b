// Mesh shading streams: the bit reader, vertices, free-form and lattice triangle meshes,
// Coons and tensor-product patch meshes, and the loading of a mesh shading resource with
// its budget-driven subdivision level (see mesh_shading.hpp).
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"
#include "pdf/shadings/mesh_shading.hpp"

namespace lq::pdf {

namespace {

// Reads mesh shading streams as packed bits and produces triangles ready to be painted.
// load_mesh_shading validates the dictionary, builds a MeshLayout and passes the bytes to
// decode_triangle_mesh for types 4 and 5, or otherwise to decode_patch_mesh, whose patches then go
// through collect_mesh_triangles. Both decoders pull fields from a MeshBitReader that only moves
// forward, so the order of reads must match the stream. The number of shapes and the page's
// remaining cell budget decide how finely the mesh is divided. A stream that cannot be decoded is
// an error; other unusable input gives a page warning and an empty optional.
constexpr unsigned kMaxFlagBits = 64;
constexpr std::int64_t kMaxCoordinateBits = 32;
constexpr std::int64_t kMaxComponentBits = 16;

// min + v·(max − min) ÷ (2^n − 1) for the Decode pair at `pair`.
double decode_sample(std::uint64_t v, unsigned bits, const std::vector<double>& decode, std::size_t pair) {
  const double lo = decode[2 * pair], hi = decode[2 * pair + 1];
  // The largest code for this width, computed in floating point so that 32 bits do not overflow.
  // With 8 bits and the pair -100, 100, code 0 gives -100, 51 gives -60 and 255 gives 100. A width
  // of 0 would divide by zero; load_mesh_shading rejects it.
  const double max_code = std::ldexp(1.0, static_cast<int>(bits)) - 1;
  return lo + static_cast<double>(v) * (hi - lo) / max_code;
}

std::optional<MeshPatch::Point> read_point(MeshBitReader& reader, const MeshLayout& layout) {
  auto x = reader.read(layout.coordinate_bits);
  if (!x) return std::nullopt;
  auto y = reader.read(layout.coordinate_bits);
  if (!y) return std::nullopt;
  return MeshPatch::Point{decode_sample(*x, layout.coordinate_bits, layout.decode, 0),
                          decode_sample(*y, layout.coordinate_bits, layout.decode, 1)};
}

std::optional<std::vector<double>> read_color(MeshBitReader& reader, const MeshLayout& layout) {
  std::vector<double> color(layout.components);
  for (std::size_t i = 0; i < layout.components; ++i) {
    auto v = reader.read(layout.component_bits);
    if (!v) return std::nullopt;
    // Pairs 0 and 1 belong to x and y, so the colour components start at pair 2.
    color[i] = decode_sample(*v, layout.component_bits, layout.decode, 2 + i);
  }
  return color;
}

// With an 8-bit flag, 16-bit coordinates and three 8-bit components this is 8 + 32 + 24 = 64.
std::uint64_t vertex_bits(const MeshLayout& layout, unsigned flag_bits) {
  // Widths are at most 64, 32 and 16 bits and components at most kMaxMeshComponents: no
  // overflow.
  return flag_bits + 2ull * layout.coordinate_bits + layout.components * layout.component_bits;
}

// A missing entry and one that is not an integer both read as 0. The coordinate and component
// widths then fail their range check, while BitsPerFlag and VerticesPerRow simply count as 0.
std::int64_t int_entry(const PdfObject& dict, std::string_view key) {
  const PdfObject value = dict.get(key);
  return value.is_int() ? *value.as_int() : 0;
}

std::string name_text(std::string_view name) { return utf8_lossy(name); }

// The Decode numbers made to hold 2·n + 4: a shorter even array of at least 6 numbers is
// extended by repeating its last pair; none for any other shorter array.
std::optional<std::vector<double>> mesh_decode_ranges(const PdfObject& decode, std::size_t n) {
  std::vector<double> numbers = decode.is_array() ? pdf_number_array(decode) : std::vector<double>{};
  // Two numbers each for x, y and every component, so three components need 10. An array of 6
  // would then have its last pair appended twice.
  const std::size_t needed = 2 * n + 4;
  if (numbers.size() >= needed) return numbers;
  if (numbers.size() < 6 || numbers.size() % 2 != 0) return std::nullopt;
  const double lo = numbers[numbers.size() - 2], hi = numbers.back();
  while (numbers.size() < needed) {
    numbers.push_back(lo);
    numbers.push_back(hi);
  }
  return numbers;
}

std::uint32_t clamp_level(std::uint64_t level) {
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(level, 1, kMaxMeshLevel));
}

// floor(sqrt(n)) for the integers here (n ≤ 3000), exact.
std::uint64_t integer_sqrt(std::uint64_t n) {
  // The floating-point root is only a first guess; the loops settle it so that r·r ≤ n < (r +
  // 1)·(r + 1). For 3000 the result is 54, since 54² = 2916 and 55² = 3025.
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

}  // namespace

MeshBitReader::MeshBitReader(std::span<const std::uint8_t> data) : data_(data) {
  // A span of more than 2^61 bytes cannot exist here; keep the count exact anyway.
  total_ = data.size() > (UINT64_MAX >> 3) ? UINT64_MAX : static_cast<std::uint64_t>(data.size()) * 8;
}

// Bits come most significant first and may cross bytes: from AB CD (hex), read(4) gives A and
// read(8) then gives BC. A request that does not fit returns nullopt without moving the position,
// and a request for 0 bits returns 0.
std::optional<std::uint64_t> MeshBitReader::read(unsigned n) {
  if (n > 64 || n > remaining()) return std::nullopt;
  std::uint64_t v = 0;
  unsigned left = n;
  while (left > 0) {
    const std::uint64_t byte_index = position_ >> 3;
    const unsigned bit_in_byte = static_cast<unsigned>(position_ & 7);
    const unsigned available = 8 - bit_in_byte;
    const unsigned take = std::min(available, left);
    const unsigned byte = data_[static_cast<std::size_t>(byte_index)];
    // The shift drops the bits after the field and the mask those already consumed. For byte B6
    // (hex) at bit 2 with take = 3, available is 6, the shift by 3 leaves 10110 in binary, and the
    // mask keeps 110, which is 6.
    const unsigned chunk = (byte >> (available - take)) & ((1u << take) - 1);
    v = (v << take) | chunk;
    position_ += take;
    left -= take;
  }
  return v;
}

std::optional<FlaggedVertex> read_mesh_vertex(MeshBitReader& reader, const MeshLayout& layout) {
  if (layout.flag_bits > kMaxFlagBits) return std::nullopt;
  // Checking the size of the whole vertex up front means a truncated last vertex consumes nothing,
  // and the reads below cannot run out halfway.
  if (reader.remaining() < vertex_bits(layout, layout.flag_bits)) return std::nullopt;
  FlaggedVertex out;
  out.flag = reader.read(layout.flag_bits).value_or(0);
  auto point = read_point(reader, layout);
  auto color = read_color(reader, layout);
  if (!point || !color) return std::nullopt;  // cannot happen after the size check
  out.vertex.x = point->x;
  out.vertex.y = point->y;
  out.vertex.color = std::move(*color);
  return out;
}

// Running out of data is the normal end for both mesh kinds: whatever was complete by then is
// returned, and nothing reports the remainder.
std::vector<MeshTriangle> decode_triangle_mesh(std::span<const std::uint8_t> data, int type, const MeshLayout& layout,
                                               std::uint64_t vertices_per_row) {
  std::vector<MeshTriangle> triangles;
  MeshBitReader reader(data);
  if (type == 4) {
    while (triangles.size() < kMaxMeshTriangles) {
      auto first = read_mesh_vertex(reader, layout);
      if (!first) break;
      // The first vertex of the stream starts a new triangle whatever its flag says, as there is
      // no earlier one to extend. Later, flag 1 continues from edge b-c and any other nonzero flag
      // from edge a-c, each adding a single vertex.
      if (!triangles.empty() && first->flag != 0) {
        const MeshTriangle& prev = triangles.back();
        MeshTriangle next = first->flag == 1 ? MeshTriangle{prev.b, prev.c, std::move(first->vertex)}
                                             : MeshTriangle{prev.a, prev.c, std::move(first->vertex)};
        // next holds copies of the previous vertices. It has to be complete before this call,
        // because push_back may reallocate and leave prev dangling.
        triangles.push_back(std::move(next));
        continue;
      }
      auto second = read_mesh_vertex(reader, layout);
      if (!second) break;
      auto third = read_mesh_vertex(reader, layout);
      if (!third) break;
      // The flags of the second and third vertices are read to keep the position right, but have
      // no effect.
      triangles.push_back({std::move(first->vertex), std::move(second->vertex), std::move(third->vertex)});
    }
    return triangles;
  }
  // Lattice: vertices without flags, in rows of `vertices_per_row`.
  if (vertices_per_row < 2) return triangles;
  MeshLayout unflagged = layout;
  // A width of 0 makes both the size check and the flag read skip the flag.
  unflagged.flag_bits = 0;
  std::vector<MeshVertex> vertices;
  while (vertices.size() < kMaxMeshVertices) {
    auto v = read_mesh_vertex(reader, unflagged);
    if (!v) break;
    vertices.push_back(std::move(v->vertex));
  }
  const std::uint64_t columns = vertices_per_row;
  // Integer division drops an unfinished last row: 10 vertices in rows of 4 make 2 rows, hence 3
  // quadrilaterals and 6 triangles.
  const std::uint64_t rows = vertices.size() / columns;
  // Written as r + 1 < rows because rows - 1 would wrap around when there are no rows.
  for (std::uint64_t r = 0; r + 1 < rows; ++r) {
    for (std::uint64_t k = 0; k + 1 < columns; ++k) {
      // Room is required for both halves, so a quadrilateral is never left half covered.
      if (triangles.size() + 2 > kMaxMeshTriangles) return triangles;
      const auto at = [&](std::uint64_t row, std::uint64_t column) -> const MeshVertex& {
        return vertices[static_cast<std::size_t>(row * columns + column)];
      };
      triangles.push_back({at(r, k), at(r, k + 1), at(r + 1, k)});
      triangles.push_back({at(r, k + 1), at(r + 1, k + 1), at(r + 1, k)});
    }
  }
  return triangles;
}

PatchDecode decode_patch_mesh(std::span<const std::uint8_t> data, int type, const MeshLayout& layout) {
  PatchDecode out;
  // A patch always has a flag field in front, so a width of 0 is read as 1 bit.
  const unsigned flag_bits = layout.flag_bits == 0 ? 1 : layout.flag_bits;
  if (flag_bits > kMaxFlagBits) return out;
  const std::size_t point_count = type == 7 ? 16 : 12;
  MeshBitReader reader(data);
  while (reader.remaining() >= flag_bits && out.patches.size() < kMaxMeshPatches) {
    const std::uint64_t flag = reader.read(flag_bits).value_or(0);
    // The flag decides how many points and colours follow, so after an unusable one the next patch
    // cannot be located. Decoding stops there and the patches already read are kept.
    if (flag > 3 || (flag != 0 && out.patches.empty())) {
      out.unusable_flag = true;
      break;
    }
    MeshPatch patch;
    patch.type = type == 7 ? 7 : 6;
    patch.points.reserve(point_count);
    std::size_t first_color = 0;
    if (flag != 0) {
      const MeshPatch& prev = out.patches.back();
      // The shared edge of the previous patch becomes points 0 to 3 of the new one. Corner points
      // 0, 3, 6 and 9 carry colours 0 to 3, so flag 2 takes points 6 to 9 with colours 2 and 3,
      // and flag 3 wraps round to point 0 and colour 0.
      static constexpr std::size_t kShared[3][4] = {{3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
      for (std::size_t index : kShared[flag - 1]) patch.points.push_back(prev.points[index]);
      const std::size_t c0 = flag, c1 = (flag + 1) % 4;
      patch.colors[0] = prev.colors[c0];
      patch.colors[1] = prev.colors[c1];
      first_color = 2;
    }
    bool complete = true;
    // Only what was not inherited is read: 12 points and 4 colours for a separate type 6 patch, 8
    // and 2 for one that shares an edge. All points come before the colours.
    while (patch.points.size() < point_count) {
      auto point = read_point(reader, layout);
      if (!point) {
        complete = false;
        break;
      }
      patch.points.push_back(*point);
    }
    for (std::size_t c = first_color; complete && c < 4; ++c) {
      auto color = read_color(reader, layout);
      if (!color) {
        complete = false;
        break;
      }
      patch.colors[c] = std::move(*color);
    }
    if (!complete) break;  // the data ended inside the patch: it is dropped
    out.patches.push_back(std::move(patch));
  }
  return out;
}

// cell_counter is only read here, to choose the subdivision; emit_mesh_cells is what advances the
// page's count.
Result<std::optional<MeshShading>> load_mesh_shading(PdfDocument* document, const PdfObject& shading,
                                                     const PdfObject& dict, int type, std::uint64_t byte_limit,
                                                     std::uint64_t cell_counter, std::string_view name, Page& page) {
  using Loaded = std::optional<MeshShading>;
  if (!shading.is_stream()) {
    add_warning(page, "PDF mesh shading " + name_text(name) + " has no stream data");
    return Loaded{};
  }
  DecodeResult decoded = decode_stream(shading, byte_limit);
  if (!decoded.ok()) return ConvertError::pdf(decoded.error().message);

  const std::int64_t coordinate_bits = int_entry(dict, "BitsPerCoordinate");
  const std::int64_t component_bits = int_entry(dict, "BitsPerComponent");
  const std::int64_t flag_bits = std::max<std::int64_t>(0, int_entry(dict, "BitsPerFlag"));
  // These limits also protect the helpers above: a width of at least 1 keeps decode_sample from
  // dividing by zero, and the upper bounds keep vertex_bits from overflowing.
  if (coordinate_bits < 1 || coordinate_bits > kMaxCoordinateBits || component_bits < 1 ||
      component_bits > kMaxComponentBits) {
    add_warning_str(page, "PDF mesh shading has invalid bit widths");
    return Loaded{};
  }

  MeshShading mesh;
  const PdfObject color_space = dict.get("ColorSpace");
  if (!color_space.is_null()) mesh.color_space = color_space;
  const PdfObject function = dict.get("Function");
  if (!function.is_null()) mesh.function = function;
  // With a Function every vertex carries one parametric value instead of its colour.
  const std::size_t components =
      mesh.function ? 1 : (mesh.color_space ? pdf_color_space_components(document, &*mesh.color_space) : 3);
  if (components > kMaxMeshComponents) {
    add_warning(page, "PDF mesh shading " + name_text(name) + " has more than " + std::to_string(kMaxMeshComponents) +
                          " colour components");
    return Loaded{};
  }
  auto decode = mesh_decode_ranges(dict.get("Decode"), components);
  if (!decode) {
    add_warning_str(page, "PDF mesh shading /Decode array is incomplete");
    return Loaded{};
  }
  if (mesh.function) {
    // A function that cannot be evaluated would leave every cell out; say so once instead.
    const double t = (*decode)[4];
    if (document != nullptr) mesh.parsed_function = load_pdf_function(*document, *mesh.function);
    // One trial at the low end of the parametric range, the first number after the x and y pairs.
    // Other values may still fail later, in which case emit_mesh_cells leaves out just those
    // cells. Without a document no function is loaded, and the shading ends here too.
    if (!mesh.parsed_function || !evaluate_pdf_function(*mesh.parsed_function, std::span<const double>(&t, 1))) {
      add_warning(page, "PDF mesh shading " + name_text(name) + " uses an unsupported function");
      return Loaded{};
    }
  }
  const std::int64_t per_row = std::max<std::int64_t>(0, int_entry(dict, "VerticesPerRow"));
  // A page that has used up its cells gets an empty result without a warning. The test also keeps
  // the subtraction below from going negative.
  if (cell_counter >= kMeshCellsPerPage) return Loaded{};
  const std::uint64_t budget = std::min(kMeshCellsPerCall, kMeshCellsPerPage - cell_counter);

  MeshLayout layout;
  // An oversized width becomes kMaxFlagBits + 1, which the readers of flagged data refuse.
  // Narrowing the raw number instead could turn it into a small width that looks valid.
  layout.flag_bits = static_cast<unsigned>(std::min<std::int64_t>(flag_bits, kMaxFlagBits + 1));
  layout.coordinate_bits = static_cast<unsigned>(coordinate_bits);
  layout.component_bits = static_cast<unsigned>(component_bits);
  layout.components = components;
  layout.decode = std::move(*decode);

  const std::span<const std::uint8_t> data = decoded.bytes();
  if (type == 4 || type == 5) {
    mesh.triangles = decode_triangle_mesh(data, type, layout, static_cast<std::uint64_t>(per_row));
    const std::uint64_t count = std::max<std::uint64_t>(mesh.triangles.size(), 1);
    // A triangle is cut into level² cells, so the level is the root of its share: a budget of 2000
    // over 20 triangles allows 100 cells each, level 10 before clamping. With more triangles than
    // budget the share is 0, the level becomes 1, and emit_mesh_cells stops at its own limit.
    mesh.level = clamp_level(integer_sqrt(budget / count));
  } else {
    PatchDecode patches = decode_patch_mesh(data, type, layout);
    if (patches.unusable_flag) {
      add_warning_str(page,
                      "PDF patch mesh reuse flags 1-3 are detected; only independent flag-0 patches are rendered");
    }
    const std::uint64_t count = std::max<std::uint64_t>(patches.patches.size(), 1);
    // Each patch makes 2·grid² triangles, hence the factor 2: a budget of 2000 over 10 patches
    // gives a grid of 10 before clamping, or 200 triangles per patch.
    const std::uint32_t grid = clamp_level(integer_sqrt(budget / (2 * count)));
    mesh.triangles = collect_mesh_triangles(patches.patches, grid);
    // The grid has already spent the budget, so each of these triangles is painted as a single
    // cell.
    mesh.level = 1;
  }
  // Also reached when the data is too short for one shape, when a lattice row has fewer than 2
  // vertices, or when the flag width was refused.
  if (mesh.triangles.empty()) {
    add_warning(page, "PDF mesh shading " + name_text(name) + " produced no triangles");
    return Loaded{};
  }
  return Loaded{std::move(mesh)};
}

}  // namespace lq::pdf
