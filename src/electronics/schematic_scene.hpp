// The scene of the schematic readers (KiCad, KiCad legacy, EAGLE, LTspice): the items they
// collect (segments, placeholder symbols, labels, junction points), the extent of the items
// in model units, the uniform fit of that extent onto one A4 landscape page, the page itself,
// and the drawing of the items in model units under the scene's transform. Each reader gives
// its own ids, sizes, strokes and kinds in a look; the nodes are appended in the order drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

// A straight stroke from (x1, y1) to (x2, y2): a wire, a bus or a piece of a graphic.
struct SchematicSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A junction's centre.
struct SchematicPoint {
  double x = 0, y = 0;
};

// A text whose baseline passes through (x, y), anchored there as `anchor` says (the middle
// unless told otherwise), `size` model units high and turned `angle` degrees counter-
// clockwise about (x, y) as seen on the page; an empty text widens the extent but draws
// nothing.
struct SchematicLabel {
  std::string text;
  double x = 0, y = 0, size = 0;
  double angle = 0;
  TextAnchor anchor = TextAnchor::Middle;
};

// A symbol drawn as a placeholder: a box about (x, y) with its name and value as texts;
// `source_id` names what the box stands for (a library symbol or a part).
struct SchematicSymbol {
  std::string source_id, name, value;
  double x = 0, y = 0;
};

// What a reader collected, each list in document order: wires and buses, other strokes,
// placeholder symbols, labels and junctions; the sheet size the file declares; the
// warnings for the page and the converter; the bytes of the texts collected so far.
struct SchematicItems {
  std::vector<SchematicSegment> wires, graphics;
  std::vector<SchematicSymbol> symbols;
  std::vector<SchematicLabel> labels;
  std::vector<SchematicPoint> junctions;
  std::optional<double> sheet_width, sheet_height;
  Warnings warnings;
  std::uint64_t text_bytes = 0;
};

// The box of a schematic's items, grown point by point; empty until a point is added.
struct SchematicExtent {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;

  void add(double x, double y) {
    min_x = std::min(min_x, x), min_y = std::min(min_y, y), max_x = std::max(max_x, x), max_y = std::max(max_y, y);
  }
  // The box of half-width `hx` and half-height `hy` about (x, y), as a symbol's outline.
  void add_box(double x, double y, double hx, double hy) { add(x - hx, y - hy), add(x + hx, y + hy); }
  // Both ends of a segment; a label's position.
  void add(const SchematicSegment& s) { add(s.x1, s.y1), add(s.x2, s.y2); }
  void add(const SchematicLabel& l) { add(l.x, l.y); }
  template <class Item>
  void add_all(const std::vector<Item>& items) {
    for (const Item& item : items) add(item);
  }
  // The box of half-width `hx` and half-height `hy` about every symbol.
  void add_boxes(const std::vector<SchematicSymbol>& symbols, double hx, double hy) {
    for (const SchematicSymbol& s : symbols) add_box(s.x, s.y, hx, hy);
  }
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
  std::optional<double> sheet_width{};
  std::optional<double> sheet_height{};
};

// How a reader draws a run of lines: the id is `id` followed by the line's index in the
// run ("eagle-wire-" gives "eagle-wire-0", ...).
struct SchematicLineStyle {
  std::string_view id;
  Stroke stroke;
  std::string_view kind;
};

// One text of a placeholder symbol: its id before the symbol's index, its offset below the
// symbol's position, its size in model units and its kind.
struct SchematicTextStyle {
  std::string_view id;
  double dy = 0, size = 0;
  std::string_view kind;
};

// How a reader draws its placeholder symbols: the box of half-width `hx` and half-height
// `hy` with the outline and kind given and the id `id` before the symbol's index, then the
// name and the value texts. In the extent a symbol takes `reach_x` by `reach_y` about its
// position, which may leave room for the texts.
struct SchematicSymbolStyle {
  std::string_view id;
  double hx = 0, hy = 0, reach_x = 0, reach_y = 0;
  Stroke outline;
  std::string_view kind;
  SchematicTextStyle name, value;
};

// How a reader draws its labels: the id `id` before the label's index, and the kind.
struct SchematicLabelStyle {
  std::string_view id, kind;
};

// How a reader draws its junctions: dots of radius `r`, the id `id` before the index.
struct SchematicDotStyle {
  std::string_view id;
  double r = 0;
  Stroke stroke;
  std::string_view kind;
};

// The whole look of a reader's page; the sheet size of `scene` comes from the items. A
// reader without graphics or junctions leaves their styles out.
struct SchematicLook {
  SchematicSceneSpec scene;
  SchematicLineStyle wire, graphic{};
  SchematicSymbolStyle symbol;
  SchematicLabelStyle label;
  SchematicDotStyle junction{};
};

struct SchematicScene {
  Page page;            // 842 × 595 points, number 1, with the reader's title and description
  Transform transform;  // model units to page points: uniform scale, 28-point margins

  // One unfilled line per segment, numbered from 0 in order; `add_line` draws the one of
  // index `index`.
  void add_lines(const std::vector<SchematicSegment>& segments, const SchematicLineStyle& style);
  void add_line(std::size_t index, const SchematicSegment& segment, const SchematicLineStyle& style);
  // Per symbol in order: its box, then its name and its value text (empty texts give no
  // node); `add_symbol` draws the one of index `index`.
  void add_symbols(const std::vector<SchematicSymbol>& symbols, const SchematicSymbolStyle& style);
  void add_symbol(std::size_t index, const SchematicSymbol& symbol, const SchematicSymbolStyle& style);
  // One text per label, numbered from 0 in order, at its position and size (an empty text
  // gives no node but keeps its number); `add_text` draws one under a complete id.
  void add_labels(const std::vector<SchematicLabel>& labels, const SchematicLabelStyle& style);
  void add_text(std::string_view id, const SchematicLabel& label, std::string_view kind);
  // One dot per point, numbered from 0 in order.
  void add_junctions(const std::vector<SchematicPoint>& points, const SchematicDotStyle& style);
};

// The scale s fits the extent (or the sheet, when larger; each side at least 1 unit) into
// 786 × 539 points, at most `max_scale`; the extent's lower corner lands at (28, 28).
// Fails with InvalidInput "{label} has no finite geometry" when the extent is empty or
// not finite.
Result<SchematicScene> begin_schematic_scene(const SchematicExtent& extent, const SchematicSceneSpec& spec);

// Stamps the warnings on the drawn page in order, each once, emits the page and returns
// the same list.
ConvertResult emit_schematic_page(Page page, Warnings warnings, PageSink& sink);

// The page of a reader's items in its look: the scene fitted to the extent of the wires,
// graphics, symbols (by their reach) and labels, then the wires, the graphics, per symbol
// its box, name and value, the labels and the junctions; then the page is emitted with the
// items' warnings. Fails as begin_schematic_scene does, or as the sink does.
ConvertResult draw_schematic_page(SchematicItems items, const SchematicLook& look, PageSink& sink);

}  // namespace lq
