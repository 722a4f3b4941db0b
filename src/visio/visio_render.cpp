// The page renderer: a parsed page becomes one scene page. Paths keep their coordinates in
// inches and carry the transform that scales by 72 and flips the y axis; every shape becomes
// a path node and one text node per wrapped line. What is not drawn is a page warning.
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/ascii.hpp"
#include "visio/internal.hpp"

namespace lq::visio {
namespace {

constexpr double kPointsPerInch = 72;
// Text size in inches: 1/6 inch is 12 points.
constexpr double kDefaultSize = 1.0 / 6.0;
// Shared by all connectors and shapes of one page.
constexpr std::uint64_t kMaxTextLines = 100000;
constexpr std::string_view kFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";

// Shared by the drawing functions for one page. The height stays in inches, since the transforms
// flip y with it before scaling to points.
struct Renderer {
  Page page;
  double height = 11;
  std::uint64_t lines_drawn = 0;
};

std::string quoted(const VisioShape& shape) { return "'" + shape.name + "'"; }

std::string text_color(const VisioShape& shape) {
  const auto found = shape.character_cells.find("Color");
  if (found != shape.character_cells.end()) {
    if (auto color = parse_visio_color(found->second)) return *color;
  }
  return "#1f2937";
}

NodeMeta node_meta(const VisioShape& shape, bool connector) {
  NodeMeta meta;
  meta.kind = connector ? "visio-connector" : "visio-shape";
  meta.source_id = shape.id;
  meta.semantic_role = connector ? "office:visio-connector" : "office:visio-shape";
  return meta;
}

// The lines the page budget still allows, with the shape's truncation warning when cut.
std::vector<std::string> budget_lines(Renderer& r, std::vector<std::string> lines, const std::string& message) {
  // With 99,998 lines drawn, a text of five lines keeps two and adds a warning. After that nothing
  // remains, and each later text that wraps to at least one line is cut to none with its own
  // warning.
  const std::uint64_t remaining = r.lines_drawn >= kMaxTextLines ? 0 : kMaxTextLines - r.lines_drawn;
  if (lines.size() > remaining) {
    add_warning(r.page, message + std::to_string(kMaxTextLines));
    lines.resize(remaining);
  }
  r.lines_drawn += lines.size();
  return lines;
}

TextNode text_line(const VisioShape& shape, bool connector, std::size_t index, std::string text, double size,
                   const std::string& color, TextAnchor anchor, const Transform& transform) {
  TextNode node;
  // The line index keeps the ids of one shape's lines apart.
  node.id = "visio-text-" + sanitize_visio_id(shape.id) + "-" + std::to_string(index);
  node.anchor = anchor;
  node.opacity = 1;
  node.stroke = no_stroke();
  node.meta = node_meta(shape, connector);
  node.transform = transform;
  TextRun run;
  run.text = std::move(text);
  run.font_family = std::string(kFontFamily);
  // The size is in inches; the factor 72 in the node's transform turns it into points.
  run.font_size = size;
  run.fill = PaintSolid{color, 1};
  node.runs.push_back(std::move(run));
  return node;
}

// All four cells must be present, finite and within the coordinate limit. On false, `out` may be
// partly filled and must not be used. The NaN default makes a cell that falls back to it fail the
// finite test.
bool endpoint_cells(const VisioShape& shape, double out[4]) {
  static constexpr const char* kNames[] = {"BeginX", "BeginY", "EndX", "EndY"};
  for (int i = 0; i < 4; ++i) {
    if (!shape.cells.contains(kNames[i])) return false;
    out[i] = cell_number(shape.cells, kNames[i], std::nan(""));
    if (!std::isfinite(out[i]) || std::fabs(out[i]) > kMaxCoordinate) return false;
  }
  return true;
}

void draw_connector(Renderer& r, const VisioShape& shape, const double p[4]) {
  PathNode path;
  path.id = "visio-shape-" + sanitize_visio_id(shape.id);
  path.d = "M " + visio_fixed6(p[0]) + " " + visio_fixed6(p[1]) + " L " + visio_fixed6(p[2]) + " " + visio_fixed6(p[3]);
  path.fill = PaintNone{};
  path.fill_rule = "nonzero";
  path.stroke = visio_line_stroke(shape.cells);
  // Maps (x, y) in page inches to (72x, 72(height - y)). On a page 11 inches high, (1, 10) becomes
  // (72, 72).
  path.transform = {kPointsPerInch, 0, 0, -kPointsPerInch, 0, kPointsPerInch * r.height};
  path.meta = node_meta(shape, true);
  r.page.nodes.emplace_back(std::move(path));
  // These warnings name what the line leaves out; the path node is already on the page and stays.
  if (cell_number(shape.cells, "BeginArrow", 0) != 0 || cell_number(shape.cells, "EndArrow", 0) != 0) {
    add_warning(r.page, "Visio connector " + quoted(shape) + " has arrowheads that are not rendered");
  }
  if (!shape.rows.empty()) {
    add_warning(r.page, "Visio connector " + quoted(shape) +
                            " contains route geometry; only the begin/end endpoint line is rendered");
  }
  if (shape.master) {
    add_warning(r.page, "Visio connector " + quoted(shape) +
                            " may inherit line styles from a master; only direct ShapeSheet data is rendered");
  }
  if (shape.text.empty()) return;
  double s = cell_number(shape.character_cells, "Size", kDefaultSize);
  // Sizes from 1/18 to 2 inches, that is 4 to 144 points, are kept. Others fall back to 12 points
  // without a warning here.
  if (s < 1.0 / 18.0 || s > 2) s = kDefaultSize;
  const std::string color = text_color(shape);
  const double distance = std::hypot(p[2] - p[0], p[3] - p[1]);
  std::vector<std::string> lines =
      budget_lines(r, wrap_visio_text(shape.text, std::max(0.8 * distance, 1.0), s),
                   "Visio connector " + quoted(shape) + " text lines were truncated at the page limit of ");
  const double h = 1.2 * s;
  const double c = (p[0] + p[2]) / 2;
  // y still points up, so the first line sits above the midpoint by half the block. Three lines of
  // size 1/6 have a height of 0.2 each and lie at +0.2, 0 and -0.2. With no lines left the loop
  // does not run and y0 goes unused.
  const double y0 = (p[1] + p[3]) / 2 + double(lines.size() - 1) * h / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The y scale is positive here, unlike the path's, or the letters would stand upside down. The
    // flip is done in the offset instead, and 0.35 of the size lowers the baseline so that the
    // line looks centred. The text stays level whatever the connector's slope.
    const Transform t = {kPointsPerInch,
                         0,
                         0,
                         kPointsPerInch,
                         kPointsPerInch * c,
                         kPointsPerInch * (r.height - (y0 - double(i) * h - 0.35 * s))};
    r.page.nodes.emplace_back(text_line(shape, true, i, std::move(lines[i]), s, color, TextAnchor::Middle, t));
  }
}

// Lays the lines out in the shape's own inches, y up, then sends each line's anchor point through
// `frame`. The page is not warned about a size that was simply not given.
void draw_shape_text(Renderer& r, const VisioShape& shape, double width, double height, double angle,
                     const Transform& frame) {
  double s = cell_number(shape.character_cells, "Size", kDefaultSize);
  if (!std::isfinite(s) || s < 1.0 / 18.0 || s > 2) {
    if (shape.character_cells.contains("Size")) {
      add_warning(r.page, "Visio shape " + quoted(shape) + " has unsupported character sizing; 12-point text is used");
    }
    s = kDefaultSize;
  }
  const std::string color = text_color(shape);
  const double align_value = cell_number(shape.cells, "HorzAlign", 1);
  // Clamped before the cast, because converting a double outside the range of int is undefined.
  // The fraction is cut, so 2.7 counts as 2: 0 starts at the left margin, 2 ends at the right,
  // other values centre.
  const double align_clamped = std::clamp(std::trunc(align_value), double(INT_MIN), double(INT_MAX));
  const int align = static_cast<int>(align_clamped);
  const TextAnchor anchor = align == 0 ? TextAnchor::Start : align == 2 ? TextAnchor::End : TextAnchor::Middle;
  // std::clamp needs its lower bound not above the upper one, so a negative width becomes an empty
  // box.
  const double box = std::max(width, 0.0);
  const double left = std::clamp(cell_number(shape.cells, "LeftMargin", 0.1), 0.0, box);
  const double right = std::clamp(cell_number(shape.cells, "RightMargin", 0.1), 0.0, box);
  // The anchor's x: with a width of 2 and margins of 0.1 it is 0.1 for Start, 1.9 for End and 1
  // for Middle unless TxtPinX says otherwise.
  const double x = anchor == TextAnchor::Start ? left
                   : anchor == TextAnchor::End ? width - right
                                               : cell_number(shape.cells, "TxtPinX", width / 2);
  // The floor keeps narrow shapes wrappable: a width of 0.1 less two margins of 0.1 is -0.1, which
  // becomes 0.05.
  const double wrap =
      std::clamp(cell_number(shape.cells, "TxtWidth", std::max(width - left - right, 0.05)), 0.05, kMaxCoordinate);
  std::vector<std::string> lines =
      budget_lines(r, wrap_visio_text(shape.text, wrap, s),
                   "Visio shape " + quoted(shape) + " text lines were truncated at the page limit of ");
  const double h = 1.2 * s;
  const double y0 = cell_number(shape.cells, "TxtPinY", height / 2) + double(lines.size() - 1) * h / 2;
  const double cs = std::cos(angle), sn = std::sin(angle);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double yi = y0 - double(i) * h - 0.35 * s;
    // `frame` already holds the scale, the y flip and the shape's mirroring, so px and py are in
    // points.
    const double px = frame[0] * x + frame[2] * yi + frame[4];
    const double py = frame[1] * x + frame[3] * yi + frame[5];
    // Takes just the rotation, not the frame's flips: a mirrored shape moves its text but does not
    // mirror the letters. At 90 degrees the text runs up the page.
    const Transform t = {kPointsPerInch * cs, -kPointsPerInch * sn, kPointsPerInch * sn, kPointsPerInch * cs, px, py};
    r.page.nodes.emplace_back(text_line(shape, false, i, std::move(lines[i]), s, color, anchor, t));
  }
}

