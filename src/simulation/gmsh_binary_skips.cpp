// The binary MSH 4.1 sections the drawing does not use: periodic links, ghost elements,
// parametrizations and partitioned entities. Each is passed over field by field as its own
// counts give it, so that its binary body is never taken for a section marker, and must end
// at its end marker. Every record consumes bytes, so a count larger than the file ends the
// walk as a truncation, not as a loop.
#include <string>

#include "simulation/gmsh_binary.hpp"

namespace lq {

namespace {

Status skip_ints(GmshBinaryCursor& cursor, std::uint64_t count, std::string_view label) {
  return skip_gmsh_bytes(cursor, count, 4, label);
}

Status skip_reals(GmshBinaryCursor& cursor, std::uint64_t count, std::string_view label) {
  return skip_gmsh_bytes(cursor, count, 8, label);
}

// A size_t count followed by that many fields of `width` bytes.
Status skip_counted(GmshBinaryCursor& cursor, std::uint64_t width, std::string_view count_label,
                    std::string_view label) {
  Result<std::uint64_t> count = read_gmsh_size_t(cursor, count_label);
  if (!count) return std::move(count).error();
  return skip_gmsh_bytes(cursor, *count, width, label);
}

Status skip_periodic(GmshBinaryCursor& cursor) {
  Result<std::uint64_t> links = read_gmsh_size_t(cursor, "periodic link count");
  if (!links) return std::move(links).error();
  for (std::uint64_t i = 0; i < *links; ++i) {
    if (Status s = skip_ints(cursor, 3, "periodic link entities"); !s) return s;
    if (Status s = skip_counted(cursor, 8, "periodic affine value count", "periodic affine value"); !s) return s;
    Result<std::uint64_t> pairs = read_gmsh_size_t(cursor, "periodic node pair count");
    if (!pairs) return std::move(pairs).error();
    if (Status s = skip_gmsh_bytes(cursor, *pairs, 2 * cursor.size_t_width, "periodic node pair"); !s) return s;
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndPeriodic");
}

Status skip_ghost_elements(GmshBinaryCursor& cursor) {
  Result<std::uint64_t> count = read_gmsh_size_t(cursor, "ghost element count");
  if (!count) return std::move(count).error();
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (Status s = skip_gmsh_bytes(cursor, 1, cursor.size_t_width, "ghost element tag"); !s) return s;
    if (Status s = skip_ints(cursor, 1, "ghost element partition"); !s) return s;
    if (Status s = skip_counted(cursor, 4, "ghost partition count", "ghost partition tag"); !s) return s;
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndGhostElements");
}

// Curves carry x, y, z and u per node; surfaces x, y, z, u, v and two curvature directions
// per node, then triangles of three node indices.
Status skip_parametrizations(GmshBinaryCursor& cursor) {
  Result<std::uint64_t> curves = read_gmsh_size_t(cursor, "curve parametrization count");
  if (!curves) return std::move(curves).error();
  Result<std::uint64_t> surfaces = read_gmsh_size_t(cursor, "surface parametrization count");
  if (!surfaces) return std::move(surfaces).error();
  for (std::uint64_t i = 0; i < *curves; ++i) {
    if (Status s = skip_ints(cursor, 1, "curve parametrization tag"); !s) return s;
    if (Status s = skip_counted(cursor, 4 * 8, "curve parametrization node count", "curve parametrization node"); !s) {
      return s;
    }
  }
  for (std::uint64_t i = 0; i < *surfaces; ++i) {
    if (Status s = skip_ints(cursor, 1, "surface parametrization tag"); !s) return s;
    Result<std::uint64_t> nodes = read_gmsh_size_t(cursor, "surface parametrization node count");
    if (!nodes) return std::move(nodes).error();
    Result<std::uint64_t> triangles = read_gmsh_size_t(cursor, "surface parametrization triangle count");
    if (!triangles) return std::move(triangles).error();
    if (Status s = skip_gmsh_bytes(cursor, *nodes, 11 * 8, "surface parametrization node"); !s) return s;
    if (Status s = skip_gmsh_bytes(cursor, *triangles, 3 * 4, "surface parametrization triangle"); !s) return s;
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndParametrizations");
}

// The partitions' own entities: a point holds its position, the others a bounding box and
// their bounding entities; each names its parent entity and its partitions.
Status skip_partitioned_entities(GmshBinaryCursor& cursor) {
  if (Result<std::uint64_t> partitions = read_gmsh_size_t(cursor, "partition count"); !partitions) {
    return std::move(partitions).error();
  }
  if (Status s = skip_counted(cursor, 2 * 4, "ghost entity count", "ghost entity"); !s) return s;
  static constexpr const char* kCountLabels[4] = {"partitioned point count", "partitioned curve count",
                                                  "partitioned surface count", "partitioned volume count"};
  std::uint64_t counts[4];
  if (Status s = read_gmsh_entity_counts(cursor, kCountLabels, counts); !s) return s;
  for (int kind = 0; kind < 4; ++kind) {
    const bool point = kind == 0;
    for (std::uint64_t e = 0; e < counts[kind]; ++e) {
      if (Status s = skip_ints(cursor, 3, "partitioned entity tags"); !s) return s;
      if (Status s = skip_counted(cursor, 4, "entity partition count", "entity partition tag"); !s) return s;
      if (Status s = skip_reals(cursor, point ? 3 : 6, point ? "point entity coordinate" : "entity bounding box"); !s) {
        return s;
      }
      if (Status s = skip_counted(cursor, 4, "entity physical tag count", "entity physical tag"); !s) return s;
      if (point) continue;
      if (Status s = skip_counted(cursor, 4, "entity boundary count", "entity boundary tag"); !s) return s;
    }
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndPartitionedEntities");
}

}  // namespace

std::optional<Status> skip_gmsh_msh41_binary_extra_section(GmshBinaryCursor& cursor, std::string_view header) {
  if (header == "$Periodic") return skip_periodic(cursor);
  if (header == "$GhostElements") return skip_ghost_elements(cursor);
  if (header == "$Parametrizations") return skip_parametrizations(cursor);
  if (header == "$PartitionedEntities") return skip_partitioned_entities(cursor);
  return std::nullopt;
}

}  // namespace lq
