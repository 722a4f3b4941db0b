// Text MSH 4.0 and 4.1: the $Nodes and $Elements sections read as one token stream each,
// nodes into the point map and elements straight into drawable cells.
#include <cmath>
#include <string>
#include <unordered_set>

#include "simulation/gmsh_common.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kMsh4CountLimit = 1000000;
constexpr double kMsh4CoordinateLimit = 1e12;

struct Msh4TextVersion {
  bool v41 = false;
  std::string label() const { return v41 ? "Gmsh MSH 4.1" : "Gmsh MSH 4.0"; }
};

bool usable_coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMsh4CoordinateLimit; }

// Reads x, y, z and the block's parametric values of one node and inserts it.
Status read_text_node_body(GmshTokenStream& tokens, const Msh4TextVersion& version, std::uint64_t tag,
                           std::uint64_t dimension, bool parametric, GmshPointMap& points) {
  double xyz[3];
  static constexpr const char* kLabels[3] = {"node x coordinate", "node y coordinate", "node z coordinate"};
  for (int k = 0; k < 3; ++k) {
    Result<double> v = next_gmsh_real(tokens, kLabels[k]);
    if (!v) return std::move(v).error();
    xyz[k] = *v;
  }
  if (!usable_coordinate(xyz[0]) || !usable_coordinate(xyz[1]) || !usable_coordinate(xyz[2])) {
    return ConvertError::invalid(version.label() + " node has a non-finite or out-of-range coordinate");
  }
  if (parametric) {
    for (std::uint64_t k = 0; k < dimension; ++k) {
      Result<double> u = next_gmsh_real(tokens, "node parameter");
      if (!u) return std::move(u).error();
      if (!std::isfinite(*u)) return ConvertError::invalid("Gmsh node has a non-finite parametric coordinate");
    }
  }
  points.insert_or_assign(tag, MeshPoint{xyz[0], xyz[1], std::nullopt, xyz[2]});
  return {};
}

Result<GmshPointMap> read_msh4_text_nodes(std::span<const std::string_view> lines, const Msh4TextVersion& version) {
  Result<std::span<const std::string_view>> section = find_gmsh_section(lines, "Nodes");
  if (!section) return std::move(section).error();
  GmshTokenStream tokens(*section);
  Result<std::uint64_t> blocks = next_gmsh_count(tokens, "node block count");
  if (!blocks) return std::move(blocks).error();
  Result<std::uint64_t> count = next_gmsh_count(tokens, "node count");
  if (!count) return std::move(count).error();
  std::uint64_t min_tag = 0, max_tag = 0;
  if (version.v41) {
    Result<std::uint64_t> lo = next_gmsh_count(tokens, "minimum node tag");
    if (!lo) return std::move(lo).error();
    Result<std::uint64_t> hi = next_gmsh_count(tokens, "maximum node tag");
    if (!hi) return std::move(hi).error();
    min_tag = *lo;
    max_tag = *hi;
  }
  if (*blocks > kMsh4CountLimit || *count > kMsh4CountLimit) {
    return ConvertError::limit(version.label() + " node or block count exceeds " + std::to_string(kMsh4CountLimit));
  }
  if (version.v41 && *count != 0 && min_tag - 1 >= max_tag) {
    return ConvertError::invalid("invalid Gmsh node tag range");
  }
  GmshPointMap points;
  points.reserve(static_cast<std::size_t>(*count));
  std::vector<std::uint64_t> block_tags;
  for (std::uint64_t b = 0; b < *blocks; ++b) {
    std::uint64_t header[4];
    static constexpr const char* kHeader40[4] = {"node entity tag", "node entity dimension", "parametric flag",
                                                 "node block size"};
    static constexpr const char* kHeader41[4] = {"node entity dimension", "node entity tag", "parametric flag",
                                                 "node block size"};
    for (int k = 0; k < 4; ++k) {
      Result<std::uint64_t> v = next_gmsh_count(tokens, version.v41 ? kHeader41[k] : kHeader40[k]);
      if (!v) return std::move(v).error();
      header[k] = *v;
    }
    const std::uint64_t dimension = version.v41 ? header[0] : header[1];
    const std::uint64_t parametric = header[2], size = header[3];
    if (dimension > 3 || parametric > 1)
      return ConvertError::invalid("invalid " + version.label() + " node block header");
    const std::uint64_t room = *count > points.size() ? *count - points.size() : 0;
    if (size > room) {
      return ConvertError::invalid(version.v41 ? "Gmsh node block sizes exceed the declared node count"
                                               : "Gmsh MSH 4.0 node block sizes exceed the declared node count");
    }
    if (!version.v41) {
      for (std::uint64_t n = 0; n < size; ++n) {
        Result<std::uint64_t> tag = next_gmsh_count(tokens, "node tag");
        if (!tag) return std::move(tag).error();
        if (*tag == 0 || points.contains(*tag)) {
          return ConvertError::invalid("invalid or duplicate Gmsh node tag " + std::to_string(*tag));
        }
        if (Status s = read_text_node_body(tokens, version, *tag, dimension, parametric == 1, points); !s) {
          return std::move(s).error();
        }
      }
      continue;
    }
    block_tags.clear();
    block_tags.reserve(static_cast<std::size_t>(size));
    for (std::uint64_t n = 0; n < size; ++n) {
      Result<std::uint64_t> tag = next_gmsh_count(tokens, "node tag");
      if (!tag) return std::move(tag).error();
      if (*tag < min_tag || *tag > max_tag || points.contains(*tag)) {
        return ConvertError::invalid("invalid or duplicate Gmsh node tag " + std::to_string(*tag));
      }
      block_tags.push_back(*tag);
    }
    for (const std::uint64_t tag : block_tags) {
      if (Status s = read_text_node_body(tokens, version, tag, dimension, parametric == 1, points); !s) {
        return std::move(s).error();
      }
    }
  }
  if (points.size() != *count || tokens.next()) {
    return ConvertError::invalid(version.label() + " node blocks do not match the declared total");
  }
  return points;
}

