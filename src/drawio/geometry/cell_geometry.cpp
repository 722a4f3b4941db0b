// Absolute cell geometry: a cell's coordinates start at the sum of the positions of its
// chain of vertex parents; layers, the root and edges contribute nothing. The walk is cut
// after a fixed number of ancestors so that a parent cycle cannot hold it.
#include <algorithm>

#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

// The position of a cell inside its own vertex parent (or in page coordinates).
Point local_position(const DrawioPageContext& context, std::size_t position) {
  const DrawioCell& cell = (*context.cells)[position];
  const DrawioGeometry& g = cell.geometry;
  Point p{g.x, g.y};
  if (g.relative) {
    const auto parent = drawio_vertex_parent(context, position);
    if (parent && parent->is_vertex) {
      const DrawioGeometry& pg = (*context.cells)[parent->position].geometry;
      p = {g.x * pg.width, g.y * pg.height};
    }
  }
  if (g.offset) {
    p.x += g.offset->x;
    p.y += g.offset->y;
  }
  return p;
}

}  // namespace

void ContentBounds::unite(const ShapeRect& r) {
  if (!rect) {
    rect = r;
    return;
  }
  const double left = std::min(rect->x, r.x), top = std::min(rect->y, r.y);
  const double right = std::max(rect->x + rect->width, r.x + r.width);
  const double bottom = std::max(rect->y + rect->height, r.y + r.height);
  rect = ShapeRect{left, top, right - left, bottom - top};
}

void ContentBounds::unite_points(const std::vector<Point>& points) {
  if (points.empty()) return;
  double left = points[0].x, right = left, top = points[0].y, bottom = top;
  for (const Point& p : points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  unite(ShapeRect{left, top, right - left, bottom - top});
}

std::optional<VertexParent> drawio_vertex_parent(const DrawioPageContext& context, std::size_t position) {
  if (context.id_index.empty()) return std::nullopt;
  const auto it = context.id_index.find((*context.cells)[position].parent);
  if (it == context.id_index.end()) return std::nullopt;
  if (it->second == position) return VertexParent{position, false};
  return VertexParent{it->second, (*context.cells)[it->second].vertex};
}

Point drawio_cell_origin(const DrawioPageContext& context, std::size_t position, int depth, bool* cut) {
  // The walk is iterative: the origin is the sum of the local positions of the vertex
  // ancestors, the parent first, at most kMaxOriginDepth + 1 of them.
  Point origin{0, 0};
  std::size_t current = position;
  for (int d = depth;; ++d) {
    if (d > kMaxOriginDepth) {
      if (cut != nullptr) {
        const auto beyond = drawio_vertex_parent(context, current);
        *cut = beyond && beyond->is_vertex;
      }
      break;
    }
    const auto parent = drawio_vertex_parent(context, current);
    if (!parent || !parent->is_vertex) break;
    const Point p = local_position(context, parent->position);
    origin.x += p.x;
    origin.y += p.y;
    current = parent->position;
  }
  return origin;
}

ShapeRect drawio_cell_rect(const DrawioPageContext& context, std::size_t position) {
  const Point origin = position < context.origin_cache.size() ? context.origin_cache[position] : Point{0, 0};
  const Point local = local_position(context, position);
  const DrawioGeometry& g = (*context.cells)[position].geometry;
  return {origin.x + local.x, origin.y + local.y, g.width, g.height};
}

std::optional<ShapeRect> drawio_terminal_rect(const DrawioPageContext& context, std::string_view id) {
  const auto it = context.id_index.find(id);
  if (it == context.id_index.end() || !(*context.cells)[it->second].vertex) return std::nullopt;
  return drawio_cell_rect(context, it->second);
}

DrawioPageContext build_page_context(const std::vector<DrawioCell>& cells) {
  DrawioPageContext context;
  context.cells = &cells;
  context.id_index.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) context.id_index.insert_or_assign(std::string_view(cells[i].id), i);
  context.origin_cache.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    bool cut = false;
    context.origin_cache.push_back(drawio_cell_origin(context, i, 0, &cut));
    if (cut) context.deep_cells.push_back(i);
  }
  return context;
}

}  // namespace lq::drawio
