// Painting stencils: the operations of a StencilShape replayed into path nodes scaled into a
// rectangle, with a graphics state stack; and the two entry points of the vertex renderer,
// the whole-vertex stencil and the resource or group icon drawn over a cell.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

struct StencilState {
  std::vector<double> dash_array;
  std::optional<std::string> fill_color, stroke_color;
  double stroke_width = 1;
  double opacity = 1, fill_alpha = 1, stroke_alpha = 1;
  double miter_limit = 4;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
};

GroupNode group_of(std::string id, std::vector<Node> nodes, const Transform& t, std::string kind) {
  GroupNode group;
  group.id = std::move(id);
  group.nodes = std::move(nodes);
  group.transform = t;
  group.opacity = 1;
  group.meta.kind = std::move(kind);
  return group;
}

}  // namespace

std::optional<std::string> resolve_stencil_color(const std::optional<std::string>& attr,
                                                 const StencilPaintContext& context) {
  if (!attr) return std::nullopt;
  const std::string_view text = trim_ascii_white_space(*attr);
  if (text == "fill" || text == "inherit") return context.fill_color;
  if (text == "stroke") return context.stroke_color;
  if (text == "none") return std::nullopt;
  return parse_drawio_color(text);
}

// Stays long: one dispatch loop over the stencil operations, sharing the current path and the saved states.
std::vector<Node> paint_stencil(const StencilShape& shape, const std::string& prefix, const ShapeRect& r,
                                const StencilPaintContext& context) {
  double sx = r.width / shape.w, sy = r.height / shape.h;
  double ox = r.x, oy = r.y;
  if (shape.aspect_fixed) {
    const double s = std::isnan(sx) ? sy : std::min(sx, sy);
    sx = sy = s;
    ox = r.x + (r.width - shape.w * s) / 2;
    oy = r.y + (r.height - shape.h * s) / 2;
  }
  const double m = std::min(sx, sy);
  StencilState state;
  state.dash_array = context.dash_array;
  state.fill_color = context.fill_color;
  state.stroke_color = context.stroke_color;
  state.opacity = context.opacity;
  state.fill_alpha = context.fill_opacity;
  state.stroke_alpha = context.stroke_opacity;
  state.stroke_width = shape.stroke_width ? *shape.stroke_width * m : context.stroke_width;
  std::vector<StencilState> stack;
  std::vector<Node> nodes;
  std::string path;
  auto piece = [&path](char letter) {
    if (!path.empty()) path.push_back(' ');
    path.push_back(letter);
  };
  auto point = [&](double px, double py) {
    path.push_back(' ');
    append_drawio_number(path, px * sx + ox);
    path.push_back(' ');
    append_drawio_number(path, py * sy + oy);
  };
  auto mapped = [&](const StencilOp& op) {
    return ShapeRect{op.v[0] * sx + ox, op.v[1] * sy + oy, op.v[2] * sx, op.v[3] * sy};
  };
  for (const StencilOp& op : shape.operations) {
    switch (op.kind) {
      case StencilOpKind::Save: stack.push_back(state); break;
      case StencilOpKind::Restore:
        if (!stack.empty()) {
          state = std::move(stack.back());
          stack.pop_back();
        }
        break;
      case StencilOpKind::Path: path.clear(); break;
      case StencilOpKind::Move: piece('M'), point(op.v[0], op.v[1]); break;
      case StencilOpKind::Line: piece('L'), point(op.v[0], op.v[1]); break;
      case StencilOpKind::Quad: piece('Q'), point(op.v[0], op.v[1]), point(op.v[2], op.v[3]); break;
      case StencilOpKind::Curve:
        piece('C'), point(op.v[0], op.v[1]), point(op.v[2], op.v[3]), point(op.v[4], op.v[5]);
        break;
      case StencilOpKind::Arc:
        piece('A');
        for (double v : {op.v[0] * sx, op.v[1] * sy, op.v[2]}) {
          path.push_back(' ');
          append_drawio_number(path, v);
        }
        path += op.flag_a ? " 1" : " 0";
        path += op.flag_b ? " 1" : " 0";
        point(op.v[3], op.v[4]);
        break;
      case StencilOpKind::Close: piece('Z'); break;
      case StencilOpKind::Rect: path = drawio_rect_path(mapped(op)); break;
      case StencilOpKind::RoundRect: {
        const ShapeRect box = mapped(op);
        const double t = op.v[4] > 0 ? op.v[4] / 100 : 0.15;
        const double radius = std::min(box.width * t, box.height * t);
        path = rounded_rect_path(box, radius, radius);
        break;
      }
      case StencilOpKind::Ellipse: path = ellipse_path(mapped(op)); break;
      case StencilOpKind::FillColor: state.fill_color = resolve_stencil_color(op.text, context); break;
      case StencilOpKind::StrokeColor: state.stroke_color = resolve_stencil_color(op.text, context); break;
      case StencilOpKind::StrokeWidth: state.stroke_width = op.flag_a ? op.v[0] : op.v[0] * m; break;
      case StencilOpKind::Dashed:
        if (op.flag_a) {
          const double unit = 3 * std::max(state.stroke_width, 1.0);
          state.dash_array = {unit, unit};
        } else {
          state.dash_array.clear();
        }
        break;
      case StencilOpKind::DashPattern:
        if (!op.list.empty()) {
          state.dash_array = op.list;
          for (double& v : state.dash_array) v *= std::max(state.stroke_width, 1.0);
        }
        break;
      case StencilOpKind::Alpha: state.opacity = std::clamp(op.v[0], 0.0, 1.0); break;
      case StencilOpKind::FillAlpha: state.fill_alpha = std::clamp(op.v[0], 0.0, 1.0); break;
      case StencilOpKind::StrokeAlpha: state.stroke_alpha = std::clamp(op.v[0], 0.0, 1.0); break;
      case StencilOpKind::LineCap:
        state.cap = op.text == "round" ? LineCap::Round : op.text == "square" ? LineCap::Square : LineCap::Butt;
        break;
      case StencilOpKind::LineJoin:
        state.join = op.text == "round" ? LineJoin::Round : op.text == "bevel" ? LineJoin::Bevel : LineJoin::Miter;
        break;
      case StencilOpKind::MiterLimit: state.miter_limit = std::max(op.v[0], 1.0); break;
      case StencilOpKind::Fill:
      case StencilOpKind::Stroke:
      case StencilOpKind::FillStroke: {
        if (path.empty()) break;
        PathNode node;
        node.id = prefix + "-" + std::to_string(nodes.size());
        node.d = std::move(path);
        path.clear();
        node.fill_rule = "nonzero";
        if (op.kind != StencilOpKind::Stroke && state.fill_color) {
          node.fill = PaintSolid{*state.fill_color, state.opacity * state.fill_alpha};
        }
        node.stroke = no_stroke();
        if (op.kind != StencilOpKind::Fill && state.stroke_color && state.stroke_width > 0) {
          Stroke stroke = solid_stroke(*state.stroke_color, state.opacity * state.stroke_alpha, state.stroke_width);
          stroke.line_cap = state.cap;
          stroke.line_join = state.join;
          stroke.miter_limit = state.miter_limit;
          stroke.dash_array = state.dash_array;
          node.stroke = std::move(stroke);
        }
        node.meta.kind = "drawio-stencil";
        nodes.push_back(std::move(node));
        break;
      }
    }
  }
  return nodes;
}

