// The page and scene model: one output page as a scene of paths, texts, images and groups,
// with the clip paths, masks and pattern tiles they refer to. A page is built by one
// converter and moved into PageSink::emit_page; nothing reads it back after that.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/string_hash.hpp"

namespace lq {

// [a, b, c, d, e, f]: x' = a*x + c*y + e, y' = b*x + d*y + f.
using Transform = std::array<double, 6>;
inline constexpr Transform kIdentity = {1, 0, 0, 1, 0, 0};

// The transform that applies `inner` first, then `outer` (outer x inner).
constexpr Transform compose_transforms(const Transform& outer, const Transform& inner) {
  const Transform& m = outer;
  const Transform& t = inner;
  return {m[0] * t[0] + m[2] * t[1], m[1] * t[0] + m[3] * t[1],        m[0] * t[2] + m[2] * t[3],
          m[1] * t[2] + m[3] * t[3], m[0] * t[4] + m[2] * t[5] + m[4], m[1] * t[4] + m[3] * t[5] + m[5]};
}

struct GradientStop {
  double offset = 0;
  std::string color;
  double opacity = 1;
};

struct PaintNone {};
struct PaintSolid {
  std::string color;
  double opacity = 1;
};
struct PaintLinearGradient {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::vector<GradientStop> stops;
};
struct PaintRadialGradient {
  double fx = 0, fy = 0, fr = 0, cx = 0, cy = 0, radius = 0;
  Transform transform = kIdentity;
  std::vector<GradientStop> stops;
};
struct PaintPatternRef {
  std::string id;
  double opacity = 1;
};
using Paint = std::variant<PaintNone, PaintSolid, PaintLinearGradient, PaintRadialGradient, PaintPatternRef>;

inline Paint solid_paint(std::string color, double opacity = 1) { return PaintSolid{std::move(color), opacity}; }

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class TextAnchor { Start, Middle, End };

struct Stroke {
  Paint paint = PaintNone{};
  double width = 1;
  LineCap line_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
  double miter_limit = 4;
  std::vector<double> dash_array;
  double dash_offset = 0;
  // The width is in device pixels whatever the scale the page is drawn at (the thinnest line
  // a device draws is one such stroke of width 1).
  bool non_scaling = false;
};

struct OuterShadow {
  std::string color;
  double opacity = 1;
  double blur_radius = 0;
  double distance = 0;
  double direction_degrees = 0;
  // The node is drawn as its shadow only (a filter that draws nothing of the shape itself).
  bool shape_hidden = false;
};

struct Glow {
  std::string color;
  double opacity = 1;
  double radius = 0;
};

struct EffectDuotone {
  std::string dark;
  std::string light;
};
struct EffectGrayscale {};
struct EffectLuminance {
  double brightness = 0;
  double contrast = 0;
};
struct EffectColorChange {
  std::string from;
  std::string to;
  double to_opacity = 1;
};
using ImageEffect = std::variant<EffectDuotone, EffectGrayscale, EffectLuminance, EffectColorChange>;

struct NodeMeta {
  std::string kind;
  std::string source_id;
  std::string semantic_role;
  std::string alt_text;
  std::string blend_mode;
  std::string mask_id;
  std::string image_rendering;
  bool isolation = false;
  bool alpha_is_shape = false;
  std::string shape_rendering;
  std::optional<OuterShadow> outer_shadow;
  std::optional<Glow> glow;
  std::vector<ImageEffect> image_effects;
};

struct TextRun {
  std::string text;
  std::string font_family;
  double font_size = 12;
  bool bold = false;
  bool italic = false;
  bool condensed = false;  // a narrow cut of the family (font-stretch="condensed")
  Paint fill = PaintSolid{"#000000", 1};
  double baseline_shift = 0;
  std::vector<double> glyph_x_offsets;
  std::optional<double> target_advance;
  // The offsets are written as one list of x positions on the run's own element (the text
  // layer over glyph outlines), not as an element per character.
  bool offsets_in_list = false;
};

struct Node;

struct PathNode {
  std::string id;
  std::string d;
  std::string fill_rule = "nonzero";
  Paint fill = PaintNone{};
  Stroke stroke;
  Transform transform = kIdentity;
  std::optional<std::string> clip_id;
  NodeMeta meta;
};

struct TextNode {
  std::string id;
  double x = 0;
  double y = 0;
  std::vector<TextRun> runs;
  TextAnchor anchor = TextAnchor::Start;
  Transform transform = kIdentity;
  double opacity = 1;
  Stroke stroke;
  std::optional<std::string> clip_id;
  NodeMeta meta;
};

struct ImageNode {
  std::string id;
  std::string href;
  double x = 0, y = 0, width = 0, height = 0;
  Transform transform = kIdentity;
  double opacity = 1;
  std::optional<std::string> clip_id;
  NodeMeta meta;
};

// Node's copy constructor copies the fields other than `nodes` one by one (see page.cpp);
// a field added here must be added there too.
struct GroupNode {
  std::string id;
  std::vector<Node> nodes;
  Transform transform = kIdentity;
  double opacity = 1;
  std::optional<std::string> clip_id;
  NodeMeta meta;
};

// One palette entry of a path set: a solid fill or none, a solid stroke or none, and the
// stroke's width.
struct PathSetStyle {
  std::optional<PaintSolid> fill;
  std::optional<PaintSolid> stroke;
  double stroke_width = 1;
};

// One path of a path set: where its outline ends in the set's `d_text` (it starts where the
// one before it ends), or with `points`, where its corners end in `points->corners`; which
// palette entry draws it; and, with `points`, whether its outline is closed.
struct PathSetItem {
  std::uint64_t d_end = 0;
  std::uint32_t style = 0;
  bool closed = false;
};

// A path set's outlines as corner lists over a table of point texts, for meshes whose points
// are shared by several cells: each point's text is held once, not once per corner. An item's
// outline is "M " and its first corner's text, " L " and the text of each further corner, and
// " Z" when the item is closed.
struct PathSetPoints {
  std::string text;                    // the points' texts, one after another
  std::vector<std::uint64_t> ends;     // where each point's text ends in `text`
  std::vector<std::uint32_t> corners;  // the items' corners (point indices), item after item
};

// Hands the pieces of the outline of the corners [begin, end) to `put`, in order. Out-of-range
// corners and ends are clamped, so a hand-built set cannot read past its tables.
template <class Put>
void for_each_outline_piece(const PathSetPoints& points, std::uint64_t begin, std::uint64_t end, bool closed,
                            Put&& put) {
  const std::string_view text = points.text;
  end = std::min<std::uint64_t>(end, points.corners.size());
  for (std::uint64_t k = begin; k < end; ++k) {
    put(std::string_view(k == begin ? "M " : " L "));
    const std::uint32_t point = points.corners[k];
    if (point >= points.ends.size()) continue;
    const std::uint64_t stop = std::min<std::uint64_t>(points.ends[point], text.size());
    const std::uint64_t start = std::min<std::uint64_t>(point == 0 ? 0 : points.ends[point - 1], stop);
    put(text.substr(start, stop - start));
  }
  if (closed) put(std::string_view(" Z"));
}

// A group of many plain paths drawn in order, as compact as a page of millions of small
// shapes (mesh cells) needs: each path has only its outline and a palette index; the fill
// rule and the stroke's cap, join and miter limit are shared by all. It is written as one
// group element with a path element per item, so it draws exactly as a group of path nodes
// with the same outlines and paints would.
struct PathSetNode {
  std::string id;
  std::string d_text;                   // the items' outlines, one after another, without separators
  std::optional<PathSetPoints> points;  // when set, the items' outlines instead of `d_text`
  // When set, the set stands for a plain group node (its id, transform, opacity and
  // metadata) of one path node per item, each this path with the item's outline as its
  // data, and is written and measured exactly as that group would be: a page of a million
  // tool moves holds one record of each move instead of a million path nodes. The shared
  // attributes below are then not used, and the styles only as `styled_items` says. The
  // path carries solid paints and no clip, mask, blend or effect. Held apart, so that a
  // node of any kind stays the size it was.
  std::shared_ptr<const PathNode> item_path;
  std::vector<PathSetItem> items;
  std::vector<PathSetStyle> styles;
  std::string fill_rule = "nonzero";
  LineCap line_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
  double miter_limit = 4;
  Transform transform = kIdentity;
  double opacity = 1;
  std::optional<std::string> clip_id;
  NodeMeta meta;
  // Written and measured as the group of path nodes it stands for, byte for byte: the group
  // element with a group's attributes only, and each item as a path node with an empty id,
  // the set's fill rule, cap, join and miter limit, no transform of its own, its style's
  // paints and no metadata. Pages once drawn with path nodes keep their files so.
  bool as_path_nodes = false;
  // With `item_path` only. Styled items: each item's path takes its style's fill, stroke
  // paint and stroke width in place of the item path's. Numbered items: each item's id is
  // the item path's id followed by the item's position in the set, from 0 ("face_0",
  // "face_1", ...). Ungrouped: the set stands for its path nodes themselves, in its place in
  // the node list, with no group around them: its own id, transform, opacity, clip and
  // metadata are not used, and it counts as its items wherever nodes are counted.
  bool styled_items = false;
  bool numbered_items = false;
  bool ungrouped = false;
};

// One glyph of a glyph run: the page's glyph outline `glyph` (an index into Page::glyphs)
// scaled by `scale` about its origin and moved by (x, y), in the run's coordinates.
struct GlyphUse {
  double x = 0;
  double y = 0;
  double scale = 1;
  std::uint32_t glyph = 0;
};

// Glyphs drawn by reference: each glyph of the run is a use of an outline the page defines
// once (Page::glyphs), however many times it is drawn. It paints as a path node of the same
// attributes whose data are the glyphs' outlines at their places, each glyph filled (and
// stroked) on its own. It is written as a group of those attributes with one use element per
// glyph; a glyph whose index names no outline of the page is left out.
struct GlyphRunNode {
  std::string id;
  std::vector<GlyphUse> glyphs;
  std::string fill_rule = "nonzero";
  Paint fill = PaintNone{};
  Stroke stroke;
  Transform transform = kIdentity;
  std::optional<std::string> clip_id;
  NodeMeta meta;
};

// The nodes a list stands for: one per node, an ungrouped path set counting as its items.
std::uint64_t node_list_count(const std::vector<Node>& nodes);

struct Node {
  std::variant<PathNode, TextNode, ImageNode, GroupNode, PathSetNode, GlyphRunNode> v;

