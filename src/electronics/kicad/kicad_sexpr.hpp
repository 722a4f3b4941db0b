// The bounded S-expression tree of KiCad boards and schematics: one flat arena of nodes
// over the borrowed text, with the few accessors the readers walk it by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace lq {

inline constexpr std::uint32_t kSexprNone = UINT32_MAX;
inline constexpr std::size_t kSexprMaxDepth = 128;
inline constexpr std::size_t kSexprMaxNodes = 1000000;
inline constexpr std::uint64_t kSexprMaxQuotedBytes = 67108864;
inline constexpr std::size_t kSexprMaxAtomBytes = 16384;

struct SexprNode {
  std::uint32_t first_child = kSexprNone;
  std::uint32_t last_child = kSexprNone;
  std::uint32_t next_sibling = kSexprNone;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool is_list = false;
  bool quoted = false;
};

// An atom's text: borrowed from the tree's text, or owned when escapes were resolved.
class SexprText {
 public:
  SexprText() = default;
  explicit SexprText(std::string_view view) : view_(view) {}
  explicit SexprText(std::string owned) : owned_(std::move(owned)), is_owned_(true) {}
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : view_; }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  std::string_view view_;
  std::string owned_;
  bool is_owned_ = false;
};

struct SexprTree {
  std::vector<SexprNode> nodes;
  std::string_view text;
  std::uint64_t quoted_bytes = 0;

  const SexprNode& node(std::uint32_t index) const { return nodes[index]; }
};

using SexprIndex = std::uint32_t;

// Parses the text (which the tree borrows). Node 0 is the root list over the whole text.
Result<SexprTree> parse_kicad_sexpr(std::string_view text);

std::optional<SexprText> sexpr_atom_text(const SexprTree& tree, SexprIndex node);
std::optional<SexprText> sexpr_head_text(const SexprTree& tree, SexprIndex node);
// The first direct child list whose head is `name`, or kSexprNone.
SexprIndex sexpr_find_child(const SexprTree& tree, SexprIndex node, std::string_view name);
// Argument k (0 is the child after the head) as atom text.
std::optional<SexprText> sexpr_arg_text(const SexprTree& tree, SexprIndex node, std::size_t k);
std::optional<SexprText> sexpr_child_value(const SexprTree& tree, SexprIndex node, std::string_view name);
// Argument k as a finite number of magnitude at most 1000000.
std::optional<double> sexpr_arg_number(const SexprTree& tree, SexprIndex node, std::size_t k);
std::vector<std::string> sexpr_atom_args(const SexprTree& tree, SexprIndex node);
// True when a direct atom child reads "hide", or a child list (hide yes) says so.
bool sexpr_has_hide(const SexprTree& tree, SexprIndex node);
bool kicad_is_filled(const SexprTree& tree, SexprIndex node);

struct KicadPoint {
  double x = 0, y = 0;
};
// The (xy x y) points of the node's pts list.
Result<std::vector<KicadPoint>> kicad_polygon_points(const SexprTree& tree, SexprIndex node);

// Calls fn(child) for each child of the node, the head included.
template <class Fn>
void for_each_sexpr_child(const SexprTree& tree, SexprIndex node, Fn&& fn) {
  if (node == kSexprNone) return;
  for (SexprIndex c = tree.nodes[node].first_child; c != kSexprNone; c = tree.nodes[c].next_sibling) fn(c);
}

// Calls fn(child) for each argument of the node (the children after the head).
template <class Fn>
void for_each_sexpr_arg(const SexprTree& tree, SexprIndex node, Fn&& fn) {
  if (node == kSexprNone) return;
  const SexprIndex head = tree.nodes[node].first_child;
  if (head == kSexprNone) return;
  for (SexprIndex c = tree.nodes[head].next_sibling; c != kSexprNone; c = tree.nodes[c].next_sibling) fn(c);
}

}  // namespace lq
