// BPMN events and gateways: the generic shapes whose look the style keys "background"
// (a gateway diamond), "outline" (the event circle) and "symbol" (the glyph) choose, drawn
// as numbered parts from fixed fractions of the shape box.
#include <algorithm>
#include <cmath>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

using Color = std::optional<std::string>;

// The node list is held by reference and has to outlive the context. paint_bpmn_shape fills the
// fields by position, so their order matters.
struct BpmnPartContext {
  std::uint64_t count = 0;
  std::vector<Node>& nodes;
  std::string base;
  double opacity = 1;
  Transform transform = kIdentity;
  std::string source_id;
};

void push_bpmn_part(BpmnPartContext& context, std::string d, const Color& fill, const Color& stroke, double width,
                    bool dashed) {
  // Returning before the counter moves keeps the part numbers, and so the node ids, consecutive.
  if (d.empty()) return;
  ++context.count;
  Paint paint = PaintNone{};
  if (fill) paint = PaintSolid{*fill, context.opacity};
  Stroke line = no_stroke();
  if (stroke) {
    line = solid_stroke(*stroke, context.opacity, width);
    if (dashed) {
      // Dashes and gaps grow with the line but never fall below 3: a width of 2 gives 6 on and 6
      // off, and a width of 0.5 gives 3 and 3.
      const double unit = 3 * std::max(width, 1.0);
      line.dash_array = {unit, unit};
    }
  }
  context.nodes.push_back(vertex_path_node(context.base + "-bpmn-" + std::to_string(context.count), std::move(d),
                                           std::move(paint), std::move(line), context.transform, "drawio-bpmn",
                                           context.source_id));
}

// A point (u, v) of a box.
Point at(const ShapeRect& b, double u, double v) { return {b.x + u * b.width, b.y + v * b.height}; }

// Coordinates are fractions of the box, with (0, 0) at the top left and (1, 1) at the bottom
// right, so glyphs stretch with a box that is not square.
std::vector<Point> points_in(const ShapeRect& b, std::initializer_list<std::pair<double, double>> uv) {
  std::vector<Point> out;
  out.reserve(uv.size());
  for (const auto& [u, v] : uv) out.push_back(at(b, u, v));
  return out;
}

std::string polygon_in(const ShapeRect& b, std::initializer_list<std::pair<double, double>> uv) {
  return polygon_path(points_in(b, uv));
}

ShapeRect sub_box(const ShapeRect& b, double u, double v, double w, double h) {
  return {b.x + u * b.width, b.y + v * b.height, w * b.width, h * b.height};
}

// The bars run from 0.38 to 0.62, making them 0.24 of the box thick. The same outline serves
// parallelMultiple in its sub-box and parallelGw in the full box.
constexpr std::initializer_list<std::pair<double, double>> kPlus = {
    {0.38, 0}, {0.62, 0}, {0.62, 0.38}, {1, 0.38}, {1, 0.62}, {0.62, 0.62},
    {0.62, 1}, {0.38, 1}, {0.38, 0.62}, {0, 0.62}, {0, 0.38}, {0.38, 0.38}};

// The colours and line of a BPMN shape's parts.
struct BpmnPaint {
  Color fill;
  Color stroke;
  double width;
  bool dashed;
};