Status read_msh4_text_elements(std::span<const std::string_view> lines, const Msh4TextVersion& version,
                               const GmshPointMap& points,
                               const std::unordered_map<std::uint64_t, double>& element_scalars, MeshCells& cells) {
  Result<std::span<const std::string_view>> section = find_gmsh_section(lines, "Elements");
  if (!section) return std::move(section).error();
  GmshTokenStream tokens(*section);
  Result<std::uint64_t> blocks = next_gmsh_count(tokens, "element block count");
  if (!blocks) return std::move(blocks).error();
  Result<std::uint64_t> count = next_gmsh_count(tokens, "element count");
  if (!count) return std::move(count).error();
  std::uint64_t min_tag = 0, max_tag = 0;
  if (version.v41) {
    Result<std::uint64_t> lo = next_gmsh_count(tokens, "minimum element tag");
    if (!lo) return std::move(lo).error();
    Result<std::uint64_t> hi = next_gmsh_count(tokens, "maximum element tag");
    if (!hi) return std::move(hi).error();
    min_tag = *lo;
    max_tag = *hi;
  }
  if (*blocks > kMsh4CountLimit) {
    return ConvertError::limit(version.label() + " element or block count exceeds " + std::to_string(kMsh4CountLimit));
  }
  if (*count > kGmshMaxElements) {
    return ConvertError::limit(version.label() + " element count exceeds " + std::to_string(kGmshMaxElements));
  }
  if (version.v41 && *count != 0 && min_tag - 1 >= max_tag) {
    return ConvertError::invalid("invalid Gmsh element tag range");
  }
  GmshTagSet seen;
  seen.reserve(static_cast<std::size_t>(*count));
  std::vector<std::uint64_t> nodes;
  for (std::uint64_t b = 0; b < *blocks; ++b) {
    std::uint64_t header[4];
    static constexpr const char* kHeader40[4] = {"element entity tag", "element entity dimension", "element type",
                                                 "element block size"};
    static constexpr const char* kHeader41[4] = {"element entity dimension", "element entity tag", "element type",
                                                 "element block size"};
    for (int k = 0; k < 4; ++k) {
      Result<std::uint64_t> v = next_gmsh_count(tokens, version.v41 ? kHeader41[k] : kHeader40[k]);
      if (!v) return std::move(v).error();
      header[k] = *v;
    }
    const std::uint64_t dimension = version.v41 ? header[0] : header[1];
    const std::uint64_t type = header[2], size = header[3];
    const std::uint64_t room = *count > seen.size() ? *count - seen.size() : 0;
    if (dimension > 3 || size > room) {
      return ConvertError::invalid("invalid " + version.label() + " element block header");
    }
    const std::optional<GmshElementShape> shape = gmsh_element_shape(type);
    if (!shape) return ConvertError::unsupported("Gmsh element type " + std::to_string(type) + " is not supported");
    for (std::uint64_t e = 0; e < size; ++e) {
      Result<std::uint64_t> tag = next_gmsh_count(tokens, "element tag");
      if (!tag) return std::move(tag).error();
      const bool outside = version.v41 ? (*tag < min_tag || *tag > max_tag) : *tag == 0;
      if (outside || !seen.insert(*tag)) {
        return ConvertError::invalid("invalid or duplicate Gmsh element tag " + std::to_string(*tag));
      }
      nodes.clear();
      for (std::uint64_t k = 0; k < shape->node_count; ++k) {
        Result<std::uint64_t> node = next_gmsh_count(tokens, "element node tag");
        if (!node) return std::move(node).error();
        if (!points.contains(*node)) {
          return ConvertError::invalid("Gmsh element " + std::to_string(*tag) + " references unknown node " +
                                       std::to_string(*node));
        }
        nodes.push_back(*node);
      }
      const std::span<const std::uint64_t> corners(nodes.data(), static_cast<std::size_t>(shape->corner_count));
      const auto scalar = element_scalars.find(*tag);
      append_cell_edges(cells, shape->shape, corners,
                        scalar == element_scalars.end() ? std::nullopt : std::optional<double>(scalar->second));
    }
  }
  if (seen.size() != *count || tokens.next()) {
    return ConvertError::invalid(version.label() + " element blocks do not match the declared total");
  }
  return {};
}

Result<Mesh> read_msh4_text_mesh(std::span<const std::string_view> lines, const Msh4TextVersion& version,
                                 const std::unordered_map<std::uint64_t, double>& element_scalars) {
  Result<GmshPointMap> points = read_msh4_text_nodes(lines, version);
  if (!points) return std::move(points).error();
  Mesh mesh;
  mesh.points = std::move(*points);
  mesh.cells.thin_past(kGmshMaxCells);
  if (Status s = read_msh4_text_elements(lines, version, mesh.points, element_scalars, mesh.cells); !s) {
    return std::move(s).error();
  }
  mesh.name = version.label() + " FEA Mesh";
  return mesh;
}

}  // namespace

Result<Mesh> read_gmsh_msh40_text_mesh(std::span<const std::string_view> lines,
                                       const std::unordered_map<std::uint64_t, double>& element_scalars) {
  return read_msh4_text_mesh(lines, Msh4TextVersion{false}, element_scalars);
}

Result<Mesh> read_gmsh_msh41_text_mesh(std::span<const std::string_view> lines,
                                       const std::unordered_map<std::uint64_t, double>& element_scalars) {
  return read_msh4_text_mesh(lines, Msh4TextVersion{true}, element_scalars);
}

}  // namespace lq
