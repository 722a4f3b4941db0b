#include "core/page.hpp"

#include <algorithm>
#include <iterator>

namespace lq {
namespace {

// Producers may push to `warnings` directly; whenever the index no longer has one entry per
// warning it is rebuilt from the list before it is trusted.
void sync_warning_index(Page& page) {
  if (page.warning_index.size() == page.warnings.size()) return;
  page.warning_index.clear();
  page.warning_index.reserve(page.warnings.size());
  for (const std::string& w : page.warnings) page.warning_index.insert(w);
}

// Everything of a group except its children.
GroupNode group_without_children(const GroupNode& g) {
  GroupNode copy;
  copy.id = g.id;
  copy.transform = g.transform;
  copy.opacity = g.opacity;
  copy.clip_id = g.clip_id;
  copy.meta = g.meta;
  return copy;
}

}  // namespace

Node::Node(const Node& other) : v(PathNode{}) {
  const auto* root = std::get_if<GroupNode>(&other.v);
  if (root == nullptr) {
    v = other.v;
    return;
  }
  v = group_without_children(*root);
  struct Pending {
    const GroupNode* from;
    GroupNode* to;
  };
  std::vector<Pending> work{{root, &std::get<GroupNode>(v)}};
  while (!work.empty()) {
    const Pending item = work.back();
    work.pop_back();
    // Reserved in full: the pointers kept in `work` into this list must stay valid.
    item.to->nodes.reserve(item.from->nodes.size());
    for (const Node& child : item.from->nodes) {
      if (const auto* group = std::get_if<GroupNode>(&child.v)) {
        item.to->nodes.emplace_back(group_without_children(*group));
        work.push_back({group, &std::get<GroupNode>(item.to->nodes.back().v)});
      } else {
        item.to->nodes.push_back(child);
      }
    }
  }
}

std::uint64_t node_count_of(const Node& node) {
  const auto* set = std::get_if<PathSetNode>(&node.v);
  return set != nullptr && set->item_path && set->ungrouped ? set->items.size() : 1;
}

std::uint64_t node_list_count(const std::vector<Node>& nodes) {
  std::uint64_t count = 0;
  for (const Node& node : nodes) count += node_count_of(node);
  return count;
}

Node& Node::operator=(const Node& other) {
  if (this != &other) *this = Node(other);
  return *this;
}

Node::~Node() {
  auto* group = std::get_if<GroupNode>(&v);
  if (group == nullptr || group->nodes.empty()) return;
  // Children that are leaves or empty groups are destroyed by the member destructors
  // without descending further; only deeper trees take the work list.
  const bool deeper = std::any_of(group->nodes.begin(), group->nodes.end(), [](const Node& child) {
    const auto* g = std::get_if<GroupNode>(&child.v);
    return g != nullptr && !g->nodes.empty();
  });
  if (!deeper) return;
  std::vector<Node> pending = std::move(group->nodes);
  while (!pending.empty()) {
    auto* child = std::get_if<GroupNode>(&pending.back().v);
    if (child == nullptr || child->nodes.empty()) {
      pending.pop_back();  // holds no children: destroyed without descending
      continue;
    }
    std::vector<Node> children = std::move(child->nodes);
    pending.pop_back();
    pending.insert(pending.end(), std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
  }
}

Page new_page(std::uint64_t number, std::string_view source_format, double width, double height) {
  Page page;
  page.number = number;
  page.source_format = std::string(source_format);
  page.width = width;
  page.height = height;
  return page;
}

void add_warning(Page& page, std::string text) {
  sync_warning_index(page);
  if (page.warning_index.contains(text)) return;
  page.warning_index.insert(text);
  page.warnings.push_back(std::move(text));
}

void add_warning_str(Page& page, std::string_view text) {
  sync_warning_index(page);
  if (page.warning_index.contains(text)) return;
  page.warning_index.emplace(text);
  page.warnings.emplace_back(text);
}

void add_warning_to_list(std::vector<std::string>& list, std::string_view text) {
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.emplace_back(text);
}

std::vector<std::string> dedup_strings(std::vector<std::string> list) {
  std::vector<std::string> kept;
  kept.reserve(list.size());
  for (std::string& s : list) {
    if (std::find(kept.begin(), kept.end(), s) == kept.end()) kept.push_back(std::move(s));
  }
  return kept;
}

std::vector<std::string> dedup_strings_hashed(std::vector<std::string> list) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(list.size());
  std::vector<std::string> kept;
  kept.reserve(list.size());
  // The views point into `kept`, which never reallocates (its capacity is reserved), so
  // each view stays valid while the loop runs.
  for (std::string& s : list) {
    if (seen.contains(std::string_view(s))) continue;
    kept.push_back(std::move(s));
    seen.insert(std::string_view(kept.back()));
  }
  return kept;
}

}  // namespace lq