// The gateway diamond (its event circle then sits in the middle half) and the event
// outline; returns the box the symbol is drawn in.
ShapeRect paint_bpmn_outline(BpmnPartContext& context, const DrawioStyle& style, const ShapeRect& r, const BpmnPaint& p,
                             std::string_view outline) {
  const Color& fill = p.fill;
  const Color& stroke = p.stroke;
  const double width = p.width;
  const bool dashed = p.dashed;
  ShapeRect box = r;
  bool diamond = false;
  if (style_value(style, "background") == "gateway") {
    push_bpmn_part(context, polygon_in(r, {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}), fill, stroke, width, dashed);
    // A gateway of 40 by 40 at the origin leaves a box of 20 by 20 at (10, 10) for the event
    // circle and the symbol.
    box = {r.x + r.width / 4, r.y + r.height / 4, r.width / 2, r.height / 2};
    // The flag stops the final fallback from adding a circle: a gateway without a known outline is
    // just the diamond, while any other shape gets a plain circle.
    diamond = true;
  }
  const ShapeRect inner_std{box.x + 2, box.y + 2, box.width - 4, box.height - 4};
  if (outline == "end") {
    // An end event is told apart by its line, three times the normal width.
    push_bpmn_part(context, ellipse_path(box), fill, stroke, 3 * width, dashed);
  } else if (outline == "standard" || outline == "eventInt") {
    push_bpmn_part(context, ellipse_path(box), fill, stroke, width, dashed);
  } else if (outline == "eventNonint") {
    // The dashed line is part of this outline's look, so it is drawn whatever the style says.
    push_bpmn_part(context, ellipse_path(box), fill, stroke, width, true);
  } else if (outline == "catching" || outline == "boundInt" || outline == "boundNonint") {
    // Only the outer circle can be dashed. The inner ring is solid and has no fill, so it leaves
    // the outer circle's fill as it is.
    push_bpmn_part(context, ellipse_path(box), fill, stroke, width, outline == "boundNonint" ? true : dashed);
    push_bpmn_part(context, ellipse_path(inner_std), std::nullopt, stroke, width, false);
  } else if (outline == "throwing") {
    push_bpmn_part(context, ellipse_path(box), fill, stroke, width, dashed);
    // This ring is inset by 2 units plus 2 percent of the box: for a box 50 wide it starts 3 in
    // and is 44 wide.
    const ShapeRect inner{box.x + 0.02 * box.width + 2, box.y + 0.02 * box.height + 2, 0.96 * box.width - 4,
                          0.96 * box.height - 4};
    push_bpmn_part(context, ellipse_path(inner), std::nullopt, stroke, width, false);
  } else if (!diamond) {
    push_bpmn_part(context, ellipse_path(box), fill, stroke, width, dashed);
  }
  // The symbol is sized from this box and not from the inner ring, so it stays the same size
  // whichever circles are drawn.
  return box;
}

