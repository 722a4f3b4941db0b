// The shape renderer: one finished shape record becomes the path and text nodes of the page,
// with its group transform and rotation, its gradient or pattern fill, its outline and its
// effects. Also the group frames of the shape tree, gradient fills and the branch test of
// markup-compatibility blocks.
#include <cmath>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

// Turns shape records into page nodes in painting order: the image fill, the geometry, the line
// ends, then the text. render_slide_shape works on its own copy of the record; it settles the box
// first, then the fill, then the transform, because each step uses the result of the one before.
// The group helpers run earlier, while the part is parsed: read_group_xfrm fills one frame per
// open group and compose_group_transforms folds the frames into the matrix that a shape carries
// with it. Failed geometry falls back to a box with a page warning and does not end the
// conversion.
bool has_visible_text(const SlideShape& shape) {
  for (const auto& p : shape.paragraphs) {
    for (const auto& r : p.runs) {
      if (!trim_unicode_white_space(r.text).empty()) return true;
    }
  }
  return false;
}

// One pair of braces is replaced, and the inserted name is not searched again, so a shape name
// that contains braces comes through unchanged.
std::string with_name(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

NodeMeta shape_meta(const SlideShape& s) {
  NodeMeta meta;
  meta.kind = s.kind == ShapeKind::Picture ? "image" : "vector";
  meta.source_id = s.name.empty() ? s.id : s.name;
  if (!s.placeholder_key.empty()) meta.semantic_role = "placeholder";
  meta.alt_text = s.description;
  if (s.shadow) {
    OuterShadow shadow = s.shadow->shadow;
    // The shadow is a copy, so the record keeps its own direction. A shadow at 45 degrees on a
    // shape turned by 90 is written as 135; the sum is not wrapped at 360.
    if (s.shadow->rot_with_shape) shadow.direction_degrees += s.rotation;
    meta.outer_shadow = std::move(shadow);
  }
  meta.glow = s.glow;
  meta.image_effects = s.image_effects;
  return meta;
}

// A flip maps x to 2 * cx - x. For a box from 10 to 30 the centre is 20 and the left edge lands on
// 40 - 10 = 30, so the box stays in place while its content is mirrored.
Transform flip_about_centre(const SlideShape& s) {
  const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
  return {s.flip_h ? -1.0 : 1.0, 0, 0, s.flip_v ? -1.0 : 1.0, s.flip_h ? 2 * cx : 0.0, s.flip_v ? 2 * cy : 0.0};
}

// The path data of a connector, its visible line ends appended to the page (they go above
// the line, which the caller inserts before them).
std::string connector_with_ends(Page& page, const SlideShape& s, dml::ConnectorGeometry g, const Transform& transform,
                                const NodeMeta& meta) {
  if (std::holds_alternative<PaintNone>(s.line.paint) || !has_line_ends(s)) return dml::connector_path_data(g);
  // The ends are worked out before either point moves, so shortening the head side does not change
  // the position or direction used for the tail.
  const auto ends = dml::connector_ends(g);
  if (!ends) return dml::connector_path_data(g);
  int k = 0;
  for (const auto& [end, at] : {std::pair{&s.head_end, ends->first}, std::pair{&s.tail_end, ends->second}}) {
    auto node = line_end_node(*end, at, s.line, s.id + (k == 0 ? "-head" : "-tail"));
    if (node) {
      node->transform = transform;
      node->meta = meta;
      // The path node of the line keeps the shadow and glow; the end markers carry neither, so the
      // effect is not applied again for each marker.
      node->meta.outer_shadow.reset();
      node->meta.glow.reset();
      page.nodes.emplace_back(std::move(*node));
      // The line is shortened against the direction of its end. With a point at x = 100, direction
      // (1, 0) and an inset of 3, the path stops at 97. This changes the function's own copy of
      // the geometry.
      const double inset = line_end_inset(*end, s.line.width);
      auto& p = k == 0 ? g.points.front() : g.points.back();
      p.first -= at.dx * inset;
      p.second -= at.dy * inset;
    }
    // Counted even when no node was made, or a missing head would turn the tail into the head.
    ++k;
  }
  return dml::connector_path_data(g);
}

}  // namespace

