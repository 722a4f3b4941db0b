// Binary MSH section bodies: the MSH 4 $Entities records (checked and passed over), the
// MSH 4.0 and 4.1 node blocks, and the element sections of MSH 4.0, 4.1 and 2.x, which
// collect element records for the assembly.
#include <cmath>
#include <cstring>
#include <string>

#include "simulation/face_hash.hpp"
#include "simulation/gmsh_binary.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kBlockCountLimit = 1000000;
constexpr std::uint64_t kEntityTagLimit = 1000000;
constexpr std::uint64_t kConnectivityLimit = 16000000;
constexpr std::uint64_t kLegacyTagLimit = 64;
constexpr double kBlockCoordinateLimit = 1e12;

// The hot reads of the node and element loops, inline: the next size_t or real when the
// data holds it; false leaves the cursor where it was, so that the checked read that follows
// gives the exact message.
bool quick_size_t(GmshBinaryCursor& cursor, std::uint64_t& out) {
  const std::uint64_t w = cursor.size_t_width;
  if ((w != 4 && w != 8) || cursor.pos > cursor.data.size() || cursor.data.size() - cursor.pos < w) return false;
  const std::uint8_t* at = cursor.data.data() + cursor.pos;
  out = w == 4 ? load_gmsh_field<std::uint32_t>(at, cursor.swap) : load_gmsh_field<std::uint64_t>(at, cursor.swap);
  cursor.pos += static_cast<std::size_t>(w);
  return true;
}

// A finite real only: a non-finite one is left to the checked read and its message.
bool quick_f64(GmshBinaryCursor& cursor, double& out) {
  if (cursor.pos > cursor.data.size() || cursor.data.size() - cursor.pos < 8) return false;
  const double v = load_gmsh_field<double>(cursor.data.data() + cursor.pos, cursor.swap);
  if (!std::isfinite(v)) return false;
  out = v;
  cursor.pos += 8;
  return true;
}

// For the per-node and per-element loops: the next size_t field into `out` (the quick read
// while the data holds it in full, else the checked read, which returns its error from the
// enclosing function), without a result to build and drop for each field.
#define LQ_NEXT_SIZE_T(cursor, out, label) \
  if (!quick_size_t(cursor, out)) { \
    Result<std::uint64_t> checked = read_gmsh_size_t(cursor, label); \
    if (!checked) return std::move(checked).error(); \
    out = *checked; \
  }

