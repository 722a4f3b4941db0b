// Painting stencils: the operations of a StencilShape replayed into path nodes scaled into a
// rectangle, with a graphics state stack; and the two entry points of the vertex renderer,
// the whole-vertex stencil and the resource or group icon drawn over a cell.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

// Everything that a save operation keeps. An empty colour means that this part is not painted.
// Cap, join and miter limit start from the defaults here, while the painter's constructor sets the
// other fields from the caller's context.
struct StencilState {
  std::vector<double> dash_array;
  std::optional<std::string> fill_color, stroke_color;
  double stroke_width = 1;
  double opacity = 1, fill_alpha = 1, stroke_alpha = 1;
  double miter_limit = 4;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
};

// Wraps painted nodes for the vertex, its shadow and the icon. Opacity is 1 because the cell's
// opacity is already multiplied into the colour of each node and would otherwise count twice.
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

// The keywords give the colours of the context, not the current ones: after an operation has set
// red, "fill" goes back to the cell's own fill. "inherit" means the fill colour even in a stroke
// colour operation. A missing attribute or "none" switches the paint off.
std::optional<std::string> resolve_stencil_color(const std::optional<std::string>& attr,
                                                 const StencilPaintContext& context) {
  if (!attr) return std::nullopt;
  const std::string_view text = trim_ascii_white_space(*attr);
  if (text == "fill" || text == "inherit") return context.fill_color;
  if (text == "stroke") return context.stroke_color;
  if (text == "none") return std::nullopt;
  return parse_drawio_color(text);
}

namespace {

// The replay of one stencil into a rectangle: the scale and offset of the stencil's frame,
// the current path, the graphics state with its saved copies, and the painted nodes.
class StencilPainter {
 public:
  // The prefix and the context are held by reference, so both must outlive the painter.
  StencilPainter(const StencilShape& shape, const std::string& prefix, const ShapeRect& r,
                 const StencilPaintContext& context)
      : prefix_(prefix), context_(context) {
    // The divisions need a nonzero shape size; the stencil reader guarantees it by raising width
    // and height to at least 1.
    sx_ = r.width / shape.w;
    sy_ = r.height / shape.h;
    ox_ = r.x;
    oy_ = r.y;
    if (shape.aspect_fixed) {
      // One scale for both axes, the smaller one, with the spare room split evenly. A 100 by 100
      // shape in a 200 by 100 rectangle gets scale 1 and moves 50 to the right. std::min returns
      // its first argument when a comparison involves NaN, so only a NaN in sx_ needs its own
      // test.
      const double s = std::isnan(sx_) ? sy_ : std::min(sx_, sy_);
      sx_ = sy_ = s;
      ox_ = r.x + (r.width - shape.w * s) / 2;
      oy_ = r.y + (r.height - shape.h * s) / 2;
    }
    // Line widths have no direction, so they follow the smaller of the two scales.
    m_ = std::min(sx_, sy_);
    state_.dash_array = context.dash_array;
    state_.fill_color = context.fill_color;
    state_.stroke_color = context.stroke_color;
    state_.opacity = context.opacity;
    state_.fill_alpha = context.fill_opacity;
    state_.stroke_alpha = context.stroke_opacity;
    // A width given by the shape is in stencil units and is scaled; the width from the context is
    // already in target units. A shape width of 2 drawn at double size becomes 4.
    state_.stroke_width = shape.stroke_width ? *shape.stroke_width * m_ : context.stroke_width;
  }