// The negated comparison also catches NaN, which gives the identity as a tiny angle does. By 90
// degrees about (10, 10) the offsets are 20 and 0, so the point (20, 10) goes to (10, 20) and the
// centre stays put.
Transform rotation_about(double degrees, double cx, double cy) {
  if (!(std::fabs(degrees) >= 1e-9)) return kIdentity;
  const double t = degrees * M_PI / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  return {c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c};
}

// Frames run from the outermost group inwards. Within a level the child space is scaled into the
// frame first, then flipped, then rotated, both about the frame's centre in parent coordinates;
// another order would turn the content about the wrong point. No groups gives no transform at all.
std::optional<Transform> compose_group_transforms(const std::vector<GroupFrame>& groups) {
  if (groups.empty()) return std::nullopt;
  Transform result = kIdentity;
  for (const GroupFrame& g : groups) {
    const double sx = g.width / std::max(g.child_width, 1e-12);
    const double sy = g.height / std::max(g.child_height, 1e-12);
    // With x = 100, width 200, child_x = 50 and child_width 400, the scale is 0.5 and the offset
    // 100 - 25 = 75. Child 50 lands on 100 and child 450 on 300, the two edges of the frame.
    const Transform scale = {sx, 0, 0, sy, g.x - sx * g.child_x, g.y - sy * g.child_y};
    const double cx = g.x + g.width / 2, cy = g.y + g.height / 2;
    const Transform flip = {g.flip_h ? -1.0 : 1.0,  0, 0, g.flip_v ? -1.0 : 1.0, g.flip_h ? 2 * cx : 0.0,
                            g.flip_v ? 2 * cy : 0.0};
    const Transform level = compose_transforms(rotation_about(g.rotation, cx, cy), compose_transforms(flip, scale));
    result = compose_transforms(result, level);
  }
  return result;
}

// The stack holds the ancestors of the tag, not the tag itself. That is why xfrm's own attributes
// are read outside the test for an enclosing xfrm, while off, ext, chOff and chExt need it.
void read_group_xfrm(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack, GroupFrame& frame) {
  if (!stack.has("grpSpPr")) return;
  auto emu = [&](const char* attr, std::int64_t fallback) {
    // 12700 units make one point, so 914400 becomes 72.
    return static_cast<double>(xml::attr_i64(xml::attr_local(tag, attr), fallback)) / 12700.0;
  };
  auto extent = [&](const char* attr) {
    // A missing extent counts as one point, and zero or a negative one is raised to a single unit,
    // which keeps the child size usable as a divisor.
    return static_cast<double>(std::max<std::int64_t>(xml::attr_i64(xml::attr_local(tag, attr), 12700), 1)) / 12700.0;
  };
  if (stack.has("xfrm")) {
    if (name == "off") {
      frame.x = emu("x", 0);
      frame.y = emu("y", 0);
    } else if (name == "ext") {
      frame.width = extent("cx");
      frame.height = extent("cy");
    } else if (name == "chOff") {
      frame.child_x = emu("x", 0);
      frame.child_y = emu("y", 0);
    } else if (name == "chExt") {
      frame.child_width = extent("cx");
      frame.child_height = extent("cy");
    }
  }
  if (name == "xfrm") {
    // Angles are stored in 60000ths of a degree: 5400000 is 90.
    frame.rotation = static_cast<double>(xml::attr_i64(xml::attr_local(tag, "rot"), 0)) / 60000.0;
    const auto fh = xml::attr_local(tag, "flipH");
    const auto fv = xml::attr_local(tag, "flipV");
    frame.flip_h = fh && (*fh == "true" || *fh == "1");
    frame.flip_v = fv && (*fv == "true" || *fv == "1");
  }
}