void draw_shape(Renderer& r, const VisioShape& shape) {
  const CellMap& cells = shape.cells;
  const double width = cell_number(cells, "Width", 0);
  const double height = cell_number(cells, "Height", 0);
  const double pin_x = cell_number(cells, "PinX", 0);
  const double pin_y = cell_number(cells, "PinY", 0);
  // Without LocPinX and LocPinY the shape turns about its centre.
  const double loc_x = cell_number(cells, "LocPinX", width / 2);
  const double loc_y = cell_number(cells, "LocPinY", height / 2);
  const double angle = cell_number(cells, "Angle", 0);
  // Checked before the frame is built from them; a shape beyond the limit gives a warning and no
  // nodes.
  for (double v : {pin_x, pin_y, loc_x, loc_y, angle}) {
    if (std::fabs(v) > kMaxCoordinate) {
      add_warning(r.page,
                  "Visio shape " + quoted(shape) + " has invalid or out-of-range position cells and was skipped");
      return;
    }
  }
  const double fx = cell_number(cells, "FlipX", 0) != 0 ? -1 : 1;
  const double fy = cell_number(cells, "FlipY", 0) != 0 ? -1 : 1;
  const double cs = std::cos(angle), sn = std::sin(angle);
  const double k = kPointsPerInch;
  // In order: move the local pin to the origin, mirror, rotate, move to the page pin, then flip y
  // and scale. For a 2 by 1 shape pinned at (3, 4) on a page 11 inches high, unrotated, the local
  // origin lands at (144, 540) and the corner (2, 1) at (288, 468).
  const Transform frame = {k * fx * cs,
                           -k * fx * sn,
                           -k * fy * sn,
                           -k * fy * cs,
                           k * (pin_x - loc_x * fx * cs + loc_y * fy * sn),
                           k * (r.height - pin_y + loc_x * fx * sn + loc_y * fy * cs)};
  // Either sign is enough, so a group without members is skipped too. The group's own geometry and
  // text are left out along with its members.
  if (shape.has_nested_shapes || (shape.shape_type && equals_ascii_ci(*shape.shape_type, "group"))) {
    add_warning(r.page, "Visio group " + quoted(shape) + " contains nested shapes that are not rendered");
    return;
  }
  if (shape.master) {
    add_warning(r.page, "Visio shape " + quoted(shape) +
                            " may inherit geometry or styles from a master; only direct ShapeSheet data is rendered");
  }
  GeometryPath geometry = build_geometry_path(shape.rows, width, height);
  // Moves out just the path; `geometry.unsupported` is still read below.
  std::optional<std::string> d = std::move(geometry.d);
  if (!d) d = fallback_outline(width, height, shape.name);
  if (!d) {
    add_warning(r.page, "Visio shape " + quoted(shape) + " has no supported geometry and was skipped");
    return;
  }
  // Reached when there is an outline, even a fallback one. A shape without one gets the skip
  // warning alone for its geometry.
  if (geometry.unsupported) {
    add_warning(r.page,
                "Visio shape " + quoted(shape) +
                    " uses geometry rows outside the supported MoveTo/LineTo subset; unsupported rows were omitted");
  }
  PathNode path;
  path.id = "visio-shape-" + sanitize_visio_id(shape.id);
  path.d = std::move(*d);
  // A missing FillPattern counts as 1, so shapes are filled by default; a missing or unreadable
  // colour becomes light grey.
  if (cell_number(cells, "FillPattern", 1) == 0) {
    path.fill = PaintNone{};
  } else {
    const auto found = cells.find("FillForegnd");
    std::optional<std::string> color;
    if (found != cells.end()) color = parse_visio_color(found->second);
    path.fill = PaintSolid{color.value_or("#f3f4f6"), 1};
  }
  path.fill_rule = "nonzero";
  path.stroke = visio_line_stroke(cells);
  path.transform = frame;
  path.meta = node_meta(shape, false);
  // The outline goes in first, so the text nodes follow it in the page's node order.
  r.page.nodes.emplace_back(std::move(path));
  if (!shape.text.empty()) draw_shape_text(r, shape, width, height, angle, frame);
}

}  // namespace