// The event or gateway symbol drawn in `box` (its own sub-box per symbol), in the event's
// colours (swapped for end and throwing events).
void paint_bpmn_symbol(BpmnPartContext& context, std::string_view symbol, const ShapeRect& box, const BpmnPaint& p,
                       const Color& symbol_fill, const Color& symbol_stroke) {
  const Color& stroke = p.stroke;
  const double width = p.width;
  struct BoxRow {
    std::string_view name;
    double u, v, w, h;
  };
  static constexpr BoxRow kBoxes[] = {
      {"link", 0.27, 0.33, 0.46, 0.34},         {"timer", 0.11, 0.11, 0.78, 0.78},
      {"error", 0.212, 0.243, 0.58, 0.507},     {"signal", 0.19, 0.15, 0.62, 0.57},
      {"escalation", 0.19, 0.15, 0.62, 0.57},   {"cancel", 0.22, 0.22, 0.56, 0.56},
      {"message", 0.15, 0.3, 0.7, 0.4},         {"multiple", 0.2, 0.19, 0.6, 0.565},
      {"terminate", 0.05, 0.05, 0.9, 0.9},      {"conditional", 0.3, 0.16, 0.4, 0.68},
      {"exclusiveGw", 0.12, 0, 0.76, 1},        {"compensation", 0.28, 0.35, 0.44, 0.3},
      {"parallelMultiple", 0.2, 0.2, 0.6, 0.6},
  };
  // A symbol with no row in the table, such as parallelGw or complexGw, keeps the whole box. In a
  // 100 by 100 box, link gets 46 by 34 at (27, 33).
  ShapeRect sb = box;
  for (const BoxRow& row : kBoxes) {
    if (row.name == symbol) sb = sub_box(box, row.u, row.v, row.w, row.h);
  }
  // Symbol parts are never dashed, even when the outline is.
  auto part = [&](std::string d) { push_bpmn_part(context, std::move(d), symbol_fill, symbol_stroke, width, false); };
  auto line_part = [&](std::string d) {
    push_bpmn_part(context, std::move(d), std::nullopt, symbol_stroke, width, false);
  };
  // Gateway marks are solid shapes filled with the line colour and edged with the symbol's fill
  // colour, the reverse of what an ordinary event symbol gets.
  auto gateway_part = [&](std::string d) { push_bpmn_part(context, std::move(d), stroke, symbol_fill, width, false); };
  if (symbol == "link") {
    part(polygon_in(sb, {{0, 0.76}, {0, 0.24}, {0.63, 0.24}, {0.63, 0}, {1, 0.5}, {0.63, 1}, {0.63, 0.76}}));
  } else if (symbol == "timer") {
    part(ellipse_path(sb));
    const double cx = sb.x + sb.width / 2, cy = sb.y + sb.height / 2;
    std::string ticks;
    for (int i = 0; i < 12; ++i) {
      // Each step is 30 degrees clockwise from the top, because x follows the sine and y the
      // negative cosine; step 3 points right. In a box 40 wide the ticks run from 17.2 to 20 units
      // from the centre. They are gathered into one path so that all twelve make a single part.
      const double a = i * M_PI / 6, s = std::sin(a), c = std::cos(a);
      if (i > 0) ticks.push_back(' ');
      ticks += line_path(cx + 0.5 * s * sb.width, cy - 0.5 * c * sb.height, cx + 0.43 * s * sb.width,
                         cy - 0.43 * c * sb.height);
    }
    line_part(std::move(ticks));
    // Both hands start at the centre, one going straight up and the other to the lower right.
    line_part(path_template("M {} {} L {} {} M {} {} L {} {}", {cx, cy, cx, sb.y + 0.13 * sb.height, cx, cy,
                                                                sb.x + 0.78 * sb.width, sb.y + 0.62 * sb.height}));
  } else if (symbol == "error") {
    part(polygon_in(sb, {{0, 1}, {0.3287, 0.123}, {0.6194, 0.6342}, {1, 0}, {0.6625, 0.939}, {0.3717, 0.5064}}));
  } else if (symbol == "signal") {
    part(polygon_in(sb, {{0, 1}, {0.5, 0}, {1, 1}}));
  } else if (symbol == "escalation") {
    part(polygon_in(sb, {{0, 1}, {0.5, 0}, {1, 1}, {0.5, 0.5}}));
  } else if (symbol == "cancel") {
    part(polygon_in(sb, {{0.1051, 0},
                         {0.5, 0.3738},
                         {0.8909, 0},
                         {1, 0.1054},
                         {0.623, 0.5},
                         {1, 0.8926},
                         {0.8909, 1},
                         {0.5, 0.6242},
                         {0.1051, 1},
                         {0, 0.8926},
                         {0.373, 0.5},
                         {0, 0.1054}}));
  } else if (symbol == "message") {
    part(drawio_rect_path(sb));
    const Point a = at(sb, 0, 0), b = at(sb, 0.5, 0.5), c = at(sb, 1, 0);
    // The open line from corner to centre to corner forms the flap of the envelope. It has no
    // fill, so it does not cover the rectangle.
    line_part(path_template("M {} {} L {} {} L {} {}", {a.x, a.y, b.x, b.y, c.x, c.y}));
  } else if (symbol == "multiple") {
    part(polygon_in(sb, {{0, 0.39}, {0.5, 0}, {1, 0.39}, {0.815, 1}, {0.185, 1}}));
  } else if (symbol == "parallelMultiple") {
    part(polygon_in(sb, kPlus));
  } else if (symbol == "terminate") {
    part(ellipse_path(sb));
  } else if (symbol == "conditional") {
    part(drawio_rect_path(sb));
    std::string lines;
    // The four rules are evenly spaced, 0.2642 of the height apart, and stop short of the right
    // edge.
    for (double v : {0.1027, 0.3669, 0.6311, 0.8953}) {
      if (!lines.empty()) lines.push_back(' ');
      const Point a = at(sb, 0, v), b = at(sb, 0.798, v);
      lines += line_path(a.x, a.y, b.x, b.y);
    }
    line_part(std::move(lines));
  } else if (symbol == "compensation") {
    // Two triangles joined in one path count as one part and share one node id.
    part(polygon_in(sb, {{0, 0.5}, {0.5, 0}, {0.5, 1}}) + " " + polygon_in(sb, {{0.5, 0.5}, {1, 0}, {1, 1}}));
  } else if (symbol == "exclusiveGw") {
    gateway_part(polygon_in(sb, {{0.105, 0},
                                 {0.5, 0.38},
                                 {0.895, 0},
                                 {1, 0.11},
                                 {0.6172, 0.5},
                                 {1, 0.89},
                                 {0.895, 1},
                                 {0.5, 0.62},
                                 {0.105, 1},
                                 {0, 0.89},
                                 {0.3808, 0.5},
                                 {0, 0.11}}));
  } else if (symbol == "parallelGw") {
    gateway_part(polygon_in(box, kPlus));
  } else if (symbol == "complexGw") {
    // The outline is an upright cross merged with a diagonal one, walked once around its eight
    // arms. A symbol that matches no branch, including the default "general", draws nothing.
    gateway_part(polygon_in(box, {{0, 0.44}, {0.36, 0.44}, {0.1, 0.18}, {0.18, 0.1}, {0.44, 0.36}, {0.44, 0},
                                  {0.56, 0}, {0.56, 0.36}, {0.82, 0.1}, {0.9, 0.18}, {0.64, 0.44}, {1, 0.44},
                                  {1, 0.56}, {0.64, 0.56}, {0.9, 0.82}, {0.82, 0.9}, {0.56, 0.64}, {0.56, 1},
                                  {0.44, 1}, {0.44, 0.64}, {0.18, 0.9}, {0.1, 0.82}, {0.36, 0.56}, {0, 0.56}}));
  }
}

}  // namespace

