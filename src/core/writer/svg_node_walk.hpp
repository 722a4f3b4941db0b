// Walks over the node trees of a page, and the questions the page writer asks of them.
//
// Groups nest as deep as a producer makes them, and producers build them from untrusted
// input, so no walk here recurses: each keeps its own stack of open child lists on the heap.
// The serialisers still refuse trees deeper than kMaxNodeNesting, because the indentation of
// the page file grows with the depth and no reader of the file accepts unbounded nesting.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

// The deepest group nesting a page file may have: a node inside this many groups is still
// written; one inside more is refused with kNodeNestingMessage.
inline constexpr std::size_t kMaxNodeNesting = 4096;
inline constexpr const char* kNodeNestingMessage = "page node nesting exceeds 4096 levels";

const NodeMeta& node_meta(const Node& node);
std::string_view node_id(const Node& node);

// Calls visit(node, nesting) for every node of `roots` and their descendants in document
// order, a group before its children; nesting is 0 for the roots. Stops early, returning
// false, when visit returns false. Allocates only when it enters a group.
template <class Visit>
bool walk_nodes(const std::vector<Node>& roots, Visit&& visit) {
  struct Span {
    const Node* next;
    const Node* end;
  };
  Span current{roots.data(), roots.data() + roots.size()};
  std::vector<Span> parents;
  for (;;) {
    if (current.next == current.end) {
      if (parents.empty()) return true;
      current = parents.back();
      parents.pop_back();
      continue;
    }
    const Node& node = *current.next++;
    if (!visit(node, parents.size())) return false;
    if (const auto* group = std::get_if<GroupNode>(&node.v); group != nullptr && !group->nodes.empty()) {
      parents.push_back(current);
      current = {group->nodes.data(), group->nodes.data() + group->nodes.size()};
    }
  }
}

// LimitExceeded with kNodeNestingMessage when a node of the trees is nested too deeply.
Status check_node_nesting(const std::vector<Node>& roots);

// The same for one tree, its root at nesting 0.
Status check_tree_nesting(const Node& root);

// The whole page: its nodes and the contents of its masks and patterns.
Status check_page_nesting(const Page& page);

bool paint_is_gradient(const Paint& paint);

// Whether a fill or stroke of the node or a descendant is a linear or radial gradient.
bool node_uses_gradient(const Node& node);

// Whether the node or a descendant has an outer shadow, a glow or an image effect.
bool node_has_effects(const Node& node);
bool meta_has_effects(const NodeMeta& meta);

// Whether the node or a descendant names a clip path or draws glyph outlines by reference:
// what the writer resolves through the page's clip paths and glyph table.
bool node_uses_page_tables(const Node& node);

// The name part of a node's effect filter: "outer-shadow", "glow", "image-effects", or
// "drawingml-effects" for two or three kinds together; empty when the meta has none.
std::string_view effect_suffix(const NodeMeta& meta);

}  // namespace lq
