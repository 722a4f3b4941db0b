// Translucent single-paint shapes get their opacity moved into that paint's opacity; every
// shape whose layer is not the same as its paint drawn at that opacity is left as it is.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reverse/opacity_folding.hpp"

namespace lq {
namespace {

constexpr const char* kHead = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

std::optional<std::string> fold(const std::string& body) {
  return fold_shape_opacity(std::string(kHead) + body + "</svg>");
}

TEST(OpacityFolding, SinglePaintShapesAreFolded) {
  const struct {
    std::string body;
    std::string folded;  // the body after folding
  } cases[] = {
      {"<path d='M0 0h9v9z' opacity='0.8'/>",
       "<path d='M0 0h9v9z' opacity='0.8' style=\"opacity:1;fill-opacity:0.8\"/>"},
      // The shape's own fill opacity, and one inherited from a group, are multiplied in.
      {"<rect width='5' height='5' fill-opacity='0.5' opacity='0.5'/>",
       "<rect width='5' height='5' fill-opacity='0.5' opacity='0.5' style=\"opacity:1;fill-opacity:0.25\"/>"},
      {"<g fill-opacity='.5'><circle r='3' opacity='.4'></circle></g>",
       "<g fill-opacity='.5'><circle r='3' opacity='.4' style=\"opacity:1;fill-opacity:0.2\"></circle></g>"},
      // A stroke-only shape folds into its stroke; `style` is extended, and wins over attributes.
      {"<line x2='9' stroke='red' fill='none' style='opacity:0.5'/>",
       "<line x2='9' stroke='red' fill='none' style='opacity:0.5;opacity:1;stroke-opacity:0.5'/>"},
      {"<g fill='none' stroke='#000'><polyline points='0 0 5 5' opacity='0.3' /></g>",
       "<g fill='none' stroke='#000'><polyline points='0 0 5 5' opacity='0.3'  "
       "style=\"opacity:1;stroke-opacity:0.3\"/></g>"},
      // A gradient paint folds; stop opacities multiply with the paint's.
      {"<linearGradient id='g'/><rect width='5' height='5' fill='url(#g)' opacity='0.5'/>",
       "<linearGradient id='g'/><rect width='5' height='5' fill='url(#g)' opacity='0.5' "
       "style=\"opacity:1;fill-opacity:0.5\"/>"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> out = fold(c.body);
    ASSERT_TRUE(out.has_value()) << c.body;
    EXPECT_EQ(*out, std::string(kHead) + c.folded + "</svg>") << c.body;
    // Folded once, nothing is left to fold.
    EXPECT_FALSE(fold_shape_opacity(*out).has_value()) << c.body;
  }
}

TEST(OpacityFolding, LayeredShapesAreLeftAlone) {
  const char* cases[] = {
      // Both paints: the stroke overlaps the fill inside the layer.
      "<rect width='5' height='5' stroke='red' opacity='0.5'/>",
      // Glyphs of a text may overlap.
      "<text opacity='0.5'>ab</text>",
      // Definitions, and shapes drawn again by `use` with other inherited paints.
      "<defs><path d='M0 0h9' opacity='0.5'/></defs>",
      "<g id='a'><path d='M0 0h9' opacity='0.5'/></g><use xlink:href='#a' fill='red'/>",
      "<use href='#p'/><path id='p' d='M0 0h9' opacity='0.5'/>",
      // A style sheet may set paints this pass does not see.
      "<style>path{stroke:red}</style><path d='M0 0h9' opacity='0.5'/>",
      // Markers, filters, masks, clips and blending keep their layer.
      "<path d='M0 0h9' marker-end='url(#m)' opacity='0.5'/>",
      "<path d='M0 0h9' filter='url(#f)' opacity='0.5'/>",
      "<path d='M0 0h9' style='mask:url(#m);opacity:.5'/>",
      "<path d='M0 0h9' clip-path='url(#c)' opacity='0.5'/>",
      "<path d='M0 0h9' style='mix-blend-mode:multiply;opacity:.5'/>",
      // A reference that is not known to name a gradient (a pattern, or nothing).
      "<pattern id='p'/><path d='M0 0h9' fill='url(#p)' opacity='0.5'/>",
      "<path d='M0 0h9' fill='url(#nowhere)' opacity='0.5'/>",
      // Values not read the way the renderer reads them.
      "<path d='M0 0h9' opacity='50%'/>",
      "<path d='M0 0h9' fill='context-fill' opacity='0.5'/>",
      "<path d='M0 0h9' style='opacity:.5 !important'/>",
      "<path d='M0 0h9' style='/* x */opacity:.5'/>",
      "<path d='M0 0h9' fill='&#x72;ed' opacity='0.5'/>",
      // Nothing translucent.
      "<path d='M0 0h9' opacity='1'/>",
      "<path d='M0 0h9' fill='none' opacity='0.5'/>",
  };
  for (const char* body : cases) EXPECT_FALSE(fold(body).has_value()) << body;
  // Unreadable markup is the renderer's to report.
  EXPECT_FALSE(fold_shape_opacity("<svg><path opacity='.5'></svg>").has_value());
}

TEST(OpacityFolding, BothPaintsGetALayerBoundedByTheirBox) {
  const std::string page = std::string(kHead) +
                           "<rect x='10' y='20' width='30' height='40' fill='red' stroke='#000' stroke-width='2' "
                           "opacity='0.5'/></svg>";
  // For a vector page nothing changes; for a raster the layer gets a clip to the box grown
  // by the stroke's reach (2 / 2 * 4), 2 and 2 % of the larger side.
  EXPECT_FALSE(fold_shape_opacity(page, false).has_value());
  const std::optional<std::string> out = fold_shape_opacity(page, true);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, std::string(kHead) +
                      "<defs><clipPath id=\"lq-layer-1\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"3.2\" "
                      "y=\"13.2\" width=\"43.6\" height=\"53.6\"/></clipPath></defs>"
                      "<rect x='10' y='20' width='30' height='40' fill='red' stroke='#000' stroke-width='2' "
                      "opacity='0.5' clip-path=\"url(#lq-layer-1)\"/></svg>");
  const char* left[] = {
      // A stroke width or a geometry that is no plain number, markers, a clip of its own,
      // geometry set by `style`, a shape drawn again by `use`.
      "<rect width='5' height='5' stroke='red' stroke-width='1em' opacity='0.5'/>",
      "<rect width='50%' height='5' stroke='red' opacity='0.5'/>",
      "<path d='M0 0h9v9' stroke='red' marker-end='url(#m)' opacity='0.5'/>",
      "<path d='M0 0h9v9' stroke='red' clip-path='url(#c)' opacity='0.5'/>",
      "<rect style='width:5px' height='5' stroke='red' opacity='0.5'/>",
      "<path id='p' d='M0 0h9v9' stroke='red' opacity='0.5'/><use xlink:href='#p'/>",
      "<rect width='5' height='5' stroke='red' vector-effect='non-scaling-stroke' opacity='0.5'/>",
  };
  for (const char* body : left) {
    EXPECT_FALSE(fold_shape_opacity(std::string(kHead) + body + "</svg>", true).has_value()) << body;
  }
}

TEST(OpacityFolding, DeepNestingLeavesThePageAlone) {
  std::string body;
  for (std::size_t i = 0; i < kMaxOpacityFoldDepth + 5; ++i) body += "<g>";
  body += "<path d='M0 0h9' opacity='0.5'/>";
  for (std::size_t i = 0; i < kMaxOpacityFoldDepth + 5; ++i) body += "</g>";
  EXPECT_FALSE(fold(body).has_value());
}

}  // namespace
}  // namespace lq