bool paint_stencil_vertex(const DrawioCell& cell, const std::string& name, const ShapeRect& r, const Transform& t,
                          std::vector<Node>& nodes, const StencilMap& stencils) {
  const auto it = stencils.find(name);
  if (it == stencils.end()) return false;
  const DrawioStyle& style = cell.style;
  StencilPaintContext context;
  const double width = std::max(style_number_or(style, "strokewidth", 1), 0.0);
  const auto fill = style_value(style, "fillcolor");
  const auto stroke = style_value(style, "strokecolor");
  context.fill_color = parse_drawio_color(fill ? *fill : "#FFFFFF");
  context.stroke_color = parse_drawio_color(stroke ? *stroke : "#000000");
  context.stroke_width = width;
  context.dash_array = resolve_dash_array(style, width);
  context.opacity = std::clamp(style_number_or(style, "opacity", 100) / 100, 0.0, 1.0);
  context.fill_opacity = std::clamp(style_number_or(style, "fillopacity", 100) / 100, 0.0, 1.0);
  context.stroke_opacity = std::clamp(style_number_or(style, "strokeopacity", 100) / 100, 0.0, 1.0);
  const std::string prefix = "drawio-" + cell.id;
  std::vector<Node> painted = paint_stencil(it->second, prefix, r, context);
  if (painted.empty()) return true;
  if (style_flag(style, "shadow")) {
    StencilPaintContext grey = context;
    grey.fill_color = grey.stroke_color = std::string("#808080");
    Transform shifted = t;
    shifted[4] += 2;
    shifted[5] += 3;
    nodes.push_back(
        group_of(prefix + "-shadow", paint_stencil(it->second, prefix + "-shadow", r, grey), shifted, "drawio-shadow"));
  }
  GroupNode group = group_of(prefix, std::move(painted), t, "drawio-stencil");
  group.meta.source_id = cell.id;
  group.meta.semantic_role = name;
  nodes.push_back(std::move(group));
  return true;
}

