// The library painter: exact stencil-library shape names, each a row of one table, painted
// as numbered parts with the cell's colours. Families add their rows here; a name without a
// row answers false, and the vertex renderer goes on with its own shapes and fallbacks.
#include <algorithm>
#include <span>
#include <unordered_map>

#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

using LibraryTable = std::unordered_map<std::string_view, LibraryPainter>;

// The families' rows; empty until a family is built.
std::span<const LibraryPainterRow> library_rows() { return {}; }

const LibraryTable& library_table() {
  static const LibraryTable kTable = [] {
    LibraryTable table;
    for (const LibraryPainterRow& row : library_rows()) table.emplace(row.shape, row.paint);
    return table;
  }();
  return kTable;
}

}  // namespace

bool paint_library_shape(const DrawioCell& cell, const ShapeRect& rect, const Transform& transform,
                         std::vector<Node>& nodes) {
  if (!(rect.width > 0) || !(rect.height > 0)) return false;
  const auto shape = style_value(cell.style, "shape");
  if (!shape) return false;
  const auto it = library_table().find(*shape);
  if (it == library_table().end()) return false;
  ShapePaintContext context;
  context.id_prefix = "drawio-" + cell.id;
  context.source_id = cell.id;
  const auto stroke = style_value(cell.style, "strokecolor");
  context.stroke_color = parse_drawio_color(stroke ? *stroke : "#000000");
  context.stroke_width = std::max(style_number_or(cell.style, "strokewidth", 1), 0.0);
  context.opacity = std::clamp(style_number_or(cell.style, "opacity", 100) / 100, 0.0, 1.0);
  context.transform = transform;
  it->second(cell, rect, context, nodes);
  return true;
}

}  // namespace lq::drawio
