// The draw.io shape library: shape-kind resolution, the named painter that turns a kind
// into outline path data, the library painter for exact stencil-library names, and the part
// builders they share. Painters return geometry only (or append finished nodes); they keep no
// state, report nothing and never fail. Families are rows of the two dispatch tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

struct NamedShapeOutline {
  std::string outline;               // may be empty: the kind is drawn by its details only
  std::vector<std::string> details;  // drawn after the outline, unfilled, with the stroke
  bool stroked = true;
};

// A lower-cased style shape name to the kind the painters know it by; nothing when unknown.
std::optional<std::string_view> resolve_shape_kind(std::string_view name);

// The outline of a built-in kind, or nothing for a kind no family paints (the caller then
// draws the cell's rectangle).
std::optional<NamedShapeOutline> paint_named_shape(std::string_view kind, ShapeRect rect, const DrawioStyle& style);

// The title box of a UML frame.
ShapeRect uml_frame_label_rect(const ShapeRect& rect, const DrawioStyle& style);

// Paints the library shape named exactly by the cell's "shape" value; false (nothing
// appended) for a name no family paints or an empty rectangle.
bool paint_library_shape(const DrawioCell& cell, const ShapeRect& rect, const Transform& transform,
                         std::vector<Node>& nodes);

// "M x0 y0 L x1 y1 ... Z".
std::string polygon_path(const std::vector<Point>& points);

// What the library painter sets up once per cell for its part builders.
struct ShapePaintContext {
  std::string id_prefix;
  std::string source_id;
  std::optional<std::string> stroke_color;
  std::uint64_t part_count = 0;
  double stroke_width = 1;
  double opacity = 1;
  Transform transform = kIdentity;
};

void push_shape_part(ShapePaintContext& context, std::vector<Node>& nodes, std::string d, Paint fill, bool stroked,
                     const std::optional<std::string>& stroke_override, double width, bool use_width);
void push_solid_part(ShapePaintContext& context, std::vector<Node>& nodes, std::string d,
                     const std::optional<std::string>& fill, bool stroked, double opacity_factor,
                     const std::optional<std::string>& stroke_override);
void push_gradient_part(ShapePaintContext& context, std::vector<Node>& nodes, std::string d, const ShapeRect& rect,
                        std::string_view start_color, std::string_view end_color, bool stroked);

// The constant outlines scaled into a rectangle.
std::string map_background_path(const ShapeRect& rect);
std::string user_silhouette_path(const ShapeRect& rect);

// One row of the named painter's dispatch table.
using NamedPainter = std::optional<NamedShapeOutline> (*)(std::string_view kind, const ShapeRect& rect,
                                                          const DrawioStyle& style);
struct NamedPainterRow {
  std::string_view kind;
  NamedPainter paint;
};
// The rows of each family, gathered by the dispatch table.
std::span<const NamedPainterRow> polygon_outline_rows();
std::span<const NamedPainterRow> curved_outline_rows();

// One row of the library painter's table: an exact "shape" value and its painter, which
// answers false (having appended nothing) when the cell's style leaves nothing to draw.
using LibraryPainter = bool (*)(const DrawioCell& cell, const ShapeRect& rect, ShapePaintContext& context,
                                std::vector<Node>& nodes);
struct LibraryPainterRow {
  std::string_view shape;
  LibraryPainter paint;
};

}  // namespace lq::drawio
