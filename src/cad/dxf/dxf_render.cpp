// Entity drawing: colour, stroke width and dash resolution, the path data of each kind,
// text placement, block expansion through chained transforms and HATCH outlines.
#include "cad/dxf/dxf_render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"
#include "cad/cad_path_data.hpp"

namespace lq::dxf {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr std::string_view kDxfFontFamily = "sans-serif, Arial, 'Hiragino Sans'";

struct PagePt {
  double x = 0, y = 0;
};

double clamp_coordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kDxfMaxCoordinate, kDxfMaxCoordinate);
}

PagePt apply_affine(const Transform& t, double x, double y) {
  return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

PagePt page_point(const RenderContext& ctx, double x, double y) {
  const PagePt d = apply_affine(ctx.block, x, y);
  const PageView& v = ctx.view;
  return {clamp_coordinate(v.scale * (v.margin + d.x - v.min_x)),
          clamp_coordinate(v.scale * (v.margin + v.max_y - d.y))};
}

// The drawing-frame angle (degrees) of the direction at `degrees` inside the block.
double mapped_angle(const Transform& t, double degrees) {
  const double a = degrees / kDegrees;
  const double dx = std::cos(a), dy = std::sin(a);
  return std::atan2(t[1] * dx + t[3] * dy, t[0] * dx + t[2] * dy) * kDegrees;
}

bool mirrored(const Transform& t) { return t[0] * t[3] - t[1] * t[2] < 0; }

void append_pt(std::string& d, PagePt p) {
  d += ' ';
  append_cad_number(d, p.x);
  d += ' ';
  append_cad_number(d, p.y);
}

template <class E>
std::optional<double> own_lineweight(const E& e) {
  if constexpr (std::is_same_v<E, DxfLine> || std::is_same_v<E, DxfCircle> || std::is_same_v<E, DxfArc> ||
                std::is_same_v<E, DxfEllipse> || std::is_same_v<E, DxfPolyline> || std::is_same_v<E, DxfSpline> ||
                std::is_same_v<E, DxfFace3D>) {
    return e.lineweight_mm;
  }
  return std::nullopt;
}

template <class E>
std::optional<std::string> own_linetype(const E& e) {
  if constexpr (std::is_same_v<E, DxfLine> || std::is_same_v<E, DxfCircle> || std::is_same_v<E, DxfArc> ||
                std::is_same_v<E, DxfEllipse> || std::is_same_v<E, DxfPolyline> || std::is_same_v<E, DxfFace3D>) {
    // BYLAYER and BYBLOCK name no pattern of their own: the layer's applies.
    if (e.linetype && *e.linetype != "BYLAYER" && *e.linetype != "BYBLOCK") return e.linetype;
  }
  return std::nullopt;
}

std::string resolved_color(const DxfEntityStyle& e, const RenderContext& ctx) {
  return e.color ? *e.color : ctx.layer.color;
}

template <class E>
double stroke_width(const E& e, const RenderContext& ctx) {
  std::optional<double> mm = own_lineweight(e);
  if (!mm) mm = ctx.layer.lineweight_mm;
  // A line weight is a width on the sheet: in points on the fitted page, whatever the
  // drawing's scale, as plotters draw it.
  const double w = mm.value_or(0.25) * 72.0 / 25.4;
  return std::min(8.0, std::max(0.75, std::isfinite(w) ? w : 0.75));
}

template <class E>
std::vector<double> dash_array(const E& e, const RenderContext& ctx) {
  const std::string name = ascii_upper(own_linetype(e).value_or(ctx.layer.linetype));
  if (name == "CONTINUOUS") return {};
  if (auto it = ctx.drawing.linetypes.find(name); it != ctx.drawing.linetypes.end() && !it->second.dashes.empty()) {
    std::vector<double> out;
    out.reserve(it->second.dashes.size());
    for (const double v : it->second.dashes) {
      const double len = std::fabs(v) * ctx.length_scale;
      out.push_back(std::isfinite(len) ? std::min(std::max(len, 1.0), kDxfMaxCoordinate) : 1.0);
    }
    return out;
  }
  if (name.find("DASH") != std::string::npos || name.find("HIDDEN") != std::string::npos) return {6, 3};
  if (name.find("DOT") != std::string::npos) return {1.5, 3};
  if (name.find("CENTER") != std::string::npos) return {12, 3, 3, 3};
  if (name.find("PHANTOM") != std::string::npos) return {12, 3, 3, 3, 3, 3};
  return {};
}

PathNode stroked_path(std::string d, std::string color, double width, std::vector<double> dashes) {
  PathNode n;
  n.d = std::move(d);
  n.fill = PaintNone{};
  n.stroke.paint = solid_paint(std::move(color));
  n.stroke.width = width;
  n.stroke.line_cap = LineCap::Round;
  n.stroke.line_join = LineJoin::Round;
  n.stroke.miter_limit = 4;
  n.stroke.dash_array = std::move(dashes);
  return n;
}

template <class E>
void push_stroked(const E& e, RenderContext& ctx, std::string d) {
  ctx.nodes.emplace_back(stroked_path(std::move(d), resolved_color(e, ctx), stroke_width(e, ctx), dash_array(e, ctx)));
}

PathNode filled_path(std::string d, std::string color) {
  PathNode n;
  n.d = std::move(d);
  n.fill = solid_paint(std::move(color));
  n.stroke = no_stroke();
  return n;
}

// Outline width of hatch loops and leaders: the layer's line weight or 0.25 mm.
double outline_width(const RenderContext& ctx) {
  const double w = ctx.layer.lineweight_mm ? *ctx.layer.lineweight_mm * 72.0 / 25.4 : 18.0 / 25.4;
  return std::min(8.0, std::max(0.75, std::isfinite(w) ? w : 0.75));
}

// The visible edges of a 3DFACE, projected on XY, as subpaths.
std::string face3d_data(const RenderContext& ctx, const DxfFace3D& e) {
  std::string d;
  bool open = false;
  for (int i = 0; i < 4; ++i) {
    if ((e.invisible_edges & (1 << i)) != 0) {
      open = false;
      continue;
    }
    const DxfPoint& a = e.corners[i];
    const DxfPoint& b = e.corners[(i + 1) % 4];
    if (!open) {
      d += d.empty() ? "M" : " M";
      append_pt(d, page_point(ctx, a.x, a.y));
    }
    d += " L";
    append_pt(d, page_point(ctx, b.x, b.y));
    open = true;
  }
  return d;
}

std::string line_data(const RenderContext& ctx, double x1, double y1, double x2, double y2) {
  std::string d = "M";
  append_pt(d, page_point(ctx, x1, y1));
  d += " L";
  append_pt(d, page_point(ctx, x2, y2));
  return d;
}

std::string arc_data(const RenderContext& ctx, const DxfArc& e) {
  const PagePt c = page_point(ctx, e.cx, e.cy);
  double a0 = mapped_angle(ctx.block, e.start_angle), a1 = mapped_angle(ctx.block, e.end_angle);
  // A full circle keeps its whole turn whatever the mapping does to the two angles.
  double sweep = std::fmod(e.end_angle - e.start_angle, 360.0);
  if (!(sweep > 0)) sweep += 360;
  if (mirrored(ctx.block)) std::swap(a0, a1);
  if (sweep >= 360 || !std::isfinite(sweep)) a1 = a0;
  return arc_path_data(true, c.x, c.y, e.radius * ctx.length_scale, a0, a1);
}

std::string ellipse_data(const RenderContext& ctx, const DxfEllipse& e) {
  const double len = std::hypot(e.major_x, e.major_y);
  const double rx = len * ctx.length_scale;
  const double ry = std::max(e.ratio * rx, 0.1);
  // Major-axis direction in the drawing frame, then on the page (y down).
  const Transform& t = ctx.block;
  double mx = t[0] * e.major_x + t[2] * e.major_y, my = t[1] * e.major_x + t[3] * e.major_y;
  const double mlen = std::hypot(mx, my);
  if (mlen > 0 && std::isfinite(mlen))
    mx /= mlen, my /= mlen;
  else
    mx = 1, my = 0;
  const PagePt c = page_point(ctx, e.cx, e.cy);
  // The parameters run counter-clockwise in the drawing frame (y up), which is clockwise
  // turned on the page (y down): the minor axis counter-clockwise of the major is (-my, mx)
  // in the drawing and (-my, -mx) on the page. A negative extrusion or a mirroring block
  // turns the direction over.
  const bool clockwise = (e.extrusion_z < 0) != mirrored(t);
  const double turn = clockwise ? -1.0 : 1.0;
  const PagePt u{mx * rx, -my * rx};
  const PagePt v{-my * ry * turn, -mx * ry * turn};
  const double phi = -std::atan2(my, mx) * kDegrees;
  const auto [t0, dt] = dxf_ellipse_sweep(e);
  std::string d = "M";
  const auto arc_to = [&](bool large, PagePt p) {
    d += " A";
    append_pt(d, {rx, ry});
    d += ' ';
    append_cad_number(d, phi);
    d += large ? " 1" : " 0";
    d += clockwise ? " 1" : " 0";
    append_pt(d, p);
  };
  if (dt >= 2 * std::numbers::pi - 1e-9) {
    const PagePt s{c.x - u.x, c.y - u.y}, en{c.x + u.x, c.y + u.y};
    append_pt(d, s);
    arc_to(true, en);
    arc_to(true, s);
    d += " Z";
    return d;
  }
  const auto at = [&](double p) {
    return PagePt{c.x + std::cos(p) * u.x + std::sin(p) * v.x, c.y + std::cos(p) * u.y + std::sin(p) * v.y};
  };
  append_pt(d, at(t0));
  arc_to(dt > std::numbers::pi, at(t0 + dt));
  return d;
}

// M and the first point, then a bulge arc or a line to each next vertex, then the closing
// segment and Z when closed. Bulges turn the other way inside a mirrored block.
std::string polyline_data(const RenderContext& ctx, const std::vector<DxfVertex>& vertices, bool closed,
                          bool use_bulges) {
  const double turn = mirrored(ctx.block) ? -1.0 : 1.0;
  std::vector<PagePt> pts;
  pts.reserve(vertices.size());
  for (const DxfVertex& v : vertices) pts.push_back(page_point(ctx, v.x, v.y));
  std::string d = "M";
  append_pt(d, pts[0]);
  const auto segment = [&](std::size_t from, std::size_t to) {
    const double bulge = use_bulges ? vertices[from].bulge * turn : 0;
    if (std::isfinite(bulge) && std::fabs(bulge) > 1e-9) {
      const std::string arc = bulge_segment_data(true, pts[from].x, pts[from].y, pts[to].x, pts[to].y, bulge);
      if (!arc.empty()) d += ' ' + arc;
    } else {
      d += " L";
      append_pt(d, pts[to]);
    }
  };
  for (std::size_t i = 1; i < pts.size(); ++i) segment(i - 1, i);
  if (closed) {
    if (use_bulges && std::fabs(vertices.back().bulge) > 1e-9) segment(pts.size() - 1, 0);
    d += " Z";
  }
  return d;
}

std::string point_list_data(const RenderContext& ctx, const std::vector<DxfPoint>& points, bool closed) {
  std::string d = "M";
  append_pt(d, page_point(ctx, points[0].x, points[0].y));
  for (std::size_t i = 1; i < points.size(); ++i) {
    d += " L";
    append_pt(d, page_point(ctx, points[i].x, points[i].y));
  }
  if (closed) d += " Z";
  return d;
}

TextNode text_node(const RenderContext& ctx, std::string text, std::string color, PagePt at, double size,
                   TextAnchor anchor, double rotation) {
  TextNode n;
  n.x = at.x;
  n.y = at.y;
  TextRun run;
  run.text = std::move(text);
  run.font_family = std::string(kDxfFontFamily);
  run.font_size = size;
  run.fill = solid_paint(std::move(color));
  n.runs.push_back(std::move(run));
  n.anchor = anchor;
  n.stroke = no_stroke();
  if (std::isfinite(rotation) && std::fabs(rotation) > 0.0001) {
    const double a = -rotation / kDegrees;
    const double c = std::cos(a), s = std::sin(a);
    n.transform = {c, s, -s, c, at.x * (1 - c) + at.y * s, at.y * (1 - c) - at.x * s};
  }
  (void)ctx;
  return n;
}

// A text height in drawing units as a font size on the page: the drawing's own scale, at
// least 6 points so that small print stays legible, at most the page's larger side.
double text_size(double height, const RenderContext& ctx) {
  const double size = height * ctx.length_scale;
  return std::isfinite(size) ? std::clamp(size, 6.0, 1200.0) : 6.0;
}

// Where a text's baseline stands below its point, in font sizes, and which end of it the
// point anchors: TEXT by its alignment groups, MTEXT by its attachment point (one line; the
// capitals' top, middle or the baseline on the point).
struct TextPlacement {
  TextAnchor anchor = TextAnchor::Start;
  double baseline_drop = 0;
};

constexpr double kCapitalHeight = 0.72;  // of the font size
constexpr double kDescender = 0.22;

TextPlacement text_placement(const DxfText& e) {
  TextPlacement p;
  p.anchor = e.along == DxfTextAlongAlign::kCentre ? TextAnchor::Middle
             : e.along == DxfTextAlongAlign::kEnd  ? TextAnchor::End
                                                   : TextAnchor::Start;
  switch (e.across) {
    case DxfTextAcrossAlign::kBottom: p.baseline_drop = -kDescender; break;
    case DxfTextAcrossAlign::kMiddle: p.baseline_drop = kCapitalHeight / 2; break;
    case DxfTextAcrossAlign::kTop: p.baseline_drop = kCapitalHeight; break;
    default: break;
  }
  return p;
}

TextPlacement text_placement(const DxfMText& e) {
  const int column = (e.attachment - 1) % 3, row = (e.attachment - 1) / 3;
  TextPlacement p;
  p.anchor = column == 1 ? TextAnchor::Middle : column == 2 ? TextAnchor::End : TextAnchor::Start;
  p.baseline_drop = row == 0 ? kCapitalHeight : row == 1 ? kCapitalHeight / 2 : 0;
  return p;
}

template <class E>
void render_text(const E& e, RenderContext& ctx) {
  std::string text = clean_dxf_text(e.text);
  if (text.empty()) return;
  const double size = text_size(e.height, ctx);
  double rotation = e.rotation;
  if (ctx.block != kIdentity) rotation = mapped_angle(ctx.block, e.rotation);
  const TextPlacement place = text_placement(e);
  TextNode node =
      text_node(ctx, std::move(text), resolved_color(e, ctx), page_point(ctx, e.x, e.y), size, place.anchor, rotation);
  // The drop is taken before the turn, which stays about the point: the text turns with it.
  node.y += place.baseline_drop * size;
  ctx.nodes.emplace_back(std::move(node));
}

// Draws a block's entities under `transform`, guarded by the depth limit, the recursion
// guard and the expansion budget.
void render_block(const DxfBlock& block, RenderContext& ctx, const Transform& transform, double length_scale) {
  ctx.expanding.push_back(block.name);
  RenderContext inner{ctx.lookup,   ctx.drawing, ctx.layer,     ctx.view,      transform,
                      length_scale, ctx.nodes,   ctx.expanding, ctx.depth + 1, ctx.budget};
  for (const DxfEntity& child : block.entities) {
    if (!ctx.budget.take(expansion_cost(child))) break;
    render_dxf_entity(child, inner);
  }
  ctx.expanding.pop_back();
}

void render_insert(const DxfInsert& e, RenderContext& ctx) {
  if (ctx.depth >= kDxfBlockDepthLimit || is_expanding(ctx.expanding, e.block_name)) return;
  const DxfBlock* block = find_dxf_block(ctx.lookup, e.block_name);
  if (block == nullptr) return;
  const double ls = ctx.length_scale * std::max(std::fabs(e.x_scale), 0.1);
  render_block(*block, ctx, insert_transform(*block, e, ctx.block), std::isfinite(ls) ? ls : ctx.length_scale);
}

// A filled arrowhead with its tip at `tip`, pointing along the unit vector (ux, uy), in
// drawing units.
void push_arrowhead(const DxfDimension& e, RenderContext& ctx, DxfPoint tip, double ux, double uy, double size) {
  const double bx = tip.x - ux * size, by = tip.y - uy * size;
  const double nx = -uy * size / 3, ny = ux * size / 3;
  std::string d = "M";
  append_pt(d, page_point(ctx, tip.x, tip.y));
  d += " L";
  append_pt(d, page_point(ctx, bx + nx, by + ny));
  d += " L";
  append_pt(d, page_point(ctx, bx - nx, by - ny));
  d += " Z";
  ctx.nodes.emplace_back(filled_path(std::move(d), resolved_color(e, ctx)));
}

// The measurement text: group 1, with "<>" (or an empty text) standing for the value.
std::string dimension_text(const DxfDimension& e, double measured, std::string_view prefix,
                           std::string_view suffix = {}) {
  std::string value(prefix);
  append_cad_number(value, std::round(measured * 100) / 100);
  value += suffix;
  if (e.text.empty()) return value;
  std::string text = clean_dxf_text(e.text);
  const std::size_t at = text.find("<>");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// A dimension drawn from its definition points, for a dimension whose block is absent or
// empty: linear (rotated) and aligned ones with extension lines, the dimension line and its
// arrowheads; radius and diameter ones as a line to the curve; angular ones as an arc with
// arrowheads and extension lines; ordinate ones as a leader from the feature.
void render_dimension_definition(const DxfDimension& e, RenderContext& ctx) {
  double measured = 0;
  // A definition without the points its type needs draws only its own text, as written.
  const bool linear = (e.type == 0 || e.type == 1) && (e.p13.x != e.p14.x || e.p13.y != e.p14.y);
  const bool round = (e.type == 3 || e.type == 4) && (e.p15.x != e.x || e.p15.y != e.y);
  const std::optional<DxfAngularDimension> angular = dxf_angular_dimension(e);
  const bool ordinate = e.type == 6 && (e.p13.x != e.p14.x || e.p13.y != e.p14.y);
  // The text is at 11/21 when the dimension says it was placed there (group 70 bit 128) or
  // has no definition points to place it by; otherwise at its default place, found below.
  const bool at_text_point = dxf_dimension_text_at_point(e);
  DxfPoint text_at = at_text_point ? *e.text_point : DxfPoint{e.x, e.y};
  const auto stroke_line = [&](DxfPoint a, DxfPoint b) { push_stroked(e, ctx, line_data(ctx, a.x, a.y, b.x, b.y)); };
  const auto arrows = [&](DxfPoint a, DxfPoint b, bool both) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0) || !std::isfinite(len)) return;
    const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    const double size = std::min(2.5, 0.15 * len);
    push_arrowhead(e, ctx, b, ux, uy, size);
    if (both) push_arrowhead(e, ctx, a, -ux, -uy, size);
  };
  const DxfPoint def{e.x, e.y};
  std::string_view prefix, suffix;
  double text_angle = 0;  // degrees: the text runs along the dimension line
  if (angular) {
    const DxfAngularDimension& a = *angular;
    for (const auto& line : a.extension)
      if (line) stroke_line(line->first, line->second);
    DxfArc arc;
    arc.cx = a.centre.x, arc.cy = a.centre.y, arc.radius = a.radius;
    arc.start_angle = a.start, arc.end_angle = a.start + a.sweep;
    push_stroked(e, ctx, arc_data(ctx, arc));
    // Arrowheads at both ends, along the arc's tangents, pointing out of it.
    const double s = a.start / kDegrees, t = (a.start + a.sweep) / kDegrees;
    const double size = std::min(2.5, 0.15 * a.radius * a.sweep / kDegrees);
    push_arrowhead(e, ctx, a.arc_start, std::sin(s), -std::cos(s), size);
    push_arrowhead(e, ctx, a.arc_end, -std::sin(t), std::cos(t), size);
    measured = a.sweep;
    suffix = "\u00B0";
    const double mid = s + a.sweep / kDegrees / 2;
    text_angle = mid * kDegrees + 90;
    if (!at_text_point)
      text_at = DxfPoint{a.centre.x + a.radius * std::cos(mid), a.centre.y + a.radius * std::sin(mid)};
  } else if (ordinate) {
    // 10/20 is the origin, 13/23 the feature and 14/24 the end of the leader.
    stroke_line(e.p13, e.p14);
    measured = e.ordinate_x ? e.p13.x - def.x : e.p13.y - def.y;
    text_angle = std::atan2(e.p14.y - e.p13.y, e.p14.x - e.p13.x) * kDegrees;
    if (!at_text_point) text_at = e.p14;
  } else if (linear) {
    double ux = std::cos(e.rotation / kDegrees), uy = std::sin(e.rotation / kDegrees);
    if (e.type == 1) {
      const double len = std::hypot(e.p14.x - e.p13.x, e.p14.y - e.p13.y);
      if (!(len > 0)) return;
      ux = (e.p14.x - e.p13.x) / len, uy = (e.p14.y - e.p13.y) / len;
    }
    // The dimension line passes through the definition point along (ux, uy); the
    // extension lines run from their origins to it.
    const auto onto_line = [&](DxfPoint p) {
      const double t = (p.x - def.x) * ux + (p.y - def.y) * uy;
      return DxfPoint{def.x + ux * t, def.y + uy * t};
    };
    const DxfPoint a = onto_line(e.p13), b = onto_line(e.p14);
    measured = std::fabs((e.p14.x - e.p13.x) * ux + (e.p14.y - e.p13.y) * uy);
    stroke_line(e.p13, a);
    stroke_line(e.p14, b);
    stroke_line(a, b);
    arrows(a, b, true);
    text_angle = std::atan2(uy, ux) * kDegrees;
    if (!at_text_point) text_at = DxfPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
  } else if (round) {
    // Diameter: 15 and 10 are opposite points on the curve; radius: 10 is the centre.
    measured = std::hypot(e.p15.x - def.x, e.p15.y - def.y);
    stroke_line(def, e.p15);
    arrows(def, e.p15, e.type == 3);
    prefix = e.type == 3 ? "\u00D8" : "R";
    text_angle = std::atan2(e.p15.y - def.y, e.p15.x - def.x) * kDegrees;
    if (!at_text_point) text_at = DxfPoint{(def.x + e.p15.x) / 2, (def.y + e.p15.y) / 2};
  } else {
    if (e.text.empty() || e.text == "<>") return;
  }
  std::string text = dimension_text(e, measured, prefix, suffix);
  if (text.empty()) return;
  // Kept readable (never upside down); without a text point of its own the text sits just
  // above its line. Its height is the drawing's dimension text height.
  if (!std::isfinite(text_angle)) text_angle = 0;
  text_angle = std::remainder(text_angle, 360.0);
  if (text_angle > 90) text_angle -= 180;
  if (text_angle <= -90) text_angle += 180;
  const double height = ctx.drawing.dimtxt;
  DxfPoint at = text_at;
  if (!at_text_point) {
    const double up = (text_angle + 90) / kDegrees;
    at = {at.x + 0.25 * height * std::cos(up), at.y + 0.25 * height * std::sin(up)};
  }
  const double rotation = ctx.block != kIdentity ? mapped_angle(ctx.block, text_angle) : text_angle;
  ctx.nodes.emplace_back(text_node(ctx, std::move(text), resolved_color(e, ctx), page_point(ctx, at.x, at.y),
                                   text_size(height, ctx), TextAnchor::Middle, rotation));
}

