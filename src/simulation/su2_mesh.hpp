// SU2 native meshes: the line split with its limits, the section reader, the mesh build and
// the page stamp that lays the boundary-marker edges over the drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

enum class Su2ElementKind { Line, Triangle, Quadrilateral, Tetrahedron, Hexahedron, Prism, Pyramid };

struct Su2Element {
  std::vector<std::uint64_t> nodes;
  bool is_marker = false;
  Su2ElementKind kind = Su2ElementKind::Line;
};

struct Su2Point {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct Su2Mesh {
  std::vector<Su2Point> points;
  std::vector<Su2Element> elements;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> marker_edges;
  std::uint64_t ndime = 0;
  std::uint64_t nmark = 0;
  std::vector<std::string> warnings;
};

// The lines of the text (one "\r" before each "\n" removed), under the line count and line
// length limits.
Result<std::vector<std::string_view>> split_su2_lines(std::string_view text);
Result<Su2Mesh> parse_su2_mesh(const std::vector<std::string_view>& lines);

// The whole SU2 sequence over text already checked for UTF-8: lines, reader, mesh build,
// notices, and the page through the marker overlay into `sink`.
ConvertResult render_su2_text(std::string_view text, PageSink& sink);

}  // namespace lq
