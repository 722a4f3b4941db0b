// The presentation and drawing reader: style tables, visual properties, lengths, shapes and
// their drawing, and the page walker. Private to this folder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "odf/internal.hpp"
#include "odf/odt_internal.hpp"
#include "svg/reader/path_data.hpp"
#include "xml/xml_attributes.hpp"
#include "zip/opc_package.hpp"

namespace lq::odf {

inline constexpr std::size_t kMaxOdpStyles = 100000;
inline constexpr std::uint64_t kMaxOdpPages = 10000;

// The visual properties of a style or a shape; every field optional.
struct OdpStyleProps {
  std::optional<double> font_size;
  std::optional<Paint> fill;
  // The outline's properties, each inherited on its own: draw:stroke (false for "none"),
  // svg:stroke-color and svg:stroke-width.
  std::optional<bool> stroke_drawn;
  std::optional<std::string> stroke_color;
  std::optional<double> stroke_width;
  std::optional<std::string> font_family;
  std::optional<std::string> text_color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  // draw:fill is "gradient" (false for any other fill), and the gradient it names.
  std::optional<bool> fill_gradient;
  std::optional<std::string> gradient_name;
  // draw:opacity (0 to 1), and the transparency gradient draw:opacity-name names.
  std::optional<double> fill_opacity;
  std::optional<std::string> opacity_name;
};

void merge_odp_style_props(OdpStyleProps& target, const OdpStyleProps& source);
// The outline the properties give, with the defaults of the format for what they leave
// unset (drawn, black, the thinnest line); none when the stroke is "none".
Stroke odp_outline(const OdpStyleProps& props);
// True when the properties set no outline property at all.
bool odp_outline_unset(const OdpStyleProps& props);

struct OdpStyleTable {
  std::unordered_map<std::string, OdpStyleProps> styles;
  std::unordered_map<std::string, std::string> parents;
};

struct OdpStyleTables;

enum class OdpPropertySet : std::uint8_t { Text, Graphic };

OdpStyleProps parse_odp_style_props(const xml::XmlTag& tag, OdpPropertySet set);
OdpStyleProps resolve_odp_style(const std::string& name, const OdpStyleTable& table);
// Stores a finished style record; LimitExceeded past 100000 names in its table.
Status store_odp_style(OdpStyleTables& tables, bool paragraph_family, const std::optional<std::string>& name,
                       const std::optional<std::string>& parent, const OdpStyleProps& props);

// The page's size from its master's layout, else the first layout read, else the default
// sheet of a drawing or a presentation.
std::pair<double, double> odp_page_size(const xml::XmlTag& page, const OdpStyleTables& tables, bool drawing);
Node odp_page_background(double width, double height);

// Subpaths of a custom shape's outline from the end of the set before up to `end`.
struct OdpPathSet {
  std::size_t end = 0;
  bool filled = true;
  bool stroked = true;
};

struct OdpShape {
  std::string element;
  std::string name;
  OdpStyleProps inline_props;
  std::optional<std::string> style_name;
  std::optional<std::string> text_style_name;
  double x = 0, y = 0, width = 0, height = 0;
  double x2 = 0, y2 = 0;
  bool is_line = false;
  // Polygons, polylines, paths and custom shapes: the outline in page coordinates (mapped
  // from the element's view box into its box), open subpaths drawn unfilled.
  std::vector<SvgSubpath> outline;
  // A custom shape's outline in sets drawn one after another, each filled and outlined or
  // not as its path says; empty for one set of every subpath, filled and outlined.
  std::vector<OdpPathSet> outline_sets;
  // A custom shape's geometry: "rectangle" or "ellipse" for those presets, "outline" for
  // an enhanced path read into `outline`, empty while none is known.
  std::string geometry;
  std::string text;
  std::optional<std::string> image;     // data URI
  std::uint16_t image_orientation = 1;  // the picture's Exif orientation, applied when drawn
  std::uint64_t number = 0;
  std::uint64_t paragraph_depth = 0;
  // draw:transform, placing the shape (its box at x, y) and its text on the page.
  Transform transform = kIdentity;
};

// A drawing-page style's own background fill: its draw:fill ("" when unset, so that a
// page's style leaves its master's background standing), its colour when solid and, for a
// bitmap, the named
// fill image with its style:repeat and any tile size it gives.
struct OdpPageFill {
  std::string fill;
  std::string colour;         // draw:fill-color, for a solid fill
  std::string gradient_name;  // draw:fill-gradient-name, for a gradient
  std::string image_name;
  std::string repeat;
  double tile_width = 0, tile_height = 0;
};

// What a drawing-page style says about the master's objects on its pages. Unset flags show
// their objects, as the format defines it.
struct OdpPageDisplay {
  bool background_objects = true;
  bool footer = true;
  bool page_number = true;
  bool date_time = true;
  bool header = true;
  OdpPageFill background;
};

// A bitmap background over the page's white sheet: stretched to the page, tiled from the
// top left at the tile size (the fill's own, else the picture's at 96 pixels per inch), or
// once at that size in the middle for "no-repeat".
void add_odp_bitmap_background(Page& page, const EmbeddedImage& image, const OdpPageFill& fill);

// A master page's shapes that its pages show: its own drawings, and its header, footer,
// date and page-number frames, each with its placeholder class ("" for an ordinary shape).
struct OdpMasterPage {
  std::vector<std::pair<std::string, OdpShape>> shapes;
};

// A named gradient of the styles: a draw:gradient (`style` its draw:style, "linear" when
// unset), or an svg:linearGradient ("svg-linear") or svg:radialGradient ("svg-radial").
struct OdpGradient {
  std::string style;
  std::string start = "#000000";
  std::string end = "#FFFFFF";
  double start_intensity = 1, end_intensity = 1;
  // draw:angle as written: in degrees when it has a unit, else in the unit the document's
  // producer used for bare angles (odf_angles_in_tenths).
  double angle = 0;
  bool angle_unitless = true;
  double border = 0;  // 0 to 1
  double cx = 0.5, cy = 0.5;
  // The SVG forms' geometry: fractions of the shape's box, or points with user-space units.
  bool user_space = false;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0, r = 0.5, fx = 0.5, fy = 0.5;
  // svg:stop children, or the office suite's own multi-colour stops of a draw:gradient.
  std::vector<GradientStop> stops;
  // A transparency gradient (draw:opacity): the opacity at its start and its end.
  double start_opacity = 0, end_opacity = 1;
};

OdpGradient read_odp_gradient(const xml::XmlTag& tag, std::string_view local);
// A stop of the open gradient; past 256 further ones are not kept.
void add_odp_gradient_stop(const xml::XmlTag& tag, OdpGradient& gradient);
// The gradient over the box (x, y, width, height) as an SVG gradient paint; bare angles are
// tenths of a degree when `tenths` is set.
Paint odp_gradient_paint(const OdpGradient& gradient, bool tenths, double x, double y, double w, double h);
// A solid fill seen through a transparency gradient: the same geometry, the fill's colour
// at the gradient's opacities.
Paint odp_transparency_paint(const OdpGradient& transparency, const PaintSolid& fill, bool tenths, double x, double y,
                             double w, double h);
// Whether the document's bare angles are tenths of a degree: so for format versions before
// 1.2, and for version 1.2 written by the office suites that wrote them so (the OpenOffice
// line, and the other line before its version 7, told by the meta:generator text).
bool odf_angles_in_tenths(const std::optional<std::string>& version, std::string_view generator);

struct OdpStyleTables {
  std::optional<std::pair<double, double>> default_page_size;
  // Named gradients and transparency gradients (at most 100000 names each).
  std::unordered_map<std::string, OdpGradient> gradients;
  std::unordered_map<std::string, OdpGradient> transparencies;
  // The root element's office:version and the producer's meta:generator text, when read.
  std::optional<std::string> odf_version;
  std::string generator;
  OdpStyleTable graphic;
  OdpStyleTable paragraph;
  std::unordered_map<std::string, std::pair<double, double>> page_layouts;
  std::unordered_map<std::string, std::string> master_pages;
  std::unordered_map<std::string, OdpMasterPage> master_shapes;
  std::unordered_map<std::string, OdpPageDisplay> page_displays;
  // A master page's drawing-page style, and the package pictures of the named fill images.
  std::unordered_map<std::string, std::string> master_page_styles;
  std::unordered_map<std::string, std::string> fill_images;
  // Declared header, footer and fixed date texts, by name.
  std::unordered_map<std::string, std::string> declarations;
  // Named list styles (at most 100000), for the numbers of numbered lists.
  std::unordered_map<std::string, OdtListStyle> list_styles;
};

// The numbers of the list items in one shape's text (odp_lists.cpp): the list style each
// list follows (its own, or the list it is nested in), counters per level, lists that
// continue the one before them, and the number a numbered item's first paragraph shows.
// Bullets are not drawn on slides, so bullet levels give no label.
class OdpListNumbers {
 public:
  void list_start(const xml::XmlTag& tag, const OdpStyleTables& tables);
  void list_end();
  void item_start(const xml::XmlTag& tag, bool header);
  void item_end();
  // The label of a paragraph that starts now ("1. "); empty when it shows none.
  std::string paragraph_label();
  void reset() { *this = OdpListNumbers(); }