  Node() : v(std::in_place_type<PathNode>) {}
  // A node of kind T made in place, for building large nodes in their list without a move.
  template <class T>
  explicit Node(std::in_place_type_t<T> kind) : v(kind) {}
  Node(PathNode n) : v(std::move(n)) {}
  Node(TextNode n) : v(std::move(n)) {}
  Node(ImageNode n) : v(std::move(n)) {}
  Node(GroupNode n) : v(std::move(n)) {}
  Node(PathSetNode n) : v(std::move(n)) {}
  Node(GlyphRunNode n) : v(std::move(n)) {}

  // Copying and dropping walk a group's descendants with a work list instead of one nested
  // call per level, so that deeply nested trees (built from untrusted input) cannot exhaust
  // the stack. Moving never descends.
  Node(const Node& other);
  Node(Node&&) noexcept = default;
  Node& operator=(const Node& other);
  Node& operator=(Node&&) noexcept = default;
  ~Node();
};

// The nodes one node stands for, as node_list_count counts them.
std::uint64_t node_count_of(const Node& node);

// Nodes written as SVG text while they were drawn (core/writer/page_body.hpp).
class PageBody;

struct ClipPathPart {
  std::string d;
  Transform transform = kIdentity;
  std::string fill_rule = "nonzero";
};

struct ClipPath {
  std::string id;
  std::string d;
  Transform transform = kIdentity;
  std::string fill_rule = "nonzero";
  std::optional<std::string> parent_id;
  std::vector<ClipPathPart> additional_paths;
};

struct Mask {
  std::string id;
  std::string mask_type = "luminance";
  std::vector<Node> nodes;
  std::vector<double> transfer_values;
};

// A glyph outline the glyph runs of a page draw by reference: its path data at the glyph's
// origin, written once among the page's definitions under `id`.
struct GlyphOutline {
  std::string id;
  std::string d;
};

struct Pattern {
  std::string id;
  double x = 0, y = 0, width = 0, height = 0;
  Transform transform = kIdentity;
  std::vector<Node> nodes;
};

struct Page {
  std::uint64_t number = 1;
  double width = 0;
  double height = 0;
  std::string source_format;
  std::string title;
  std::string description;
  std::optional<std::string> embedded_source;
  std::vector<Node> nodes;
  // When set, the page's further top-level nodes, already written: they follow `nodes` in
  // the page file and count with them wherever nodes are counted.
  std::shared_ptr<PageBody> body;
  std::vector<ClipPath> clips;
  std::vector<Mask> masks;
  std::vector<Pattern> patterns;
  std::vector<GlyphOutline> glyphs;  // drawn by the page's glyph runs (GlyphRunNode)
  std::vector<std::string> warnings;
  // Index of `warnings` so that pages gathering many warnings do not scan linearly.
  // Kept in step by add_warning; producers that push to `warnings` directly are still
  // de-duplicated because the index is rebuilt when it falls out of step.
  std::unordered_set<std::string, TransparentStringHash, std::equal_to<>> warning_index;
};

Page new_page(std::uint64_t number, std::string_view source_format, double width, double height);
// The stroke of an outline drawn without one: no paint, width 0.
inline Stroke no_stroke() {
  Stroke stroke;
  stroke.width = 0;
  return stroke;
}
void add_warning(Page& page, std::string text);
void add_warning_str(Page& page, std::string_view text);
void add_warning_to_list(std::vector<std::string>& list, std::string_view text);
std::vector<std::string> dedup_strings(std::vector<std::string> list);
std::vector<std::string> dedup_strings_hashed(std::vector<std::string> list);

}  // namespace lq
