// The text layer of strings drawn as glyph outlines. Readers that draw a string from its
// font's own glyphs (path data, a glyph run, or what a font's procedures paint) record what
// the string reads as under the id of the node that draws it; before the page is emitted,
// `TextLayer::place` makes each record a text node that paints nothing (its fill has
// opacity 0) yet is found, selected and copied as the words the outlines show, in the
// page's reading order.
// The text node is the one that carries the words for screen readers: its outline's label
// is dropped, so the words are read once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/page.hpp"

namespace lq {

// What one outline node reads as. Its text space has x along the baseline and y down, one
// unit per point of `font_size`; `transform` maps it into the coordinates of the outline's
// parent (the outline's own transform, with y turned down and the size taken out).
struct TextLayerRun {
  std::string text;
  // The pen position of each character along the baseline, from the run's start; empty when
  // not known (the characters then spread over `advance`).
  std::vector<double> offsets;
  double advance = 0;  // where the last glyph's advance ends
  double font_size = 1;
  Transform transform = kIdentity;
  std::string font_family;  // a face of the run's kind, for the selection's boxes
  // The pen positions are not those of one string set with the font's own advances (pieces
  // joined across kerns, spaced letters): the offsets are written out, not only the length.
  bool uneven = false;
};

// A run's offsets, or its characters spread evenly over its advance when it has none or
// they do not match its characters.
std::vector<double> text_layer_offsets(const TextLayerRun& run);

// Appends `next`, whose offsets run from its own start, to `into` when it stands at `pen`
// along `into`'s baseline (in `into`'s units); a space first, at `space_at`, when given and
// neither side already ends or starts in white space.
void join_text_layer_run(TextLayerRun& into, const TextLayerRun& next, double pen, std::optional<double> space_at);

// The text node of a run: its characters at their pen positions (or fitted to its advance),
// painted with no opacity, of kind "text-layer"; nothing when the run holds no character
// that is not white space.
std::optional<TextNode> text_layer_node(std::string id, TextLayerRun run);

// The runs of one page being drawn, by the id of their outline node.
class TextLayer {
 public:
  // Records (or replaces) the run of an outline node.
  void add(std::string_view outline_id, TextLayerRun run);
  TextLayerRun* find(std::string_view outline_id);
  void erase(std::string_view outline_id);
  bool empty() const { return runs_.empty(); }
  // Bytes held, for the page's model budget.
  std::uint64_t memory_bytes() const { return memory_bytes_; }

  // Makes each run's text node, wherever its outline lies among `nodes` and their groups,
  // and drops that outline's label; runs whose outline is not there (drawn into a mask, or
  // left out) are dropped. A run whose outline comes right after another's, continuing its
  // baseline (a word set in pieces by separate text objects), joins that run: one text node
  // for both. The text nodes paint nothing, so they go where a reader finds them in reading
  // order (core/reading_order.hpp), read among the page's text that paints (which stays
  // where it is drawn): in groups of the page's own list, after their outlines, each text
  // with its groups' transforms composed into its own and under copies of the clips and
  // masks of the groups it was drawn in (so it is still found only where its outline can
  // show); in one group at the end of `nodes` when no text paints. The layer is empty
  // afterwards. Returns the count of text nodes placed.
  std::uint64_t place(std::vector<Node>& nodes);

 private:
  std::uint64_t place_in(std::vector<Node>& list, std::size_t first,
                         std::vector<std::pair<TextNode, std::size_t>>& texts);

  // Outline ids differ in their last characters (their numbers): their hash reads those
  // only, as every node of the page is looked up when the runs are placed.
  struct IdTailHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept {
      std::uint64_t h = 1469598103934665603ull ^ id.size();
      const std::size_t from = id.size() > 16 ? id.size() - 16 : 0;
      for (std::size_t i = from; i < id.size(); ++i) h = (h ^ static_cast<unsigned char>(id[i])) * 1099511628211ull;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<std::string, TextLayerRun, IdTailHash, std::equal_to<>> runs_;
  std::uint64_t memory_bytes_ = 0;
};

}  // namespace lq
