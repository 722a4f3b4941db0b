// Translucent shapes drawn without a layer of their own, before a page is rendered.
//
// The renderer draws an element with `opacity` below 1 into a layer the size of the whole
// page, then composites that layer: on a page of a few hundred translucent shapes this is
// most of the rendering time (two page-sized passes per shape). A shape that paints only
// one of fill and stroke, with a colour or a gradient and no markers, filter, mask, clip or
// blend mode, looks the same when its opacity is moved into that paint's own opacity (the
// paint covers each pixel once, so compositing it at opacity a in a layer equals painting
// it at a times its opacity); such shapes get "opacity:1" and the multiplied paint opacity,
// appended to their `style`. Every other element is left as it is: text (glyphs may
// overlap), shapes with both paints (the stroke overlaps the fill; see `bound_layers`), shapes inside
// definitions or referenced by `use` (they are drawn with other inherited paints), and the
// whole page when it has a style sheet (its rules may set paints this pass does not see).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq {

// Nesting past this depth leaves the page unchanged (the renderer judges it on its own).
inline constexpr std::size_t kMaxOpacityFoldDepth = 256;

// The page with its foldable shapes changed, or nothing when none is (or when the markup
// cannot be read: the renderer reports that). One pass over the page; the result grows by
// a few dozen bytes per shape changed.
//
// With `bound_layers` (for a raster, where a layer costs a pass over its pixels), a
// translucent shape with both paints, which keeps its layer, gets a clip to its box grown by
// the stroke's reach: the renderer sizes the layer by its clip, and no pixel changes. A
// shape whose geometry or stroke width is not plain numbers in its attributes is left as it
// is.
std::optional<std::string> fold_shape_opacity(std::string_view svg, bool bound_layers = false);

}  // namespace lq
