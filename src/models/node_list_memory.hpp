// The memory of a page's node list when a model page holds one node per face: tens of
// thousands of nodes of about a kilobyte each, made once and dropped once. Backing that list
// with large pages, where the system offers them, spares the thousands of small page faults
// its first writes would take; what is drawn does not depend on it.
#pragma once

#include <vector>

#include "core/page.hpp"

namespace lq {

// Reserves room for `count` nodes in `nodes` (empty) and asks for large pages for it.
void reserve_face_nodes(std::vector<Node>& nodes, std::size_t count);

}  // namespace lq
