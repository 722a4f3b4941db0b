// The private records and routines of the presentation reader: the shape, paragraph and
// group records that the slide part reader fills, the placeholder maps, the master text
// styles, and the passes over slide, layout and master parts. The converter entries in
// pptx_entries.hpp are the only public face of this folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/conversion_budget.hpp"
#include "core/error.hpp"
#include "core/page.hpp"
#include "ooxml/drawingml/color.hpp"
#include "ooxml/drawingml/connector_geometry.hpp"
#include "ooxml/drawingml/custom_geometry.hpp"
#include "ooxml/drawingml/element_stack.hpp"
#include "ooxml/drawingml/preset_geometry.hpp"
#include "ooxml/drawingml/theme.hpp"
#include "xml/xml_attributes.hpp"
#include "zip/opc_package.hpp"
#include "zip/opc_relationships.hpp"

namespace lq::pptx {

using dml::PresentationTheme;

// Groups nested deeper than this end the conversion: every shape start composes the whole
// group stack, so the depth bounds the work per shape.
inline constexpr std::size_t kMaxGroupDepth = 64;

enum class ShapeKind : std::uint8_t { Shape = 0, Picture = 1, Connector = 2 };

// The width drawn for a:ln w="0", a hairline (one pixel at 96 dots per inch).
inline constexpr double kHairlineWidth = 0.75;

enum class ParaAlignment : std::uint8_t { Left = 0, Centre = 1, Right = 2, Unset = 3 };

// A paragraph's bullet as written: none (a:buNone), a character (a:buChar) or an automatic
// number (a:buAutoNum with its scheme and start).
struct BulletSpec {
  enum class Kind : std::uint8_t { None, Char, AutoNumber };
  Kind kind = Kind::None;
  std::string text;
  std::string scheme;
  std::int64_t start_at = 1;
};

// One list level as one layer of the inheritance chain writes it (a:lvlNpPr of p:txStyles,
// of a placeholder's or a shape's a:lstStyle); what it leaves unset comes from the layer
// below.
// A paragraph gap or line pitch: points (a:spcPts), or a share of the font size
// (a:spcPct, 1 is 100 %).
struct TextSpacing {
  bool percent = false;
  double value = 0;
  // In points for text of this size.
  double points(double font_size) const { return percent ? value * font_size : value; }
};

// The capitals a run is drawn in (a:rPr and a:defRPr cap): as written, all capitals, or
// small capitals (the small letters as capitals of a smaller size).
enum class TextCaps : std::uint8_t { None, All, Small };

// The cap attribute's value ("all", "small", anything else none).
TextCaps parse_text_caps(std::string_view value);

// What a run's own a:rPr writes of its capitals (cap; none: the list level's) and its
// underline (u other than "none", or a hyperlink, which is drawn underlined).
struct RunMarks {
  std::optional<TextCaps> caps;
  std::optional<bool> underline;
  bool empty() const { return !caps && !underline; }
};

struct LevelOverride {
  std::optional<double> marL, indent;
  // a:spcBef, a:spcAft and a:lnSpc.
  std::optional<TextSpacing> space_before, space_after, line_spacing;
  std::optional<ParaAlignment> alignment;
  std::optional<BulletSpec> bullet;
  std::optional<std::string> bullet_font;
  std::optional<double> bullet_scale;
  std::optional<Paint> bullet_fill;
  std::optional<double> size;
  std::optional<bool> bold, italic;
  std::optional<TextCaps> caps;
  std::optional<Paint> fill;
  std::optional<std::string> typeface;
};
// By level (0 for a:lvl1pPr).
using ListStyle = std::vector<LevelOverride>;

struct ParagraphProps {
  // What the paragraph's own a:pPr writes (margin, indent, alignment, bullet); the rest of
  // the list-style chain fills the gaps.
  LevelOverride props;
  std::uint64_t level = 0;
  std::vector<TextRun> runs;
  // The a:highlight colour of each run, by run index; shorter than `runs` when the last
  // runs have none.
  std::vector<std::optional<Paint>> highlights;
  // What each run's own a:rPr says of its capitals and underline, by run index; shorter
  // than `runs` when the last runs say nothing.
  std::vector<RunMarks> marks;

