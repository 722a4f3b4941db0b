// Private declarations of the draw.io reader: the style map and its readers, the diagram
// model, path data and geometry, paints, images, stencils, the vertex and edge renderers and
// the label layout. Everything here runs on the converting thread and keeps no state between
// calls; functions that cannot fail return plain values, the readers return Result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/conversion_budget.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_memory.hpp"
#include "xml/xml_reader.hpp"

namespace lq::drawio {

// ---- Limits and their messages ---------------------------------------------------------

// Coordinates of cells, points and page sizes are clamped to this magnitude.
inline constexpr double kMaxCoordinate = 1000000;
// The ancestor walks: visibility steps, and vertex parents added into a cell's origin.
inline constexpr int kMaxAncestorSteps = 64;
inline constexpr int kMaxOriginDepth = 64;
// Stencil library files are read whole up to this size.
inline constexpr std::uint64_t kMaxStencilFileBytes = 67108864;
inline constexpr std::size_t kMaxStencilOps = 200000;
inline constexpr double kMaxStencilValue = 10000000;
// Encoded payload of one embedded image.
inline constexpr std::size_t kMaxImagePayload = 16777216;

// ---- Style map (style text "key=value;token;...") --------------------------------------

struct DrawioStyle {
  // Entries written without "=", trimmed, in the order written.
  std::vector<std::string> names;
  // Keys with A-Z lower-cased; values trimmed, as written. The last occurrence wins.
  std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>> values;
};

DrawioStyle parse_drawio_style(std::string_view text);
std::optional<std::string_view> style_value(const DrawioStyle& style, std::string_view key);
bool style_flag(const DrawioStyle& style, std::string_view key);
std::string style_string_or(const DrawioStyle& style, std::string_view key, std::string_view fallback);
double style_number_or(const DrawioStyle& style, std::string_view key, double fallback);
// The number rule of style_number_or applied to a text: trimmed, parsed, finite, clamped.
std::optional<double> style_number_text(std::string_view text);
// A trimmed decimal float (finite or not), without clamping.
std::optional<double> parse_float_text(std::string_view text);

std::string ascii_lower(std::string_view text);
bool ascii_equal_ci(std::string_view a, std::string_view b);

// ---- Geometry and path data ------------------------------------------------------------

struct ShapeRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Point {
  double x = 0, y = 0;
};

enum class PathCommandKind { Move, Line, Cubic, Quad, Arc, Close };
struct PathCommand {
  PathCommandKind kind = PathCommandKind::Move;
  bool large_arc = false;
  bool sweep = false;
  double v[6] = {0, 0, 0, 0, 0, 0};
};

void append_drawio_number(std::string& out, double value);
std::string format_drawio_number(double value);
std::string drawio_rect_path(const ShapeRect& r);
std::string rounded_rect_path(const ShapeRect& r, double rx, double ry);
std::string ellipse_path(const ShapeRect& r);
std::string polyline_path(const std::vector<Point>& points);
std::string line_path(double x1, double y1, double x2, double y2);
std::string path_commands_to_data(const std::vector<PathCommand>& commands);
double rounded_corner_radius(const DrawioStyle& style, double w, double h);
Transform rotation_flip_transform(const ShapeRect& r, bool flip_h, bool flip_v, double degrees);
ShapeRect label_position_rect(const ShapeRect& r, const DrawioStyle& style);
Point apply_transform(const Transform& t, Point p);
// Writes a path data template: each "{}" takes the next number, written by format_drawio_number.
std::string path_template(std::string_view pattern, std::initializer_list<double> numbers);

// ---- Diagram model -----------------------------------------------------------------------

struct DrawioDiagram {
  std::string id;
  std::string name;
  std::string text;  // raw bytes between the diagram tags, or the whole input
};

struct DrawioGeometry {
  std::optional<Point> offset, source_point, target_point;
  std::vector<Point> points;
  double x = 0, y = 0, width = 0, height = 0;
  bool relative = false;
};

struct DrawioCell {
  DrawioGeometry geometry;
  std::string id;
  std::string parent;
  DrawioStyle style;
  std::string value;
  std::string source, target;
  bool vertex = false;
  bool edge = false;
  bool visible = true;
  bool from_wrapper = false;
};

struct DrawioModel {
  std::optional<std::pair<double, double>> page_size;
  std::optional<std::string> background;
  std::vector<DrawioCell> cells;
};

struct DrawioPageContext {
  const std::vector<DrawioCell>* cells = nullptr;
  std::unordered_map<std::string_view, std::size_t> id_index;
  std::vector<Point> origin_cache;  // by cell position
  // Cells whose chain of vertex parents was cut at the depth limit.
  std::vector<std::size_t> deep_cells;
};

// The optional rectangle that everything drawn widens.
struct ContentBounds {
  std::optional<ShapeRect> rect;
  void unite(const ShapeRect& r);
  void unite_points(const std::vector<Point>& points);
};

Result<DrawioModel> parse_drawio_model(std::string_view text, std::uint64_t max_xml_events);
// The same, charging every cell to the page being built as it is read (its record, texts,
// style entries and points); past the page's memory the parse fails with
// drawio_page_memory_error.
Result<DrawioModel> parse_drawio_model(std::string_view text, std::uint64_t max_xml_events, ConversionBudget& budget);
// LimitExceeded "drawio page holds more than 268435456 bytes of cells and drawn nodes".
ConvertError drawio_page_memory_error();
double attr_coordinate(const xml::XmlEvent& event, std::string_view name);
std::optional<double> attr_positive_number(const xml::XmlEvent& event, std::string_view name);
std::optional<std::string> drop_none_value(std::optional<std::string> text);

// Cell geometry (absolute positions from the chain of vertex parents).
struct VertexParent {
  std::size_t position = 0;
  bool is_vertex = false;
};
std::optional<VertexParent> drawio_vertex_parent(const DrawioPageContext& context, std::size_t position);
Point drawio_cell_origin(const DrawioPageContext& context, std::size_t position, int depth, bool* cut = nullptr);
ShapeRect drawio_cell_rect(const DrawioPageContext& context, std::size_t position);
std::optional<ShapeRect> drawio_terminal_rect(const DrawioPageContext& context, std::string_view id);
DrawioPageContext build_page_context(const std::vector<DrawioCell>& cells);

// The converter over the file's bytes (the entry reads the file and calls it).
ConvertResult convert_drawio_text(std::string input, const ConvertOptions& options, PageSink& sink);

// ---- Decoding ----------------------------------------------------------------------------

Result<std::string> percent_decode_diagram(std::string_view bytes);
ConvertError drawio_utf8_error(std::string bytes, const std::string& description);
// Base64 of raw DEFLATE, bounded; `what` names the thing in the messages ("drawio diagram").
Result<std::string> inflate_base64_deflate(std::string_view text, std::uint64_t max_bytes, std::string_view what);
// The model text of one diagram's raw text (plain or compressed).
Result<std::string> decode_diagram_text(std::string_view raw, std::uint64_t max_zip_entry_bytes);
// The diagrams of a file (first pass); errors for inputs that hold none.
Result<std::vector<DrawioDiagram>> find_drawio_diagrams(std::string input, const ConvertOptions& options);

// ---- Paint -------------------------------------------------------------------------------

struct ShapePaint {
  Paint fill = PaintNone{};
  std::optional<Stroke> stroke;
  bool shadow = false;
};

std::optional<std::string> parse_drawio_color(std::string_view text);
ShapePaint resolve_shape_paint(const DrawioStyle& style, const ShapeRect& r, std::string_view default_fill,
                               std::string_view default_stroke);
Paint gradient_from_direction(const ShapeRect& r, const std::string& fill, const std::string& gradient, double opacity,
                              std::string_view direction);
std::vector<double> resolve_dash_array(const DrawioStyle& style, double width);
PathNode shadow_path_node(std::string id, std::string d, const ShapePaint& paint, const Transform& transform);
Stroke solid_stroke(const std::string& color, double opacity, double width);

// ---- Stencils ----------------------------------------------------------------------------

enum class StencilOpKind {
  Save,
  Restore,
  Path,
  Move,
  Line,
  Quad,
  Curve,
  Arc,
  Close,
  Rect,
  RoundRect,
  Ellipse,
  Fill,
  Stroke,
  FillStroke,
  FillColor,
  StrokeColor,
  StrokeWidth,
  Dashed,
  DashPattern,
  Alpha,
  FillAlpha,
  StrokeAlpha,
  LineCap,
  LineJoin,
  MiterLimit,
};

struct StencilOp {
  StencilOpKind kind = StencilOpKind::Save;
  double v[7] = {0, 0, 0, 0, 0, 0, 0};
  bool flag_a = false;              // arc: large arc; strokewidth: fixed; dashed: dashed
  bool flag_b = false;              // arc: sweep
  std::optional<std::string> text;  // colours, cap, join
  std::vector<double> list;         // dash pattern
};

struct StencilShape {
  std::string name;
  std::optional<double> stroke_width;
  double w = 100, h = 100;
  bool aspect_fixed = false;
  std::vector<StencilOp> operations;
};

using StencilMap = std::unordered_map<std::string, StencilShape>;

struct StencilPaintContext {
  std::vector<double> dash_array;
  std::optional<std::string> fill_color, stroke_color;
  double stroke_width = 1;
  double opacity = 1, fill_opacity = 1, stroke_opacity = 1;
};

Result<std::vector<StencilShape>> parse_stencil_library(std::string_view text,
                                                        const std::unordered_set<std::string>& wanted,
                                                        std::uint64_t event_limit, bool first_only);
std::vector<double> parse_dash_pattern_list(std::string_view text);
std::optional<std::string> resolve_stencil_color(const std::optional<std::string>& attr,
                                                 const StencilPaintContext& context);
std::vector<Node> paint_stencil(const StencilShape& shape, const std::string& prefix, const ShapeRect& r,
                                const StencilPaintContext& context);
bool paint_stencil_vertex(const DrawioCell& cell, const std::string& name, const ShapeRect& r, const Transform& t,
                          std::vector<Node>& nodes, const StencilMap& stencils);
// The icon a tile carries ("resIcon", "prIcon" or "grIcon"), painted from its stencil. When
// the style names an icon whose stencil is not loaded, returns that name as written, so that
// the caller warns: the tile is then drawn without its icon.
std::optional<std::string> paint_stencil_icon(const DrawioCell& cell, const ShapeRect& r, const Transform& t,
                                              std::vector<Node>& nodes, const StencilMap& stencils);
Status prepare_stencils(const DrawioModel& model, const ConvertOptions& options, StencilMap& stencils);
std::string escape_drawio_attr(std::string_view text);
std::string embedded_drawio_source(const DrawioDiagram& diagram, std::string_view model_text);

// ---- Page warnings -----------------------------------------------------------------------

// The page's warnings in the order added, without repeats.
struct PageWarnings {
  std::vector<std::string> list;
  std::unordered_set<std::string> seen;
  void add(std::string text);
};

// ---- Vertices ----------------------------------------------------------------------------

struct CellShapeKind {
  std::string_view kind = "rectangle";
  std::optional<std::string> unresolved_shape;
};

CellShapeKind cell_shape_kind(const DrawioStyle& style);
void embed_drawio_image(const DrawioCell& cell, const ShapeRect& r, std::string_view kind, const Transform& t,
                        std::vector<Node>& nodes, PageWarnings& warnings);
ShapeRect folder_tab_rect(const ShapeRect& r, const DrawioStyle& style);

struct VertexOutput {
  std::vector<Node>& nodes;
  PageWarnings& warnings;
  ContentBounds& bounds;
  std::vector<ClipPath>& clips;
};
void render_drawio_vertex(const DrawioCell& cell, const ShapeRect& r, VertexOutput& out, const StencilMap& stencils);
void paint_bpmn_shape(const DrawioCell& cell, const ShapeRect& r, const Transform& t, std::vector<Node>& nodes);
void paint_flat_double_edge(const DrawioCell& cell, const ShapeRect& r, const Transform& t, std::vector<Node>& nodes);
void paint_network_icon(const DrawioCell& cell, const ShapeRect& r, const Transform& t, std::vector<Node>& nodes,
                        PageWarnings& warnings, const StencilMap& stencils);
bool is_isometric_box(std::string_view shape, const ShapeRect& r);
void paint_isometric_box(const DrawioCell& cell, std::string_view shape, const ShapeRect& r, const Transform& t,
                         std::vector<Node>& nodes, PageWarnings& warnings);
// A path node of the vertex with the fill rule, transform and metadata set.
PathNode vertex_path_node(std::string id, std::string d, Paint fill, Stroke stroke, const Transform& t,
                          std::string kind, std::string source_id, std::string role = {});

// ---- Labels ------------------------------------------------------------------------------

std::string label_font_stack(const DrawioStyle& style);
TextRun label_base_style(const DrawioStyle& style);
std::vector<TextRun> parse_html_label(std::string_view text, const TextRun& base);
void layout_drawio_label(const DrawioCell& cell, const ShapeRect& r, std::vector<Node>& nodes, ContentBounds& bounds,
                         std::vector<ClipPath>& clips, bool is_edge, double rotation);

// ---- Edges -------------------------------------------------------------------------------

enum class TerminalSide { None, North, East, South, West };
struct ConnectionConstraint {
  Point point;
  TerminalSide side = TerminalSide::None;
};

std::optional<ConnectionConstraint> connection_constraint(const DrawioStyle& style, const std::optional<ShapeRect>& r,
                                                          std::string_view prefix);
std::vector<Point> dedupe_route_points(const std::vector<Point>& points);
std::vector<Point> simplify_route(const std::vector<Point>& points);
std::vector<Point> route_drawio_edge(const DrawioCell& cell, std::size_t position, const DrawioPageContext& context);
Point perimeter_point(const DrawioCell* cell, const ShapeRect& r, std::string_view kind, Point p);
std::optional<std::vector<Point>> perimeter_polygon(const DrawioStyle& style, std::string_view name,
                                                    const ShapeRect& r);

enum class MarkerFill { StrokeColor, White, None };
struct MarkerItem {
  std::string d;
  MarkerFill fill = MarkerFill::None;
};
struct EdgeMarker {
  std::vector<MarkerItem> items;
  double inset = 0;
};
std::optional<EdgeMarker> edge_marker(std::string_view kind, Point p, Point u, double size, double stroke_width);

void render_drawio_edge(const DrawioCell& cell, const std::vector<Point>& route, VertexOutput& out);
// The point where an edge's label, or a cell whose parent is the edge, is placed on the
// edge's route, as the editor places it: a relative geometry's x runs from -1 at the source
// to 1 at the target (the middle for any other geometry), its y moves the point across the
// route (to the left of the direction of travel for a negative y), and the geometry's
// offset is added.
Point point_along_route(const std::vector<Point>& route, const DrawioGeometry& g);

}  // namespace lq::drawio
