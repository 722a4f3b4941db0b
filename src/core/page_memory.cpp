/*
 * Estimates the memory that nodes, clips, masks, patterns and glyph outlines hold. Each sum starts
 * from the size of the record and adds heap blocks it owns, so fields stored inline are not
 * charged twice. Masks and patterns take the cost of their contents from node_memory_bytes, which
 * walks a whole subtree.
 */
#include "core/page_memory.hpp"

#include <variant>
#include <vector>

namespace lq {

namespace {

// Unused slots count as well: a dash array with room for 4 values that holds 3 is charged 4 * 8 =
// 32 bytes.
std::uint64_t stroke_heap_bytes(const Stroke& stroke) { return stroke.dash_array.capacity() * sizeof(double); }

std::uint64_t meta_heap_bytes(const NodeMeta& meta) {
  return string_heap_bytes(meta.kind) + string_heap_bytes(meta.source_id) + string_heap_bytes(meta.alt_text) +
         string_heap_bytes(meta.semantic_role) + meta.image_effects.capacity() * sizeof(ImageEffect);
}

}  // namespace

std::uint64_t node_memory_bytes(const Node& root) {
  std::uint64_t bytes = 0;
  // A work list instead of recursion, so deep nesting cannot exhaust the call stack. It holds
  // pointers into the tree, which must not change during the walk.
  std::vector<const Node*> work{&root};
  while (!work.empty()) {
    const Node* node = work.back();
    work.pop_back();
    bytes += sizeof(Node);
    if (const auto* path = std::get_if<PathNode>(&node->v)) {
      bytes += string_heap_bytes(path->id) + string_heap_bytes(path->d) + stroke_heap_bytes(path->stroke) +
               meta_heap_bytes(path->meta);
    } else if (const auto* text = std::get_if<TextNode>(&node->v)) {
      bytes += string_heap_bytes(text->id) + text->runs.capacity() * sizeof(TextRun) + stroke_heap_bytes(text->stroke) +
               meta_heap_bytes(text->meta);
      for (const TextRun& run : text->runs) {
        bytes += string_heap_bytes(run.text) + string_heap_bytes(run.font_family) +
                 run.glyph_x_offsets.capacity() * sizeof(double);
      }
    } else if (const auto* image = std::get_if<ImageNode>(&node->v)) {
      bytes += string_heap_bytes(image->id) + string_heap_bytes(image->href) + meta_heap_bytes(image->meta);
    } else if (const auto* set = std::get_if<PathSetNode>(&node->v)) {
      bytes += string_heap_bytes(set->id) + string_heap_bytes(set->d_text) +
               set->items.capacity() * sizeof(PathSetItem) + set->styles.capacity() * sizeof(PathSetStyle) +
               string_heap_bytes(set->fill_rule) + meta_heap_bytes(set->meta);
      // The tables sit inside the node, so only their buffers are added: 1000 points and 4000
      // corners at exact capacity cost 8000 + 16000 bytes plus the text.
      if (const auto& points = set->points) {
        bytes += string_heap_bytes(points->text) + points->ends.capacity() * sizeof(std::uint64_t) +
                 points->corners.capacity() * sizeof(std::uint32_t);
      }
      // This path lives outside the node behind a shared pointer, so its record is added too; sets
      // sharing one path are each charged for it in full.
      if (const auto& path = set->item_path) {
        bytes += sizeof(PathNode) + string_heap_bytes(path->id) + string_heap_bytes(path->d) +
                 stroke_heap_bytes(path->stroke) + meta_heap_bytes(path->meta);
      }
      for (const PathSetStyle& style : set->styles) {
        if (style.fill) bytes += string_heap_bytes(style.fill->color);
        if (style.stroke) bytes += string_heap_bytes(style.stroke->color);
      }
    } else if (const auto* run = std::get_if<GlyphRunNode>(&node->v)) {
      bytes += string_heap_bytes(run->id) + run->glyphs.capacity() * sizeof(GlyphUse) +
               string_heap_bytes(run->fill_rule) + stroke_heap_bytes(run->stroke) + meta_heap_bytes(run->meta);
    } else if (const auto* group = std::get_if<GroupNode>(&node->v)) {
      // The children's records are counted as each is taken from the list.
      bytes += string_heap_bytes(group->id) + (group->nodes.capacity() - group->nodes.size()) * sizeof(Node) +
               meta_heap_bytes(group->meta);
      // With 3 children in a list of capacity 4, one spare slot is charged above and three records
      // as they are popped, so each slot counts once.
      for (const Node& child : group->nodes) work.push_back(&child);
    }
  }
  return bytes;
}

std::uint64_t clip_memory_bytes(const ClipPath& clip) {
  std::uint64_t bytes = sizeof(ClipPath) + string_heap_bytes(clip.id) + string_heap_bytes(clip.d);
  for (const ClipPathPart& part : clip.additional_paths) bytes += sizeof(ClipPathPart) + string_heap_bytes(part.d);
  return bytes;
}

std::uint64_t glyph_outline_memory_bytes(const GlyphOutline& glyph) {
  return sizeof(GlyphOutline) + string_heap_bytes(glyph.id) + string_heap_bytes(glyph.d);
}

std::uint64_t mask_memory_bytes(const Mask& mask) {
  std::uint64_t bytes = sizeof(Mask) + string_heap_bytes(mask.id) + mask.transfer_values.capacity() * sizeof(double);
  // Each call includes the node's own record, so the list's elements need no separate charge.
  for (const Node& node : mask.nodes) bytes += node_memory_bytes(node);
  return bytes;
}

std::uint64_t pattern_memory_bytes(const Pattern& pattern) {
  std::uint64_t bytes = sizeof(Pattern) + string_heap_bytes(pattern.id);
  for (const Node& node : pattern.nodes) bytes += node_memory_bytes(node);
  return bytes;
}

}  // namespace lq
