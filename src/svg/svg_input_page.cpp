#include "svg/svg_input_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "codec/jpeg/picture_orientation.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

constexpr std::string_view kSourceFormat = "SVG";
constexpr std::string_view kDefaultInk = "#000000";

// Builds path data with numbers in their shortest round-trip decimal form. Callers pass
// only coordinates that pass within_range; vanishing ones are written as 0.
class PathText {
 public:
  PathText& text(std::string_view t) {
    d_ += t;
    return *this;
  }
  PathText& num(double v) {
    if (v != 0 && std::fabs(v) < kVanishingSvgCoordinate) v = 0;
    append_shortest_decimal(d_, v);
    return *this;
  }
  std::string take() { return std::move(d_); }

 private:
  std::string d_;
};

// Finite and within the drawable range (false for NaN and infinities).
bool within_range(double v) { return std::fabs(v) <= kMaxSvgCoordinate; }

template <typename... Values>
bool all_within_range(Values... values) {
  return (within_range(values) && ...);
}

// Also for a width that is not a number.
double line_width(const SvgLine& line) {
  return line.stroke_width > kMinSvgLineWidth ? line.stroke_width : kMinSvgLineWidth;
}

// Whether the entity can be written: every number it puts into the page is within range.
bool drawable(const SvgEntity& entity) {
  return std::visit(
      [](const auto& e) -> bool {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SvgLine>) return all_within_range(e.x1, e.y1, e.x2, e.y2, line_width(e));
        if constexpr (!std::is_same_v<T, SvgLine> && !std::is_same_v<T, SvgText>) {
          if (e.stroke && !within_range(e.stroke_width)) return false;
        }
        if constexpr (std::is_same_v<T, SvgRect>) {
          return all_within_range(e.x, e.y, e.width, e.height, e.x + e.rx, e.rx, e.ry);
        }
        if constexpr (std::is_same_v<T, SvgCircle>) return all_within_range(e.cx, e.cy, e.r);
        if constexpr (std::is_same_v<T, SvgPolyline>) {
          for (const auto& [x, y] : e.points) {
            if (!all_within_range(x, y)) return false;
          }
          return true;
        }
        if constexpr (std::is_same_v<T, SvgText>) {
          return all_within_range(e.x, e.y, e.font_size, e.angle, e.advance.value_or(0)) &&
                 std::ranges::all_of(e.shape, within_range);
        }
      },
      entity);
}

// The page dimension for a size read from the document (which is always above 0).
double bounded_dimension(double size, bool& reduced) {
  if (size <= kMaxSvgPageDimension) return size;
  reduced = true;
  return kMaxSvgPageDimension;
}

// A gradient whose numbers are all in the drawable range (else its colour is painted).
bool gradient_within_range(const SvgGradient& g) {
  if (!g.radial) return all_within_range(g.x1, g.y1, g.x2, g.y2);
  return all_within_range(g.cx, g.cy, g.r, g.fx, g.fy, g.fr) &&
         std::ranges::all_of(g.transform, [](double v) { return within_range(v); });
}

// A gradient painted at an opacity: that of each stop times it.
Paint gradient_paint(const SvgGradient& g, double opacity = 1) {
  std::vector<GradientStop> stops;
  stops.reserve(g.stops.size());
  for (const SvgGradientStop& stop : g.stops) {
    stops.push_back({stop.offset, svg_color_text(stop.color), stop.opacity * opacity});
  }
  if (!g.radial) return PaintLinearGradient{g.x1, g.y1, g.x2, g.y2, std::move(stops)};
  return PaintRadialGradient{g.fx, g.fy, g.fr, g.cx, g.cy, g.r, g.transform, std::move(stops)};
}

// A paint whose opacity is 0 (or not a number) paints nothing.
Paint fill_of(const std::optional<SvgColor>& color, const SvgGradientRef& gradient = nullptr, double opacity = 1) {
  if (!color || !(opacity > 0)) return PaintNone{};
  opacity = std::min(opacity, 1.0);
  if (gradient && gradient_within_range(*gradient)) return gradient_paint(*gradient, opacity);
  return solid_paint(svg_color_text(*color), opacity);
}