  // The operations that build the current path: segments, and whole shapes that replace it.
  void path_op(const StencilOp& op) {
    // Coordinates in v are in stencil units and are mapped while the text is built, so the path is
    // always in target coordinates.
    switch (op.kind) {
      case StencilOpKind::Path: path_.clear(); break;
      case StencilOpKind::Move: piece('M'), point(op.v[0], op.v[1]); break;
      case StencilOpKind::Line: piece('L'), point(op.v[0], op.v[1]); break;
      case StencilOpKind::Quad: piece('Q'), point(op.v[0], op.v[1]), point(op.v[2], op.v[3]); break;
      case StencilOpKind::Curve:
        piece('C'), point(op.v[0], op.v[1]), point(op.v[2], op.v[3]), point(op.v[4], op.v[5]);
        break;
      case StencilOpKind::Arc:
        piece('A');
        // Radii are scaled but not shifted, as they are lengths, and the rotation is written
        // unchanged. Only the end point goes through the full mapping.
        for (double v : {op.v[0] * sx_, op.v[1] * sy_, op.v[2]}) {
          path_.push_back(' ');
          append_drawio_number(path_, v);
        }
        path_ += op.flag_a ? " 1" : " 0";
        path_ += op.flag_b ? " 1" : " 0";
        point(op.v[3], op.v[4]);
        break;
      case StencilOpKind::Close: piece('Z'); break;
      case StencilOpKind::Rect: path_ = drawio_rect_path(mapped(op)); break;
      case StencilOpKind::RoundRect: {
        const ShapeRect box = mapped(op);
        // The arc size is a percentage, and zero, which the reader also stores for a missing one,
        // means 15 percent. A 100 by 40 box with 20 gives min(20, 8) = 8.
        const double t = op.v[4] > 0 ? op.v[4] / 100 : 0.15;
        const double radius = std::min(box.width * t, box.height * t);
        path_ = rounded_rect_path(box, radius, radius);
        break;
      }
      case StencilOpKind::Ellipse: path_ = ellipse_path(mapped(op)); break;
      default: break;
    }
  }

  // The operations that change the graphics state, or save and restore it.
  void state_op(const StencilOp& op) {
    switch (op.kind) {
      // The whole state is copied, but not the current path, which a later restore therefore
      // leaves alone.
      case StencilOpKind::Save: stack_.push_back(state_); break;
      case StencilOpKind::Restore:
        // A restore without a matching save is ignored and the state stays as it is.
        if (!stack_.empty()) {
          state_ = std::move(stack_.back());
          stack_.pop_back();
        }
        break;
      case StencilOpKind::FillColor: state_.fill_color = resolve_stencil_color(op.text, context_); break;
      case StencilOpKind::StrokeColor: state_.stroke_color = resolve_stencil_color(op.text, context_); break;
      // flag_a marks a fixed width, taken as it stands; any other width is in stencil units and
      // grows with the shape.
      case StencilOpKind::StrokeWidth: state_.stroke_width = op.flag_a ? op.v[0] : op.v[0] * m_; break;
      case StencilOpKind::Dashed:
        if (op.flag_a) {
          // The dash is worked out from the width in force now, so a later width change does not
          // alter it. Width 2 gives 6 on and 6 off; widths below 1 count as 1 and give 3 and 3.
          const double unit = 3 * std::max(state_.stroke_width, 1.0);
          state_.dash_array = {unit, unit};
        } else {
          state_.dash_array.clear();
        }
        break;
      case StencilOpKind::DashPattern:
        // An empty pattern leaves the earlier dash in place. Otherwise the lengths are multiples
        // of the line width: 3 and 1 at width 2 become 6 and 2.
        if (!op.list.empty()) {
          state_.dash_array = op.list;
          for (double& v : state_.dash_array) v *= std::max(state_.stroke_width, 1.0);
        }
        break;
      case StencilOpKind::Alpha: state_.opacity = std::clamp(op.v[0], 0.0, 1.0); break;
      case StencilOpKind::FillAlpha: state_.fill_alpha = std::clamp(op.v[0], 0.0, 1.0); break;
      case StencilOpKind::StrokeAlpha: state_.stroke_alpha = std::clamp(op.v[0], 0.0, 1.0); break;
      case StencilOpKind::LineCap:
        // A missing or unknown word resets the cap to butt instead of keeping the previous one;
        // the join below falls back to miter in the same way.
        state_.cap = op.text == "round" ? LineCap::Round : op.text == "square" ? LineCap::Square : LineCap::Butt;
        break;
      case StencilOpKind::LineJoin:
        state_.join = op.text == "round" ? LineJoin::Round : op.text == "bevel" ? LineJoin::Bevel : LineJoin::Miter;
        break;
      case StencilOpKind::MiterLimit: state_.miter_limit = std::max(op.v[0], 1.0); break;
      default: break;
    }
  }

