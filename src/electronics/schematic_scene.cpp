/*
 * Draws collected schematic items onto one page. draw_schematic_page measures the items, has
 * begin_schematic_scene turn that extent into a page and a fitting transform, appends nodes
 * through the scene's add methods, and hands the page to emit_schematic_page. The nodes keep model
 * coordinates and carry the scene's transform, so the fit must be settled before anything is
 * drawn. A failed fit returns before the sink sees a page.
 */
#include "electronics/schematic_scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "core/page_sink.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_text.hpp"
#include "svg/geometry/svg_transform.hpp"

namespace lq {

namespace {

std::string numbered_id(std::string_view id, std::size_t index) { return std::string(id) + std::to_string(index); }

// The turn by `degrees` (clockwise on a y-down page for positive values) about (x, y);
// quarter turns are exact.
Transform rotation_about(double degrees, double x, double y) {
  double c = 0, s = 0;
  const double quarters = degrees / 90;
  // Whole quarters take c and s from a table, because cos and sin of a rounded pi leave tiny
  // residues. The remainder is folded into 0 to 3: -90 degrees gives -1, then 3, hence c 0 and s
  // -1.
  if (quarters == std::round(quarters)) {
    const int q = ((static_cast<int>(std::fmod(quarters, 4)) % 4) + 4) % 4;
    c = q == 0 ? 1 : q == 2 ? -1 : 0;
    s = q == 1 ? 1 : q == 3 ? -1 : 0;
  } else {
    c = std::cos(degrees * std::numbers::pi / 180), s = std::sin(degrees * std::numbers::pi / 180);
  }
  // The last two entries shift the turned point back onto itself. For 90 degrees about (10, 20)
  // they are 30 and 10, and (10, 20) maps to (-20 + 30, 10 + 10), the same point.
  return {c, s, -s, c, x - c * x + s * y, y - s * x - c * y};
}

}  // namespace

void SchematicScene::add_line(std::size_t index, const SchematicSegment& segment, const SchematicLineStyle& style) {
  page.nodes.emplace_back(schematic_line(numbered_id(style.id, index), segment.x1, segment.y1, segment.x2, segment.y2,
                                         style.stroke, style.kind, transform));
}

void SchematicScene::add_lines(const std::vector<SchematicSegment>& segments, const SchematicLineStyle& style) {
  for (std::size_t i = 0; i < segments.size(); ++i) add_line(i, segments[i], style);
}

// The box and both texts share one index, so their ids match up even when a text is empty and
// gives no node.
void SchematicScene::add_symbol(std::size_t index, const SchematicSymbol& symbol, const SchematicSymbolStyle& style) {
  const std::string number = std::to_string(index);
  page.nodes.emplace_back(schematic_box(std::string(style.id) + number, symbol.x, symbol.y, style.hx, style.hy,
                                        style.outline, style.kind, symbol.source_id, transform));
  const auto text = [&](const SchematicTextStyle& look, const std::string& content) {
    push_schematic_text(page, std::string(look.id) + number, content, transform, symbol.x, symbol.y + look.dy,
                        look.size, look.kind, true);
  };
  text(style.name, symbol.name);
  text(style.value, symbol.value);
}

void SchematicScene::add_symbols(const std::vector<SchematicSymbol>& symbols, const SchematicSymbolStyle& style) {
  for (std::size_t i = 0; i < symbols.size(); ++i) add_symbol(i, symbols[i], style);
}

void SchematicScene::add_text(std::string_view id, const SchematicLabel& label, std::string_view kind) {
  // An empty text adds no node; comparing the count keeps the code below from altering whichever
  // node was last before.
  const std::size_t before = page.nodes.size();
  push_schematic_text(page, id, label.text, transform, label.x, label.y, label.size, kind, true);
  // An unturned, middle-anchored label is already right as pushed. Otherwise the anchor is
  // replaced and the angle negated, since labels count counter-clockwise and rotation_about
  // clockwise.
  if (page.nodes.size() == before || (label.angle == 0 && label.anchor == TextAnchor::Middle)) return;
  TextNode& node = std::get<TextNode>(page.nodes.back().v);
  node.anchor = label.anchor;
  // The turn about (x, y) comes before the page transform, so the font size is kept.
  node.transform = svg_matrix_multiply(transform, rotation_about(-label.angle, label.x, label.y));
}

void SchematicScene::add_labels(const std::vector<SchematicLabel>& labels, const SchematicLabelStyle& style) {
  for (std::size_t i = 0; i < labels.size(); ++i) add_text(numbered_id(style.id, i), labels[i], style.kind);
}

void SchematicScene::add_junctions(const std::vector<SchematicPoint>& points, const SchematicDotStyle& style) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    page.nodes.emplace_back(schematic_dot(numbered_id(style.id, i), points[i].x, points[i].y, style.r, style.stroke,
                                          style.kind, transform));
  }
}

