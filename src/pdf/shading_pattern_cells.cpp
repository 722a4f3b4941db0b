// Shading patterns whose shading SVG cannot paint as a gradient (function-based and mesh
// shadings): the shading's cells go into a Pattern tile of the page, drawn in pattern
// space with opaque cells (the selection's opacity is carried once, by the reference), and
// the selection clips the painted shape to the shading's extent.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/mesh_shading.hpp"
#include "pdf/pattern_geometry.hpp"
#include "pdf/pattern_paint.hpp"

namespace lq::pdf {

namespace {

// A tile just larger than the shading's extent, so that its cells meet their neighbours'
// copies without a seam.
double tile_extent(double delta) { return std::max(delta, 0.000001) + 0.002 * std::max(delta, 1.0); }

std::string shading_pattern_id(std::string_view name, const Matrix& matrix) {
  return "pdf-shading-pattern-" + hex_name_key(name) + "-" + format_matrix_key(matrix);
}

}  // namespace

std::optional<PatternSelection> render_mesh_shading_pattern(PdfRenderContext& ctx, const PatternRequest& request,
                                                            const PdfObject& pattern_dict, const PdfObject& shading,
                                                            const PdfObject& shading_dict, std::int64_t type) {
  Page& page = *ctx.page;
  const Matrix matrix = pattern_user_matrix(ctx, pattern_dict);
  const std::string id = shading_pattern_id(request.name, matrix);
  const double a = std::clamp(request.alpha, 0.0, 1.0);
  auto loaded = load_mesh_shading(ctx.document, shading, shading_dict, static_cast<int>(type), ctx.content_limit,
                                  *ctx.mesh_budget, request.name, page);
  if (!loaded.ok()) {
    add_warning(page, "PDF shading pattern " + pattern_name_text(request.name) +
                          " was skipped: " + convert_error_message(loaded.error()));
    return std::nullopt;
  }
  if (!loaded.value()) return std::nullopt;
  const MeshShading& mesh = *loaded.value();

  double lx = std::numeric_limits<double>::infinity(), ly = lx;
  double ux = -lx, uy = -lx;
  for (const MeshTriangle& t : mesh.triangles) {
    for (const MeshVertex* v : {&t.a, &t.b, &t.c}) {
      lx = std::min(lx, v->x);
      ly = std::min(ly, v->y);
      ux = std::max(ux, v->x);
      uy = std::max(uy, v->y);
    }
  }
  if (!std::isfinite(lx) || !std::isfinite(ly) || !std::isfinite(ux) || !std::isfinite(uy)) return std::nullopt;

  ShadingCellContext cells;
  cells.blend_mode = ctx.gs.blend_mode;
  cells.mask_id = ctx.gs.soft_mask_id.value_or("");
  cells.alpha_is_shape = ctx.gs.alpha_is_shape;
  cells.page_number = page.number;
  cells.id_prefix = "pdf-mesh-pattern-cell";
  cells.shading_name = pattern_name_text(request.name);
  cells.cell_counter = ctx.mesh_budget.get();
  std::vector<Node> nodes = emit_mesh_cells(ctx.document, mesh, 1, cells);
  if (nodes.empty()) return std::nullopt;

  if (!find_pattern_id(page.patterns, id)) {
    Pattern tile;
    tile.id = id;
    tile.x = lx;
    tile.y = ly;
    tile.width = tile_extent(ux - lx);
    tile.height = tile_extent(uy - ly);
    tile.transform = matrix;
    tile.nodes = std::move(nodes);
    page.patterns.push_back(std::move(tile));
  }
  PatternBox box;
  box.x0 = lx;
  box.y0 = ly;
  box.x1 = ux;
  box.y1 = uy;
  box.matrix = matrix;
  return PatternSelection{PaintPatternRef{id, a}, box};
}

std::optional<PatternSelection> render_function_shading_pattern(PdfRenderContext& /*ctx*/,
                                                                const PatternRequest& /*request*/,
                                                                const PdfObject& /*pattern_dict*/,
                                                                const PdfObject& /*shading_dict*/) {
  // Function-based shading patterns land with the function evaluator and its cell
  // subdivision; until then the selection leaves the paint as it was.
  return std::nullopt;
}

}  // namespace lq::pdf
