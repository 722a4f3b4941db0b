#include "electronics/schematic_scene.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/page_sink.hpp"

namespace lq {

Result<SchematicScene> begin_schematic_scene(const SchematicExtent& extent, const SchematicSceneSpec& spec) {
  if (!std::isfinite(extent.min_x)) return ConvertError::invalid(std::string(spec.label) + " has no finite geometry");
  double width = extent.max_x - extent.min_x, height = extent.max_y - extent.min_y;
  if (spec.sheet_width && *spec.sheet_width > width) width = *spec.sheet_width;
  if (spec.sheet_height && *spec.sheet_height > height) height = *spec.sheet_height;
  width = std::max(width, 1.0), height = std::max(height, 1.0);
  const double s = std::min({786 / width, 539 / height, spec.max_scale});
  SchematicScene scene{new_page(1, spec.source_format, 842, 595),
                       {s, 0, 0, s, 28 - extent.min_x * s, 28 - extent.min_y * s}};
  scene.page.title = std::string(spec.title);
  scene.page.description = std::string(spec.description);
  return scene;
}

ConvertResult emit_schematic_page(Page page, Warnings warnings, PageSink& sink) {
  for (const std::string& warning : warnings) add_warning_str(page, warning);
  if (Status st = sink.emit_page(std::move(page)); !st) return std::move(st).error();
  return warnings;
}

}  // namespace lq