  // Appends a run with its highlight (none for a run without a:highlight) and its marks.
  void push_run(TextRun run, std::optional<Paint> highlight = std::nullopt, RunMarks run_marks = {});
};

// The pattern-fill state of a shape: preset name and the two colours with their opacities.
struct PatternFillColors {
  std::string preset;
  std::string fg_color = "#000000";
  double fg_opacity = 1;
  std::string bg_color = "#FFFFFF";
  double bg_opacity = 1;
};

struct SlideShape {
  std::string id;
  ShapeKind kind = ShapeKind::Shape;
  std::string name;
  std::string description;
  double x = 0, y = 0, width = 0, height = 0;
  double rotation = 0;
  bool has_transform = false;
  std::optional<Transform> group_transform;
  std::string placeholder_key;
  std::string placeholder_type;
  std::optional<double> text_box_x, text_box_y, text_box_width, text_box_height;
  double text_rotation = 0;
  std::optional<double> inset_left, inset_right, inset_top, inset_bottom;
  std::string text_anchor;
  // a:bodyPr wrap="none": lines break only where the text breaks them.
  bool no_wrap = false;
  // normAutofit: the share of their size that the text keeps and the share by which line
  // spacing shrinks, as the writing application fitted the text into its box.
  double font_scale = 1;
  double line_space_reduction = 0;
  std::vector<ParagraphProps> paragraphs;
  std::string preset_geometry;
  bool custom_geometry = false;
  dml::AdjustValues adjust_values;
  dml::GeometryGuides custom_guides;
  std::vector<dml::CustomGeometryPath> custom_paths;
  Paint fill = PaintNone{};
  Stroke line;
  std::vector<GradientStop> gradient_stops;
  std::optional<double> gradient_stop_position;
  std::string gradient_kind;
  double gradient_angle = 0;
  std::optional<PatternFillColors> pattern_fill;
  std::string image_rel_id;
  std::optional<std::array<double, 4>> crop;
  std::vector<ImageEffect> image_effects;
  std::uint32_t duotone_color_count = 0;
  bool ole_preview = false;
  std::string media_rel_id;
  std::string media_kind;
  std::optional<dml::RotatableShadow> shadow;
  std::optional<OuterShadow> text_shadow;
  std::optional<Glow> glow;
  std::optional<Glow> text_glow;
  bool has_effect_list = false;
  // The a:highlight colour of the run being read, moved into its paragraph when the run ends.
  std::optional<Paint> run_highlight;
  // The marks of the a:rPr of the run being read, moved with its highlight.
  RunMarks run_marks;
  // a:alphaModFix of the picture (its amt as a share): how opaque the image is drawn.
  double image_opacity = 1;
  // a:xfrm flipH and flipV of the shape itself: the geometry is mirrored about the box centre.
  bool flip_h = false, flip_v = false;
  // a:headEnd and a:tailEnd of the line: type (empty or "none" for none), width and length
  // ("sm", "med", "lg").
  struct LineEnd {
    std::string type, w, len;
  };
  LineEnd head_end, tail_end;
  // The list styles of the text: the one the placeholder inherits from its layout and master
  // placeholders, and the shape's own a:lstStyle.
  ListStyle inherited_list_style;
  ListStyle list_style;
};

// A shape of the given kind with the kind's line defaults (and "line" geometry for
// connectors).
SlideShape new_slide_shape(ShapeKind kind);

// A run as the reader opens it: empty text, and family, size and fill unset (empty, 0 and
// none) so that the text layout can take them from the master text styles.
TextRun new_run_template();

// One open group: its frame and its child space.
struct GroupFrame {
  double x = 0, y = 0, width = 1, height = 1;
  double child_x = 0, child_y = 0, child_width = 1, child_height = 1;
  double rotation = 0;
  bool flip_h = false, flip_v = false;
};

// lvl1pPr .. lvlNpPr -> level N-1; nothing for any other name.
std::optional<std::uint64_t> parse_list_level_name(std::string_view name);

// ---- Placeholders (placeholders.cpp) ----

struct PlaceholderGeometry {
  std::string prst;
  std::string anchor;
  double x = 0, y = 0, cx = 0, cy = 0;
  double rot = 0;
  // The placeholder's list style, its parents' beneath its own a:lstStyle.
  ListStyle list_style;
};
using PlaceholderMap = std::unordered_map<std::string, PlaceholderGeometry>;

std::string placeholder_key(const xml::XmlTag& ph);
// The types whose placeholders are also found by "type:{type}".
bool is_typed_placeholder(std::string_view type);
// `theme` resolves the colours of the placeholders' list styles (the built-in theme when
// null).
Result<PlaceholderMap> read_placeholder_map(std::span<const std::uint8_t> xml, const PlaceholderMap& parent,
                                            std::uint64_t event_budget, const PresentationTheme* theme = nullptr);
// A slide's placeholder takes what it lacks from its layout's of the same key (index, else
// type); `by_type`, for a layout's placeholder over its master, from the master's of the
// same type first.
void inherit_placeholder_geometry(SlideShape& shape, const PlaceholderMap& parent, bool by_type = false);

// ---- Colour maps (colour_map.cpp) ----

// Scheme name (bg1, tx1, accent1 ...) to the theme slot it stands for (dk1, lt1, accent1 ...).
using ColourMap = std::unordered_map<std::string, std::string>;
// The part's colour map: a master's p:clrMap, or a layout's or slide's
// p:clrMapOvr/a:overrideClrMapping; nothing for a part that keeps its master's
// (a:masterClrMapping, or no map at all).
// `label` names the part in the budget message ("slide 3", "slide 3 layout").
Result<std::optional<ColourMap>> read_colour_map(std::string_view xml, std::uint64_t event_budget,
                                                 std::string_view label);
// The theme with the mapped names stored under their own names, so that a scheme colour
// of the part resolves through the map.
PresentationTheme apply_colour_map(const PresentationTheme& theme, const ColourMap& map);

// ---- Master text styles (text_styles.cpp) ----

struct LevelTextStyle {
  std::optional<Paint> fill;
  std::string typeface;
  std::string bullet;
  double size = 0;
  double marL = 0;
  bool bold = false;
  bool italic = false;
  TextCaps caps = TextCaps::None;
  ParaAlignment alignment = ParaAlignment::Unset;
  // The hanging indent of the first line (the bullet stands at marL + indent).
  double indent = 0;
  // An automatic number instead of `bullet`: its scheme (empty for none) and start.
  std::string auto_number;
  std::int64_t start_at = 1;
  // a:buFont typeface (empty: the text's font), a:buSzPct share and a:buClr colour (none:
  // the text's colour).
  std::string bullet_font;
  double bullet_scale = 1;
  std::optional<Paint> bullet_fill;
  // The gaps before and after the paragraph and the pitch of its lines (none: no gap, and
  // lines one font size apart).
  std::optional<TextSpacing> space_before, space_after, line_spacing;
};

// The fields that `layer` sets replace those of `base`.
void overlay_level(LevelTextStyle& base, const LevelOverride& layer);
void overlay_level(LevelOverride& base, const LevelOverride& layer);
// Level by level, `layer` over `base`.
ListStyle overlay_list_style(ListStyle base, const ListStyle& layer);

// Reads one list-level element: the a:lvlNpPr start (`name` a level name) opens `level`;
// its children (a:defRPr, a:latin/a:ea/a:cs, a:buChar/a:buAutoNum/a:buNone, a:buFont,
// a:buSzPct, a:buClr and the text and bullet colours with their modifiers) write into it.
// `ancestors` are the open elements above the tag.
void read_list_level_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                             const PresentationTheme& theme,
                             std::optional<std::pair<std::uint64_t, LevelOverride>>& level);