Status skip_binary_entities(GmshBinaryCursor& cursor, bool v41) {
  static constexpr const char* kCountLabels[4] = {"point entity count", "curve entity count", "surface entity count",
                                                  "volume entity count"};
  std::uint64_t counts[4];
  if (Status s = read_gmsh_entity_counts(cursor, kCountLabels, counts); !s) return s;
  for (int kind = 0; kind < 4; ++kind) {
    for (std::uint64_t e = 0; e < counts[kind]; ++e) {
      Result<std::int32_t> tag = read_gmsh_i32(cursor, "entity tag");
      if (!tag) return std::move(tag).error();
      if (!v41 && *tag < 1) return ConvertError::invalid("Gmsh entity tag must be positive");
      const bool point = kind == 0;
      const int reals = point && v41 ? 3 : 6;
      const char* label = point && v41 ? "point entity coordinate" : "entity bounding box";
      for (int r = 0; r < reals; ++r) {
        if (Result<double> v = read_gmsh_f64(cursor, label); !v) return std::move(v).error();
      }
      Result<std::uint64_t> physical = read_gmsh_size_t(cursor, "entity physical tag count");
      if (!physical) return std::move(physical).error();
      if (*physical > kEntityTagLimit) return ConvertError::limit("Gmsh physical tag count is excessive");
      if (Status s = skip_gmsh_bytes(cursor, *physical, 4, "entity physical tag"); !s) return s;
      if (point) continue;
      Result<std::uint64_t> bounds = read_gmsh_size_t(cursor, "entity boundary count");
      if (!bounds) return std::move(bounds).error();
      if (*bounds > kEntityTagLimit) return ConvertError::limit("Gmsh entity boundary count is excessive");
      if (Status s = skip_gmsh_bytes(cursor, *bounds, 4, "entity boundary tag"); !s) return s;
    }
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndEntities");
}

// x, y, z of one node (range-checked) and its parametric values (dropped).
Result<MeshPoint> read_binary_node_body(GmshBinaryCursor& cursor, const char* version, std::int32_t dimension,
                                        bool parametric) {
  double xyz[3];
  static constexpr const char* kLabels[3] = {"node x coordinate", "node y coordinate", "node z coordinate"};
  for (int k = 0; k < 3; ++k) {
    if (quick_f64(cursor, xyz[k])) continue;
    Result<double> v = read_gmsh_f64(cursor, kLabels[k]);
    if (!v) return std::move(v).error();
    xyz[k] = *v;
  }
  if (std::fabs(xyz[0]) > kBlockCoordinateLimit || std::fabs(xyz[1]) > kBlockCoordinateLimit ||
      std::fabs(xyz[2]) > kBlockCoordinateLimit) {
    return ConvertError::invalid(std::string(version) + " node coordinate is outside the supported range");
  }
  if (parametric) {
    for (std::int32_t k = 0; k < dimension; ++k) {
      if (Result<double> u = read_gmsh_f64(cursor, "node parametric coordinate"); !u) return std::move(u).error();
    }
  }
  return MeshPoint{xyz[0], xyz[1], std::nullopt, xyz[2]};
}

// A whole MSH 4.1 node block without parametric values whose tags follow those of the table
// one by one, within [min_tag, max_tag], and whose coordinates all pass the checks of
// read_binary_node_body: its points are added at once and the cursor moves past it. Any
// other block is left to the field-by-field reads and their messages (false).
bool take_plain_nodes(GmshBinaryCursor& cursor, GmshPointMap& points, std::size_t size, std::uint64_t min_tag,
                      std::uint64_t max_tag) {
  const std::uint64_t w = cursor.size_t_width;
  const std::size_t left = cursor.data.size() - std::min(cursor.pos, cursor.data.size());
  if (size == 0 || (w != 4 && w != 8) || left / (w + 24) < size) return false;
  const std::uint8_t* at = cursor.data.data() + cursor.pos;
  const bool swap = cursor.swap;
  const auto tag_at = [at, w, swap](std::size_t k) -> std::uint64_t {
    return w == 8 ? load_gmsh_field<std::uint64_t>(at + 8 * k, swap) : load_gmsh_field<std::uint32_t>(at + 4 * k, swap);
  };
  const std::uint64_t next = tag_at(0);
  if (next < min_tag || next > max_tag || max_tag - next < size - 1) return false;
  if (!points.empty() && (!points.in_order() || next - points.first_id() != points.size())) return false;
  for (std::size_t k = 1; k < size; ++k) {
    if (tag_at(k) != next + k) return false;
  }
  const std::uint8_t* xyz = at + size * w;
  for (std::size_t k = 0; k < 3 * size; ++k) {
    const double v = load_gmsh_field<double>(xyz + 8 * k, swap);
    if (!std::isfinite(v) || std::fabs(v) > kBlockCoordinateLimit) return false;
  }
  MeshPoint* added = points.append_in_order(next, size);
  if (added == nullptr) return false;
  for (std::size_t k = 0; k < size; ++k, xyz += 24) {
    added[k] = MeshPoint{load_gmsh_field<double>(xyz, swap), load_gmsh_field<double>(xyz + 8, swap), std::nullopt,
                         load_gmsh_field<double>(xyz + 16, swap)};
  }
  cursor.pos += size * static_cast<std::size_t>(w + 24);
  return true;
}

Status read_binary_msh4_nodes(GmshBinaryCursor& cursor, GmshPointMap& points, bool v41) {
  const char* version = v41 ? "Gmsh MSH 4.1" : "Gmsh MSH 4.0";
  Result<std::uint64_t> blocks = read_gmsh_size_t(cursor, "node block count");
  if (!blocks) return std::move(blocks).error();
  Result<std::uint64_t> count = read_gmsh_size_t(cursor, "node count");
  if (!count) return std::move(count).error();
  std::uint64_t min_tag = 0, max_tag = 0;
  if (v41) {
    Result<std::uint64_t> lo = read_gmsh_size_t(cursor, "minimum node tag");
    if (!lo) return std::move(lo).error();
    Result<std::uint64_t> hi = read_gmsh_size_t(cursor, "maximum node tag");
    if (!hi) return std::move(hi).error();
    min_tag = *lo;
    max_tag = *hi;
  }
  if (*blocks > kBlockCountLimit || *count > kBlockCountLimit) {
    return ConvertError::limit(std::string(version) + " node or block count exceeds " +
                               std::to_string(kBlockCountLimit));
  }
  if (v41 && *count != 0 && min_tag - 1 >= max_tag) return ConvertError::invalid("invalid Gmsh node tag range");
  points.reserve(static_cast<std::size_t>(*count));
  const std::string bad_header = "invalid " + std::string(version) + " node block header";
  std::vector<std::uint64_t> block_tags;
  for (std::uint64_t b = 0; b < *blocks; ++b) {
    std::int32_t entity = 0, dimension = 0;
    if (v41) {
      Result<std::int32_t> d = read_gmsh_i32(cursor, "node entity dimension");
      if (!d) return std::move(d).error();
      if (*d < 0) return ConvertError::invalid("invalid Gmsh node entity dimension");
      Result<std::int32_t> t = read_gmsh_i32(cursor, "node entity tag");
      if (!t) return std::move(t).error();
      dimension = *d;
      entity = *t;
    } else {
      Result<std::int32_t> t = read_gmsh_i32(cursor, "node entity tag");
      if (!t) return std::move(t).error();
      Result<std::int32_t> d = read_gmsh_i32(cursor, "node entity dimension");
      if (!d) return std::move(d).error();
      entity = *t;
      dimension = *d;
    }
    Result<std::int32_t> parametric = read_gmsh_i32(cursor, "parametric flag");
    if (!parametric) return std::move(parametric).error();
    Result<std::uint64_t> size = read_gmsh_size_t(cursor, "node block size");
    if (!size) return std::move(size).error();
    if (static_cast<std::uint32_t>(dimension) > 3 || static_cast<std::uint32_t>(*parametric) > 1 ||
        (!v41 && entity < 1)) {
      return ConvertError::invalid(bad_header);
    }
    const std::uint64_t room = *count > points.size() ? *count - points.size() : 0;
    if (*size > room) {
      return ConvertError::invalid(v41 ? "Gmsh node block sizes exceed the declared node count" : bad_header);
    }
    if (!v41) {
      for (std::uint64_t n = 0; n < *size; ++n) {
        Result<std::int32_t> tag = read_gmsh_i32(cursor, "node tag");
        if (!tag) return std::move(tag).error();
        if (*tag < 1) return ConvertError::invalid("Gmsh node tag must be positive");
        Result<MeshPoint> point = read_binary_node_body(cursor, version, dimension, *parametric == 1);
        if (!point) return std::move(point).error();
        if (!points.emplace(static_cast<std::uint64_t>(*tag), *point).second) {
          return ConvertError::invalid("duplicate Gmsh node tag " + std::to_string(*tag));
        }
      }
      continue;
    }
    if (*parametric == 0 && take_plain_nodes(cursor, points, static_cast<std::size_t>(*size), min_tag, max_tag)) {
      continue;
    }
    block_tags.clear();
    block_tags.reserve(static_cast<std::size_t>(*size));
    for (std::uint64_t n = 0; n < *size; ++n) {
      std::uint64_t tag = 0;
      LQ_NEXT_SIZE_T(cursor, tag, "node tag");
      if (tag < min_tag || tag > max_tag || points.contains(tag)) {
        return ConvertError::invalid("invalid or duplicate Gmsh node tag " + std::to_string(tag));
      }
      block_tags.push_back(tag);
    }
    for (const std::uint64_t tag : block_tags) {
      Result<MeshPoint> point = read_binary_node_body(cursor, version, dimension, *parametric == 1);
      if (!point) return std::move(point).error();
      points.insert_or_assign(tag, *point);
    }
  }
  if (points.size() != *count) {
    return ConvertError::invalid(std::string(version) + " node blocks do not match the declared total");
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndNodes");
}

// A run of MSH 4.1 element records in the data, taken while each tag rises past the one
// before (from `last`, or from none when `first`) within [min_tag, max_tag] and names known
// nodes only: their tags and corners are written out and `at` moves past them.
struct PlainElements {
  const std::uint8_t* at;
  std::uint64_t* tags;
  std::uint64_t* corners;
  std::size_t count;
  std::size_t nodes;
  std::size_t corner_count;
  std::uint64_t min_tag;
  std::uint64_t max_tag;
  bool first;
  std::uint64_t last;
  // Tetrahedra of four nodes over points in the order of their ids: the face sums to add to
  // (null for other elements), the first point id, and whether every one taken was summed.
  std::uint64_t* sums = nullptr;
  std::uint64_t first_id = 0;
  bool all_summed = true;
};

// The hash of the triangle of slots a < b < c (below 2^32): one to one on the slots packed in
// a word while they fit in 21 bits, else mixed from two words.
[[gnu::always_inline]] inline std::uint64_t triangle_hash(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                                          std::uint64_t key) {
  if (c < (std::uint64_t{1} << 21)) return mix64((a << 42 | b << 21 | c) ^ key);
  return mix64((a << 32 | b) ^ mix64(c ^ key ^ 0x9E3779B97F4A7C15ull));
}

// Adds the four faces of the tetrahedron of slots a, b, c and d to the sums of their corners;
// false, adding nothing, when corners repeat.
[[gnu::always_inline]] inline bool add_tetrahedron_sums(std::uint64_t* sums, std::uint64_t a, std::uint64_t b,
                                                        std::uint64_t c, std::uint64_t d, std::uint64_t key) {
  sort_corners(a, b, c, d);
  if (!(a < b && b < c && c < d)) return false;
  add_tetrahedron_faces(sums, a, b, c, d, [key](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return triangle_hash(x, y, z, key);
  });
  return true;
}

// The loop for one field type and byte order, one way of knowing a node and, where it is
// not 0, one count of nodes that are all corners (triangles, tetrahedra): the number of
// elements taken.
template <typename Field, bool Swap, std::size_t kNodes, bool kSums, typename Known>
std::size_t take_plain_run(PlainElements& run, Known known) {
  const std::uint64_t key = kSums ? face_hash_key(0x452821E638D01377ull) : 0;
  bool all_summed = true;
  const std::uint8_t* at = run.at;
  std::uint64_t* corner = run.corners;
  std::uint64_t last = run.last;
  bool first = run.first;
  const std::size_t nodes = kNodes != 0 ? kNodes : run.nodes, corners = kNodes != 0 ? kNodes : run.corner_count;
  std::size_t e = 0;
  for (; e < run.count; ++e) {
    const std::uint64_t tag = load_gmsh_field<Field>(at, Swap);
    if (tag < run.min_tag || tag > run.max_tag || (!first && tag <= last)) break;
    const std::uint8_t* node_at = at + sizeof(Field);
    bool known_all = true;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < nodes; ++k, node_at += sizeof(Field)) {
      const std::uint64_t node = load_gmsh_field<Field>(node_at, Swap);
      known_all &= node != 0 && known(node);
      if (k < corners) corner[k] = node;
    }
    if (!known_all) break;
    if constexpr (kSums) {
      const std::uint64_t f = run.first_id;
      all_summed &= add_tetrahedron_sums(run.sums, corner[0] - f, corner[1] - f, corner[2] - f, corner[3] - f, key);
    }
    run.tags[e] = tag;
    last = tag;
    first = false;
    corner += corners;
    at = node_at;
  }
  run.at = at;
  run.corners = corner;
  run.last = last;
  run.all_summed = all_summed;
  return e;
}

template <typename Field, bool Swap, typename Known>
std::size_t take_plain_run_by_nodes(PlainElements& run, Known known) {
  if (run.nodes == run.corner_count && run.nodes == 4) return take_plain_run<Field, Swap, 4, false>(run, known);
  if (run.nodes == run.corner_count && run.nodes == 3) return take_plain_run<Field, Swap, 3, false>(run, known);
  return take_plain_run<Field, Swap, 0, false>(run, known);
}

template <typename Field, bool Swap>
std::size_t take_plain_run_of(PlainElements& run, const GmshPointMap& points) {
  if (points.in_order()) {
    const std::uint64_t first = points.first_id(), n = points.size();
    const auto known = [first, n](std::uint64_t id) { return id - first < n; };
    if (run.sums != nullptr) {
      run.first_id = first;
      return take_plain_run<Field, Swap, 4, true>(run, known);
    }
    return take_plain_run_by_nodes<Field, Swap>(run, known);
  }
  if (points.dense()) {
    const std::span<const std::uint32_t> slots = points.dense_slots();
    const std::uint64_t low = points.dense_low();
    return take_plain_run_by_nodes<Field, Swap>(run, [slots, low](std::uint64_t id) {
      const std::uint64_t k = id - low;  // ids below the range wrap past it
      return k < slots.size() && slots[static_cast<std::size_t>(k)] != 0;
    });
  }
  return take_plain_run_by_nodes<Field, Swap>(run, [&points](std::uint64_t id) { return points.contains(id); });
}

std::size_t take_plain_elements(PlainElements& run, bool wide, bool swap, const GmshPointMap& points) {
  if (wide) {
    return swap ? take_plain_run_of<std::uint64_t, true>(run, points)
                : take_plain_run_of<std::uint64_t, false>(run, points);
  }
  return swap ? take_plain_run_of<std::uint32_t, true>(run, points)
              : take_plain_run_of<std::uint32_t, false>(run, points);
}

// The corners the element blocks ahead of the cursor hold, read from their headers only (as
// room to reserve): the blocks up to the first one whose header does not read or that the
// data does not hold whole.
std::size_t listed_corners(const GmshBinaryCursor& cursor, std::uint64_t blocks, bool v41) {
  const std::uint64_t width = cursor.size_t_width, field = v41 ? width : 4;
  if (width != 4 && width != 8) return 0;
  std::size_t at = cursor.pos, corners = 0;
  const std::size_t end = cursor.data.size();
  for (std::uint64_t b = 0; b < blocks && at <= end && end - at >= 12 + width; ++b) {
    const std::uint8_t* header = cursor.data.data() + at;
    const auto type = load_gmsh_field<std::int32_t>(header + 8, cursor.swap);
    const std::uint64_t size = width == 8 ? load_gmsh_field<std::uint64_t>(header + 12, cursor.swap)
                                          : load_gmsh_field<std::uint32_t>(header + 12, cursor.swap);
    const std::optional<GmshElementShape> shape =
        type < 0 ? std::nullopt : gmsh_element_shape(static_cast<std::uint64_t>(type));
    if (!shape) break;
    const std::uint64_t record = (1 + shape->node_count) * field;
    at += static_cast<std::size_t>(12 + width);
    if ((end - at) / record < size) break;
    at += static_cast<std::size_t>(size * record);
    if (cell_edge_count(shape->shape, shape->corner_count) != 0)
      corners += static_cast<std::size_t>(size * shape->corner_count);
  }
  return corners;
}

// An element block as its header declares it: the shape of its elements, how many there
// are, the corners each keeps (0 for a shape that draws nothing, a point) and the bytes of
// one tag or node field and of one whole record.
struct Msh4ElementBlock {
  GmshElementShape shape;
  std::uint64_t size = 0;
  std::uint8_t corner_count = 0;
  std::uint64_t field = 0;
  std::uint64_t record = 0;
};

// One MSH 4.0 or 4.1 element section: what its header declares, the tags met so far and the
// list its elements go to, read block by block.
struct Msh4ElementSection {
  GmshBinaryCursor& cursor;
  const GmshPointMap& points;
  GmshElementList& elements;
  std::uint64_t& connectivity_total;
  bool v41;
  std::string version;
  std::uint64_t count = 0;
  std::uint64_t min_tag = 0, max_tag = 0;
  GmshTagCheck seen{};
  std::size_t first_element = 0;

  // The tags met in this section, which the list holds in order.
  auto met() const {
    return [this] { return elements.tags().subspan(first_element, seen.size()); };
  }

  // The section header: the block and element counts and, in 4.1, the range of the tags;
  // the list gets room for the elements and for the corners the block headers list. The
  // block count.
  Result<std::uint64_t> read_header() {
    Result<std::uint64_t> blocks = read_gmsh_size_t(cursor, "element block count");
    if (!blocks) return std::move(blocks).error();
    Result<std::uint64_t> declared = read_gmsh_size_t(cursor, "element count");
    if (!declared) return std::move(declared).error();
    count = *declared;
    if (v41) {
      Result<std::uint64_t> lo = read_gmsh_size_t(cursor, "minimum element tag");
      if (!lo) return std::move(lo).error();
      Result<std::uint64_t> hi = read_gmsh_size_t(cursor, "maximum element tag");
      if (!hi) return std::move(hi).error();
      min_tag = *lo;
      max_tag = *hi;
    }
    if (*blocks > kBlockCountLimit) {
      return ConvertError::limit(version + " element or block count exceeds " + std::to_string(kBlockCountLimit));
    }
    if (count > kGmshMaxElements) {
      return ConvertError::limit(version + " element count exceeds " + std::to_string(kGmshMaxElements));
    }
    if (v41 && count != 0 && min_tag - 1 >= max_tag) return ConvertError::invalid("invalid Gmsh element tag range");
    elements.reserve(elements.size() + static_cast<std::size_t>(count),
                     elements.tags().size() + listed_corners(cursor, *blocks, v41));
    first_element = elements.size();
    return *blocks;
  }

  // A block header, checked against the section's count, with the block's node references
  // added to the connectivity total.
  Result<Msh4ElementBlock> read_block_header() {
    std::int32_t entity = 0, dimension = 0;
    if (v41) {
      Result<std::int32_t> d = read_gmsh_i32(cursor, "element entity dimension");
      if (!d) return std::move(d).error();
      if (*d < 0) return ConvertError::invalid("invalid Gmsh element entity dimension");
      Result<std::int32_t> t = read_gmsh_i32(cursor, "element entity tag");
      if (!t) return std::move(t).error();
      dimension = *d;
      entity = *t;
    } else {
      Result<std::int32_t> t = read_gmsh_i32(cursor, "element entity tag");
      if (!t) return std::move(t).error();
      Result<std::int32_t> d = read_gmsh_i32(cursor, "element entity dimension");
      if (!d) return std::move(d).error();
      entity = *t;
      dimension = *d;
    }
    Result<std::int32_t> type = read_gmsh_i32(cursor, "element type");
    if (!type) return std::move(type).error();
    if (*type < 0) return ConvertError::invalid("invalid Gmsh element type");
    Result<std::uint64_t> size = read_gmsh_size_t(cursor, "element block size");
    if (!size) return std::move(size).error();
    const std::uint64_t room = count > seen.size() ? count - seen.size() : 0;
    if (static_cast<std::uint32_t>(dimension) > 3 || (!v41 && entity < 1) || *size > room) {
      return ConvertError::invalid("invalid " + version + " element block header");
    }
    const std::optional<GmshElementShape> shape = gmsh_element_shape(static_cast<std::uint64_t>(*type));
    if (!shape) return ConvertError::unsupported("Gmsh element type " + std::to_string(*type) + " is not supported");
    if (shape->node_count != 0 && *size > UINT64_MAX / shape->node_count) {
      return ConvertError::limit("Gmsh connectivity count overflowed");
    }
    const std::uint64_t references = *size * shape->node_count;
    if (connectivity_total > UINT64_MAX - references) return ConvertError::limit("Gmsh connectivity count overflowed");
    connectivity_total += references;
    if (connectivity_total > kConnectivityLimit) {
      return ConvertError::limit("Gmsh connectivity exceeds " + std::to_string(kConnectivityLimit) +
                                 " node references");
    }
    // A shape that draws nothing (a point) keeps no corners.
    const auto corner_count =
        static_cast<std::uint8_t>(cell_edge_count(shape->shape, shape->corner_count) == 0 ? 0 : shape->corner_count);
    const std::uint64_t field = v41 ? cursor.size_t_width : 4;
    return Msh4ElementBlock{*shape, *size, corner_count, field, (1 + shape->node_count) * field};
  }

  // The leading MSH 4.1 records of a whole block whose tags rise past those met and whose
  // nodes are all known, taken in a plain loop into the room from `at` and `corner`, which
  // move past them: how many were taken.
  std::size_t take_rising_records(const Msh4ElementBlock& block, const GmshElementList::BlockRoom& room,
                                  const std::uint8_t*& at, std::uint64_t*& corner) {
    PlainElements run{.at = at,
                      .tags = room.tags.data(),
                      .corners = corner,
                      .count = room.tags.size(),
                      .nodes = static_cast<std::size_t>(block.shape.node_count),
                      .corner_count = block.corner_count,
                      .min_tag = min_tag,
                      .max_tag = max_tag,
                      .first = seen.size() == 0,
                      .last = seen.last()};
    // Tetrahedra over points in the order of their ids sum their faces as they are read
    // (an id past the table's, UINT64_MAX, pads triangles in those sums).
    if (block.shape.shape == 10 && block.shape.node_count == 4 && block.corner_count == 4 && points.in_order() &&
        points.size() < UINT32_MAX && points.first_id() <= UINT64_MAX - points.size()) {
      run.sums = elements.corner_sums(points.size());
    }
    const std::size_t e = take_plain_elements(run, block.field == 8, cursor.swap, points);
    if (run.sums != nullptr) elements.count_summed(e, run.all_summed);
    seen.take_rising(e, run.last);
    at = run.at;
    corner = run.corners;
    return e;
  }

  // A block the data holds whole: its records are read straight into the list, with the
  // checks of the field-by-field reads and their messages.
  Status take_whole_block(const Msh4ElementBlock& block) {
    const GmshElementList::BlockRoom room =
        elements.add_block(block.shape.shape, block.corner_count, static_cast<std::size_t>(block.size));
    const std::uint8_t* at = cursor.data.data() + cursor.pos;
    const bool swap = cursor.swap;
    const std::uint64_t field = block.field, node_count = block.shape.node_count;
    const std::uint8_t corner_count = block.corner_count;
    const std::uint64_t lowest = min_tag, highest = max_tag;
    const auto load = [field, swap](const std::uint8_t* p) -> std::uint64_t {
      return field == 8 ? load_gmsh_field<std::uint64_t>(p, swap) : load_gmsh_field<std::uint32_t>(p, swap);
    };
    const auto met_tags = met();
    std::uint64_t* corner = room.corners.data();
    // Elements whose tags rise and whose nodes are all known are taken in a plain loop; the
    // first one that is not goes through the checked reads below, with their messages.
    std::size_t e = 0;
    if (v41 && seen.rising()) e = take_rising_records(block, room, at, corner);
    for (; e < room.tags.size(); ++e) {
      std::uint64_t element_tag = 0;
      if (v41) {
        element_tag = load(at);
        if (element_tag < lowest || element_tag > highest || !seen.insert(element_tag, met_tags)) {
          return ConvertError::invalid("invalid or duplicate Gmsh element tag " + std::to_string(element_tag));
        }
      } else {
        const auto tag = load_gmsh_field<std::int32_t>(at, swap);
        if (tag < 1) return ConvertError::invalid("Gmsh element tag must be positive");
        if (!seen.insert(static_cast<std::uint64_t>(tag), met_tags)) {
          return ConvertError::invalid("duplicate Gmsh element tag " + std::to_string(tag));
        }
        element_tag = static_cast<std::uint64_t>(tag);
      }
      at += field;
      room.tags[e] = element_tag;
      for (std::uint64_t k = 0; k < node_count; ++k, at += field) {
        std::uint64_t node = 0;
        if (v41) {
          node = load(at);
          if (node == 0 || !points.contains(node)) {
            return ConvertError::invalid("Gmsh element " + std::to_string(element_tag) +
                                         " references invalid or unknown node " + std::to_string(node));
          }
        } else {
          const auto n = load_gmsh_field<std::int32_t>(at, swap);
          if (n < 1) return ConvertError::invalid("Gmsh element node tag must be positive");
          node = static_cast<std::uint64_t>(n);
          if (!points.contains(node)) {
            return ConvertError::invalid("Gmsh element " + std::to_string(element_tag) + " references unknown node " +
                                         std::to_string(node));
          }
        }
        if (k < corner_count) *corner++ = node;
      }
    }
    cursor.pos += static_cast<std::size_t>(block.size * block.record);
    return ok_status();
  }

  // A block the data may not hold whole: read field by field, each read checked with its
  // own message.
  Status read_block_fields(const Msh4ElementBlock& block) {
    const auto met_tags = met();
    std::array<std::uint64_t, 8> corners{};
    for (std::uint64_t e = 0; e < block.size; ++e) {
      std::uint64_t element_tag = 0;
      if (v41) {
        std::uint64_t tag = 0;
        LQ_NEXT_SIZE_T(cursor, tag, "element tag");
        if (tag < min_tag || tag > max_tag || !seen.insert(tag, met_tags)) {
          return ConvertError::invalid("invalid or duplicate Gmsh element tag " + std::to_string(tag));
        }
        element_tag = tag;
      } else {
        Result<std::int32_t> tag = read_gmsh_i32(cursor, "element tag");
        if (!tag) return std::move(tag).error();
        if (*tag < 1) return ConvertError::invalid("Gmsh element tag must be positive");
        if (!seen.insert(static_cast<std::uint64_t>(*tag), met_tags)) {
          return ConvertError::invalid("duplicate Gmsh element tag " + std::to_string(*tag));
        }
        element_tag = static_cast<std::uint64_t>(*tag);
      }
      for (std::uint64_t k = 0; k < block.shape.node_count; ++k) {
        std::uint64_t node = 0;
        if (v41) {
          LQ_NEXT_SIZE_T(cursor, node, "element node tag");
          if (node == 0 || !points.contains(node)) {
            return ConvertError::invalid("Gmsh element " + std::to_string(element_tag) +
                                         " references invalid or unknown node " + std::to_string(node));
          }
        } else {
          Result<std::int32_t> n = read_gmsh_i32(cursor, "element node tag");
          if (!n) return std::move(n).error();
          if (*n < 1) return ConvertError::invalid("Gmsh element node tag must be positive");
          node = static_cast<std::uint64_t>(*n);
          if (!points.contains(node)) {
            return ConvertError::invalid("Gmsh element " + std::to_string(element_tag) + " references unknown node " +
                                         std::to_string(node));
          }
        }
        if (k < block.corner_count) corners[k] = node;
      }
      elements.push_back(element_tag, block.shape.shape,
                         std::span<const std::uint64_t>(corners.data(), block.corner_count));
    }
    return ok_status();
  }
};

Status read_binary_msh4_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements,
                                 std::uint64_t& connectivity_total, bool v41) {
  Msh4ElementSection section{.cursor = cursor,
                             .points = points,
                             .elements = elements,
                             .connectivity_total = connectivity_total,
                             .v41 = v41,
                             .version = v41 ? "Gmsh MSH 4.1" : "Gmsh MSH 4.0"};
  LQ_ASSIGN_OR_RETURN(const std::uint64_t blocks, section.read_header());
  for (std::uint64_t b = 0; b < blocks; ++b) {
    LQ_ASSIGN_OR_RETURN(const Msh4ElementBlock block, section.read_block_header());
    const std::size_t left = cursor.data.size() - std::min(cursor.pos, cursor.data.size());
    if (block.size != 0 && left / block.record >= block.size) {
      LQ_TRY(section.take_whole_block(block));
    } else {
      LQ_TRY(section.read_block_fields(block));
    }
  }
  if (section.seen.size() != section.count) {
    return ConvertError::invalid(section.version + " element blocks do not match the declared total");
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndElements");
}

}  // namespace

