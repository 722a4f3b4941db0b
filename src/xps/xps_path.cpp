// The Path marking: its attributes, its abbreviated geometry (Data or a PathGeometry's
// Figures) read with the shared path-data parser, and the nodes it leaves on the page.
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "svg/reader/path_data.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"

namespace lq::xps {
namespace {

struct PathText {
  std::string d;
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
  std::uint64_t points = 0;
};

// Makes two passes over the data. The first just counts tokens on a copy of the view, so oversized
// text is refused before parse_svg_path_data builds any points.
Result<PathText> build_path_text(std::string_view data) {
  std::uint64_t tokens = 0;
  for (std::string_view cursor = data;;) {
    if (next_path_token(cursor).kind == PathToken::Kind::End) break;
    if (++tokens > kMaxPathTokens) {
      return ConvertError::limit("XPS path exceeds " + std::to_string(kMaxPathTokens) + " geometry tokens");
    }
  }
  PathText out;
  for (const SvgSubpath& subpath : parse_svg_path_data(data)) {
    // Counted before short subpaths are skipped, so a long run of lone points still reaches the
    // limit. The saturating sum cannot wrap back below it.
    out.points = sat_add(out.points, subpath.points.size());
    if (out.points > kMaxPathPoints) {
      return ConvertError::limit("XPS path exceeds " + std::to_string(kMaxPathPoints) + " tessellated points");
    }
    // A single point makes no line, so it adds neither text nor extent to the box.
    if (subpath.points.size() < 2) continue;
    bool first = true;
    for (const auto& [x, y] : subpath.points) {
      // NaN compares false with everything, so the range test alone would let it through; hence
      // the isfinite checks.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxCoordinate || std::fabs(y) > kMaxCoordinate) {
        return ConvertError::invalid("XPS path coordinate is outside the supported finite range");
      }
      out.min_x = std::min(out.min_x, x);
      out.min_y = std::min(out.min_y, y);
      out.max_x = std::max(out.max_x, x);
      out.max_y = std::max(out.max_y, y);
      // A closed subpath through (0,0), (10,0), (10,5) becomes "M 0 0 L 10 0 L 10 5 Z ", the
      // trailing space keeping it apart from the next subpath.
      out.d += first ? "M " : " L ";
      append_shortest_decimal(out.d, x);
      out.d += ' ';
      append_shortest_decimal(out.d, y);
      first = false;
    }
    if (subpath.closed) out.d += " Z";
    out.d += ' ';
  }
  return out;
}

}  // namespace

// The fill rule stays unset when the text has no prefix, which lets the caller keep its own.
// Geometry without drawable points is a success with an empty d, so callers must test for that.
Result<XpsGeometry> read_xps_geometry(XpsPageState& state, std::string_view data) {
  XpsGeometry out;
  data = trim_ascii_white_space(data);
  if (!data.empty() && data[0] == 'F') {
    // "F0" or "F1", white space allowed between ("F 1 M0,0 ...", as writers put it).
    const std::string_view rule = trim_ascii_white_space(data.substr(1));
    // For "F 1 M0,0 L4,0" the rule view is "1 M0,0 L4,0", giving nonzero and leaving "M0,0 L4,0".
    // An F followed by anything else is left in the data for the path parser.
    if (!rule.empty() && (rule[0] == '0' || rule[0] == '1')) {
      out.fill_rule = rule[0] == '0' ? "evenodd" : "nonzero";
      data = trim_ascii_white_space(rule.substr(1));
    }
  }
  LQ_ASSIGN_OR_RETURN(PathText text, build_path_text(data));
  // Subtracting from the maximum tests for overflow before the addition, which would otherwise
  // wrap to a small total and pass the page limit.
  if (state.path_point_total > UINT64_MAX - text.points) {
    return ConvertError::limit("XPS page path point count overflowed");
  }
  state.path_point_total += text.points;
  if (state.path_point_total > kMaxPagePathPoints) {
    return ConvertError::limit("XPS page exceeds " + std::to_string(kMaxPagePathPoints) + " total path points");
  }
  out.d = std::move(text.d);
  out.min_x = text.min_x;
  out.min_y = text.min_y;
  out.max_x = text.max_x;
  out.max_y = text.max_y;
  return out;
}

Result<std::string> parse_xps_fill_rule(std::string_view text) {
  if (text == "EvenOdd" || text == "evenodd") return std::string("evenodd");
  if (text == "NonZero" || text == "nonzero") return std::string("nonzero");
  return ConvertError::invalid("unsupported XPS FillRule '" + std::string(text) + "'");
}