// Stores a finished level in `list` at its index (levels at or past kMaxTextStyleLevels
// are dropped).
void store_list_level(ListStyle& list, std::pair<std::uint64_t, LevelOverride> level);

// A bullet character as its a:buFont draws it: the bullets of the Wingdings and Symbol
// fonts (their 8-bit codes, or the same codes at U+F020..U+F0FF) become the Unicode
// characters they show ("§" in Wingdings is a small black square); other text is kept.
std::string bullet_in_font(std::string_view bullet, std::string_view font);

// The label of automatic number `n` (1-based) in an a:buAutoNum scheme: "3." for
// arabicPeriod, "c)" for alphaLcParenR, "(iv)" for romanLcParenBoth, and so on; an unknown
// scheme numbers as arabicPeriod.
std::string auto_number_label(std::string_view scheme, std::int64_t n);

// A typeface of a:latin, a:ea or a:cs as a CSS font family list: theme references (+mj-lt,
// +mn-ea, +mn-cs ...) name the theme's major or minor font, and the list ends in a generic
// family from the font's kind (its pitchFamily or panose where written).
std::string typeface_font_family(const xml::XmlTag& tag, std::string_view typeface, const PresentationTheme& theme);
// A family list as drawn: ends in a generic family (sans-serif, serif or monospace).
std::string with_generic_family(std::string_view family);
// The theme's major or minor font as a family list ending in its generic family.
std::string theme_font_family(const PresentationTheme& theme, bool major);