 private:
  struct Item {
    bool header = false;
    bool labelled = false;
    std::optional<std::uint64_t> start;
  };
  std::vector<const OdtListStyle*> lists_;
  std::vector<Item> items_;
  std::array<std::uint64_t, kOdtListLevels> counts_{};
  std::array<std::uint64_t, kOdtListLevels> last_counts_{};
};

// A named list style of a styles or content text (the list-style element and its level
// styles), while it is read.
struct OdpPendingListStyle {
  std::string name;
  std::size_t depth = 0;
  OdtListStyle style;
};

// Keeps a finished list style; past 100000 names further ones are not kept.
void store_odp_list_style(OdpStyleTables& tables, OdpPendingListStyle& pending);

bool is_odp_shape_element(std::string_view local);
// A draw:transform list: rotate, translate, scale, skewX, skewY and matrix, applied in the
// order written (angles in radians unless they carry a unit). Nothing when any function is
// unreadable or the result is out of range; the shape then stands untransformed.
std::optional<Transform> parse_odp_draw_transform(std::string_view text);
// The shape of an element, nothing for a non-positive size, or a geometry error.
Result<std::optional<OdpShape>> parse_odp_shape(std::string_view element, const xml::XmlTag& tag, std::uint64_t number);
// ---- custom shape geometry (odp_formula.cpp, odp_enhanced_path.cpp) -----------------

inline constexpr std::size_t kMaxOdpEquations = 4096;

// The named values of a custom shape's formulas and path, in the order of the format's
// grammar: the view box's edges and size, the stretch point, whether the shape is outlined
// and filled, and its size in hundredths of a millimetre.
enum class OdpNamedValue : std::uint8_t {
  Pi,
  Left,
  Top,
  Right,
  Bottom,
  XStretch,
  YStretch,
  HasStroke,
  HasFill,
  Width,
  Height,
  LogWidth,
  LogHeight,
  Count,
};

struct OdpGeometryValues {
  std::array<double, static_cast<std::size_t>(OdpNamedValue::Count)> named{};
  std::vector<double> modifiers;  // draw:modifiers, $0 first
};

// The length of the path parameter at the start of `text`, read as the path grammar reads
// it, with no separator needed before the command letter or parameter after it: an equation
// "?name" (letters, digits, '_'), a modifier "$n", a number (sign, digits, fraction, exponent),
// a named value (lower-case letters); one byte for anything else, which reads as no value.
std::size_t enhanced_path_parameter_length(std::string_view text);

// A custom shape's equations (draw:equation names and formulas, in document order, at most
// kMaxOdpEquations of them): each formula is compiled once and evaluated when first needed.
class OdpEquations {
 public:
  OdpEquations(const std::vector<std::pair<std::string, std::string>>& equations, OdpGeometryValues values);
  ~OdpEquations();
  OdpEquations(const OdpEquations&) = delete;
  OdpEquations& operator=(const OdpEquations&) = delete;

