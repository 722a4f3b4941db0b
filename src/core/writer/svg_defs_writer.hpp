// Writers of the definitions section's paint servers and filters: gradients, pattern tiles,
// the transfer filters of masks and the effect filters of outer shadows, glows and image
// colour effects. All write at indentation level 2 (children of defs) and 3 (their
// children), escape every page text in attribute mode and write numbers at the precision
// given (capped at 12).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "core/page.hpp"
#include "core/writer/svg_node_writer.hpp"

namespace lq {

// For a linear or radial gradient: increments the definitions counter and writes the
// gradient element "gradient-" + counter with its stops. Other paints write nothing.
void write_gradient_def(OutBuffer& out, const Paint& paint, std::uint64_t& gradient_defs, unsigned precision);

// The gradient definitions of the node and its descendants, in the order in which the node
// writer meets their references: a path's fill then stroke; a text's stroke then each run's
// fill; a group's children in order.
void write_gradient_defs_tree(OutBuffer& out, const Node& node, std::uint64_t& gradient_defs, unsigned precision);
void write_gradient_defs_list(OutBuffer& out, const std::vector<Node>& nodes, std::uint64_t& gradient_defs,
                              unsigned precision);

// The pattern element with its tile content (nodes at depth 3); fails like the node writer.
// `glyphs` are the page's glyph outlines, for the glyph runs of the tile.
Status write_pattern_def(OutBuffer& out, const Pattern& pattern, std::uint64_t& gradient_refs, unsigned precision,
                         const ClipParentMap& clips, const std::vector<GlyphOutline>* glyphs = nullptr);

// The page's glyph outlines, each a path element of its id and data.
void write_glyph_outline_defs(OutBuffer& out, const std::vector<GlyphOutline>& glyphs);

// The filter "<mask id>-transfer" of a mask with transfer values.
void write_mask_transfer_filter(OutBuffer& out, const Mask& mask, unsigned precision, double page_width,
                                double page_height);

// The effect filters of the nodes and their descendants, in document order; a node whose id
// is in `done` gets none (the first node with an id decides its filter), others add theirs.
// The views in `done` point into the nodes.
void write_shadow_glow_filter(OutBuffer& out, const std::vector<Node>& nodes, unsigned precision,
                              std::unordered_set<std::string_view>& done, double page_width, double page_height);

// The primitives of an image-effect chain at level 3; returns the name of the last result
// ("SourceGraphic" for an empty list).
std::string write_image_effect_filter(OutBuffer& out, const std::vector<ImageEffect>& effects, unsigned precision);

// '#' characters skipped, then exactly six hexadecimal digits: three channels in 0..1.
std::optional<std::array<double, 3>> parse_hex_rgb(std::string_view text);

}  // namespace lq