void render_dimension(const DxfDimension& e, RenderContext& ctx) {
  if (ctx.depth < kDxfBlockDepthLimit && e.block_name && !is_expanding(ctx.expanding, *e.block_name)) {
    if (const DxfBlock* block = find_dxf_block(ctx.lookup, *e.block_name);
        block != nullptr && !block->entities.empty()) {
      render_block(*block, ctx, ctx.block, ctx.length_scale);
      return;
    }
  }
  render_dimension_definition(e, ctx);
}

// One edge of a hatch edge loop as path data and its end points on the page.
struct EdgePath {
  std::string d;  // "M x y ..." of the edge alone
  PagePt start, end;
};

std::optional<EdgePath> edge_path(const DxfEntity& edge, const RenderContext& ctx) {
  return std::visit(
      [&](const auto& e) -> std::optional<EdgePath> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, DxfLine>) {
          return EdgePath{line_data(ctx, e.x1, e.y1, e.x2, e.y2), page_point(ctx, e.x1, e.y1),
                          page_point(ctx, e.x2, e.y2)};
        } else if constexpr (std::is_same_v<E, DxfArc>) {
          std::string d = arc_data(ctx, e);
          if (d.empty()) return std::nullopt;
          const double r0 = e.start_angle / kDegrees, r1 = e.end_angle / kDegrees;
          PagePt s = page_point(ctx, e.cx + e.radius * std::cos(r0), e.cy + e.radius * std::sin(r0));
          PagePt en = page_point(ctx, e.cx + e.radius * std::cos(r1), e.cy + e.radius * std::sin(r1));
          if (mirrored(ctx.block)) std::swap(s, en);
          return EdgePath{std::move(d), s, en};
        } else if constexpr (std::is_same_v<E, DxfEllipse>) {
          // The path runs from the start parameter to the end one, mirrored or not.
          const DxfPoint a = dxf_ellipse_point(e, e.start_param);
          const DxfPoint b = dxf_ellipse_point(e, e.end_param);
          return EdgePath{ellipse_data(ctx, e), page_point(ctx, a.x, a.y), page_point(ctx, b.x, b.y)};
        } else if constexpr (std::is_same_v<E, DxfSpline>) {
          if (e.control_points.size() < 2) return std::nullopt;
          const DxfPoint& a = e.control_points.front();
          const DxfPoint& b = e.control_points.back();
          return EdgePath{point_list_data(ctx, e.control_points, false), page_point(ctx, a.x, a.y),
                          page_point(ctx, b.x, b.y)};
        } else {
          return std::nullopt;
        }
      },
      edge.v);
}