// The Path goes into state.path after all its attributes have parsed, so a failed parse leaves the
// slot empty. The render transform must be read before the clip, which takes it as an argument.
Status start_xps_path(XpsPageState& state, const xml::XmlTag& tag, bool is_empty) {
  if (state.path || state.glyphs) return ConvertError::invalid("nested XPS Path/Glyphs markings are unsupported");
  if (xml::attr_local(tag, "OpacityMask"))
    add_xps_page_warning(state, "XPS Path OpacityMask properties are not applied");
  XpsPathState path;
  path.geometry = xml::attr_local(tag, "Data");
  path.fill = parse_xps_brush_attr(xml::attr_local(tag, "Fill"), state);
  LQ_ASSIGN_OR_RETURN(path.stroke, parse_xps_stroke(tag, state));
  LQ_ASSIGN_OR_RETURN(path.opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
  LQ_ASSIGN_OR_RETURN(path.render_transform, parse_xps_render_transform(xml::attr_local(tag, "RenderTransform")));
  LQ_ASSIGN_OR_RETURN(path.clip_id, add_xps_clip(state, xml::attr_local(tag, "Clip"), path.render_transform));
  state.path = std::move(path);
  // An empty element produces no end tag, so it has to be closed here.
  if (is_empty) return close_xps_path(state);
  return ok_status();
}

// A PathGeometry met while no Path is open is ignored. Figures replaces geometry taken from Data,
// but its absence leaves that geometry in place.
Status start_xps_path_geometry(XpsPageState& state, const xml::XmlTag& tag) {
  if (!state.path) return ok_status();
  if (auto figures = xml::attr_local(tag, "Figures")) state.path->geometry = std::move(figures);
  if (auto rule = xml::attr_local(tag, "FillRule")) {
    LQ_ASSIGN_OR_RETURN(state.path->fill_rule, parse_xps_fill_rule(*rule));
  }
  if (auto transform = xml::attr_local(tag, "Transform")) {
    LQ_ASSIGN_OR_RETURN(state.path->geometry_transform, parse_xps_render_transform(transform));
  }
  return ok_status();
}

// Requires an open Path. The slot is emptied before anything can return, so an omitted or failed
// Path does not block the next one as nested.
Status close_xps_path(XpsPageState& state) {
  XpsPathState path = std::move(*state.path);
  state.path.reset();
  if (path.unsupported_segments) {
    add_xps_page_warning(state, "XPS PathGeometry property-element segments are not supported; that Path was omitted");
    return ok_status();
  }
  if (!path.geometry) {
    add_xps_page_warning(state, "XPS Path without abbreviated Data/Figures geometry was omitted");
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(XpsGeometry text, read_xps_geometry(state, *path.geometry));
  // A prefix in the geometry text wins over the FillRule attribute.
  if (text.fill_rule) path.fill_rule = *text.fill_rule;
  if (text.d.empty()) {
    add_xps_page_warning(state, "XPS Path geometry contained no renderable points and was omitted");
    return ok_status();
  }
  const Transform transform = compose_xps_transform(path.render_transform, path.geometry_transform);
  // The number is taken before any push raises shape_count: with a count of 4, the path is
  // "xps-path-5" and its group "xps-path-opacity-5".
  const std::uint64_t n = state.shape_count + 1;
  std::vector<Node> nodes;
  // The image fill must be drawn before the path node is built, because that step moves text.d
  // away.
  if (path.image_source) {
    const ImageFillTarget target{
        text.d, text.min_x, text.min_y, text.max_x, text.max_y, transform, path.render_transform, path.fill_rule, n};
    LQ_TRY(draw_xps_image_fill(state, path, target, nodes));
  }
  // A gradient lies in the Path's space, before its geometry's transform.
  const std::optional<Transform> to_node = invert_xps_transform(path.geometry_transform);
  // Without an inverse of the geometry transform the gradient is not resolved and the fill keeps
  // the value it already had.
  if (path.fill_gradient && to_node) path.fill = resolve_xps_gradient(*path.fill_gradient, *to_node);
  if (path.stroke_gradient && to_node) path.stroke.paint = resolve_xps_gradient(*path.stroke_gradient, *to_node);
  const bool has_fill = !std::holds_alternative<PaintNone>(path.fill);
  const bool has_stroke = !std::holds_alternative<PaintNone>(path.stroke.paint);
  if (has_fill || has_stroke) {
    PathNode node;
    node.id = "xps-path-" + std::to_string(n);
    node.d = std::move(text.d);
    node.fill_rule = path.fill_rule;
    node.fill = std::move(path.fill);
    node.stroke = std::move(path.stroke);
    node.transform = transform;
    node.meta.kind = "xps:path";
    nodes.emplace_back(std::move(node));
  }
  if (nodes.empty()) return ok_status();
  // A node has room for one clip id, so the Path's clip can go straight onto a node when it is the
  // sole one and has none yet. At full opacity that saves a group; at opacity 0.5 the group is
  // built regardless.
  const bool one_unclipped = nodes.size() == 1 && !xps_node_clip_id(nodes[0]);
  if (path.opacity >= 1 && (!path.clip_id || one_unclipped)) {
    if (path.clip_id) xps_node_clip_id(nodes[0]) = path.clip_id;
    for (Node& node : nodes) LQ_TRY(push_xps_node(state, std::move(node)));
    return ok_status();
  }
  // The Path's opacity, or its Clip around nodes clipped already (an image fill's), on a group.
  GroupNode group;
  group.id = "xps-path-opacity-" + std::to_string(n);
  // The group gets no transform, since the path node already carries its own.
  group.nodes = std::move(nodes);
  group.opacity = path.opacity;
  group.clip_id = std::move(path.clip_id);
  return push_xps_node(state, Node(std::move(group)));
}

}  // namespace lq::xps