void paint_bpmn_shape(const DrawioCell& cell, const ShapeRect& r, const Transform& t, std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto fill_text = style_value(style, "fillcolor");
  const auto stroke_text = style_value(style, "strokecolor");
  // A missing key falls back to white here and to black for the stroke. A key that is present but
  // yields no colour leaves that paint out instead.
  const Color fill = parse_drawio_color(fill_text ? *fill_text : "#FFFFFF");
  const Color stroke = parse_drawio_color(stroke_text ? *stroke_text : "#000000");
  double width = style_number_or(style, "strokewidth", 1);
  // Written this way, the test also catches NaN, which a check for width <= 0 would let through.
  if (!(width > 0)) width = 0;
  const bool dashed = style_flag(style, "dashed");
  BpmnPartContext context{
      0, nodes, "drawio-" + cell.id, std::clamp(style_number_or(style, "opacity", 100) / 100, 0.0, 1.0), t, cell.id};
  const BpmnPaint paint{fill, stroke, width, dashed};
  const std::string_view outline = style_value(style, "outline").value_or("none");
  const ShapeRect box = paint_bpmn_outline(context, style, r, paint, outline);
  Color symbol_fill = fill, symbol_stroke = stroke;
  // Swapping the colours makes these events' symbols solid: with a white fill and a black stroke,
  // the message envelope turns black with a white flap line. The circles were drawn before this
  // and keep the original colours.
  if (outline == "end" || outline == "throwing") {
    symbol_fill = stroke;
    symbol_stroke = fill;
  }
  const std::string_view symbol = style_value(style, "symbol").value_or("general");
  paint_bpmn_symbol(context, symbol, box, paint, symbol_fill, symbol_stroke);
}

}  // namespace lq::drawio
