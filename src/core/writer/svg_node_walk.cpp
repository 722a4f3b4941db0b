/*
 * Answers questions about page node trees and refuses trees nested too deeply. Each tree question
 * hands a small visitor to an iterative walk, which stops at the first node the visitor rejects.
 * The nesting checks use the walk's result directly, while the searches reject a node on a match
 * and negate the result, so an early stop means "found". Nothing is kept between calls.
 */
#include "core/writer/svg_node_walk.hpp"

namespace lq {
namespace {

bool node_paints_use_gradient(const Node& node) {
  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    return paint_is_gradient(path->fill) || paint_is_gradient(path->stroke.paint);
  }
  if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) {
    return paint_is_gradient(run->fill) || paint_is_gradient(run->stroke.paint);
  }
  if (const auto* text = std::get_if<TextNode>(&node.v)) {
    // The stroke belongs to the whole text, but each run has its own fill, so both places are
    // looked at.
    if (paint_is_gradient(text->stroke.paint)) return true;
    for (const TextRun& run : text->runs) {
      if (paint_is_gradient(run.fill)) return true;
    }
  }
  return false;
}

// A one-node list view for the walks, without copying the node.
template <class Visit>
bool walk_tree(const Node& root, Visit&& visit) {
  if (!visit(root, 0)) return false;
  if (const auto* group = std::get_if<GroupNode>(&root.v)) {
    // walk_nodes counts the group's children from 0; adding 1 puts them inside the root, so a
    // grandchild reported as 1 reaches the visitor as 2.
    return walk_nodes(group->nodes, [&](const Node& n, std::size_t nesting) { return visit(n, nesting + 1); });
  }
  return true;
}

}  // namespace

const NodeMeta& node_meta(const Node& node) {
  // The generic lambda compiles only if every node kind has a meta member. The reference points
  // into the node and must not outlive it.
  return std::visit([](const auto& n) -> const NodeMeta& { return n.meta; }, node.v);
}

std::string_view node_id(const Node& node) {
  return std::visit([](const auto& n) -> std::string_view { return n.id; }, node.v);
}

Status check_node_nesting(const std::vector<Node>& roots) {
  const bool ok = walk_nodes(roots, [](const Node&, std::size_t nesting) { return nesting <= kMaxNodeNesting; });
  if (!ok) return ConvertError::limit(kNodeNestingMessage);
  return {};
}

Status check_tree_nesting(const Node& root) {
  const bool ok = walk_tree(root, [](const Node&, std::size_t nesting) { return nesting <= kMaxNodeNesting; });
  if (!ok) return ConvertError::limit(kNodeNestingMessage);
  return {};
}

Status check_page_nesting(const Page& page) {
  LQ_TRY(check_node_nesting(page.nodes));
  // Counting starts again at 0 for each mask and pattern, so their contents get the full depth
  // whatever the page's own nodes use.
  for (const Mask& mask : page.masks) LQ_TRY(check_node_nesting(mask.nodes));
  for (const Pattern& pattern : page.patterns) LQ_TRY(check_node_nesting(pattern.nodes));
  return {};
}

bool paint_is_gradient(const Paint& paint) {
  return std::holds_alternative<PaintLinearGradient>(paint) || std::holds_alternative<PaintRadialGradient>(paint);
}

bool node_uses_gradient(const Node& node) {
  return !walk_tree(node, [](const Node& n, std::size_t) { return !node_paints_use_gradient(n); });
}

bool meta_has_effects(const NodeMeta& meta) {
  return meta.outer_shadow.has_value() || meta.glow.has_value() || !meta.image_effects.empty();
}

bool node_has_effects(const Node& node) {
  return !walk_tree(node, [](const Node& n, std::size_t) { return !meta_has_effects(node_meta(n)); });
}

bool node_uses_page_tables(const Node& node) {
  return !walk_tree(node, [](const Node& n, std::size_t) {
    // A group's own clip counts too, even when nothing inside it is clipped.
    const bool clipped = std::visit([](const auto& kind) { return kind.clip_id.has_value(); }, n.v);
    return !clipped && !std::holds_alternative<GlyphRunNode>(n.v);
  });
}

std::string_view effect_suffix(const NodeMeta& meta) {
  // Counts kinds, not effects: three image effects alone give 1, and a glow beside them gives 2.
  // The three tests must match those in meta_has_effects, so that a suffix exists exactly when it
  // returns true.
  const int kinds = int{meta.outer_shadow.has_value()} + int{meta.glow.has_value()} + int{!meta.image_effects.empty()};
  if (kinds == 0) return {};
  if (kinds > 1) return "drawingml-effects";
  if (meta.outer_shadow) return "outer-shadow";
  if (meta.glow) return "glow";
  return "image-effects";
}

}  // namespace lq
