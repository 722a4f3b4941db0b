// The pieces the shape painters share: the closed polygon writer and the part builders that
// turn one piece of path data into one numbered node of a library shape.
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

std::string polygon_path(const std::vector<Point>& points) {
  std::string out = polyline_path(points);
  // An empty path stays empty, because a lone "Z" without a starting point would not be valid path
  // data.
  if (!out.empty()) out += " Z";
  return out;
}

void push_shape_part(ShapePaintContext& context, std::vector<Node>& nodes, std::string d, Paint fill, bool stroked,
                     const std::optional<std::string>& stroke_override, double width, bool use_width) {
  // The counter goes up before it is used, so a prefix "c7" gives "c7-part-1", then "c7-part-2".
  // Ids stay distinct only while all parts of a cell share one context.
  ++context.part_count;
  std::optional<std::string> color = stroke_override;
  // An override colour wins and is stroked even when stroked is false. The context's colour is
  // used only when stroked is true, and without either there is no stroke.
  if (!color && stroked) color = context.stroke_color;
  Stroke stroke = color ? solid_stroke(*color, context.opacity, use_width ? width : context.stroke_width) : no_stroke();
  nodes.push_back(vertex_path_node(context.id_prefix + "-part-" + std::to_string(context.part_count), std::move(d),
                                   std::move(fill), std::move(stroke), context.transform, "drawio-shaded",
                                   context.source_id));
}

void push_solid_part(ShapePaintContext& context, std::vector<Node>& nodes, std::string d,
                     const std::optional<std::string>& fill, bool stroked, double opacity_factor,
                     const std::optional<std::string>& stroke_override) {
  Paint paint = PaintNone{};
  // The factor multiplies the cell's opacity: 0.5 on a cell at 0.8 gives 0.4. It affects the fill
  // only, as the stroke takes the context's opacity unchanged.
  if (fill) paint = PaintSolid{*fill, opacity_factor * context.opacity};
  push_shape_part(context, nodes, std::move(d), std::move(paint), stroked, stroke_override, 0, false);
}

void push_gradient_part(ShapePaintContext& context, std::vector<Node>& nodes, std::string d, const ShapeRect& rect,
                        std::string_view start_color, std::string_view end_color, bool stroked) {
  const auto start = parse_drawio_color(start_color);
  const auto end = parse_drawio_color(end_color);
  Paint paint = PaintNone{};
  // If either colour fails to parse, the part loses its fill but is still pushed with its stroke.
  if (start && end) paint = gradient_from_direction(rect, *start, *end, context.opacity, "south");
  push_shape_part(context, nodes, std::move(d), std::move(paint), stroked, std::nullopt, 0, false);
}

}  // namespace lq::drawio
