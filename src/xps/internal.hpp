// Private pieces of the XPS reader: the package walk, the fixed page walker and its canvas
// state, Path geometry, brushes and strokes, Glyphs text and image brushes. Everything here
// belongs to one convert_xps call; nothing is shared between calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/converter.hpp"
#include "core/page.hpp"
#include "core/text_layer.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"

namespace lq::xps {

inline constexpr std::uint64_t kMaxDocuments = 10000;
inline constexpr std::uint64_t kMaxPagesPerDocument = 20000;
inline constexpr std::uint64_t kMaxPackagePages = 20000;
inline constexpr std::uint64_t kMaxRawXmlBytes = 134217728;
inline constexpr std::uint64_t kMaxDecodedXmlBytes = 67108864;
inline constexpr std::size_t kMaxElementDepth = 256;
inline constexpr std::uint64_t kMaxShapes = 200000;
inline constexpr std::uint64_t kMaxPathTokens = 100000;
inline constexpr std::uint64_t kMaxPathPoints = 500000;
inline constexpr std::uint64_t kMaxPagePathPoints = 2000000;
inline constexpr std::uint64_t kMaxPageTextBytes = 33554432;
inline constexpr std::uint64_t kMaxPageOutlineBytes = 67108864;
inline constexpr std::uint64_t kMaxImageBytes = 134217728;
inline constexpr std::uint64_t kMaxPageDataUriBytes = 134217728;
inline constexpr std::uint64_t kMaxImagePixels = 40000000;
inline constexpr double kMaxCoordinate = 1000000;
inline constexpr std::size_t kMaxGradientStops = 1024;
inline constexpr std::string_view kUnrenderedBrushWarning =
    "XPS gradient and visual brushes are not rendered; their filled markings may be omitted";
inline constexpr std::uint64_t kMaxPageGradientStops = 1048576;

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// ---- package (xps_package.cpp) ----

struct XpsPageContent {
  std::optional<double> width;
  std::optional<double> height;
  std::string source;
};

Result<std::vector<std::uint8_t>> read_xps_part(const OpcPackage& package, std::string_view part,
                                                const ConvertOptions& options, std::uint64_t& bytes_read);
Result<std::string> decode_xps_xml_part(std::span<const std::uint8_t> bytes, std::string_view label);
Result<std::vector<std::string>> parse_xps_document_sequence(std::string_view text, std::string_view part,
                                                             std::uint64_t budget);
Result<std::vector<XpsPageContent>> parse_xps_fixed_document(std::string_view text, std::string_view part,
                                                             std::uint64_t budget);
Result<std::optional<double>> parse_xps_number(const std::optional<std::string>& text, std::string_view label);

// The event budget rule shared by every XPS part reader: a budget of 0 fails at once, the
// count starts at 1 and grows after each handled event; above the budget `message` fails.
class XpsEventCounter {
 public:
  XpsEventCounter(std::uint64_t budget, std::string message) : budget_(budget), message_(std::move(message)) {}
  Status start() const;
  Status step();