// The caps, joins, miter limit and dashes of a stroke as the document gives them; a limit
// not given stays 0, which viewers read as their default of 4. Dashes with a length or an
// offset out of range are drawn solid (no page precision shows dashes that long).
void set_stroke_form(Stroke& stroke, const SvgStrokeForm& form) {
  stroke.line_cap = form.cap == SvgLineCap::Round    ? LineCap::Round
                    : form.cap == SvgLineCap::Square ? LineCap::Square
                                                     : LineCap::Butt;
  stroke.line_join = form.join == SvgLineJoin::Round   ? LineJoin::Round
                     : form.join == SvgLineJoin::Bevel ? LineJoin::Bevel
                                                       : LineJoin::Miter;
  stroke.miter_limit = form.miter_limit.value_or(0);
  if (form.dashes && within_range(form.dash_offset) && std::ranges::all_of(*form.dashes, within_range)) {
    stroke.dash_array = *form.dashes;
    stroke.dash_offset = form.dash_offset;
  }
}

// A stroke of no width paints nothing, as in SVG.
Stroke stroke_of(const std::optional<SvgColor>& color, double width = 1, const SvgGradientRef& gradient = nullptr,
                 double opacity = 1, const SvgStrokeForm& form = {}) {
  if (!color || !(width > 0) || !(opacity > 0)) {
    Stroke none;
    none.paint = PaintNone{};
    none.width = 0;
    none.miter_limit = 0;
    return none;
  }
  Stroke stroke = solid_color_stroke(svg_color_text(*color));
  stroke.width = width;
  stroke.paint = fill_of(color, gradient, opacity);
  set_stroke_form(stroke, form);
  return stroke;
}

PathNode path_node(std::string id, std::string d, Paint fill, Stroke stroke) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill_rule = "nonzero";
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  node.transform = kIdentity;
  return node;
}

Node line_node(const SvgLine& line, const std::string& n) {
  Stroke stroke = solid_color_stroke(line.stroke ? svg_color_text(*line.stroke) : std::string(kDefaultInk));
  stroke.width = line_width(line);
  if (line.stroke) stroke.paint = fill_of(line.stroke, line.stroke_gradient, line.stroke_opacity);
  set_stroke_form(stroke, line.stroke_form);
  std::string d =
      PathText().text("M ").num(line.x1).text(" ").num(line.y1).text(" L ").num(line.x2).text(" ").num(line.y2).take();
  return path_node("svg-line-" + n, std::move(d), PaintNone{}, std::move(stroke));
}

// A rounded rectangle: its sides between quarter arcs, clockwise from the end of the top-left
// corner's arc.
std::string rounded_rect_data(const SvgRect& rect) {
  const double rx = rect.rx, ry = rect.ry;
  const double across = std::max(0.0, rect.width - 2 * rx), down = std::max(0.0, rect.height - 2 * ry);
  PathText d;
  d.text("M ").num(rect.x + rx).text(" ").num(rect.y).text(" h ").num(across);
  const auto arc = [&](std::string_view sign_x, std::string_view sign_y) {
    d.text(" a ").num(rx).text(",").num(ry).text(" 0 0 1 ").text(sign_x).num(rx).text(",").text(sign_y).num(ry);
  };
  arc("", "");
  d.text(" v ").num(down);
  arc("-", "");
  d.text(" h -").num(across);
  arc("-", "-");
  d.text(" v -").num(down);
  arc("", "-");
  d.text(" Z");
  return d.take();
}

Node rect_node(const SvgRect& rect, const std::string& n) {
  std::string d = PathText()
                      .text("M ")
                      .num(rect.x)
                      .text(" ")
                      .num(rect.y)
                      .text(" h ")
                      .num(rect.width)
                      .text(" v ")
                      .num(rect.height)
                      .text(" h -")
                      .num(rect.width)
                      .text(" Z")
                      .take();
  if (rect.rx > 0 && rect.ry > 0) d = rounded_rect_data(rect);
  return path_node(
      "svg-rect-" + n, std::move(d), fill_of(rect.fill, rect.fill_gradient, rect.fill_opacity),
      stroke_of(rect.stroke, rect.stroke_width, rect.stroke_gradient, rect.stroke_opacity, rect.stroke_form));
}

