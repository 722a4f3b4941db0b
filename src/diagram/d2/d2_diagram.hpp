// The D2 reader: a line-oriented subset of D2 (nodes with labels and shapes, container
// blocks, connections with the four operators, chains, labels, the title, comments) read
// into one Graph for the graph renderer.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "diagram/graph.hpp"

namespace lq {

// Fails with InvalidInput "no nodes or connections found in D2 file" when nothing declares a
// node, and with LimitExceeded ("D2 input exceeds maximum nodes (200000)") over the caps.
Result<Graph> parse_d2(std::string_view text);
GraphNodeShape parse_d2_shape(std::string_view text);

}  // namespace lq
