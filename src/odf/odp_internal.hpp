// The presentation and drawing reader: style tables, visual properties, lengths, shapes and
// their drawing, and the page walker. Private to this folder.
#pragma once

#include <array>
#include <cstdint>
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
  // A custom shape's geometry: "rectangle" or "ellipse" for those presets, "outline" for
  // an enhanced path read into `outline`, empty while none is known.
  std::string geometry;
  std::string text;
  std::optional<std::string> image;  // data URI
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
  std::string colour;  // draw:fill-color, for a solid fill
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

struct OdpStyleTables {
  std::optional<std::pair<double, double>> default_page_size;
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
// A custom shape's draw:enhanced-geometry: a preset type drawn as such, or an enhanced
// path whose coordinates are plain numbers (paths built from modifiers and equations stay
// undrawn). Sets `shape.geometry` when the outline is known.
void read_odp_enhanced_geometry(const xml::XmlTag& tag, OdpShape& shape);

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
