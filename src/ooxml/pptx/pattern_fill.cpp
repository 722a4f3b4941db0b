// Pattern fills: eight presets drawn as SVG pattern tiles, every other preset painted with
// its background colour and reported.
#include "ooxml/drawingml/color.hpp"
#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {

namespace {

// One preset as two paths in the coordinates of a square tile with side `tile`. The first covers
// the whole tile and the second is drawn over it; the flags say which of the two colours each
// takes.
struct PatternPreset {
  std::string_view name;
  double tile;
  // Node 1 is always a filled cell; node 2 a cell or, with a line width, a stroked line.
  bool first_is_foreground;
  std::string_view first;
  bool second_is_foreground;
  std::string_view second;
  double line_width;  // 0: node 2 is a filled cell
};

constexpr PatternPreset kPresets[] = {
    {"pct5", 8, false, "M 0 0 H 8 V 8 H 0 Z", true, "M 0 0 H 1.8 V 1.8 H 0 Z", 0},
    {"pct90", 8, true, "M 0 0 H 8 V 8 H 0 Z", false, "M 0 0 H 2.53 V 2.53 H 0 Z", 0},
    {"narHorz", 2, false, "M 0 0 H 2 V 2 H 0 Z", true, "M 0 0 H 2 V 0.4 H 0 Z", 0},
    {"narVert", 1.5, false, "M 0 0 H 1.5 V 1.5 H 0 Z", true, "M 0 0 H 0.3 V 1.5 H 0 Z", 0},
    {"wdUpDiag", 12, false, "M 0 0 H 12 V 12 H 0 Z", true, "M -2 12 L 12 -2 M 0 14 L 14 0", 2},
    {"dkUpDiag", 8, false, "M 0 0 H 8 V 8 H 0 Z", true, "M -2 8 L 8 -2 M 0 10 L 10 0", 3},
    {"wdDnDiag", 12, false, "M 0 0 H 12 V 12 H 0 Z", true, "M -2 0 L 12 14 M 0 -2 L 14 12", 2},
    {"openDmnd", 12, false, "M 0 0 H 12 V 12 H 0 Z", true, "M 0 6 L 6 0 L 12 6 L 6 12 Z", 1},
};

}  // namespace

// Turns the shape's pending pattern into a real fill. The pattern is moved out and cleared first,
// so a second call on the same shape does nothing.
void apply_pattern_fill(Page& page, SlideShape& shape, std::string_view label) {
  if (!shape.pattern_fill) return;
  PatternFillColors colors = std::move(*shape.pattern_fill);
  shape.pattern_fill.reset();
  const Paint fg = solid_paint(colors.fg_color, dml::clamp_opacity(colors.fg_opacity));
  const Paint bg = solid_paint(colors.bg_color, dml::clamp_opacity(colors.bg_opacity));
  const PatternPreset* preset = nullptr;
  for (const auto& p : kPresets) {
    if (p.name == colors.preset) preset = &p;
  }
  // The shape still gets a plain fill here, so an unknown preset does not leave it without paint.
  if (preset == nullptr) {
    add_warning(page, "PPTX pattern preset " + colors.preset + " is approximated by its background color");
    shape.fill = bg;
    return;
  }
  // The running count makes the id unique on the page and must be read before the new pattern is
  // added: label bg on page 2 with two patterns present gives pptx-pattern-bg-2-3.
  const std::string id = "pptx-pattern-" + std::string(label) + "-" + std::to_string(page.number) + "-" +
                         std::to_string(page.patterns.size() + 1);
  NodeMeta cell_meta;
  cell_meta.kind = "drawingml-pattern-cell";
  cell_meta.source_id = shape.name;
  Pattern pattern;
  pattern.id = id;
  // The tiles are laid out from the shape's top left corner, not from the page's.
  pattern.x = shape.x;
  pattern.y = shape.y;
  pattern.width = pattern.height = preset->tile;
  PathNode first;
  first.id = id + "-cell-1";
  first.d = std::string(preset->first);
  first.fill = preset->first_is_foreground ? fg : bg;
  first.stroke.paint = PaintNone{};
  first.meta = cell_meta;
  pattern.nodes.emplace_back(std::move(first));
  PathNode second;
  second.d = std::string(preset->second);
  // A line always takes the foreground colour, which agrees with the flag of each line preset in
  // the table.
  if (preset->line_width > 0) {
    second.id = id + "-line-2";
    second.fill = PaintNone{};
    second.stroke.paint = fg;
    second.stroke.width = preset->line_width;
    second.stroke.miter_limit = 10;
    second.meta = cell_meta;
    second.meta.kind = "drawingml-pattern-line";
  } else {
    second.id = id + "-cell-2";
    second.fill = preset->second_is_foreground ? fg : bg;
    second.stroke.paint = PaintNone{};
    second.meta = cell_meta;
  }
  pattern.nodes.emplace_back(std::move(second));
  page.patterns.push_back(std::move(pattern));
  // The fill refers to the pattern by id, so this must be the id under which it was added to the
  // page.
  shape.fill = PaintPatternRef{id, 1};
}

}  // namespace lq::pptx