std::optional<std::string> paint_stencil_icon(const DrawioCell& cell, const ShapeRect& r, const Transform& t,
                                              std::vector<Node>& nodes, const StencilMap& stencils) {
  const DrawioStyle& style = cell.style;
  std::string icon;
  std::string written;
  ShapeRect box;
  std::string color;
  const auto res = style_value(style, "resicon");
  const auto product = res ? std::nullopt : style_value(style, "pricon");
  if (const auto tile = res ? res : product; tile && !tile->empty()) {
    written = std::string(*tile);
    icon = ascii_lower(*tile);
    box = {r.x + 0.15 * r.width, r.y + 0.15 * r.height, 0.7 * r.width, 0.7 * r.height};
    const auto font = style_value(style, "fontcolor");
    const auto font_color = font ? parse_drawio_color(*font) : std::nullopt;
    color = font_color && style_value(style, "fillcolor") == "none" ? *font_color : "#FFFFFF";
  } else if (const auto gr = style_value(style, "gricon"); gr && !gr->empty()) {
    written = std::string(*gr);
    icon = ascii_lower(*gr);
    const double k = std::min({0.2 * r.width, 0.2 * r.height, 26.0});
    box = {r.x, r.y, k, k};
    const auto stroke = style_value(style, "strokecolor");
    const auto stroke_color = stroke ? parse_drawio_color(*stroke) : std::nullopt;
    color = stroke_color ? *stroke_color : "#000000";
  } else {
    return std::nullopt;
  }
  const auto it = stencils.find(icon);
  if (it == stencils.end()) return written;
  StencilPaintContext context;
  context.fill_color = color;
  context.stroke_width = 0;
  context.opacity = std::clamp(style_number_or(style, "opacity", 100) / 100, 0.0, 1.0);
  const std::string prefix = "drawio-" + cell.id + "-icon";
  std::vector<Node> painted = paint_stencil(it->second, prefix, box, context);
  if (painted.empty()) return std::nullopt;
  GroupNode group = group_of(prefix, std::move(painted), t, "drawio-stencil-icon");
  group.meta.source_id = cell.id;
  group.meta.semantic_role = icon;
  nodes.push_back(std::move(group));
  return std::nullopt;
}

}  // namespace lq::drawio
