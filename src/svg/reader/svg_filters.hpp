// The filter effects of one document as the SVG reader draws them. A page draws one effect
// of a node, a shadow: the node's silhouette offset, blurred and tinted beneath it (or in
// its place). Each filter's chain of primitives is followed symbolically: SourceAlpha
// through feOffset, feGaussianBlur, feColorMatrix, feComponentTransfer (alpha), feFlood with
// feComposite "in", and feMerge, feBlend or feComposite "over" with SourceGraphic (or
// feDropShadow) are what drop shadows are made of, and SourceGraphic itself offset or
// blurred is a shadow in the element's own paint (a soft shadow drawn as a blurred dark
// shape); each other primitive is not drawn.
// What a filter comes to:
//   - Source: the element as it is (what the filter would change is not drawn when
//     `approximated`);
//   - Shadow: the element with a shadow beneath it, or only its shadow (`with_source`
//     false), the shadow's offset, blur and colour as the chain gives them;
//   - Omitted: what the filter draws does not hold the element itself and is not a shadow
//     the page draws (an empty filter, a flood, a pattern made of the element's alpha):
//     nothing is drawn of it, rather than the element painted whole (a black blob where a
//     faint shadow was meant).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/string_hash.hpp"
#include "svg/color/svg_color.hpp"

namespace lq {

struct SvgFilterEffect {
  enum class Kind : std::uint8_t { Source, Shadow, Omitted };
  Kind kind = Kind::Source;
  bool approximated = false;  // a primitive's effect on what is drawn is left out
  // Shadow: in the user space of the element the filter applies to.
  bool with_source = true;
  double dx = 0, dy = 0;
  double blur = 0;  // the standard deviation
  SvgColor color = 0;
  double opacity = 1;
  // The shadow is the element itself, in its own paint (SourceGraphic offset or blurred),
  // not tinted `color`.
  bool own_colour = false;
};

// Filters reach this many primitives each at most; the rest of a longer one is not read
// (the filter is then approximated).
inline constexpr std::size_t kMaxSvgFilterPrimitives = 64;

class SvgFilters {
 public:
  explicit SvgFilters(std::string_view document) : document_(document) {}

  // The effect of the filter with this id (the first element of it); nothing when the
  // document has no filter of it.
  const SvgFilterEffect* find(std::string_view id);

 private:
  void index();

  std::string_view document_;
  bool indexed_ = false;
  std::unordered_map<std::string, SvgFilterEffect, TransparentStringHash, std::equal_to<>> effects_;
};

}  // namespace lq