// Replaces the fill with a gradient in the shape's own coordinates, so the box must be final
// before the call. Without stops the fill is left as it is.
void resolve_gradient_fill(SlideShape& s) {
  if (s.gradient_stops.empty()) return;
  // A lone stop is repeated at offset 1 so that the gradient has two ends.
  if (s.gradient_stops.size() == 1) {
    GradientStop copy = s.gradient_stops.front();
    copy.offset = 1.0;
    s.gradient_stops.push_back(std::move(copy));
  }
  // The stable sort keeps stops with equal offsets in file order, which decides the side of a hard
  // colour edge that each colour falls on.
  std::stable_sort(s.gradient_stops.begin(), s.gradient_stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
  if (s.gradient_kind == "rect" || s.gradient_kind == "circle") {
    PaintRadialGradient g;
    g.cx = g.fx = cx;
    g.cy = g.fy = cy;
    g.fr = 0;
    // std::max returns its first argument when that is NaN, so a NaN width would spoil the radius
    // without this test.
    g.radius = std::isnan(s.width) ? s.height / 2 : std::max(s.width, s.height) / 2;
    g.stops = std::move(s.gradient_stops);
    s.fill = std::move(g);
  } else {
    const double a = s.gradient_angle * M_PI / 180.0;
    const double c = std::cos(a), sn = std::sin(a);
    // Half the length of the box as seen along the gradient direction. A 200 by 100 box gives 100
    // at 0 degrees, from left edge to right edge, and 50 at 90 degrees, from top to bottom.
    const double l = std::fabs(c) * s.width / 2 + std::fabs(sn) * s.height / 2;
    PaintLinearGradient g;
    g.x1 = cx - l * c;
    g.y1 = cy - l * sn;
    g.x2 = cx + l * c;
    g.y2 = cy + l * sn;
    g.stops = std::move(s.gradient_stops);
    s.fill = std::move(g);
  }
  // An empty list makes a second call return at once and leave the finished fill alone.
  s.gradient_stops.clear();
}

// Each token of Requires must be asvg: that name alone is accepted, but paired with another it is
// refused. An empty list is refused separately, since the loop would let it pass.
bool alternate_choice_supported(const xml::XmlTag& choice) {
  const auto requires_attr = xml::attr_local(choice, "Requires");
  if (!requires_attr) return false;
  const auto tokens = split_number_list(*requires_attr);
  if (tokens.empty()) return false;
  for (const auto t : tokens) {
    if (t != "asvg") return false;
  }
  return true;
}

Status render_slide_shape(Page& page, SlideShape s, const SlideRenderContext& ctx) {
  // A line or connector preset is drawn however thin its frame (a horizontal line has no
  // height), whether it stands in a p:cxnSp or a p:sp.
  // A custom line of no height or width (a diagram's straight connector) is drawn too.
  const bool line_like =
      s.kind == ShapeKind::Connector ||
      (!s.custom_geometry && s.kind == ShapeKind::Shape &&
       dml::connector_geometry(s.preset_geometry, dml::GeometryBox{0, 0, 1, 1}, {}).has_value()) ||
      (s.custom_geometry && (s.width > 0 || s.height > 0) && !std::holds_alternative<PaintNone>(s.line.paint));
  if ((s.width <= 0 || s.height <= 0) && !line_like) {
    // Layout and master shapes without a size, and slide shapes without visible text, are dropped
    // without a warning.
    if (ctx.role != "slide" || !has_visible_text(s)) return ok_status();
    const std::string& type = s.placeholder_type;
    // Date, footer and slide number get a place along the bottom edge. On a 720 by 540 page they
    // sit at y = 516, the footer is 468 wide and the number starts at x = 642.
    if (type == "dt" || type == "ftr" || type == "sldNum") {
      if (type == "dt")
        s.x = 18, s.width = 120;
      else if (type == "ftr")
        s.x = 18, s.width = 0.65 * page.width;
      else
        s.x = page.width - 78, s.width = 60;
      s.y = page.height - 24;
      s.width = std::max(s.width, 1.0);
      s.height = 16;
      s.has_transform = true;
    } else {
      add_warning(
          page,
          s.has_transform
              ? with_name("shape {} has a zero-sized transform and no placeholder geometry to fall back on", s.name)
              : with_name("shape {} has no explicit transform; placeholder inheritance is pending", s.name));
      return ok_status();
    }
  }
  // The gradient uses the box settled above, and both calls come before the fill is tested below.
  resolve_gradient_fill(s);
  apply_pattern_fill(page, s, ctx.role);
  const Transform rotation = rotation_about(s.rotation, s.x + s.width / 2, s.y + s.height / 2);
  // The shape turns about its own centre in child coordinates first; the group transform then
  // carries the result to the page.
  const Transform t = s.group_transform ? compose_transforms(*s.group_transform, rotation) : rotation;
  NodeMeta meta = shape_meta(s);
  if (s.kind == ShapeKind::Picture) return render_picture(page, s, t, std::move(meta), ctx);
  // Drawn before the path node, so the shape's outline lies over the image. The metadata is passed
  // on without a move because the path and the text still need it.
  if (!s.image_rel_id.empty()) LQ_TRY(render_image_fill(page, s, t, meta, ctx));
  const bool has_fill = !std::holds_alternative<PaintNone>(s.fill);
  const bool has_line = !std::holds_alternative<PaintNone>(s.line.paint);
  if (has_fill || has_line) {
    // The shape's own flips mirror its geometry about the box centre (before the rotation);
    // its text is not mirrored.
    const Transform geometry_transform = compose_transforms(t, flip_about_centre(s));
    const std::size_t heads_from = page.nodes.size();
    std::string d;
    const dml::GeometryBox box{s.x, s.y, s.width, s.height};
    std::optional<std::vector<dml::PathPoint>> polyline;
    // The polyline is tried just for a painted line with ends; other custom geometry takes the
    // general path below.
    if (s.custom_geometry && has_line && has_line_ends(s)) {
      polyline = dml::custom_geometry_polyline(box, s.custom_guides, s.custom_paths);
    }
    if (polyline) {
      // An open custom line takes its line ends as a connector does.
      d = connector_with_ends(page, s, dml::ConnectorGeometry{false, std::move(*polyline)}, geometry_transform, meta);
    } else if (s.custom_geometry) {
      auto custom = dml::custom_geometry_path(box, s.custom_guides, s.custom_paths);
      if (custom) {
        d = std::move(*custom);
      } else {
        d = dml::shape_rect_path(s.x, s.y, s.width, s.height);
        add_warning(page, with_name("custom geometry {} is approximated by its bounding box", s.name));
      }
    } else if (auto connector = dml::connector_geometry(s.preset_geometry, box, s.adjust_values)) {
      d = connector_with_ends(page, s, *connector, geometry_transform, meta);
    } else {
      auto preset = dml::preset_shape_path(s.preset_geometry, box, s.adjust_values);
      d = std::move(preset.d);
      // An empty preset name gives no warning, as no named geometry was lost.
      if (!preset.recognised && !s.preset_geometry.empty()) {
        add_warning(page,
                    "preset geometry " + s.name + " (" + s.preset_geometry + ") is approximated by its bounding box");
      }
    }
    PathNode node;
    node.id = s.id;
    node.d = std::move(d);
    node.fill_rule = "nonzero";
    node.fill = s.fill;
    node.stroke = s.line;
    node.transform = geometry_transform;
    node.meta = meta;
    // The heads of the line lie above it.
    const std::size_t heads = page.nodes.size() - heads_from;
    // The line ends are already on the page, so the path goes in front of them. With five nodes
    // before and two ends added, the path takes index 5 and the ends move to 6 and 7.
    page.nodes.emplace(page.nodes.end() - static_cast<std::ptrdiff_t>(heads), std::move(node));
  }
  // Uses the transform without the flips. Text is drawn even when the shape has neither fill nor
  // line.
  if (!s.paragraphs.empty()) render_shape_text(page, s, t, meta, ctx);
  return ok_status();
}

}  // namespace lq::pptx