// Levels at or above this index are not stored (a name such as lvl99999999pPr would
// otherwise grow a list to that size).
inline constexpr std::uint64_t kMaxTextStyleLevels = 64;

struct MasterTextStyles {
  std::vector<LevelTextStyle> title, body, other;
};

Result<MasterTextStyles> read_master_text_styles(std::span<const std::uint8_t> xml, const PresentationTheme& theme,
                                                 std::uint64_t event_budget);
LevelTextStyle placeholder_text_defaults(const MasterTextStyles& styles, std::string_view key, std::uint64_t level);

// ---- Start elements (start_element.cpp, element_colors.cpp) ----

// Where a colour element or modifier writes, from its ancestors. None: a colour that paints
// nothing drawn (the underline fill or the text outline of a run).
enum class ColorTarget : std::uint8_t { Fill, Line, Text, Highlight, None };

// The colour of a base colour element (srgbClr, schemeClr, sysClr, prstClr), or nothing for
// an element that is not one.
std::optional<std::string> base_color_of(const xml::XmlTag& tag, std::string_view name, const PresentationTheme& theme);

// Whether a colour element with these ancestors, inside run properties, is the text colour:
// the run's own solidFill or gradFill, never one nested in a:uFill, a:uLn, a:ln or a:highlight.
bool is_run_text_color_context(const dml::ElementStack& ancestors);

void apply_slide_start_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                               SlideShape* shape, TextRun* run, ParagraphProps* paragraph,
                               const PresentationTheme& theme, std::optional<std::string>& background_color);
// The colour, fill, line, effect, picture and media rows; true when the element was one.
bool apply_slide_paint_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                               SlideShape* shape, TextRun* run, const PresentationTheme& theme,
                               std::optional<std::string>& background_color);
ParaAlignment parse_paragraph_alignment(std::string_view text);

void apply_solid_color(SlideShape* shape, TextRun* run, ColorTarget target, std::string color);
void set_target_opacity(SlideShape* shape, TextRun* run, ColorTarget target, double value);
void set_paint_opacity(Paint& paint, double value);
void transform_target_color(SlideShape* shape, TextRun* run, ColorTarget target, std::string_view name,
                            std::int64_t val, bool inside_gradient);
void push_gradient_stop(SlideShape* shape, std::string color);

// ---- Shape rendering (shape_render.cpp, text_layout.cpp, pattern_fill.cpp) ----

// What the shape renderer needs of the part being drawn.
struct SlideRenderContext {
  const PresentationTheme* theme = nullptr;
  const RelationshipMap* relationships = nullptr;
  std::string_view part_path;
  const OpcPackage* package = nullptr;
  std::uint64_t max_xml_events = 0;
  std::string_view role;
  const PlaceholderMap* placeholders = nullptr;
  const MasterTextStyles* text_styles = nullptr;
  // Picture data embedded on the page being built and in the whole conversion: the converter
  // owns it, the picture renderer charges it (pictures.cpp). Null: every picture is charged
  // against a fresh page budget only.
  ConversionBudget* pictures = nullptr;
};

Status render_slide_shape(Page& page, SlideShape shape, const SlideRenderContext& ctx);
std::optional<Transform> compose_group_transforms(const std::vector<GroupFrame>& groups);
void read_group_xfrm(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack, GroupFrame& frame);
void resolve_gradient_fill(SlideShape& shape);
bool alternate_choice_supported(const xml::XmlTag& choice);
Transform rotation_about(double degrees, double cx, double cy);
void apply_pattern_fill(Page& page, SlideShape& shape, std::string_view label);

// Line ends (line_ends.cpp).
bool has_line_ends(const SlideShape& shape);
// How far the line stops short of an end that carries a filled head.
double line_end_inset(const SlideShape::LineEnd& end, double line_width);
// The head at one end of an open line, in the line's coordinates: filled with the line's
// paint (an "arrow" head is stroked); nothing for an end of type none.
std::optional<PathNode> line_end_node(const SlideShape::LineEnd& end, const dml::PathEnd& at, const Stroke& line,
                                      std::string id);