// Two half circles from the left end, counterclockwise; a dashed circle starts where SVG
// starts its dashes, at the right end, and runs clockwise.
Node circle_node(const SvgCircle& circle, const std::string& n) {
  const double r = circle.r;
  Stroke stroke =
      stroke_of(circle.stroke, circle.stroke_width, circle.stroke_gradient, circle.stroke_opacity, circle.stroke_form);
  const bool dashed = !stroke.dash_array.empty();
  PathText d;
  d.text("M ").num(circle.cx).text(" ").num(circle.cy).text(dashed ? " m " : " m -").num(r).text(", 0");
  for (const std::string_view sign : {dashed ? "-" : "", dashed ? "" : "-"}) {
    d.text(" a ").num(r).text(",").num(r).text(dashed ? " 0 1,1 " : " 0 1,0 ").text(sign).num(2 * r).text(",0");
  }
  return path_node("svg-circle-" + n, d.take(), fill_of(circle.fill, circle.fill_gradient, circle.fill_opacity),
                   std::move(stroke));
}

// One outline: the polylines of one path (the first one's paints and fill rule), each a
// subpath of the node's data.
Node poly_node(const std::vector<const SvgPolyline*>& parts, const std::string& n) {
  PathText d;
  for (const SvgPolyline* part : parts) {
    if (part != parts.front()) d.text(" ");
    for (std::size_t i = 0; i < part->points.size(); ++i) {
      d.text(i == 0 ? "M " : " L ").num(part->points[i].first).text(" ").num(part->points[i].second);
    }
    if (part->closed) d.text(" Z");
  }
  const SvgPolyline& poly = *parts.front();
  PathNode node =
      path_node("svg-poly-" + n, d.take(), fill_of(poly.fill, poly.fill_gradient, poly.fill_opacity),
                stroke_of(poly.stroke, poly.stroke_width, poly.stroke_gradient, poly.stroke_opacity, poly.stroke_form));
  if (poly.even_odd) node.fill_rule = "evenodd";
  return node;
}

Node text_node(const SvgText& text, const std::string& n) {
  TextNode node;
  node.id = "svg-text-" + n;
  node.x = text.x;
  node.y = text.y;
  node.anchor = text.anchor == SvgTextAnchor::Middle ? TextAnchor::Middle
                : text.anchor == SvgTextAnchor::End  ? TextAnchor::End
                                                     : TextAnchor::Start;
  // Turned by its angle, then scaled, turned or skewed as the groups around it are, all
  // about its anchor.
  const double c = std::cos(text.angle), s = std::sin(text.angle);
  const auto& [sa, sb, sc, sd] = text.shape;
  const double a = sa * c + sc * s, b = sb * c + sd * s, cc = sc * c - sa * s, d = sd * c - sb * s;
  node.transform = {a, b, cc, d, text.x - a * text.x - cc * text.y, text.y - b * text.x - d * text.y};
  node.opacity = 1;
  node.stroke = stroke_of(std::nullopt);
  const auto add_run = [&node](std::string piece, double size, const std::optional<SvgColor>& fill,
                               const SvgGradientRef& gradient, double shift, double opacity, const SvgFontFace& face) {
    TextRun run;
    run.text = std::move(piece);
    // The family as the document names it (the writer ends the list with a generic family);
    // the fixed family where it names none.
    run.font_family = face.family ? *face.family : std::string(kSvgInputFontFamily);
    run.font_size = size;
    run.bold = face.bold;
    run.italic = face.italic;
    run.fill = fill_of(fill ? fill : SvgColor{0}, fill ? gradient : nullptr, opacity);
    run.baseline_shift = shift;
    node.runs.push_back(std::move(run));
  };
  if (text.spans.empty()) {
    add_run(text.text, text.font_size, text.fill, text.fill_gradient, 0, text.fill_opacity, text.face);
    node.runs.back().target_advance = text.advance;
    return node;
  }
  for (std::size_t i = 0; i < text.spans.size(); ++i) {
    const SvgTextSpan& span = text.spans[i];
    const std::size_t start = std::min(span.start, text.text.size());
    const std::size_t end =
        i + 1 < text.spans.size() ? std::min(text.spans[i + 1].start, text.text.size()) : text.text.size();
    if (end <= start) continue;
    add_run(text.text.substr(start, end - start), span.font_size, span.fill, span.fill_gradient, span.rise,
            span.fill_opacity, span.face);
    // Characters placed out of range are drawn one after another instead. They stand at
    // page x; the node's own space is scaled by its transform (only a text set across and
    // not mirrored places its characters, so the scale is its first entry).
    if (std::ranges::all_of(span.glyph_x, within_range)) {
      std::vector<double>& own = node.runs.back().glyph_x_offsets;
      for (const double page_x : span.glyph_x) own.push_back(text.x + (page_x - text.x) / (a != 0 ? a : 1));
    }
  }
  // Placed characters stand on a baseline at y = 0 of the node's own space, which the
  // transform moves to the text's y.
  if (std::ranges::any_of(node.runs, [](const TextRun& run) { return !run.glyph_x_offsets.empty(); })) {
    node.transform = {a, 0, 0, d, text.x - a * text.x, node.y};
    node.y = 0;
  }
  return node;
}