// The tail of path data after its leading "M x y".
std::string_view after_move(std::string_view d) {
  std::size_t at = 0;
  for (int spaces = 0; at < d.size(); ++at) {
    if (d[at] == ' ' && ++spaces == 3) return d.substr(at);
  }
  return {};
}

void render_hatch(const DxfHatch& e, RenderContext& ctx) {
  const std::string color = resolved_color(e, ctx);
  const double width = outline_width(ctx);
  for (const DxfHatchLoop& loop : e.boundaries) {
    std::string d;
    if (!loop.edge_loop) {
      if (loop.vertices.size() < 2) continue;
      d = polyline_data(ctx, loop.vertices, loop.closed, true);
    } else {
      std::optional<PagePt> last;
      std::optional<PagePt> first;
      for (const DxfEntity& edge : loop.edges) {
        std::optional<EdgePath> p = edge_path(edge, ctx);
        if (!p) continue;
        const bool joined = last && std::fabs(last->x - p->start.x) < 1e-3 && std::fabs(last->y - p->start.y) < 1e-3;
        const std::string_view tail = after_move(p->d);
        if (!d.empty()) d += ' ';
        if (joined && !tail.empty())
          d += tail.substr(1);
        else
          d += p->d;
        if (!first) first = p->start;
        last = p->end;
      }
      if (d.empty()) continue;
      d += " Z";
    }
    PathNode n = stroked_path(std::move(d), color, width, {});
    if (e.solid) n.fill = solid_paint(color);
    ctx.nodes.emplace_back(std::move(n));
  }
}

}  // namespace

