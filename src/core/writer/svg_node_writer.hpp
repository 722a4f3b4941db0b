// Serialisation of page nodes as SVG elements, with the attribute groups shared by the node
// kinds (paints, strokes, node metadata) and the clip chains that wrap clipped nodes.
//
// Everything is written straight into the page file's OutBuffer; the only failures are the
// buffer's sticky I/O error and LimitExceeded for nesting deeper than kMaxNodeNesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "core/page.hpp"

namespace lq {

// Clip id to the id of its enclosing clip, built from a page's clips (a later clip with an
// id already present replaces the earlier entry). The views point into the page.
//
// Most pages have no nested clips; then every chain is the node's own clip id alone,
// whether or not a clip of that id exists, and the map stays empty: no page pays for
// hashing all its clip ids unless some clip names a parent.
class ClipParentMap {
 public:
  ClipParentMap() = default;

  // Whether some clip of the page names a parent (else the map holds nothing).
  bool has_parents() const { return has_parents_; }

  // The parent entry of a clip id, or null for an id that names no clip.
  const std::optional<std::string_view>* find(std::string_view id) const {
    const auto it = parents_.find(id);
    return it == parents_.end() ? nullptr : &it->second;
  }

 private:
  friend ClipParentMap build_clip_map(const std::vector<ClipPath>& clips);

  std::unordered_map<std::string_view, std::optional<std::string_view>> parents_;
  bool has_parents_ = false;
};

ClipParentMap build_clip_map(const std::vector<ClipPath>& clips);

// A clip chain never holds more ids than this.
inline constexpr std::size_t kMaxClipChain = 256;

// The clip ids that apply to a node clipped by `clip_id`, outermost first, into `chain`
// (cleared first). The chain stops at an id missing from the map, at a repeated id and at
// kMaxClipChain ids.
void resolve_clip_chain(std::string_view clip_id, const ClipParentMap& clips, std::vector<std::string_view>& chain);

// ` name="..."` for a fill or stroke, with name-opacity for solid and pattern paints. A
// gradient increments the reference counter and names "gradient-" and its new value.
void write_paint_attr(OutBuffer& out, std::string_view name, const Paint& paint, std::uint64_t& gradient_refs,
                      unsigned precision);
void write_stroke_attrs(OutBuffer& out, const Stroke& stroke, std::uint64_t& gradient_refs, unsigned precision);
void write_node_meta_attrs(OutBuffer& out, const NodeMeta& meta, std::string_view node_id);

// Writes nodes one after another with shared scratch space, so that a page of many nodes
// allocates nothing per node. One writer serves one node list of one page at a time.
// `glyphs` are the page's glyph outlines, which glyph runs name by index (none: a glyph run
// draws nothing).
class SvgNodeWriter {
 public:
  SvgNodeWriter(OutBuffer& out, std::uint64_t precision, const ClipParentMap& clips, std::uint64_t& gradient_refs,
                const std::vector<GlyphOutline>* glyphs = nullptr);

  // The node and its descendants at indentation `depth`.
  Status write(const Node& node, std::size_t depth);
  Status write_all(const std::vector<Node>& nodes, std::size_t depth);

 private:
  struct OpenGroup {
    const GroupNode* group;
    std::size_t next_child;
    std::size_t level;  // indentation of the group element
    std::size_t depth;  // the depth the node was written at, outside its clip groups
    std::size_t chain;  // number of clip groups around it
    bool wrapper;       // whether a mask/blend wrapper group is around it
  };

  // Opens the clip groups and the wrapper and writes the element; a group is left open on
  // the stack, any other node is closed again.
  void open_node(const Node& node, std::size_t depth);
  void close_wrappers(std::size_t depth, std::size_t chain, bool wrapper);
  void write_text_run(const TextRun& run);
  void write_glyph_uses(const GlyphRunNode& run, std::size_t level);
  void write_path_set_items(const PathSetNode& set, std::size_t level);
  void write_path_list_items(const PathSetNode& set, const PathNode& item_path, std::size_t level);
  // The attributes that follow an item's outline, from its closing quotation mark on.
  std::string path_set_tail(const PathSetNode& set, const PathSetStyle& style);
  void write_path_set_point_items(const PathSetNode& set, const PathSetPoints& points,
                                  const std::vector<std::string>& tails, std::size_t level);

  OutBuffer& out_;
  unsigned precision_;
  const ClipParentMap& clips_;
  std::uint64_t& gradient_refs_;
  const std::vector<GlyphOutline>* glyphs_;
  std::vector<OpenGroup> open_;
  std::vector<std::string_view> chain_;
  // The family list of the last run's family (runs of a page mostly share one), made once.
  bool family_known_ = false;
  std::string family_;
  std::optional<std::string> family_list_;
};

// One node with a writer of its own (for callers outside the page writer).
Status write_svg_node(OutBuffer& out, const Node& node, std::size_t depth, std::uint64_t& gradient_refs,
                      std::uint64_t precision, const ClipParentMap& clips);

}  // namespace lq
