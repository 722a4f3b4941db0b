// The named painter's dispatch table: one row per built-in kind, gathered from the families.
// A kind without a row (its family is not part of this build) gives nothing, and the vertex
// renderer draws the cell's rectangle.
#include <algorithm>
#include <unordered_map>

#include "drawio/shapes/named_families.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

using PainterTable = std::unordered_map<std::string_view, NamedPainter>;

const PainterTable& painter_table() {
  static const PainterTable kTable = [] {
    PainterTable table;
    for (auto rows :
         {polygon_outline_rows(), curved_outline_rows(), flowchart_shape_rows(), arrow_shape_rows(),
          callout_shape_rows(), uml_shape_rows(), sysml_shape_rows(), isometric_outline_rows(), floor_plan_rows(),
          rack_pid_rows(), lean_mapping_rows(), widget_shape_rows(), freeform_shape_rows()}) {
      for (const NamedPainterRow& row : rows) table.emplace(row.kind, row.paint);
    }
    return table;
  }();
  return kTable;
}

}  // namespace

std::optional<NamedShapeOutline> paint_named_shape(std::string_view kind, ShapeRect rect, const DrawioStyle& style) {
  const auto it = painter_table().find(kind);
  if (it == painter_table().end()) return std::nullopt;
  return it->second(kind, rect, style);
}

}  // namespace lq::drawio
