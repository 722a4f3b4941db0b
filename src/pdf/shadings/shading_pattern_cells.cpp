// Shading patterns whose shading SVG cannot paint as a gradient (function-based and mesh
// shadings): the shading's cells go into a Pattern tile of the page, drawn in pattern
// space with opaque cells (the selection's opacity is carried once, by the reference), and
// the selection clips the painted shape to the shading's extent.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/shadings/mesh_shading.hpp"
#include "pdf/shadings/pattern_geometry.hpp"
#include "pdf/shadings/pattern_paint.hpp"
#include "pdf/shadings/shading_cells.hpp"

namespace lq::pdf {

namespace {

// A tile just larger than the shading's extent, so that its cells meet their neighbours'
// copies without a seam.
double tile_extent(double delta) { return std::max(delta, 0.000001) + 0.002 * std::max(delta, 1.0); }

// Function-pattern cells numbered on from the page's earlier ones, so that two patterns on
// one page keep unique ids (the count is shared by every nested content of the page).
std::uint64_t& page_function_pattern_cells(PdfRenderContext& ctx) {
  std::shared_ptr<void>& slot = ctx.resource_cache->other["function-pattern-cells"];
  if (!slot) slot = std::make_shared<std::uint64_t>(0);
  return *static_cast<std::uint64_t*>(slot.get());
}

// Cells of a tile: drawn in pattern space without a clip, with the graphics state's blend
// mode, soft mask and alpha-is-shape flag.
ShadingCellContext pattern_cell_context(const PdfRenderContext& ctx, std::string prefix, std::string name) {
  ShadingCellContext cells;
  cells.blend_mode = ctx.gs.blend_mode;
  cells.mask_id = ctx.gs.soft_mask_id.value_or("");
  cells.alpha_is_shape = ctx.gs.alpha_is_shape;
  cells.page_number = ctx.page->number;
  cells.id_prefix = std::move(prefix);
  cells.shading_name = std::move(name);
  return cells;
}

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

  ShadingCellContext cells = pattern_cell_context(ctx, "pdf-mesh-pattern-cell", pattern_name_text(request.name));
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

std::optional<PatternSelection> render_function_shading_pattern(PdfRenderContext& ctx, const PatternRequest& request,
                                                                const PdfObject& pattern_dict,
                                                                const PdfObject& shading_dict) {
  Page& page = *ctx.page;
  const PdfObject function = shading_dict.get("Function");
  if (function.is_null() || ctx.document == nullptr) return std::nullopt;
  const PdfObject domain_object = shading_dict.get("Domain");
  const std::vector<double> d = domain_object.is_array() ? pdf_number_array(domain_object) : std::vector<double>{};
  const DomainRect domain = d.size() == 4 ? DomainRect{d[0], d[1], d[2], d[3]} : DomainRect{};
  const PdfObject space_object = shading_dict.get("ColorSpace");
  const PdfObject* space = space_object.is_null() ? nullptr : &space_object;
  const Matrix matrix = pattern_user_matrix(ctx, pattern_dict);
  const std::string id = shading_pattern_id(request.name, matrix);
  const double a = std::clamp(request.alpha, 0.0, 1.0);
  // The shading's own Matrix places the domain in pattern space: the cells are drawn
  // through it, and the clip is the domain mapped by it and the pattern matrix.
  const Matrix cell_matrix = read_pdf_matrix(shading_dict.get("Matrix")).value_or(kIdentityMatrix);
  PatternBox box;
  box.x0 = domain.x0;
  box.y0 = domain.y0;
  box.x1 = domain.x1;
  box.y1 = domain.y1;
  box.matrix = concat_matrix(matrix, cell_matrix);
  if (find_pattern_id(page.patterns, id)) return PatternSelection{PaintPatternRef{id, a}, box};

  const std::string name = pattern_name_text(request.name);
  const ShadingCellContext cells = pattern_cell_context(ctx, "pdf-function-pattern-cell", name);
  std::uint64_t& drawn = page_function_pattern_cells(ctx);
  std::vector<Node> tile_nodes;
  auto emitted =
      emit_function_shading_cells(*ctx.document, function, domain, cell_matrix, space, 1, cells, tile_nodes, drawn + 1);
  if (!emitted) {
    add_warning(page, "PDF shading pattern " + name + " uses an unsupported function");
    return std::nullopt;
  }
  if (emitted->truncated) {
    add_warning(page, "PDF shading pattern " + name +
                          " is too fine-grained to render exactly; showing a lower-resolution approximation");
  }
  drawn += tile_nodes.size();

  // The tile covers the domain as the shading's Matrix places it in pattern space.
  double lx = std::numeric_limits<double>::infinity(), ly = lx, ux = -lx, uy = -lx;
  for (const auto& [x, y] : {std::pair{domain.x0, domain.y0}, std::pair{domain.x1, domain.y0},
                             std::pair{domain.x1, domain.y1}, std::pair{domain.x0, domain.y1}}) {
    const double px = cell_matrix[0] * x + cell_matrix[2] * y + cell_matrix[4];
    const double py = cell_matrix[1] * x + cell_matrix[3] * y + cell_matrix[5];
    lx = std::min(lx, px);
    ly = std::min(ly, py);
    ux = std::max(ux, px);
    uy = std::max(uy, py);
  }
  Pattern tile;
  tile.id = id;
  tile.x = lx;
  tile.y = ly;
  tile.width = tile_extent(std::abs(ux - lx));
  tile.height = tile_extent(std::abs(uy - ly));
  tile.transform = matrix;
  tile.nodes = std::move(tile_nodes);
  page.patterns.push_back(std::move(tile));
  return PatternSelection{PaintPatternRef{id, a}, box};
}

}  // namespace lq::pdf