Result<SchematicScene> begin_schematic_scene(const SchematicExtent& extent, const SchematicSceneSpec& spec) {
  // An extent that never got a point still has min_x at infinity, so this test catches it.
  if (!std::isfinite(extent.min_x)) return ConvertError::invalid(std::string(spec.label) + " has no finite geometry");
  double width = extent.max_x - extent.min_x, height = extent.max_y - extent.min_y;
  // Each side is compared on its own, so a declared sheet can widen the fit without changing its
  // height.
  if (spec.sheet_width && *spec.sheet_width > width) width = *spec.sheet_width;
  if (spec.sheet_height && *spec.sheet_height > height) height = *spec.sheet_height;
  // A lone horizontal wire has height 0; the floor of 1 keeps the divisions below finite.
  width = std::max(width, 1.0), height = std::max(height, 1.0);
  // The tighter side wins, which keeps proportions: 1572 by 539 units give 0.5 and 1, so the scale
  // is 0.5 unless max_scale is lower. 786 and 539 are the page's 842 and 595 less two margins of
  // 28.
  const double s = std::min({786 / width, 539 / height, spec.max_scale});
  // The shift puts the lower corner on the margin: with min_x -100 and scale 0.5 it is 78, and
  // -100 lands at -50 + 78 = 28.
  SchematicScene scene{new_page(1, spec.source_format, 842, 595),
                       {s, 0, 0, s, 28 - extent.min_x * s, 28 - extent.min_y * s}};
  scene.page.title = std::string(spec.title);
  scene.page.description = std::string(spec.description);
  return scene;
}

ConvertResult emit_schematic_page(Page page, Warnings warnings, PageSink& sink) {
  // Duplicates go first, so the page and the returned list carry the same warnings. Stamping has
  // to precede the emit, which moves the page away.
  warnings = dedup_strings_hashed(std::move(warnings));
  for (const std::string& warning : warnings) add_warning_str(page, warning);
  if (Status st = sink.emit_page(std::move(page)); !st) return std::move(st).error();
  return warnings;
}

ConvertResult draw_schematic_page(SchematicItems items, const SchematicLook& look, PageSink& sink) {
  // Junctions do not widen the extent, so items holding nothing but junctions fail as having no
  // geometry.
  SchematicExtent extent;
  extent.add_all(items.wires);
  extent.add_all(items.graphics);
  extent.add_boxes(items.symbols, look.symbol.reach_x, look.symbol.reach_y);
  extent.add_all(items.labels);
  // The look is shared and const, so the sheet size goes into a copy, replacing any size the look
  // holds.
  SchematicSceneSpec spec = look.scene;
  spec.sheet_width = items.sheet_width, spec.sheet_height = items.sheet_height;
  LQ_ASSIGN_OR_RETURN(SchematicScene scene, begin_schematic_scene(extent, spec));
  // Later nodes paint over earlier ones: the filled symbol boxes cover wires that run beneath
  // them, and the junction dots end up on top.
  scene.add_lines(items.wires, look.wire);
  scene.add_lines(items.graphics, look.graphic);
  scene.add_symbols(items.symbols, look.symbol);
  scene.add_labels(items.labels, look.label);
  scene.add_junctions(items.junctions, look.junction);
  return emit_schematic_page(std::move(scene.page), std::move(items.warnings), sink);
}

}  // namespace lq