Status read_gmsh_entity_counts(GmshBinaryCursor& cursor, const char* const (&labels)[4], std::uint64_t (&counts)[4]) {
  std::uint64_t total = 0;
  for (int k = 0; k < 4; ++k) {
    Result<std::uint64_t> n = read_gmsh_size_t(cursor, labels[k]);
    if (!n) return std::move(n).error();
    counts[k] = *n;
  }
  for (const std::uint64_t n : counts) {
    if (total > UINT64_MAX - n) return ConvertError::limit("Gmsh entity count overflowed");
    total += n;
  }
  if (total > kEntityTagLimit)
    return ConvertError::limit("Gmsh entity count exceeds " + std::to_string(kEntityTagLimit));
  return {};
}

Status skip_gmsh_msh40_binary_entities(GmshBinaryCursor& cursor) { return skip_binary_entities(cursor, false); }
Status skip_gmsh_msh41_binary_entities(GmshBinaryCursor& cursor) { return skip_binary_entities(cursor, true); }

Status read_gmsh_msh40_binary_nodes(GmshBinaryCursor& cursor, GmshPointMap& points) {
  return read_binary_msh4_nodes(cursor, points, false);
}
Status read_gmsh_msh41_binary_nodes(GmshBinaryCursor& cursor, GmshPointMap& points) {
  return read_binary_msh4_nodes(cursor, points, true);
}