// The id of the page's clip of region k (counted from 1).
std::string region_clip_id(std::uint32_t k) { return "svg-clip-" + std::to_string(k); }

// A picture is drawn when its box, its clip and its transform are all within range.
bool image_drawable(const SvgImage& image) {
  if (!all_within_range(image.x, image.y, image.width, image.height)) return false;
  if (image.clip && !std::ranges::all_of(*image.clip, within_range)) return false;
  return std::ranges::all_of(image.transform, within_range);
}

// The picture's node, and the clip of the box it slices when it has one (within the clip
// region the picture is drawn in).
Node image_node(const SvgImage& image, const std::string& n, Page& page) {
  ImageNode node;
  node.id = "svg-image-" + n;
  node.href = *image.href;
  node.x = image.x;
  node.y = image.y;
  node.width = image.width;
  node.height = image.height;
  node.transform = image.transform;
  node.opacity = image.opacity;
  orient_image_node(node, image.orientation);
  if (image.clip) {
    const auto [x, y, w, h] = *image.clip;
    ClipPath clip;
    clip.id = node.id + "-clip";
    clip.d = PathText()
                 .text("M ")
                 .num(x)
                 .text(" ")
                 .num(y)
                 .text(" h ")
                 .num(w)
                 .text(" v ")
                 .num(h)
                 .text(" h -")
                 .num(w)
                 .text(" Z")
                 .take();
    clip.transform = image.transform;
    if (image.region != 0) clip.parent_id = region_clip_id(image.region);
    node.clip_id = clip.id;
    page.clips.push_back(std::move(clip));
  } else if (image.region != 0) {
    node.clip_id = region_clip_id(image.region);
  }
  return node;
}

// The page's clip of region k: its parts as subpaths of its outlines, each with its clip
// rule, a part with a point out of range left out.
ClipPath clip_of(const SvgClip& region, std::size_t k) {
  ClipPath clip;
  clip.id = region_clip_id(static_cast<std::uint32_t>(k));
  bool first = true;
  for (const SvgClipPart& clip_part : region.parts) {
    const auto& part = clip_part.subpaths;
    const std::string rule = clip_part.even_odd ? "evenodd" : "nonzero";
    const bool in_range = std::ranges::all_of(part, [](const auto& subpath) {
      return std::ranges::all_of(subpath,
                                 [](const auto& point) { return all_within_range(point.first, point.second); });
    });
    if (!in_range) continue;
    PathText d;
    for (const auto& subpath : part) {
      for (std::size_t i = 0; i < subpath.size(); ++i) {
        d.text(i == 0 ? (&subpath == &part.front() ? "M " : " M ") : " L ")
            .num(subpath[i].first)
            .text(" ")
            .num(subpath[i].second);
      }
      if (!subpath.empty()) d.text(" Z");
    }
    if (first) {
      clip.d = d.take();
      clip.fill_rule = rule;
      first = false;
    } else {
      clip.additional_paths.push_back({d.take(), kIdentity, rule});
    }
  }
  if (region.parent != 0) clip.parent_id = region_clip_id(region.parent);
  return clip;
}