  // A parameter of a path: a number, a named value, a modifier "$n" (0 past the list) or
  // an equation "?name". Nothing for an unknown name or word, an equation whose formula
  // does not read, or one that needs itself through others. A result that is not a finite
  // number (a division by zero) is 0.
  std::optional<double> parameter(std::string_view token);

 private:
  struct Program;
  enum class State : std::uint8_t { Unread, Open, Done, Failed };
  std::optional<double> equation(std::size_t index);

  OdpGeometryValues values_;
  std::unordered_map<std::string, std::size_t> names_;
  std::vector<std::unique_ptr<Program>> programs_;
  std::vector<double> values_of_;
  std::vector<State> states_;
};

// A custom shape's draw:enhanced-geometry from its start tag to its end: the attributes
// that shape it and its equations.
struct OdpEnhancedGeometry {
  std::string type;
  std::optional<std::string> path;
  std::optional<std::string> view_box;
  std::string modifiers;
  double stretch_x = 0, stretch_y = 0;
  bool mirror_horizontal = false, mirror_vertical = false;
  std::vector<std::pair<std::string, std::string>> equations;
};

OdpEnhancedGeometry read_odp_enhanced_geometry(const xml::XmlTag& tag);
// A draw:equation inside the geometry; past kMaxOdpEquations further ones are not kept.
void add_odp_equation(const xml::XmlTag& tag, OdpEnhancedGeometry& geometry);
// The geometry drawn into the shape: a preset type (rectangle, ellipse) as such, else the
// enhanced path with its equations and modifiers evaluated, mapped from the view box into
// the shape's box and mirrored as the geometry says. Sets `shape.geometry` when the
// outline is known; a path that does not read leaves it unset.
void finish_odp_enhanced_geometry(const OdpEnhancedGeometry& geometry, OdpShape& shape);

// A view box "x y width height" with a positive size.
struct OdpViewBox {
  double x = 0, y = 0, width = 0, height = 0;
};
std::optional<OdpViewBox> read_odp_view_box(std::string_view text);
// Maps the subpaths from the view box (or, without one, from the outline's own extent)
// into the shape's box and makes them its outline.
void map_odp_outline(std::vector<SvgSubpath>& outline, const std::optional<OdpViewBox>& box, OdpShape& shape);
// The points an outline may hold, per shape.
inline constexpr std::uint64_t kMaxOdpOutlinePoints = 100000;

bool odp_styles_missing(const OdpShape& shape, const OdpStyleTables& tables);
// The shape's nodes in painting order: its path (or image and outline), then its text lines.
std::vector<Node> emit_odp_shape(const OdpShape& shape, const OdpStyleTables& tables);

// What the content pass needs to make pages.
struct OdpPageContext {
  std::uint64_t page_count = 0;
  std::uint64_t page_limit = 0;
  PageSink* sink = nullptr;
};

struct OdpWalkArgs {
  std::string_view text;
  bool drawing = false;
  std::uint64_t max_events = 0;
  OdpStyleTables* tables = nullptr;
  OdpPageContext* pages = nullptr;  // null for the styles pass
  OdfImageTotals* images = nullptr;
  const OpcPackage* package = nullptr;
  std::vector<std::string>* warnings = nullptr;
  bool legacy_body = false;  // OpenOffice 1.x: pages stand in the office body itself
};

Status walk_odp_xml(const OdpWalkArgs& args);

}  // namespace lq::odf