Status read_gmsh_msh40_binary_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements,
                                       std::uint64_t& connectivity_total) {
  return read_binary_msh4_elements(cursor, points, elements, connectivity_total, false);
}
Status read_gmsh_msh41_binary_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements,
                                       std::uint64_t& connectivity_total) {
  return read_binary_msh4_elements(cursor, points, elements, connectivity_total, true);
}

Status read_gmsh_binary_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements) {
  Result<std::uint64_t> count = read_gmsh_count_line(cursor, "element");
  if (!count) return std::move(count).error();
  if (*count > kGmshMaxElements) {
    return ConvertError::limit("Gmsh element count exceeds " + std::to_string(kGmshMaxElements));
  }
  elements.reserve(elements.size() + static_cast<std::size_t>(*count));
  GmshTagSet seen;
  seen.reserve(static_cast<std::size_t>(*count));
  std::uint64_t done = 0;
  while (done < *count) {
    Result<std::int32_t> type = read_gmsh_i32(cursor, "element type");
    if (!type) return std::move(type).error();
    if (*type < 0) return ConvertError::invalid("invalid Gmsh element type");
    Result<std::int32_t> in_block = read_gmsh_i32(cursor, "element block count");
    if (!in_block) return std::move(in_block).error();
    if (*in_block < 0) return ConvertError::invalid("invalid Gmsh element block count");
    Result<std::int32_t> tag_count = read_gmsh_i32(cursor, "element tag count");
    if (!tag_count) return std::move(tag_count).error();
    if (*tag_count < 0) return ConvertError::invalid("invalid Gmsh element tag count");
    const auto size = static_cast<std::uint64_t>(*in_block);
    if (size == 0 || size > *count - done || static_cast<std::uint64_t>(*tag_count) > kLegacyTagLimit) {
      return ConvertError::invalid("invalid binary Gmsh element block dimensions");
    }
    const std::optional<GmshElementShape> shape = gmsh_element_shape(static_cast<std::uint64_t>(*type));
    if (!shape) return ConvertError::unsupported("Gmsh element type " + std::to_string(*type) + " is not supported");
    // A shape that draws nothing (a point) keeps no corners.
    const auto corner_count =
        static_cast<std::uint8_t>(cell_edge_count(shape->shape, shape->corner_count) == 0 ? 0 : shape->corner_count);
    const std::uint64_t record = (1 + static_cast<std::uint64_t>(*tag_count) + shape->node_count) * 4;
    const std::size_t left = cursor.data.size() - std::min(cursor.pos, cursor.data.size());
    if (left / record >= size) {
      // The whole block is there: its records are read straight into the list, with the
      // checks of the field-by-field reads below and their messages.
      const GmshElementList::BlockRoom room =
          elements.add_block(shape->shape, corner_count, static_cast<std::size_t>(size));
      const std::uint8_t* at = cursor.data.data() + cursor.pos;
      const bool swap = cursor.swap;
      std::uint64_t* corner = room.corners.data();
      for (std::size_t e = 0; e < room.tags.size(); ++e) {
        const auto tag = load_gmsh_field<std::int32_t>(at, swap);
        if (tag < 1) return ConvertError::invalid("Gmsh element tag must be positive");
        if (!seen.insert(static_cast<std::uint64_t>(tag))) {
          return ConvertError::invalid("duplicate Gmsh element tag " + std::to_string(tag));
        }
        room.tags[e] = static_cast<std::uint64_t>(tag);
        at += 4 * (1 + static_cast<std::size_t>(*tag_count));
        for (std::uint64_t k = 0; k < shape->node_count; ++k, at += 4) {
          const auto n = load_gmsh_field<std::int32_t>(at, swap);
          if (n < 1) return ConvertError::invalid("Gmsh element node tag must be positive");
          if (!points.contains(static_cast<std::uint64_t>(n))) {
            return ConvertError::invalid("Gmsh element " + std::to_string(tag) + " references unknown node " +
                                         std::to_string(n));
          }
          if (k < corner_count) *corner++ = static_cast<std::uint64_t>(n);
        }
      }
      cursor.pos += static_cast<std::size_t>(size * record);
      done += size;
      continue;
    }
    std::array<std::uint64_t, 8> corners{};
    for (std::uint64_t e = 0; e < size; ++e) {
      Result<std::int32_t> tag = read_gmsh_i32(cursor, "element tag");
      if (!tag) return std::move(tag).error();
      if (*tag < 1) return ConvertError::invalid("Gmsh element tag must be positive");
      if (!seen.insert(static_cast<std::uint64_t>(*tag))) {
        return ConvertError::invalid("duplicate Gmsh element tag " + std::to_string(*tag));
      }
      if (Status s = skip_gmsh_bytes(cursor, static_cast<std::uint64_t>(*tag_count), 4, "element metadata tag"); !s) {
        return s;
      }
      for (std::uint64_t k = 0; k < shape->node_count; ++k) {
        Result<std::int32_t> n = read_gmsh_i32(cursor, "element node tag");
        if (!n) return std::move(n).error();
        if (*n < 1) return ConvertError::invalid("Gmsh element node tag must be positive");
        if (!points.contains(static_cast<std::uint64_t>(*n))) {
          return ConvertError::invalid("Gmsh element " + std::to_string(*tag) + " references unknown node " +
                                       std::to_string(*n));
        }
        if (k < corner_count) corners[k] = static_cast<std::uint64_t>(*n);
      }
      elements.push_back(static_cast<std::uint64_t>(*tag), shape->shape,
                         std::span<const std::uint64_t>(corners.data(), corner_count));
    }
    done += size;
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndElements");
}

}  // namespace lq

#undef LQ_NEXT_SIZE_T