 private:
  std::uint64_t budget_;
  std::uint64_t count_ = 1;
  std::string message_;
};

// The next event of `reader`, with a document type declaration refused.
Result<xml::XmlEvent> next_xps_event(xml::XmlReader& reader);

// ---- images (xps_images.cpp) ----

struct XpsImage {
  std::string data_uri;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The image's resolution (96 when it gives none), which sizes it in the 1/96-inch units
  // of an absolute Viewbox.
  double dpi_x = 96, dpi_y = 96;
};
// The image part an ImageSource names: the source itself, or the first operand of a
// "{ColorConvertedBitmap image profile}" markup extension (whose profile is optional).
std::string xps_image_part_source(std::string_view source);
// The image of one part (xps_image_decode.cpp), or the warning that leaves it out.
Result<std::optional<XpsImage>> decode_xps_image(std::string_view part, const std::vector<std::uint8_t>& bytes,
                                                 std::vector<std::string>& warnings);
using XpsImageMap = std::unordered_map<std::string, XpsImage>;

// The distinct values of `attribute` on the page's `element` elements (outside resource
// dictionaries), at most `limit` of them; `what` names the scan in its budget message.
Result<std::vector<std::string>> scan_xps_page_values(std::string_view text, std::uint64_t budget,
                                                      std::string_view what, std::string_view element,
                                                      std::string_view attribute, std::size_t limit);
Result<std::vector<std::string>> scan_xps_image_sources(std::string_view text, std::uint64_t budget);
struct LoadedImages {
  XpsImageMap images;
  std::vector<std::string> warnings;
};
Result<LoadedImages> load_xps_page_images(const OpcPackage& package, std::string_view page_part,
                                          const std::vector<std::string>& sources, const ConvertOptions& options,
                                          std::uint64_t& bytes_read, std::uint64_t& image_bytes);

// ---- embedded fonts (xps_fonts.cpp) ----

}  // namespace lq::xps
namespace lq::fonts {
class FreeTypeFace;
}
namespace lq::xps {

// The faces of a page's FontUri values, by the value as written.
using XpsFontMap = std::unordered_map<std::string, std::shared_ptr<fonts::FreeTypeFace>>;
struct LoadedFonts {
  XpsFontMap faces;
};
Result<std::vector<std::string>> scan_xps_font_uris(std::string_view text, std::uint64_t budget);
// The fonts of the page's parts (a part that is missing, unreadable or no font is left out:
// its Glyphs are then set as text).
Result<LoadedFonts> load_xps_page_fonts(const OpcPackage& package, std::string_view page_part,
                                        const std::vector<std::string>& uris, const ConvertOptions& options,
                                        std::uint64_t& bytes_read);
// A Glyphs element's outlines in em units (y up, from its origin), each glyph's pen and the
// whole advance; `by_character` when glyph i draws character i (no clusters).
struct XpsGlyphOutline {
  std::string path_data;
  std::vector<double> pens;
  double advance = 0;
  bool by_character = false;
};
// None when the face cannot draw a glyph the element asks for.
std::optional<XpsGlyphOutline> outline_xps_glyphs(const fonts::FreeTypeFace& face, std::string_view unicode,
                                                  std::string_view indices);

// ---- page walker (xps_walker.cpp) ----

// How an ImageBrush places its image: the Viewbox (a part of the image) mapped onto the
// Viewport (in the Path's geometry space) by the Stretch, under the brush's Transform.
struct XpsBrushMapping {
  std::optional<std::array<double, 4>> viewbox, viewport;  // x, y, width, height
  bool viewbox_relative = false, viewport_relative = false;
  std::string stretch = "Fill";
  Transform transform = kIdentity;
};

// A LinearGradientBrush or RadialGradientBrush as read, in the space of the marking it fills
// (its geometry transform not applied); resolved into the drawn node's space when the marking
// closes (resolve_xps_gradient).
struct XpsGradientBrush {
  bool radial = false;
  std::array<double, 2> start{}, end{};  // linear: StartPoint, EndPoint; radial: Center, GradientOrigin
  double radius_x = 0, radius_y = 0;
  Transform transform = kIdentity;
  double opacity = 1;
  std::vector<GradientStop> stops;
  std::string owner;      // Path.Fill, Path.Stroke or Glyphs.Fill
  std::size_t depth = 0;  // open elements around the brush: its end tag finds the same count
};

struct XpsPathState {
  Paint fill = PaintNone{};
  std::optional<XpsGradientBrush> fill_gradient, stroke_gradient;
  Stroke stroke;
  std::string fill_rule = "evenodd";
  std::optional<std::string> geometry;
  std::optional<std::string> image_source;
  double image_opacity = 1;
  XpsBrushMapping image_mapping;
  Transform geometry_transform = kIdentity;
  double opacity = 1;
  Transform render_transform = kIdentity;
  bool unsupported_segments = false;
  std::optional<std::string> clip_id;  // its Clip, a clip of the page
};

struct XpsGlyphsState {
  Paint fill = PaintNone{};
  std::optional<XpsGradientBrush> fill_gradient;
  std::optional<std::string> unicode_string;
  bool has_font_uri = false;
  std::string font_uri;
  std::string indices;
  double origin_x = 0, origin_y = 0, em_size = 0;
  double opacity = 1;
  Transform render_transform = kIdentity;
  bool bold = false, italic = false, has_indices = false;
  std::optional<std::string> clip_id;
};

struct XpsCanvas {
  std::string id;
  std::vector<Node> nodes;
  Transform transform = kIdentity;
  double opacity = 1;
  std::optional<std::string> clip_id;
};

struct XpsPageState {
  Page page;
  std::optional<XpsPathState> path;
  std::optional<XpsGlyphsState> glyphs;
  std::optional<XpsGradientBrush> gradient;  // the gradient brush open in a marking's fill or stroke
  std::vector<XpsCanvas> canvas_stack;
  std::vector<std::string> element_stack;
  std::vector<std::string> warnings;
  const XpsImageMap* image_map = nullptr;
  const XpsFontMap* font_map = nullptr;
  // What the page's outlined Glyphs read as, placed beside their outlines at the page's end.
  TextLayer text_layer;
  std::uint64_t skip_depth = 0;
  std::uint64_t shape_count = 0, canvas_count = 0, path_point_total = 0, text_bytes = 0, data_uri_bytes = 0;
  std::uint64_t outline_bytes = 0;  // glyph outline data of the page's Glyphs
  std::uint64_t gradient_stops = 0;
  std::uint64_t clip_count = 0;
};

struct WalkedPage {
  Page page;
  std::vector<std::string> warnings;
};

Result<WalkedPage> walk_xps_fixed_page(std::string_view text, std::uint64_t page_number, std::optional<double> width,
                                       std::optional<double> height, const XpsImageMap& images,
                                       std::uint64_t max_xml_events, const XpsFontMap* fonts = nullptr);
Status push_xps_node(XpsPageState& state, Node node);
void add_xps_page_warning(XpsPageState& state, std::string_view text);
Result<Transform> parse_xps_render_transform(const std::optional<std::string>& text);
Result<double> parse_xps_opacity(const std::optional<std::string>& text);
Transform compose_xps_transform(const Transform& outer, const Transform& inner);
std::string_view top_element(const XpsPageState& state);
// The pieces of a list split at tab, line feed, form feed, carriage return, space and comma,
// empty pieces skipped.
std::vector<std::string_view> split_xps_list(std::string_view text);

// ---- markings (xps_path.cpp, xps_glyphs.cpp, xps_brushes.cpp, xps_images.cpp) ----

Status start_xps_path(XpsPageState& state, const xml::XmlTag& tag, bool is_empty);
// Abbreviated geometry ("F1 M0,0 L..."), counted against the page's path points: its path data,
// its extent and the fill rule its prefix names, if any.
struct XpsGeometry {
  std::string d;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::optional<std::string> fill_rule;
};
Result<XpsGeometry> read_xps_geometry(XpsPageState& state, std::string_view data);
Status start_xps_path_geometry(XpsPageState& state, const xml::XmlTag& tag);
Status close_xps_path(XpsPageState& state);
Result<std::string> parse_xps_fill_rule(std::string_view text);

Status start_xps_glyphs(XpsPageState& state, const xml::XmlTag& tag, bool is_empty);
Status close_xps_glyphs(XpsPageState& state);

std::optional<PaintSolid> parse_xps_color(std::string_view text);
Paint parse_xps_brush_attr(const std::optional<std::string>& text, XpsPageState& state);
Result<Stroke> parse_xps_stroke(const xml::XmlTag& tag, XpsPageState& state);
void start_xps_solid_brush(XpsPageState& state, const xml::XmlTag& tag);

// ---- clips (xps_clips.cpp) ----

// A Clip attribute as a clip of the page, under `transform` (the element's RenderTransform:
// the clip lies in the element's own space, and the clip group wraps the element from
// outside); its id, or none without the attribute.
Result<std::optional<std::string>> add_xps_clip(XpsPageState& state, const std::optional<std::string>& data,
                                                const Transform& transform);
std::optional<std::string>& xps_node_clip_id(Node& node);

// ---- gradient brushes (xps_gradients.cpp) ----

Status start_xps_gradient_brush(XpsPageState& state, const xml::XmlTag& tag, bool radial, bool is_empty);
Status start_xps_gradient_stop(XpsPageState& state, const xml::XmlTag& tag);
// A MatrixTransform inside a gradient brush's Transform element; false when none is open there.
bool set_xps_gradient_transform(XpsPageState& state, const Transform& transform);
// At a gradient brush's end tag: the brush goes to the marking it fills or strokes.
void close_xps_gradient_brush(XpsPageState& state);
// The brush as a paint of a node whose user space maps into the brush's space by `to_node`'s
// inverse (`to_node` takes brush-space points into the node's user space).
Paint resolve_xps_gradient(const XpsGradientBrush& brush, const Transform& to_node);
std::optional<Transform> invert_xps_transform(const Transform& m);

Status start_xps_image_brush(XpsPageState& state, const xml::XmlTag& tag);
// A MatrixTransform inside ImageBrush.Transform: the brush's transform.
Status start_xps_matrix_transform(XpsPageState& state, const xml::XmlTag& tag);
struct ImageFillTarget {
  const std::string& path_text;
  double min_x, min_y, max_x, max_y;
  const Transform& transform;
  const Transform& render_transform;  // the Path's own, without its geometry's
  const std::string& fill_rule;
  std::uint64_t number;
};
Status draw_xps_image_fill(XpsPageState& state, const XpsPathState& path, const ImageFillTarget& target,
                           std::vector<Node>& nodes);

// The shortest decimal text that reads back to the value, without exponent.
std::string xps_number_text(double value);

}  // namespace lq::xps
