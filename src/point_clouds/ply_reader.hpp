// The PLY reader: a PLY stream (header version 1.0, ASCII or binary of either byte order)
// read into a checked point or face model. It serves PLY files from the CAD front door and
// the PLY text that every other point-cloud reader writes as its intermediate.
//
// Accepted: one "vertex" element of scalar properties with x, y and z; an optional "face"
// element with one vertex_indices list. Face properties beside that list and elements other
// than vertex and face are read past (ASCII by their tokens, binary by their sizes) so that
// meshes with per-face colours or extra elements still draw. In a point cloud (no faces) a
// vertex with a non-finite or out-of-range coordinate is omitted and counted; in a mesh it
// fails, since faces name vertices by position.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "point_clouds/point_byte_reader.hpp"

namespace lq {

inline constexpr std::uint64_t kPlyVertexLimit = 1000000;
inline constexpr std::uint64_t kPlyFaceLimit = 200000;

enum class PlyScalarType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

enum class ColorPropertyState { Complete, Partial, Absent };

struct PointColor {
  bool valid = false;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct PlyFace {
  std::vector<std::uint64_t> indices;
  std::array<double, 3> normal = {0, 0, 1};
  double mean_depth = 0;
};

struct PlyModel {
  std::vector<std::array<double, 3>> vertices;
  std::vector<PlyFace> faces;
  std::vector<PointColor> colors;  // one per kept vertex when no face element is declared
  std::uint64_t invalid_color_count = 0;
  std::uint64_t omitted_vertex_count = 0;  // point clouds only: unusable coordinates
  ColorPropertyState color_state = ColorPropertyState::Absent;
  std::uint64_t face_count = 0;
  // Elements other than vertex and face (edges, materials, ...) are not drawn; one notice
  // names each that holds records.
  std::vector<std::string> notices;
};

Result<PlyModel> read_ply_model(PointByteReader& reader);

std::optional<PlyScalarType> parse_ply_type_name(std::string_view name);

// Position of the first name of exactly one character equal to `letter`, ignoring ASCII case.
std::optional<std::size_t> find_letter_property(const std::vector<std::string_view>& names, char letter);

}  // namespace lq
