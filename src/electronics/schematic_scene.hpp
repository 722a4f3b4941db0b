// The scene of the schematic readers (KiCad, KiCad legacy, EAGLE, LTspice): the extent of
// the items in model units, the uniform fit of that extent onto one A4 landscape page, and
// the page itself. The readers then draw in model units under the scene's transform.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

// The box of a schematic's items, grown point by point; empty until a point is added.
struct SchematicExtent {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;

  void add(double x, double y) {
    min_x = std::min(min_x, x), min_y = std::min(min_y, y), max_x = std::max(max_x, x), max_y = std::max(max_y, y);
  }
  // The box of half-width `hx` and half-height `hy` about (x, y), as a symbol's outline.
  void add_box(double x, double y, double hx, double hy) { add(x - hx, y - hy), add(x + hx, y + hy); }
};

// What differs between the readers: the format's name in the geometry error ("EAGLE
// schematic" gives "EAGLE schematic has no finite geometry"), the page's source format,
// title and description, the largest scale (points per model unit), and a declared sheet
// size that the fit takes when it is larger than the items.
struct SchematicSceneSpec {
  std::string_view label;
  std::string_view source_format;
  std::string_view title;
  std::string_view description;
  double max_scale = 1;
  std::optional<double> sheet_width;
  std::optional<double> sheet_height;
};

struct SchematicScene {
  Page page;            // 842 × 595 points, number 1, with the reader's title and description
  Transform transform;  // model units to page points: uniform scale, 28-point margins
};

// The scale s fits the extent (or the sheet, when larger; each side at least 1 unit) into
// 786 × 539 points, at most `max_scale`; the extent's lower corner lands at (28, 28).
// Fails with InvalidInput "{label} has no finite geometry" when the extent is empty or
// not finite.
Result<SchematicScene> begin_schematic_scene(const SchematicExtent& extent, const SchematicSceneSpec& spec);

// Stamps the warnings (in order, free of repeats already) on the drawn page, emits it and
// returns them.
ConvertResult emit_schematic_page(Page page, Warnings warnings, PageSink& sink);

}  // namespace lq
