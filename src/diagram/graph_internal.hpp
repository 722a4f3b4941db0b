// Private to the graph renderer: the layout constants and the result of the layout that
// the drawing reads.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "diagram/graph.hpp"

namespace lq::diagram {

inline constexpr double kBoxWidth = 130;
inline constexpr double kBoxHeight = 46;
inline constexpr double kBoxGap = 40;
inline constexpr double kBoxPitch = kBoxWidth + kBoxGap;
inline constexpr double kTop = 40;
inline constexpr double kLayerGap = 60;
inline constexpr double kLayerPitch = kBoxHeight + kLayerGap;
inline constexpr double kSideMargin = 40;
inline constexpr double kMinPageWidth = 300;
inline constexpr double kBottomMargin = 40;

inline constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

struct BoxCorner {
  double x = 0;
  double y = 0;
};

struct GraphLayout {
  // Per node: the index of the first node with the same id; its corner is the box of all.
  std::vector<std::uint32_t> canonical;
  // Per node index (canonical ones are set): the top-left corner of its box.
  std::vector<BoxCorner> corners;
  // Per edge: the canonical indices of its ends, kNoNode when an end names no node.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edge_ends;
  double width = 0;
  double height = 0;
};

GraphLayout layout_graph(const Graph& graph);

}  // namespace lq::diagram