// The shadow each entity is drawn with (its filter's, the innermost element's), as the
// page's nodes carry it: the offset as a distance and a direction, the blur as a radius of
// twice the deviation.
std::vector<std::optional<OuterShadow>> entity_shadows(const SvgGeometry& geometry) {
  std::vector<std::optional<OuterShadow>> out;
  if (geometry.shadows.empty()) return out;
  out.resize(geometry.entities.size());
  for (const SvgGeometry::Shadow& s : geometry.shadows) {
    OuterShadow shadow;
    shadow.color = svg_color_text(s.color);
    shadow.opacity = std::clamp(s.opacity, 0.0, 1.0);
    shadow.blur_radius = std::isfinite(s.blur) ? 2 * s.blur : 0;
    const double distance = std::hypot(s.dx, s.dy);
    shadow.distance = std::isfinite(distance) ? distance : 0;
    shadow.direction_degrees = shadow.distance > 0 ? std::atan2(s.dy, s.dx) * 180 / std::numbers::pi : 0;
    shadow.shape_hidden = !s.with_source;
    for (std::size_t i = s.first; i < s.end && i < out.size(); ++i) {
      if (!out[i]) out[i] = shadow;
    }
  }
  return out;
}

// The page's node of one entity (a polyline alone, its joined parts aside).
Node entity_node(const SvgEntity& entity, const std::string& n) {
  return std::visit(
      [&n](const auto& e) -> Node {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SvgLine>) return line_node(e, n);
        if constexpr (std::is_same_v<T, SvgRect>) return rect_node(e, n);
        if constexpr (std::is_same_v<T, SvgCircle>) return circle_node(e, n);
        if constexpr (std::is_same_v<T, SvgPolyline>) return poly_node({&e}, n);
        if constexpr (std::is_same_v<T, SvgText>) return text_node(e, n);
      },
      entity);
}

// The id of the clip an entity is drawn in.
std::optional<std::string> clip_id_of(const SvgEntity& entity) {
  const std::uint32_t clip = std::visit([](const auto& e) { return e.clip; }, entity);
  if (clip == 0) return std::nullopt;
  return region_clip_id(clip);
}

// The masks of the page, each the nodes of what its mask element draws (a path's polylines
// one node), named "svg-mask-K"; and the mask each entity is drawn through (the innermost
// element's), empty for none.
std::vector<std::string> add_masks(const SvgGeometry& geometry, Page& page) {
  std::vector<std::string> out;
  if (geometry.masks.empty()) return out;
  out.resize(geometry.entities.size());
  for (std::size_t k = 0; k < geometry.masks.size(); ++k) {
    const SvgGeometry::Mask& source = geometry.masks[k];
    Mask mask;
    mask.id = "svg-mask-" + std::to_string(k + 1);
    mask.mask_type = source.alpha ? "alpha" : "luminance";
    const std::string prefix = "m" + std::to_string(k + 1) + "-";
    for (std::size_t i = 0; i < source.content.size(); ++i) {
      if (!drawable(source.content[i])) continue;
      const auto* poly = std::get_if<SvgPolyline>(&source.content[i]);
      const std::size_t own = i;
      const auto clipped = [&](Node node) {
        std::optional<std::string> clip = clip_id_of(source.content[own]);
        if (clip) std::visit([&clip](auto& n) { n.clip_id = std::move(clip); }, node.v);
        mask.nodes.push_back(std::move(node));
      };
      if (poly == nullptr) {
        clipped(entity_node(source.content[i], prefix + std::to_string(i + 1)));
        continue;
      }
      std::vector<const SvgPolyline*> outline{poly};
      while (i + 1 < source.content.size()) {
        const auto* part = std::get_if<SvgPolyline>(&source.content[i + 1]);
        if (part == nullptr || !part->joined) break;
        if (drawable(source.content[i + 1])) outline.push_back(part);
        ++i;
      }
      clipped(poly_node(outline, prefix + std::to_string(i + 1)));
    }
    for (std::size_t i = source.first; i < source.end && i < out.size(); ++i) {
      if (out[i].empty()) out[i] = mask.id;
    }
    page.masks.push_back(std::move(mask));
  }
  return out;
}

}  // namespace

std::string svg_color_text(SvgColor color) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(color >> shift) & 0xF];
  return text;
}

Stroke solid_color_stroke(std::string color) {
  Stroke stroke;
  stroke.paint = solid_paint(std::move(color), 1);
  stroke.width = 1;
  stroke.line_cap = LineCap::Butt;
  stroke.line_join = LineJoin::Miter;
  stroke.miter_limit = 0;
  stroke.dash_array.clear();
  stroke.dash_offset = 0;
  return stroke;
}