  // Fill, stroke or both: the current path becomes a node in the current state.
  void paint(StencilOpKind kind) {
    // Painting uses the path up, so a second paint operation without new path operations in
    // between adds nothing. Fill and outline of one path therefore need the combined operation.
    if (path_.empty()) return;
    PathNode node;
    // The number of nodes painted so far makes the id unique under its prefix: "-0", "-1" and so
    // on.
    node.id = prefix_ + "-" + std::to_string(nodes_.size());
    node.d = std::move(path_);
    // A moved-from string may still hold text, and the test for an empty path relies on this
    // clear.
    path_.clear();
    node.fill_rule = "nonzero";
    // The two opacities multiply: 0.5 overall and 0.5 for the fill paint at 0.25.
    if (kind != StencilOpKind::Stroke && state_.fill_color) {
      node.fill = PaintSolid{*state_.fill_color, state_.opacity * state_.fill_alpha};
    }
    node.stroke = no_stroke();
    if (kind != StencilOpKind::Fill && state_.stroke_color && state_.stroke_width > 0) {
      Stroke stroke = solid_stroke(*state_.stroke_color, state_.opacity * state_.stroke_alpha, state_.stroke_width);
      stroke.line_cap = state_.cap;
      stroke.line_join = state_.join;
      stroke.miter_limit = state_.miter_limit;
      stroke.dash_array = state_.dash_array;
      node.stroke = std::move(stroke);
    }
    node.meta.kind = "drawio-stencil";
    // The node is added even when it got neither fill nor stroke, so the callers' test for an
    // empty result is about paths, not about visible paint.
    nodes_.push_back(std::move(node));
  }

  // Callable only on an expiring painter, because it gives the nodes away and later ids would
  // start from 0 again.
  std::vector<Node> take() && { return std::move(nodes_); }

 private:
  // A space goes before each letter except the first, and point() puts one before each number, so
  // the pieces can be joined in any order.
  void piece(char letter) {
    if (!path_.empty()) path_.push_back(' ');
    path_.push_back(letter);
  }
  void point(double px, double py) {
    path_.push_back(' ');
    append_drawio_number(path_, px * sx_ + ox_);
    path_.push_back(' ');
    append_drawio_number(path_, py * sy_ + oy_);
  }
  // Position is scaled and shifted, size only scaled.
  ShapeRect mapped(const StencilOp& op) const {
    return ShapeRect{op.v[0] * sx_ + ox_, op.v[1] * sy_ + oy_, op.v[2] * sx_, op.v[3] * sy_};
  }

  const std::string& prefix_;
  const StencilPaintContext& context_;
  double sx_ = 1, sy_ = 1, ox_ = 0, oy_ = 0, m_ = 1;
  StencilState state_;
  std::vector<StencilState> stack_;
  std::vector<Node> nodes_;
  std::string path_;
};

}  // namespace

// Replays the operations in their stored order, since each one depends on the path and state left
// by those before it. A path that is never filled or stroked is dropped at the end.
std::vector<Node> paint_stencil(const StencilShape& shape, const std::string& prefix, const ShapeRect& r,
                                const StencilPaintContext& context) {
  StencilPainter painter(shape, prefix, r, context);
  for (const StencilOp& op : shape.operations) {
    switch (op.kind) {
      case StencilOpKind::Path:
      case StencilOpKind::Move:
      case StencilOpKind::Line:
      case StencilOpKind::Quad:
      case StencilOpKind::Curve:
      case StencilOpKind::Arc:
      case StencilOpKind::Close:
      case StencilOpKind::Rect:
      case StencilOpKind::RoundRect:
      case StencilOpKind::Ellipse: painter.path_op(op); break;
      case StencilOpKind::Fill:
      case StencilOpKind::Stroke:
      case StencilOpKind::FillStroke: painter.paint(op.kind); break;
      default: painter.state_op(op); break;
    }
  }
  return std::move(painter).take();
}

