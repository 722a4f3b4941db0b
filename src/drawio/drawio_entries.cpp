// The draw.io converter (format id "drawio"): every diagram of an mxfile, or a bare
// mxGraphModel, becomes one page. Each diagram is decoded, parsed, drawn and emitted before
// the next one is decoded, so memory holds one decoded model at a time besides the file.
#include "drawio/drawio_entries.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/read_input.hpp"
#include "drawio/internal.hpp"

namespace lq {

namespace drawio {

namespace {

constexpr double kPageMargin = 10;
constexpr double kPointsPerPixel = 0.75;

bool cell_is_drawn(const DrawioPageContext& context, const DrawioCell& cell) {
  if (!cell.visible) return false;
  const DrawioCell* current = &cell;
  for (int step = 0; step < kMaxAncestorSteps; ++step) {
    const auto it = context.id_index.find(current->parent);
    if (it == context.id_index.end()) return true;
    const DrawioCell& parent = (*context.cells)[it->second];
    if (!parent.visible) return false;
    current = &parent;
  }
  return true;
}

// The routes of the edges that have cells on them, by the edge's position, each routed
// once however many cells sit on it.
using EdgeRoutes = std::unordered_map<std::size_t, std::vector<Point>>;

// The position of a cell's parent when the parent is an edge and the cell's geometry is
// relative to it.
std::optional<std::size_t> parent_edge(const DrawioPageContext& context, std::size_t position) {
  const DrawioCell& cell = (*context.cells)[position];
  if (!cell.geometry.relative) return std::nullopt;
  const auto parent = drawio_vertex_parent(context, position);
  if (!parent || parent->position == position || !(*context.cells)[parent->position].edge) return std::nullopt;
  return parent->position;
}

// A cell on an edge (a label, a multiplicity, a duration): its box starts at its point
// along the edge's route. One without a size is its label alone, laid out about that point
// as an edge's own label is.
bool render_edge_child(const DrawioPageContext& context, std::size_t position, std::size_t edge, EdgeRoutes& routes,
                       VertexOutput& out, const StencilMap& stencils, ConversionBudget& budget) {
  auto [it, fresh] = routes.try_emplace(edge);
  if (fresh) {
    it->second = route_drawio_edge((*context.cells)[edge], edge, context);
    if (!charge_page_model(budget, it->second.size() * sizeof(Point) + sizeof(*it))) return false;
  }
  const std::vector<Point>& route = it->second;
  if (route.size() < 2) return true;
  const DrawioCell& cell = (*context.cells)[position];
  const Point at = point_along_route(route, cell.geometry);
  const ShapeRect rect{at.x, at.y, cell.geometry.width, cell.geometry.height};
  if (rect.width > 0 && rect.height > 0) {
    out.bounds.unite(rect);
    render_drawio_vertex(cell, rect, out, stencils);
  } else {
    layout_drawio_label(cell, {at.x, at.y, 0, 0}, out.nodes, out.bounds, out.clips, true,
                        style_number_or(cell.style, "rotation", 0));
  }
  return true;
}

Result<Page> build_page(const DrawioDiagram& diagram, std::uint64_t number, const std::string& model_text,
                        const DrawioModel& model, const ConvertOptions& options, const StencilMap& stencils,
                        ConversionBudget& budget) {
  // The id index and the origin cache hold an entry per cell.
  if (!charge_page_model(budget, model.cells.size() * (sizeof(Point) + 4 * sizeof(void*) + sizeof(std::size_t)))) {
    return drawio_page_memory_error();
  }
  const DrawioPageContext context = build_page_context(model.cells);
  std::vector<Node> nodes;
  // Most cells give a shape or line and a label; growing by doubling would move every node
  // of a large page several times. The reservation stays within what the page may hold.
  nodes.reserve(std::min<std::size_t>(model.cells.size() * 2 + 16, kMaxPageModelBytes / sizeof(Node)));
  std::vector<ClipPath> clips;
  PageWarnings warnings;
  ContentBounds bounds;
  VertexOutput out{nodes, warnings, bounds, clips};
  // Every node is charged as its cell is drawn: its record, its texts and its path data.
  std::size_t charged_clips = 0;
  const auto charge_drawn = [&](std::size_t first) {
    std::uint64_t bytes = 0;
    for (std::size_t k = first; k < nodes.size(); ++k) bytes += node_memory_bytes(nodes[k]);
    for (; charged_clips < clips.size(); ++charged_clips) bytes += clip_memory_bytes(clips[charged_clips]);
    return charge_page_model(budget, bytes);
  };
  EdgeRoutes edge_routes;
  for (std::size_t i = 0; i < model.cells.size(); ++i) {
    const DrawioCell& cell = model.cells[i];
    if (!cell_is_drawn(context, cell)) continue;
    const std::size_t first = nodes.size();
    if (const auto edge = cell.vertex ? parent_edge(context, i) : std::nullopt) {
      if (!render_edge_child(context, i, *edge, edge_routes, out, stencils, budget)) return drawio_page_memory_error();
    } else if (cell.vertex) {
      const ShapeRect rect = drawio_cell_rect(context, i);
      if (!(rect.width > 0) || !(rect.height > 0)) continue;
      bounds.unite(rect);
      render_drawio_vertex(cell, rect, out, stencils);
    } else if (cell.edge) {
      const std::vector<Point> route = route_drawio_edge(cell, i, context);
      if (route.size() < 2) continue;
      bounds.unite_points(route);
      render_drawio_edge(cell, route, out);
    }
    if (!charge_drawn(first)) return drawio_page_memory_error();
  }
  // One warning for all such cells: a model nested thousands deep would otherwise give one
  // line per cell.
  if (context.deep_cells.size() == 1) {
    warnings.add("drawio cell '" + model.cells[context.deep_cells.front()].id + "' is nested more than " +
                 std::to_string(kMaxOriginDepth + 1) +
                 " containers deep (or its parents form a cycle); the outer containers do not move it");
  } else if (context.deep_cells.size() > 1) {
    warnings.add(std::to_string(context.deep_cells.size()) + " drawio cells (the first '" +
                 model.cells[context.deep_cells.front()].id + "') are nested more than " +
                 std::to_string(kMaxOriginDepth + 1) +
                 " containers deep (or their parents form a cycle); the outer containers do not move them");
  }
  ShapeRect page_rect;
  if (bounds.rect) {
    page_rect = {bounds.rect->x - kPageMargin, bounds.rect->y - kPageMargin, bounds.rect->width + 2 * kPageMargin,
                 bounds.rect->height + 2 * kPageMargin};
  } else {
    warnings.add("drawio page has no cells to draw; a blank page of the size the model declares is written");
    page_rect =
        model.page_size ? ShapeRect{0, 0, model.page_size->first, model.page_size->second} : ShapeRect{0, 0, 850, 1100};
  }
  ShapeRect clamped = page_rect;
  clamped.x = std::isfinite(page_rect.x) ? std::clamp(page_rect.x, -kMaxCoordinate, kMaxCoordinate) : 0;
  clamped.y = std::isfinite(page_rect.y) ? std::clamp(page_rect.y, -kMaxCoordinate, kMaxCoordinate) : 0;
  clamped.width = std::isnan(page_rect.width) ? 1 : std::clamp(page_rect.width, 1.0, kMaxCoordinate);
  clamped.height = std::isnan(page_rect.height) ? 1 : std::clamp(page_rect.height, 1.0, kMaxCoordinate);
  if (clamped.x != page_rect.x || clamped.y != page_rect.y || clamped.width != page_rect.width ||
      clamped.height != page_rect.height) {
    warnings.add("drawio page is " + format_drawio_number(page_rect.width) + " x " +
                 format_drawio_number(page_rect.height) + " pixels; it is cropped to " +
                 format_drawio_number(clamped.width) + " x " + format_drawio_number(clamped.height) +
                 " because the model places content outside the drawable range");
  }
  Page page = new_page(number, "drawio", std::max(1.0, kPointsPerPixel * clamped.width),
                       std::max(1.0, kPointsPerPixel * clamped.height));
  page.title = diagram.name.empty() ? "Page " + std::to_string(number) : diagram.name;
  GroupNode group;
  group.id = "drawio-page";
  group.meta.kind = "drawio-page";
  group.opacity = 1;
  group.transform = {
      kPointsPerPixel, 0, 0, kPointsPerPixel, -kPointsPerPixel * clamped.x, -kPointsPerPixel * clamped.y};
  const auto background = model.background ? parse_drawio_color(*model.background) : std::nullopt;
  group.nodes.reserve(nodes.size() + 1);
  if (background) {
    group.nodes.push_back(vertex_path_node("drawio-background", drawio_rect_path(clamped), PaintSolid{*background, 1},
                                           no_stroke(), kIdentity, "drawio-background", {}));
  }
  for (Node& node : nodes) group.nodes.push_back(std::move(node));
  page.nodes.push_back(std::move(group));
  page.clips = std::move(clips);
  for (std::string& text : warnings.list) add_warning(page, std::move(text));
  if (options.embed_drawio_source) page.embedded_source = embedded_drawio_source(diagram, model_text);
  return page;
}

}  // namespace

ConvertResult convert_drawio_text(std::string input, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<DrawioDiagram> diagrams, find_drawio_diagrams(std::move(input), options));
  StencilMap stencils;
  Warnings warnings;
  ConversionBudget budget;
  std::unordered_set<std::string> seen;  // the converter list's texts, so merging stays linear
  for (std::size_t i = 0; i < diagrams.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(const std::string model_text,
                        decode_diagram_text(diagrams[i].text, options.max_zip_entry_bytes));
    // The decoded text is all the page needs from here on; the raw one goes before the model
    // is built beside it.
    diagrams[i].text = {};
    budget.page_model_bytes = 0;
    LQ_ASSIGN_OR_RETURN(const DrawioModel model, parse_drawio_model(model_text, options.max_xml_events, budget));
    LQ_TRY(prepare_stencils(model, options, stencils));
    LQ_ASSIGN_OR_RETURN(Page page, build_page(diagrams[i], i + 1, model_text, model, options, stencils, budget));
    for (const std::string& text : page.warnings) {
      if (seen.insert(text).second) warnings.push_back(text);
    }
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return warnings;
}

}  // namespace drawio

ConvertResult convert_drawio(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "drawio file"));
  std::string input(bytes.begin(), bytes.end());
  bytes = {};
  return drawio::convert_drawio_text(std::move(input), options, sink);
}

}  // namespace lq