Page build_svg_input_page(const SvgGeometry& geometry, std::string text) {
  bool reduced = false;
  const double width = bounded_dimension(geometry.width, reduced);
  const double height = bounded_dimension(geometry.height, reduced);
  Page page = new_page(1, kSourceFormat, width, height);
  if (reduced) add_warning_str(page, kSvgPageSizeNotice);
  page.embedded_source = std::move(text);
  page.nodes.reserve(geometry.entities.size() + geometry.images.size());
  for (std::size_t k = 0; k < geometry.clips.size(); ++k) page.clips.push_back(clip_of(geometry.clips[k], k + 1));
  const std::vector<std::optional<OuterShadow>> shadows = entity_shadows(geometry);
  const std::vector<std::string> masks = add_masks(geometry, page);
  const auto set_clip = [&page, &shadows, &masks, &geometry](const SvgEntity& entity) {
    const auto index = static_cast<std::size_t>(&entity - geometry.entities.data());
    if (index < shadows.size() && shadows[index]) {
      std::visit([&](auto& node) { node.meta.outer_shadow = shadows[index]; }, page.nodes.back().v);
    }
    if (index < masks.size() && !masks[index].empty()) {
      std::visit([&](auto& node) { node.meta.mask_id = masks[index]; }, page.nodes.back().v);
    }
    std::optional<std::string> clip = clip_id_of(entity);
    if (!clip) return;
    std::visit([&clip](auto& node) { node.clip_id = std::move(clip); }, page.nodes.back().v);
  };
  std::size_t next_image = 0;
  // The pictures read before entity `before`, in their order.
  const auto add_images = [&](std::size_t before) {
    for (; next_image < geometry.images.size() && geometry.images[next_image].before <= before; ++next_image) {
      const SvgImage& image = geometry.images[next_image];
      if (!image_drawable(image)) {
        add_warning_str(page, kSvgShapeRangeNotice);
        continue;
      }
      page.nodes.push_back(image_node(image, std::to_string(next_image + 1), page));
    }
  };
  std::vector<const SvgPolyline*> outline;
  for (std::size_t i = 0; i < geometry.entities.size(); ++i) {
    add_images(i);
    if (const auto* poly = std::get_if<SvgPolyline>(&geometry.entities[i]); poly && !poly->joined) {
      // A path's polylines are one node, numbered by the first one drawn; those out of range
      // are left out of it.
      outline.clear();
      std::size_t first = i;
      for (std::size_t j = i; j < geometry.entities.size(); ++j) {
        const auto* part = std::get_if<SvgPolyline>(&geometry.entities[j]);
        if (!part || (j > i && !part->joined)) break;
        if (!drawable(geometry.entities[j])) {
          add_warning_str(page, kSvgShapeRangeNotice);
        } else {
          if (outline.empty()) first = j;
          outline.push_back(part);
        }
        // No picture is read between the subpaths of one path.
        i = j;
      }
      if (!outline.empty()) {
        page.nodes.push_back(poly_node(outline, std::to_string(first + 1)));
        set_clip(geometry.entities[first]);
      }
      continue;
    }
    if (!drawable(geometry.entities[i])) {
      add_warning_str(page, kSvgShapeRangeNotice);
      continue;
    }
    page.nodes.push_back(entity_node(geometry.entities[i], std::to_string(i + 1)));
    set_clip(geometry.entities[i]);
  }
  add_images(geometry.entities.size());
  if (geometry.filters_dropped > 0) {
    add_warning(page, std::to_string(geometry.filters_dropped) + std::string(kSvgFilterNotice));
  }
  if (geometry.filters_omitted > 0) {
    add_warning(page, std::to_string(geometry.filters_omitted) + std::string(kSvgFilterOmittedNotice));
  }
  for (const std::string& notice : geometry.picture_notices) add_warning(page, notice);
  if (geometry.images_not_pictures > 0) {
    add_warning(page, std::to_string(geometry.images_not_pictures) + std::string(kSvgImageNotPictureNotice));
  }
  if (geometry.images_too_large > 0) {
    add_warning(page, std::to_string(geometry.images_too_large) + std::string(kSvgImageTooLargeNotice) +
                          std::to_string(kMaxSvgImagePixels) + " pixels and a page " +
                          std::to_string(kMaxSvgPageImagePixels));
  }
  return page;
}

}  // namespace lq