// False means only that no stencil has this name. A stencil that paints nothing still returns true
// and adds no group.
bool paint_stencil_vertex(const DrawioCell& cell, const std::string& name, const ShapeRect& r, const Transform& t,
                          std::vector<Node>& nodes, const StencilMap& stencils) {
  const auto it = stencils.find(name);
  if (it == stencils.end()) return false;
  const DrawioStyle& style = cell.style;
  StencilPaintContext context;
  // A negative width becomes 0, which the painter treats as no stroke.
  const double width = std::max(style_number_or(style, "strokewidth", 1), 0.0);
  const auto fill = style_value(style, "fillcolor");
  const auto stroke = style_value(style, "strokecolor");
  context.fill_color = parse_drawio_color(fill ? *fill : "#FFFFFF");
  context.stroke_color = parse_drawio_color(stroke ? *stroke : "#000000");
  context.stroke_width = width;
  context.dash_array = resolve_dash_array(style, width);
  // Styles give opacity in percent: 50 becomes 0.5, and 150 is cut to 1.
  context.opacity = std::clamp(style_number_or(style, "opacity", 100) / 100, 0.0, 1.0);
  context.fill_opacity = std::clamp(style_number_or(style, "fillopacity", 100) / 100, 0.0, 1.0);
  context.stroke_opacity = std::clamp(style_number_or(style, "strokeopacity", 100) / 100, 0.0, 1.0);
  const std::string prefix = "drawio-" + cell.id;
  std::vector<Node> painted = paint_stencil(it->second, prefix, r, context);
  if (painted.empty()) return true;
  // The shadow is a second replay with grey in place of the cell's colours and an id prefix of its
  // own, so its node ids do not clash with the real ones. It is added first so that the shape is
  // drawn on top of it.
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

// The result is the icon's name as written in the style, returned only when no stencil has it. An
// empty result covers the other cases: drawn, no icon asked for, or nothing painted.
std::optional<std::string> paint_stencil_icon(const DrawioCell& cell, const ShapeRect& r, const Transform& t,
                                              std::vector<Node>& nodes, const StencilMap& stencils) {
  const DrawioStyle& style = cell.style;
  std::string icon;
  std::string written;
  ShapeRect box;
  std::string color;
  const auto res = style_value(style, "resicon");
  // "pricon" counts only when "resicon" is missing. A "resicon" that is present but empty blocks
  // it and leads on to "gricon".
  const auto product = res ? std::nullopt : style_value(style, "pricon");
  if (const auto tile = res ? res : product; tile && !tile->empty()) {
    written = std::string(*tile);
    // The lookup uses lower case, while the written form is kept for the return value.
    icon = ascii_lower(*tile);
    box = {r.x + 0.15 * r.width, r.y + 0.15 * r.height, 0.7 * r.width, 0.7 * r.height};
    const auto font = style_value(style, "fontcolor");
    const auto font_color = font ? parse_drawio_color(*font) : std::nullopt;
    // The font colour is used only when it parses and the fill is exactly "none"; on a filled tile
    // the icon is white.
    color = font_color && style_value(style, "fillcolor") == "none" ? *font_color : "#FFFFFF";
  } else if (const auto gr = style_value(style, "gricon"); gr && !gr->empty()) {
    written = std::string(*gr);
    icon = ascii_lower(*gr);
    // A group icon sits in the top left corner, a fifth of the shorter side and at most 26: a 200
    // by 100 group gets 20, a 400 by 300 one gets 26.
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
  // No stroke colour is set and the width is 0, so the icon consists of fills unless the stencil
  // sets a stroke of its own.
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