Page render_visio_page(const ParsedVisioPage& parsed, std::uint64_t number, std::string_view name,
                       std::string_view id) {
  Renderer r;
  // Must be set before any shape is drawn, since every transform uses it. The page itself is sized
  // in points: 8.5 by 11 inches gives 612 by 792.
  r.height = parsed.page_height;
  r.page = new_page(number, "visio", parsed.page_width * kPointsPerInch, parsed.page_height * kPointsPerInch);
  r.page.title = name.empty() ? "Visio page " + std::to_string(number) : std::string(name);
  r.page.description = "Visio page " + std::string(id);
  if (!parsed.has_page_width || !parsed.has_page_height) {
    add_warning(r.page,
                "Visio page dimensions are missing; an 8.5 \xC3\x97 11 inch fallback is used for missing values");
  }
  if (parsed.has_foreign_content)
    add_warning(r.page, "Visio foreign objects and embedded picture data are not rendered");
  for (const VisioShape& shape : parsed.shapes) {
    // Hidden shapes leave neither nodes nor warnings.
    if (cell_number(shape.cells, "NoShow", 0) != 0) continue;
    double endpoints[4];
    // The endpoint cells alone decide: a shape with four usable ones is drawn as a straight line,
    // whatever its type or geometry.
    if (endpoint_cells(shape, endpoints)) {
      draw_connector(r, shape, endpoints);
    } else {
      draw_shape(r, shape);
    }
  }
  return std::move(r.page);
}

}  // namespace lq::visio
