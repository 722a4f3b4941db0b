// The SVG reader: any SVG document, this system's own pages included, turned into flat
// geometry for the SVG input and the reverse writers. Group and element transforms are
// applied, so every coordinate is in the document's user space (y down, nothing flipped).
//
// A tolerant reader of a fixed subset: `g` (layer names, transforms), the viewports of `svg`
// elements (the outermost one is the page, in viewBox units), and `line`, `rect` (rounded corners
// too), `circle`, `ellipse`, `path`, `polyline`, `polygon`, `text` (with its spans, x lists and
// text along paths) and `image` (embedded PNG and JPEG pictures only). An ellipse is read as the
// path of its outline. Filter effects are not drawn; the elements that ask for one are counted.
// Fill and stroke opacities are inherited; an element's `opacity` is multiplied into those of
// everything it draws (a group's is not composited as one layer), and a paint whose opacity comes
// to 0 paints nothing. The fill rule and the stroke's caps, joins, miter limit and dashes are
// inherited too, and so are the colour property, which currentColor paints with, and the font
// settings of texts (svg_text_style.hpp). A `switch` draws its first child whose conditions
// hold (svg_conditions.hpp). Transform arguments, points and viewBox numbers are read by the
// number grammar of path data. A clip-path (attribute, style or style sheet) of a shape, group, `use`, text or
// picture clips what it draws to the shapes of its clipPath, each filled by its clip-rule; in
// bounding-box units a text's box is the one the sans face sets it in. An element whose display is
// none is not drawn, nor is its content. Other elements are passed over (their children are still
// read), except the definitions (`defs`, `mask`, `clipPath`, `pattern`, `marker`, `symbol`), whose
// content is drawn only where a `use` in the same document places it. Malformed XML ends the
// reading and what was gathered so far is the result. The only errors are the budgets below, which
// bound the work and the memory of one call whatever the input holds; every entity counts, each
// copy that a `use` draws as much as an element written out, and each dash length as a point.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "svg/color/svg_color.hpp"

namespace lq {

// A layer name, shared by every entity read under the same group, so that a long group id
// is held once however many shapes it holds.
class SvgLayer {
 public:
  SvgLayer();
  explicit SvgLayer(std::string name);
  const std::string& name() const { return *name_; }
  operator const std::string&() const { return *name_; }
  friend bool operator==(const SvgLayer& a, std::string_view b) { return *a.name_ == b; }