// One output line of shape text, with the index into the paragraph's highlights of each
// run's highlight (-1 for none; empty when the paragraph has none).
struct TextLine {
  std::vector<TextRun> runs;
  std::vector<std::ptrdiff_t> highlight;
};
// `highlights`, when given, holds one entry per run (or fewer): runs with different
// highlights stay apart.
std::vector<TextLine> break_text_lines(const std::vector<TextRun>& runs, double max_width,
                                       const std::vector<std::optional<Paint>>* highlights = nullptr);
void render_shape_text(Page& page, const SlideShape& shape, const Transform& transform, const NodeMeta& meta,
                       const SlideRenderContext& ctx);

// ---- Slide parts (slide_part_reader.cpp) ----

// The picture of a slide's background and the colour effects of its blip (duotone,
// greyscale, luminance, colour change, opacity), as a picture shape has them.
struct BackgroundPicture {
  std::string rel_id;
  std::optional<std::array<double, 4>> crop;
  std::vector<ImageEffect> image_effects;
  double image_opacity = 1;
};
Result<std::optional<BackgroundPicture>> read_slide_background_picture(std::string_view xml, std::uint64_t event_budget,
                                                                       std::uint64_t page_number,
                                                                       const PresentationTheme& theme);

Result<Page> render_slide_part(std::string_view xml, std::uint64_t page_number, double width, double height,
                               const SlideRenderContext& ctx);

// ---- Pictures, image fills and media (pictures.cpp, picture_nodes.cpp) ----

// Data URIs past these totals are not embedded: the picture is drawn as a placeholder with a
// notice, so that many references to one large part cannot multiply the output.
inline constexpr std::uint64_t kMaxPageImageBytes = 32ull << 20;
inline constexpr std::uint64_t kMaxDocumentImageBytes = 256ull << 20;
// A metafile part larger than this is not converted.
inline constexpr std::uint64_t kMaxMetafileBytes = 12582912;

// The image box of a picture, and whether a crop moved it off the shape box.
struct ImageBox {
  double x = 0, y = 0, width = 0, height = 0;
  bool cropped = false;
};
// The shape box, or the box that a:srcRect makes the image cover; the error text when the
// crop is out of range or degenerate.
std::variant<ImageBox, std::string> crop_image_box(const SlideShape& shape);
// `orientation`: the picture's Exif orientation, which turns it within the box.
void push_image_node(Page& page, std::string id, std::string href, const ImageBox& box, const Transform& transform,
                     std::optional<std::string> clip_id, const NodeMeta& meta, std::uint16_t orientation = 1);
// "EMF", "WMF" or nothing, from the extension of the last path segment.
std::optional<std::string_view> metafile_kind_from_name(std::string_view name);
std::string_view image_mime_from_name(std::string_view name);
// (path data, exact): the custom path, or the box's rectangle when the geometry yields nothing.
std::pair<std::string, bool> custom_geometry_or_rect(std::optional<std::string> custom, const dml::GeometryBox& box);
// The outline of the placeholders drawn for pictures, media and embedded objects: solid,
// 1 point wide, miter limit 10, butt caps, miter joins, no dashes.
Stroke placeholder_stroke(std::string colour);
// A one-run label in "Arial, sans-serif", anchored at the middle of the box, 4 points below
// its centre.
TextNode placeholder_label(std::string id, const dml::GeometryBox& box, std::string text, double size,
                           std::string colour, const Transform& transform, NodeMeta meta);
void push_metafile_placeholder(Page& page, const SlideShape& shape, const Transform& transform, const NodeMeta& meta,
                               std::string_view label);
void push_media_placeholder(Page& page, const SlideShape& shape, const Transform& transform, const NodeMeta& meta);

// The picture branch of the shape renderer: image, converted metafile, poster or placeholder.
Status render_picture(Page& page, const SlideShape& shape, const Transform& transform, NodeMeta meta,
                      const SlideRenderContext& ctx);
// The image-fill branch, run before the shape's path: the clipped image, after which the
// shape keeps only its outline (fill none, effects moved off `meta`).
Status render_image_fill(Page& page, SlideShape& shape, const Transform& transform, NodeMeta& meta,
                         const SlideRenderContext& ctx);

}  // namespace lq::pptx
