// The display formula block: the formula laid out by the TeX math layout, centred in the
// text width between a little space above and below, at the display size or smaller.
#include <algorithm>
#include <vector>

#include "blocks_html/internal.hpp"
#include "math/tex_math.hpp"

namespace lq::html {
namespace {

constexpr double kDisplaySize = 15;
constexpr double kMinDisplaySize = 4;
constexpr double kSpaceAround = 8;

}  // namespace

Status layout_math_block(BlockLayout& layout, const DocumentBlock::Math& block) {
  const PageGeometry& page = layout.geometry();
  // The box grows with the size (its fixed gaps less than in proportion), so a size scaled
  // down by the overflow fits; two rounds settle it.
  std::vector<Node> scratch;
  double size = kDisplaySize;
  MathBox box = layout_math_svg(*block.formula, scratch, 0, 0, size);
  for (int round = 0; round < 2; ++round) {
    const double width_scale = box.width > page.content_width() ? page.content_width() / box.width : 1;
    const double height = box.ascent + box.descent;
    const double page_height = page.content_bottom() - page.top - 2 * kSpaceAround;
    const double height_scale = height > page_height ? page_height / height : 1;
    const double scale = std::min(width_scale, height_scale);
    if (scale >= 1 || size <= kMinDisplaySize) break;
    size = std::max(kMinDisplaySize, size * scale);
    scratch.clear();
    box = layout_math_svg(*block.formula, scratch, 0, 0, size);
  }
  const double height = box.ascent + box.descent + 2 * kSpaceAround;
  if (layout.y + height > page.content_bottom() && !layout.page_is_blank()) LQ_TRY(layout.break_page());
  const double x = page.left + std::max(0.0, (page.content_width() - box.width) / 2);
  const double baseline = layout.y + kSpaceAround + box.ascent;
  std::vector<Node> nodes;
  layout_math_svg(*block.formula, nodes, x, baseline, size);
  for (Node& node : nodes) layout.add_node("math", std::move(node));
  layout.y += height;
  return {};
}

}  // namespace lq::html