bool is_expanding(const ExpandingBlocks& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

DxfLookup::DxfLookup(const DxfDrawing& d) : drawing(d) {
  for (const auto& [name, block] : d.blocks) blocks_folded.emplace(ascii_lower(name), &block);
  for (const auto& [name, layer] : d.layers) layers_folded.emplace(ascii_lower(name), &layer);
}

const DxfBlock* find_dxf_block(const DxfLookup& lookup, std::string_view name) {
  const std::string key(name);
  if (auto it = lookup.drawing.blocks.find(key); it != lookup.drawing.blocks.end()) return &it->second;
  const auto folded = lookup.blocks_folded.find(ascii_lower(name));
  return folded == lookup.blocks_folded.end() ? nullptr : folded->second;
}

const DxfLayer* find_dxf_layer(const DxfLookup& lookup, std::string_view name) {
  const std::string key(name);
  if (auto it = lookup.drawing.layers.find(key); it != lookup.drawing.layers.end()) return &it->second;
  const auto folded = lookup.layers_folded.find(ascii_lower(name));
  return folded == lookup.layers_folded.end() ? nullptr : folded->second;
}

std::uint64_t expansion_cost(const DxfEntity& entity) {
  return 1 + std::visit(
                 [](const auto& e) -> std::uint64_t {
                   using E = std::decay_t<decltype(e)>;
                   if constexpr (std::is_same_v<E, DxfPolyline>)
                     return e.vertices.size();
                   else if constexpr (std::is_same_v<E, DxfSpline>)
                     return e.control_points.size();
                   else if constexpr (std::is_same_v<E, DxfLeader>)
                     return e.points.size();
                   else if constexpr (std::is_same_v<E, DxfHatch>) {
                     std::uint64_t n = 0;
                     for (const DxfHatchLoop& l : e.boundaries) n += 1 + l.vertices.size() + l.edges.size();
                     return n;
                   } else {
                     return 0;
                   }
                 },
                 entity.v);
}

Transform insert_transform(const DxfBlock& block, const DxfInsert& insert, const Transform& enclosing) {
  const double a = insert.rotation / kDegrees;
  const double c = std::cos(a), s = std::sin(a);
  // local: q = (x, y) + R (sx (p.x - bx), sy (p.y - by))
  const double sx = insert.x_scale, sy = insert.y_scale;
  const Transform local = {c * sx,
                           s * sx,
                           -s * sy,
                           c * sy,
                           insert.x - c * sx * block.base_x + s * sy * block.base_y,
                           insert.y - s * sx * block.base_x - c * sy * block.base_y};
  const Transform& e = enclosing;
  return {e[0] * local[0] + e[2] * local[1],        e[1] * local[0] + e[3] * local[1],
          e[0] * local[2] + e[2] * local[3],        e[1] * local[2] + e[3] * local[3],
          e[0] * local[4] + e[2] * local[5] + e[4], e[1] * local[4] + e[3] * local[5] + e[5]};
}

void render_dxf_entity(const DxfEntity& entity, RenderContext& ctx) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, DxfLine>) {
          push_stroked(e, ctx, line_data(ctx, e.x1, e.y1, e.x2, e.y2));
        } else if constexpr (std::is_same_v<E, DxfPointEntity>) {
          const PagePt p = page_point(ctx, e.x, e.y);
          const double r = std::max(0.75 * stroke_width(e, ctx), 1.5);
          ctx.nodes.emplace_back(filled_path(circle_path_data(p.x, p.y, r), resolved_color(e, ctx)));
        } else if constexpr (std::is_same_v<E, DxfCircle>) {
          const PagePt c = page_point(ctx, e.cx, e.cy);
          push_stroked(e, ctx, circle_path_data(c.x, c.y, e.radius * ctx.length_scale));
        } else if constexpr (std::is_same_v<E, DxfArc>) {
          std::string d = arc_data(ctx, e);
          if (!d.empty()) push_stroked(e, ctx, std::move(d));
        } else if constexpr (std::is_same_v<E, DxfEllipse>) {
          push_stroked(e, ctx, ellipse_data(ctx, e));
        } else if constexpr (std::is_same_v<E, DxfPolyline>) {
          if (e.vertices.size() >= 2) push_stroked(e, ctx, polyline_data(ctx, e.vertices, e.closed, true));
        } else if constexpr (std::is_same_v<E, DxfSpline>) {
          if (e.control_points.size() >= 2) push_stroked(e, ctx, point_list_data(ctx, e.control_points, e.closed));
        } else if constexpr (std::is_same_v<E, DxfSolid>) {
          const DxfPoint* c = e.corners;
          std::string d = "M";
          append_pt(d, page_point(ctx, c[0].x, c[0].y));
          for (const int i : {1, 3, 2}) {
            d += " L";
            append_pt(d, page_point(ctx, c[i].x, c[i].y));
          }
          d += " Z";
          ctx.nodes.emplace_back(filled_path(std::move(d), resolved_color(e, ctx)));
        } else if constexpr (std::is_same_v<E, DxfFace3D>) {
          std::string d = face3d_data(ctx, e);
          if (!d.empty()) push_stroked(e, ctx, std::move(d));
        } else if constexpr (std::is_same_v<E, DxfText> || std::is_same_v<E, DxfMText>) {
          render_text(e, ctx);
        } else if constexpr (std::is_same_v<E, DxfInsert>) {
          render_insert(e, ctx);
        } else if constexpr (std::is_same_v<E, DxfHatch>) {
          render_hatch(e, ctx);
        } else if constexpr (std::is_same_v<E, DxfDimension>) {
          render_dimension(e, ctx);
        } else if constexpr (std::is_same_v<E, DxfLeader>) {
          if (e.points.size() < 2) return;
          PathNode n =
              stroked_path(point_list_data(ctx, e.points, false), resolved_color(e, ctx), outline_width(ctx), {});
          ctx.nodes.emplace_back(std::move(n));
        }
      },
      entity.v);
}

std::string clean_dxf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '}') continue;
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      const char u = ascii_upper(n);
      if (u == 'P') {
        out += '\n';
        ++i;
      } else if (n == '\\' || n == '{' || n == '}') {
        out += n;
        ++i;
      } else if (n == '~') {
        out += ' ';
        ++i;
      } else if (std::string_view("ACFHQSTW").find(u) != std::string_view::npos) {
        const std::size_t semi = text.find(';', i + 2);
        i = semi == std::string_view::npos ? text.size() : semi;
      } else if (u == 'K' || u == 'L' || u == 'O') {
        ++i;
      } else {
        out += c;
      }
      continue;
    }
    if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      if (i + 2 >= text.size()) {
        out += '%';
        break;
      }
      const char u = ascii_upper(text[i + 2]);
      if (u == 'C')
        out += "\u00D8";
      else if (u == 'D')
        out += "\u00B0";
      else if (u == 'P')
        out += "\u00B1";
      else
        out.append(text.substr(i, 3));
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace lq::dxf
