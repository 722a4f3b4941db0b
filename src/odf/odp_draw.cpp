// Drawing a closed presentation or drawing shape: its outline path (or its picture and an
// outline), then one text node per line of its text, without wrapping or measuring.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "odf/odp_internal.hpp"

namespace lq::odf {
namespace {

// Control point distance of a quarter ellipse drawn as one cubic curve, as a fraction of the
// radius: for a radius of 100 the control points lie about 55.23 along the tangents.
constexpr double kKappa = 0.5522847498307936;
constexpr std::string_view kDefaultFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";

// A coordinate rounded to 3 decimals, halves away from zero; whole values without decimals.
void append_coordinate(std::string& out, double value) {
  // For example 1.23456 becomes 1234.56, then 1235, then 1.235.
  double rounded = std::round(value * 1000) / 1000;
  // After the first rounding a real fraction is at least 0.001, so this tolerance catches
  // floating-point residue and leaves true decimals alone.
  if (std::fabs(rounded - std::round(rounded)) < 0.000001) rounded = std::round(rounded);
  if (rounded == 0) rounded = 0;  // no "-0"
  append_shortest_decimal(out, rounded, NonFiniteText::kZero);
}

// Each number brings its own leading space, so callers append a bare command letter such as "M" or
// " L" first. The H and V commands call append_coordinate directly and must write that space
// themselves.
void append_point(std::string& out, double x, double y) {
  out += ' ';
  append_coordinate(out, x);
  out += ' ';
  append_coordinate(out, y);
}

// Four cubic curves from the rightmost point through the bottom, the left and the top (y runs
// down), back to the start. The centre and the radii are passed, not the box.
std::string ellipse_path(double cx, double cy, double rx, double ry) {
  std::string d = "M";
  append_point(d, cx + rx, cy);
  d += " C";
  append_point(d, cx + rx, cy + kKappa * ry);
  append_point(d, cx + kKappa * rx, cy + ry);
  append_point(d, cx, cy + ry);
  d += " C";
  append_point(d, cx - kKappa * rx, cy + ry);
  append_point(d, cx - rx, cy + kKappa * ry);
  append_point(d, cx - rx, cy);
  d += " C";
  append_point(d, cx - rx, cy - kKappa * ry);
  append_point(d, cx - kKappa * rx, cy - ry);
  append_point(d, cx, cy - ry);
  d += " C";
  append_point(d, cx + kKappa * rx, cy - ry);
  append_point(d, cx + rx, cy - kKappa * ry);
  append_point(d, cx + rx, cy);
  d += " Z";
  return d;
}

// Draws the subpaths from first up to but excluding end; the default end is cut to the size of the
// outline, so a call without a range draws everything. Points (0,0), (10,0), (10,5) in a closed
// subpath give "M 0 0 L 10 0 L 10 5 Z".
std::string outline_path(const std::vector<SvgSubpath>& outline, std::size_t first = 0, std::size_t end = SIZE_MAX) {
  std::string d;
  for (std::size_t i = first; i < std::min(end, outline.size()); ++i) {
    const SvgSubpath& sub = outline[i];
    if (sub.points.empty()) continue;
    // Testing d rather than the index keeps the text free of a leading space when the first
    // subpaths were empty and skipped.
    d += d.empty() ? "M" : " M";
    append_point(d, sub.points.front().first, sub.points.front().second);
    for (std::size_t i = 1; i < sub.points.size(); ++i) {
      d += " L";
      append_point(d, sub.points[i].first, sub.points[i].second);
    }
    if (sub.closed) d += " Z";
  }
  return d;
}

// An empty outline has no open subpath, so the answer is then false.
bool has_open_subpath(const std::vector<SvgSubpath>& outline) {
  return std::any_of(outline.begin(), outline.end(), [](const SvgSubpath& s) { return !s.closed; });
}

// The order of the tests decides: an outline that was read wins over the element name and even
// over is_line, then come ellipse and circle, then the line, and what is left is drawn as its box.
// A geometry of "rectangle" has no test of its own and ends up there.
std::string shape_path(const OdpShape& shape) {
  if (!shape.outline.empty()) return outline_path(shape.outline);
  if (shape.element == "ellipse" || shape.geometry == "ellipse") {
    return ellipse_path(shape.x + shape.width / 2, shape.y + shape.height / 2, shape.width / 2, shape.height / 2);
  }
  if (shape.element == "circle") {
    // The circle takes the shorter side and stays centred: a box of 40 by 30 gives radius 15
    // around its middle.
    const double r = std::min(shape.width, shape.height) / 2;
    return ellipse_path(shape.x + shape.width / 2, shape.y + shape.height / 2, r, r);
  }
  std::string d = "M";
  append_point(d, shape.x, shape.y);
  if (shape.is_line) {
    d += " L";
    append_point(d, shape.x2, shape.y2);
    return d;
  }
  // A box at (10, 20) of 30 by 40 reads "M 10 20 H 40 V 60 H 10 Z".
  d += " H ";
  append_coordinate(d, shape.x + shape.width);
  d += " V ";
  append_coordinate(d, shape.y + shape.height);
  d += " H ";
  append_coordinate(d, shape.x);
  d += " Z";
  return d;
}

NodeMeta drawing_meta(std::string_view kind, const std::string& source_id, std::string_view role) {
  NodeMeta meta;
  meta.kind = kind;
  meta.source_id = source_id;
  meta.semantic_role = role;
  return meta;
}

// Both a paint and a positive width are needed; a coloured stroke of width 0 counts as unpainted
// and can be replaced by the default pen in emit_odp_shape.
bool is_painted(const Stroke& stroke) { return !std::holds_alternative<PaintNone>(stroke.paint) && stroke.width > 0; }

// The shape's text lines: every line trimmed, line feeds stripped at both ends.
std::vector<std::string_view> text_lines(const std::string& text, std::string& cleaned) {
  // The result views point into cleaned, not into text, so the caller must keep cleaned alive and
  // unchanged while it uses them. It must also arrive empty, because the lines are appended to it.
  std::size_t start = 0;
  // The bound is inclusive so that the empty line after a final line feed is still visited; start
  // then equals the size, and substr accepts that position.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) cleaned += '\n';
    cleaned += trim_unicode_white_space(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  // Blank lines are dropped at the ends but kept in between: " \n a \n\n b \n" is cleaned to
  // "\na\n\nb\n" and yields "a", "" and "b".
  std::string_view body = cleaned;
  while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  std::vector<std::string_view> lines;
  // Without this return the loop below would deliver one empty line for a shape without text.
  if (body.empty()) return lines;
  start = 0;
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('\n', start), body.size());
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fill the properties give over the shape's box: its gradient, or its colour, at its
// opacity or through its transparency gradient.
Paint shape_fill(const OdpShape& shape, const OdpStyleProps& props, const OdpStyleTables& tables) {
  Paint fill = props.fill.value_or(PaintNone{});
  const bool tenths = odf_angles_in_tenths(tables.odf_version, tables.generator);
  // A gradient name missing from the table leaves the plain fill in place.
  if (props.fill_gradient.value_or(false) && props.gradient_name) {
    const auto gradient = tables.gradients.find(*props.gradient_name);
    if (gradient != tables.gradients.end()) {
      fill = odp_gradient_paint(gradient->second, tenths, shape.x, shape.y, shape.width, shape.height);
    }
  }
  const double opacity = props.fill_opacity.value_or(1);
  if (auto* solid = std::get_if<PaintSolid>(&fill)) {
    // The opacity is multiplied in before the transparency lookup, so the colour handed to
    // odp_transparency_paint already carries it. Gradient fills take the opacity on their stops
    // but do not consult the transparency name.
    solid->opacity *= opacity;
    const auto transparency =
        props.opacity_name ? tables.transparencies.find(*props.opacity_name) : tables.transparencies.end();
    if (transparency != tables.transparencies.end()) {
      // solid points into fill, so it must not be used after this assignment has replaced the
      // paint.
      fill = odp_transparency_paint(transparency->second, *solid, tenths, shape.x, shape.y, shape.width, shape.height);
    }
  } else if (auto* linear = std::get_if<PaintLinearGradient>(&fill)) {
    // A stop at 0.8 under a fill opacity of 0.5 ends at 0.4.
    for (GradientStop& stop : linear->stops) stop.opacity *= opacity;
  } else if (auto* radial = std::get_if<PaintRadialGradient>(&fill)) {
    for (GradientStop& stop : radial->stops) stop.opacity *= opacity;
  }
  return fill;
}

// Whether a custom shape's outline is drawn set by set: some set is left unfilled or
// without its outline.
bool split_into_sets(const OdpShape& shape) {
  // A shape without sets answers false and is drawn as a single path.
  return std::any_of(shape.outline_sets.begin(), shape.outline_sets.end(),
                     [](const OdpPathSet& set) { return !set.filled || !set.stroked; });
}

// One path node per set of the outline, in order, each with the fill and outline its set
// keeps: "odp-shape-N" for the first, "odp-shape-N-K" for the K-th after it.
void add_outline_sets(const OdpShape& shape, const Paint& fill, const Stroke& stroke, const std::string& number,
                      std::vector<Node>& nodes) {
  // Each set's end is an exclusive index into shape.outline, and the next set starts there: ends
  // of 2 and 3 draw subpaths 0 and 1, then subpath 2. Changing the number of subpaths in the
  // outline without adjusting these ends would shift fills and strokes to the wrong parts.
  std::size_t first = 0;
  for (std::size_t k = 0; k < shape.outline_sets.size(); ++k) {
    const OdpPathSet& set = shape.outline_sets[k];
    PathNode path;
    path.id = "odp-shape-" + number + (k == 0 ? std::string() : "-" + std::to_string(k + 1));
    path.d = outline_path(shape.outline, first, set.end);
    first = set.end;
    path.fill = set.filled ? fill : Paint{PaintNone{}};
    path.stroke = set.stroked ? stroke : no_stroke();
    path.fill_rule = "evenodd";
    path.transform = shape.transform;
    path.meta = drawing_meta("office:drawing", shape.name, "office:shape");
    nodes.emplace_back(std::move(path));
  }
}

std::string page_outline(double width, double height) {
  std::string d = "M 0 0 H ";
  append_coordinate(d, width);
  d += " V ";
  append_coordinate(d, height);
  d += " H 0 Z";
  return d;
}

}  // namespace

// Returns an opaque white sheet for the caller to place, whereas add_odp_bitmap_background appends
// to the page itself.
Node odp_page_background(double width, double height) {
  PathNode path;
  path.id = "odp-slide-background";
  path.d = page_outline(width, height);
  path.fill = PaintSolid{"#ffffff", 1};
  path.stroke = Stroke{};
  path.meta = drawing_meta("office:drawing", {}, "office:slide-background");
  return Node{std::move(path)};
}

// Three layouts: "stretch" fills the page, "no-repeat" centres one picture, and any other value
// tiles. In each of them the picture's box is set before orient_image_node receives it.
void add_odp_bitmap_background(Page& page, const EmbeddedImage& image, const OdpPageFill& fill) {
  ImageNode picture;
  picture.id = "odp-slide-background-image";
  picture.href = image.data_uri;
  picture.meta = drawing_meta("office:drawing", {}, "office:slide-background");
  if (fill.repeat == "stretch") {
    picture.width = page.width;
    picture.height = page.height;
    orient_image_node(picture, image.orientation);
    page.nodes.emplace_back(std::move(picture));
    return;
  }
  // The tile: the fill's own size, else the picture's pixels at 96 per inch; never below a
  // point, so that a one-pixel picture does not ask for millions of tiles.
  const double width = std::max(1.0, fill.tile_width > 0 ? fill.tile_width : image.width * 0.75);
  const double height = std::max(1.0, fill.tile_height > 0 ? fill.tile_height : image.height * 0.75);
  picture.width = width;
  picture.height = height;
  if (fill.repeat == "no-repeat") {
    // On a page 720 wide a picture of 150 starts at 285; one of 900 starts at -90 and overhangs
    // both sides equally.
    picture.x = (page.width - width) / 2;
    picture.y = (page.height - height) / 2;
    orient_image_node(picture, image.orientation);
    page.nodes.emplace_back(std::move(picture));
    return;
  }
  orient_image_node(picture, image.orientation);
  Pattern tile;
  tile.id = "odp-slide-background-tile";
  tile.width = width;
  tile.height = height;
  tile.nodes.emplace_back(std::move(picture));
  page.patterns.push_back(std::move(tile));
  PathNode path;
  path.id = "odp-slide-background-tiles";
  path.d = page_outline(page.width, page.height);
  // This id must match tile.id above, since the reference is by name.
  path.fill = PaintPatternRef{"odp-slide-background-tile", 1};
  path.stroke = Stroke{};
  path.meta = drawing_meta("office:drawing", {}, "office:slide-background");
  page.nodes.emplace_back(std::move(path));
}

// Resolves the styles, corrects fill and stroke for the kind of element, then emits the shape or
// picture followed by its text lines, so the text comes last in the paint order.
std::vector<Node> emit_odp_shape(const OdpShape& shape, const OdpStyleTables& tables) {
  // Properties are gathered from the graphic style, then the inline ones, then the text style; the
  // order of these merges matters. What stays unset meets the defaults given further down.
  OdpStyleProps props;
  if (shape.style_name) props = resolve_odp_style(*shape.style_name, tables.graphic);
  merge_odp_style_props(props, shape.inline_props);
  if (shape.text_style_name) merge_odp_style_props(props, resolve_odp_style(*shape.text_style_name, tables.paragraph));
  Paint fill = shape_fill(shape, props, tables);
  // A drawn shape whose styles leave the outline unset takes the format's default outline;
  // a frame (text, picture) has none unless a style gives one.
  const bool frame = shape.element == "frame" || shape.element == "text-box";
  Stroke stroke = frame && odp_outline_unset(props) ? no_stroke() : odp_outline(props);
  // A custom shape whose geometry is unknown draws its text over an outline that paints
  // nothing; a polyline, an open path and a connector are lines.
  if (shape.element == "custom-shape" && shape.geometry.empty()) {
    // The geometry stays empty when finish_odp_enhanced_geometry finds neither a preset it knows
    // nor a path it can read. shape_path then falls back to a simpler form, usually the box, which
    // must not show.
    fill = PaintNone{};
    stroke = no_stroke();
  }
  if (shape.element == "polyline" || (shape.element == "path" && has_open_subpath(shape.outline))) {
    // An open path keeps its fill, unlike a polyline.
    if (shape.element == "polyline") fill = PaintNone{};
    // The default pen steps in when neither stroke nor fill would show; a filled open path without
    // a stroke stays as it is.
    if (!is_painted(stroke) && std::holds_alternative<PaintNone>(fill)) {
      stroke = Stroke{};
      stroke.paint = PaintSolid{"#1f2937", 1};
      stroke.width = 1;
    }
  }
  if (shape.is_line) {
    fill = PaintNone{};
    // The fill was just removed, so an unpainted stroke alone would make the line invisible.
    if (!is_painted(stroke)) {
      stroke = Stroke{};
      stroke.paint = PaintSolid{"#1f2937", 1};
      stroke.width = 1;
      stroke.line_cap = LineCap::Round;
      stroke.line_join = LineJoin::Round;
    }
  }
  const std::string number = std::to_string(shape.number);
  std::vector<Node> nodes;
  const std::string d = shape_path(shape);
  // A picture takes precedence over the sets, and its shape's fill is not drawn.
  if (!shape.image && split_into_sets(shape)) {
    add_outline_sets(shape, fill, stroke, number, nodes);
  } else if (!shape.image) {
    PathNode path;
    path.id = "odp-shape-" + number;
    path.d = d;
    path.fill = std::move(fill);
    path.stroke = stroke;
    // A custom shape's subpaths fill as the office suite fills them: overlaps alternate.
    if (shape.element == "custom-shape" && !shape.outline.empty()) path.fill_rule = "evenodd";
    // Coordinates are written untransformed; the path, picture, outline and text nodes share this
    // transform and so move together.
    path.transform = shape.transform;
    path.meta = drawing_meta("office:drawing", shape.name, "office:shape");
    nodes.emplace_back(std::move(path));
  } else {
    ImageNode image;
    image.id = "odp-image-" + number;
    image.href = *shape.image;
    image.x = shape.x;
    image.y = shape.y;
    image.width = shape.width;
    image.height = shape.height;
    image.transform = shape.transform;
    image.meta = drawing_meta("office:drawing", shape.name, "office:image");
    orient_image_node(image, shape.image_orientation);
    nodes.emplace_back(std::move(image));
    // Added after the picture so that the outline lies on top, and without a fill so that it does
    // not cover it.
    if (is_painted(stroke)) {
      PathNode outline;
      outline.id = "odp-shape-" + number + "-outline";
      outline.d = d;
      outline.fill = PaintNone{};
      outline.stroke = stroke;
      outline.transform = shape.transform;
      outline.meta = drawing_meta("office:drawing", shape.name, "office:shape-outline");
      nodes.emplace_back(std::move(outline));
    }
  }
  // Declared outside text_lines because the views in lines refer to it until the loop ends.
  std::string cleaned;
  const std::vector<std::string_view> lines = text_lines(shape.text, cleaned);
  const double size = props.font_size.value_or(24);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextNode text;
    text.id = "odp-text-" + number + "-" + std::to_string(i);
    text.x = shape.x + 6;
    // With y at 100 and size 24 the first baseline is at 129 and the second at 159. Blank inner
    // lines count in i, so they keep their vertical space.
    text.y = shape.y + size + 5 + static_cast<double>(i) * size * 1.25;
    text.stroke = no_stroke();
    text.transform = shape.transform;
    TextRun run;
    run.text = lines[i];
    run.font_family = props.font_family.value_or(std::string(kDefaultFontFamily));
    run.font_size = size;
    run.bold = props.bold.value_or(false);
    run.italic = props.italic.value_or(false);
    run.fill = PaintSolid{props.text_color.value_or("#111827"), 1};
    text.runs.push_back(std::move(run));
    text.meta = drawing_meta("office:text", shape.name, "office:slide-text");
    nodes.emplace_back(std::move(text));
  }
  return nodes;
}

}  // namespace lq::odf