 private:
  std::shared_ptr<const std::string> name_;
};

struct SvgGradientStop {
  double offset = 0;  // within [0, 1], never below the offset of the stop before
  SvgColor color = 0;
  double opacity = 1;
};

// A linear or radial gradient as a fill or stroke paints it, bound to the shape it paints
// (its bounding box applied) and to page space: a linear gradient runs from (x1, y1) to
// (x2, y2) in page coordinates; a radial one is given in its own space, which `transform`
// maps to the page. The colour beyond either end is the end stop's (pad). At least two
// stops. The entity's colour beside it is what a writer that draws no gradient paints.
struct SvgGradient {
  bool radial = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double cx = 0, cy = 0, r = 0, fx = 0, fy = 0, fr = 0;
  std::array<double, 6> transform = {1, 0, 0, 1, 0, 0};
  std::vector<SvgGradientStop> stops;
};
using SvgGradientRef = std::shared_ptr<const SvgGradient>;

struct SvgLine {
  SvgLayer layer;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::optional<SvgColor> stroke;
  double stroke_width = 1;           // scaled by the transforms the line is drawn under
  SvgGradientRef stroke_gradient{};  // when set, painted instead of `stroke`
  double stroke_opacity = 1;         // above 0, the group opacities included
  SvgStrokeForm stroke_form{};       // its caps, joins and miter limit, as for the shapes below
  std::uint32_t clip = 0;            // the clip region it is drawn in (see SvgGeometry::clips)
};

struct SvgRect {
  SvgLayer layer;
  double x = 0, y = 0, width = 0, height = 0;  // axis-aligned after the transform
  std::optional<SvgColor> stroke;
  std::optional<SvgColor> fill;
  double stroke_width = 1;  // as for lines
  SvgGradientRef stroke_gradient{}, fill_gradient{};
  double stroke_opacity = 1, fill_opacity = 1;  // within (0, 1] where the paint is set
  // The radii of rounded corners, at most half the width and half the height; both 0 (square
  // corners) or both above 0. Writers that draw no arcs draw the square rectangle.
  double rx = 0, ry = 0;
  SvgStrokeForm stroke_form{};
  std::uint32_t clip = 0;  // the clip region it is drawn in (see SvgGeometry::clips)
};

struct SvgCircle {
  SvgLayer layer;
  double cx = 0, cy = 0, r = 0;
  std::optional<SvgColor> stroke;
  std::optional<SvgColor> fill;
  double stroke_width = 1;
  SvgGradientRef stroke_gradient{}, fill_gradient{};
  double stroke_opacity = 1, fill_opacity = 1;
  SvgStrokeForm stroke_form{};
  std::uint32_t clip = 0;  // the clip region it is drawn in (see SvgGeometry::clips)
};

struct SvgPolyline {
  SvgLayer layer;
  std::vector<std::pair<double, double>> points;  // at least one
  bool closed = false;
  std::optional<SvgColor> stroke;
  std::optional<SvgColor> fill;
  double stroke_width = 1;
  SvgGradientRef stroke_gradient{}, fill_gradient{};
  double stroke_opacity = 1, fill_opacity = 1;
  // A path of several subpaths is one polyline per subpath, the later ones `joined` to the
  // one before: together they are one outline, filled as a whole (a ring's inner subpath is
  // its hole), with the same paints. Writers that draw each polyline on its own (outlines,
  // tool paths) may pass the flag over. `even_odd`: the outline's fill-rule is evenodd (else
  // nonzero), the same on every polyline of one outline.
  bool joined = false;
  bool even_odd = false;
  SvgStrokeForm stroke_form{};
  std::uint32_t clip = 0;  // the clip region it is drawn in (see SvgGeometry::clips)
};

// A piece of a text from byte `start` to the next piece's start (or the end), drawn in its
// own size and fill, raised by `rise` user units over the text's baseline: what a `tspan`
// that shifts itself only by dy (no x or y of its own) gives, and what follows it.
struct SvgTextSpan {
  std::size_t start = 0;
  double font_size = 12;
  double rise = 0;
  std::optional<SvgColor> fill;
  SvgGradientRef fill_gradient{};
  double fill_opacity = 1;  // 0: the piece is not painted
  // The page x of each of its characters when an x list places them one by one (empty:
  // they follow each other). Writers that place no characters draw the piece from where
  // the one before it ends.
  std::vector<double> glyph_x{};
  SvgFontFace face{};  // the family, weight and style it is set in
};

struct SvgText {
  SvgLayer layer;
  // The character data inside the element, CDATA sections and predefined or numeric
  // references included, its white space collapsed as SVG collapses it (each run one
  // space, none at either end); never empty.
  std::string text;
  double x = 0, y = 0;
  double font_size = 12;  // as written or inherited, not scaled (`shape` scales it)
  std::optional<SvgColor> fill;
  // The text-anchor of the element (attribute, `style`, style sheets, or inherited): where
  // (x, y) stands on the text.
  SvgTextAnchor anchor = SvgTextAnchor::Start;
  SvgGradientRef fill_gradient{};
  // Empty when the whole text is drawn alike; otherwise its pieces, the first at byte 0 in
  // the size and fill above and rise 0.
  std::vector<SvgTextSpan> spans{};
  double fill_opacity = 1;  // 0: the text is not painted (it is still text)
  // The direction of its baseline from (x, y), in radians on the page (y down): 0 for text
  // across, another for a word set along a path. Writers that set no angle write it across.
  double angle = 0;
  // The width the text is set to fill, when its place was measured (a word along a path):
  // a viewer whose face runs wider or narrower fits it to this width.
  std::optional<double> advance{};
  std::uint32_t clip = 0;  // as for shapes
  // The family, weight and style of the text (of its first span when it has spans), from
  // its attributes, `style`, the style sheets and the elements around it.
  SvgFontFace face{};
  // The linear part of the transforms the text stands under (a b c d of a matrix), applied
  // about (x, y) after `angle`: a group scaled by one half draws its text at half its
  // font-size, a turned one turns it. Identity for text set across at its own size.
  std::array<double, 4> shape{1, 0, 0, 1};
};

using SvgEntity = std::variant<SvgLine, SvgRect, SvgCircle, SvgPolyline, SvgText>;
// The name the reverse writers use for the same union.
using SvgShape = SvgEntity;

// An embedded picture of an `image` element: its data URI, stretched over the box (x, y,
// width, height) of its own user space, which `transform` maps to the page (the fit that
// preserveAspectRatio asks for is already in the box). With `clip`, only that box of the
// same space is drawn (a picture that slices its viewport). It is drawn after the first
// `before` entities of the geometry and before the others, in clip region `region` (as
// entities are, see SvgGeometry::clips) when the element or its groups ask for one.
struct SvgImage {
  std::size_t before = 0;
  std::shared_ptr<const std::string> href;     // never null
  double x = 0, y = 0, width = 0, height = 0;  // width and height above 0
  std::array<double, 6> transform = {1, 0, 0, 1, 0, 0};
  double opacity = 1;                         // within (0, 1]
  std::optional<std::array<double, 4>> clip;  // x, y, width, height
  std::uint32_t region = 0;
  std::uint16_t orientation = 1;  // a JPEG's Exif orientation, turning it within its box
};

// A part of a clip region: one outline of closed subpaths in page coordinates, filled by its
// clip-rule (evenodd, else nonzero).
struct SvgClipPart {
  std::vector<std::vector<std::pair<double, double>>> subpaths;
  bool even_odd = false;
};

// A clip region (clip-path): the union of its parts, and within its parent region when it
// has one. Entities, pictures and regions name a region by its place in SvgGeometry::clips
// counted from 1 (0: none). A region of no parts hides what it clips.
struct SvgClip {
  std::vector<SvgClipPart> parts;
  std::uint32_t parent = 0;
};

struct SvgGeometry {
  std::vector<SvgEntity> entities;  // in the order in which they were completed
  // The clip regions entities are drawn in; a region's parent comes after it. Writers that
  // draw no clips draw every entity whole.
  std::vector<SvgClip> clips;
  double width = 800;
  double height = 600;
  // Only the SVG input page draws pictures; the writers of other formats leave them out.
  std::vector<SvgImage> images;  // in the order in which they were read
  // `image` elements with a picture that is not drawn: not an embedded PNG or JPEG picture
  // (external references never get here), or one past the pixel limits below.
  std::uint64_t images_not_pictures = 0;
  std::uint64_t images_too_large = 0;
  // Notices of JPEG pictures encoded again because they did not decode in full.
  std::vector<std::string> picture_notices;
  // Drawn elements (`use` copies included) that ask for a filter effect not drawn (or not
  // drawn whole: svg_filters.hpp): each is drawn without it; and those left out, whose
  // filter draws nothing of them the page can draw.
  std::uint64_t filters_dropped = 0;
  std::uint64_t filters_omitted = 0;
  // The shadows filters give the entities from `first` to before `end`, in page
  // coordinates; an entity under several takes the first listed (the innermost element's).
  struct Shadow {
    std::size_t first = 0, end = 0;
    double dx = 0, dy = 0, blur = 0;  // blur: the standard deviation
    SvgColor color = 0;
    double opacity = 1;
    bool with_source = true;
  };
  std::vector<Shadow> shadows;
  // The masks of the entities from `first` to before `end` (an entity under several takes
  // the first listed, the innermost element's): what each mask element draws, in page
  // coordinates, its luminance (or, with `alpha`, its alpha) the entities' opacity. Content
  // the mask's region (maskUnits, x, y, width, height) cuts is drawn in a clip region of it.
  struct Mask {
    std::size_t first = 0, end = 0;
    std::vector<SvgEntity> content;
    bool alpha = false;
  };
  std::vector<Mask> masks;
};

// The pixels of one picture and of all the pictures of a page, as a renderer of the page
// decodes them.
inline constexpr std::uint64_t kMaxSvgImagePixels = 16777216;
inline constexpr std::uint64_t kMaxSvgPageImagePixels = 67108864;

inline constexpr std::uint64_t kDefaultSvgXmlEvents = 5000000;
inline constexpr std::uint64_t kMaxSvgDepth = 128;
// Curves and arcs are flattened into a fixed number of points, so a short text can ask for
// many points; this bounds the geometry of one document (about 270 MB of coordinates).
inline constexpr std::uint64_t kMaxSvgGeometryPoints = 16777216;

struct SvgReadLimits {
  std::uint64_t max_events = kDefaultSvgXmlEvents;   // every parser event, end of input included
  std::uint64_t max_depth = kMaxSvgDepth;            // open elements; the root is level 1
  std::uint64_t max_points = kMaxSvgGeometryPoints;  // points of all entities together
};

// Fails only with LimitExceeded: "SVG exceeds {max_events} XML events", "SVG nesting depth
// exceeds {max_depth}", "SVG geometry exceeds {max_points} points" or, once the entities
// with their texts and points and the page nodes they become would hold more than the page
// memory budget (kMaxPageModelBytes), "SVG drawing holds more than {bytes} bytes of shapes,
// texts and their use copies".
Result<SvgGeometry> read_svg_geometry(std::string_view text, const SvgReadLimits& limits = {});

}  // namespace lq
