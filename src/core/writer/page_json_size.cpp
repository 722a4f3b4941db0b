// The size of a page's compact JSON form, counted piece by piece as a JSON writer would
// emit it, without building any text.
//
// The count is a sum, so the walk may visit node lists in any order: each node adds its own
// bytes (a group's include the brackets and commas of its child list), and child lists wait
// on an explicit work list, which keeps deep nesting off the call stack.
#include <algorithm>
#include <bit>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/json_writer.hpp"
#include "core/writer/page_body.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

// The bytes of one JSON value, added up. Each counting function keeps its own counter and
// returns its sum, so the counter lives in a register and the constant parts (names,
// braces, commas) fold together. These sums need no overflow check: every value adds at
// most a small multiple of the bytes it occupies in memory (six per string byte at worst,
// a few hundred per node), far below 2^64. The page total adds them with a check.
class JsonCounter {
 public:
  void add(std::uint64_t n) { total_ += n; }
  // The quotation marks and the escaped content (each escape 2 bytes for the short ones,
  // 6 for \u00XX). Most metadata strings are empty.
  void text(std::string_view s) { total_ += 2 + (s.empty() ? 0 : json_string_length(s)); }
  // One of the writer's own words (kinds, caps, joins, anchors), which need no escape.
  void word(std::string_view s) { total_ += 2 + s.size(); }
  void number(double v) { total_ += json_float_length(v); }
  void u64(std::uint64_t v) { total_ += json_u64_length(v); }
  void boolean(bool b) { total_ += b ? 4 : 5; }
  void null() { total_ += 4; }
  void optional_text(const std::optional<std::string>& s) { s ? text(*s) : null(); }
  // '[', the items, the commas between them, ']'.
  void list_frame(std::size_t items) { total_ += 2 + (items > 0 ? items - 1 : 0); }
  void numbers(const double* v, std::size_t n) {
    list_frame(n);
    for (std::size_t i = 0; i < n; ++i) number(v[i]);
  }
  void numbers(const std::vector<double>& v) { numbers(v.data(), v.size()); }
  // Most transforms are the identity; compared bit for bit, so that a negative zero still
  // counts its sign.
  void transform(const Transform& t) {
    bool identity = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
      identity &= std::bit_cast<std::uint64_t>(t[i]) == std::bit_cast<std::uint64_t>(kIdentity[i]);
    }
    if (identity) {
      total_ += sizeof("[1.0,0.0,0.0,1.0,0.0,0.0]") - 1;
    } else {
      numbers(t.data(), t.size());
    }
  }
  void texts(const std::vector<std::string>& v) {
    list_frame(v.size());
    for (const std::string& s : v) text(s);
  }
  template <class T, class Size>
  void list(const std::vector<T>& items, Size size) {
    list_frame(items.size());
    for (const T& item : items) total_ += size(item);
  }

  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_ = 0;
};

// An object: its braces, member names, colons and commas, and its members' values.
class Obj {
 public:
  Obj() { c_.add(1); }
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;
  // The name's quotation marks and colon, and the comma before all but the first member;
  // the name is a literal, so its length is a constant.
  template <std::size_t N>
  JsonCounter& key(const char (&name)[N]) {
    static_assert(N >= 1);
    (void)name;
    c_.add(N - 1 + 3 + (first_ ? 0 : 1));
    first_ = false;
    return c_;
  }
  // The closing brace; the object's size.
  std::uint64_t close() {
    c_.add(1);
    return c_.total();
  }

 private:
  JsonCounter c_;
  bool first_ = true;
};

using NodeLists = std::vector<const std::vector<Node>*>;

// Whether no byte of the text needs a JSON escape (so that every piece of it is written as it
// stands).
bool json_text_is_plain(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t plain = kJsonLaneHighs;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) plain &= json_plain_bits(json_load_word(p + i));
  // The last bytes one at a time, the other lanes filled with spaces.
  for (; i < n; ++i) plain &= json_plain_bits(0x2020202020202000ull | static_cast<unsigned char>(p[i]));
  return plain == kJsonLaneHighs;
}

std::uint64_t stop_size(const GradientStop& stop) {
  Obj o;
  o.key("offset").number(stop.offset);
  o.key("color").text(stop.color);
  o.key("opacity").number(stop.opacity);
  return o.close();
}

std::uint64_t paint_size(const Paint& paint) {
  Obj o;
  if (std::holds_alternative<PaintNone>(paint)) {
    o.key("kind").word("none");
  } else if (const auto* solid = std::get_if<PaintSolid>(&paint)) {
    o.key("kind").word("solid");
    o.key("color").text(solid->color);
    o.key("opacity").number(solid->opacity);
  } else if (const auto* linear = std::get_if<PaintLinearGradient>(&paint)) {
    o.key("kind").word("linear_gradient");
    o.key("x1").number(linear->x1);
    o.key("y1").number(linear->y1);
    o.key("x2").number(linear->x2);
    o.key("y2").number(linear->y2);
    o.key("stops").list(linear->stops, stop_size);
  } else if (const auto* radial = std::get_if<PaintRadialGradient>(&paint)) {
    o.key("kind").word("radial_gradient");
    o.key("fx").number(radial->fx);
    o.key("fy").number(radial->fy);
    o.key("fr").number(radial->fr);
    o.key("cx").number(radial->cx);
    o.key("cy").number(radial->cy);
    o.key("radius").number(radial->radius);
    o.key("transform").transform(radial->transform);
    o.key("stops").list(radial->stops, stop_size);
  } else if (const auto* pattern = std::get_if<PaintPatternRef>(&paint)) {
    o.key("kind").word("pattern_ref");
    o.key("id").text(pattern->id);
    o.key("opacity").number(pattern->opacity);
  }
  return o.close();
}

std::string_view cap_name(LineCap cap) {
  return cap == LineCap::Round ? "round" : cap == LineCap::Square ? "square" : "butt";
}
std::string_view join_name(LineJoin join) {
  return join == LineJoin::Round ? "round" : join == LineJoin::Bevel ? "bevel" : "miter";
}
std::string_view json_anchor_name(TextAnchor anchor) {
  return anchor == TextAnchor::Middle ? "middle" : anchor == TextAnchor::End ? "end" : "start";
}

std::uint64_t counted_stroke_size(const Stroke& stroke) {
  Obj o;
  o.key("paint").add(paint_size(stroke.paint));
  o.key("width").number(stroke.width);
  o.key("line_cap").word(cap_name(stroke.line_cap));
  o.key("line_join").word(join_name(stroke.line_join));
  o.key("miter_limit").number(stroke.miter_limit);
  o.key("dash_array").numbers(stroke.dash_array);
  o.key("dash_offset").number(stroke.dash_offset);
  if (stroke.non_scaling) o.key("non_scaling").boolean(true);  // written only when set
  return o.close();
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Most nodes are drawn without a stroke: its size is counted once.
std::uint64_t stroke_size(const Stroke& stroke) {
  static const Stroke kNone = no_stroke();
  if (std::holds_alternative<PaintNone>(stroke.paint) && same_bits(stroke.width, kNone.width) &&
      stroke.line_cap == kNone.line_cap && stroke.line_join == kNone.line_join &&
      same_bits(stroke.miter_limit, kNone.miter_limit) && stroke.dash_array.empty() &&
      same_bits(stroke.dash_offset, kNone.dash_offset) && stroke.non_scaling == kNone.non_scaling) {
    static const std::uint64_t kNoneSize = counted_stroke_size(kNone);
    return kNoneSize;
  }
  return counted_stroke_size(stroke);
}

std::uint64_t effect_size(const ImageEffect& effect) {
  Obj o;
  if (const auto* duotone = std::get_if<EffectDuotone>(&effect)) {
    o.key("kind").word("duotone");
    o.key("dark").text(duotone->dark);
    o.key("light").text(duotone->light);
  } else if (std::holds_alternative<EffectGrayscale>(effect)) {
    o.key("kind").word("grayscale");
  } else if (const auto* luminance = std::get_if<EffectLuminance>(&effect)) {
    o.key("kind").word("luminance");
    o.key("brightness").number(luminance->brightness);
    o.key("contrast").number(luminance->contrast);
  } else if (const auto* change = std::get_if<EffectColorChange>(&effect)) {
    o.key("kind").word("color_change");
    o.key("from").text(change->from);
    o.key("to").text(change->to);
    o.key("to_opacity").number(change->to_opacity);
  }
  return o.close();
}

std::uint64_t counted_meta_size(const NodeMeta& meta) {
  Obj o;
  o.key("kind").text(meta.kind);
  o.key("source_id").text(meta.source_id);
  o.key("semantic_role").text(meta.semantic_role);
  o.key("alt_text").text(meta.alt_text);
  o.key("blend_mode").text(meta.blend_mode);
  o.key("mask_id").text(meta.mask_id);
  o.key("image_rendering").text(meta.image_rendering);
  o.key("isolation").boolean(meta.isolation);
  o.key("alpha_is_shape").boolean(meta.alpha_is_shape);
  o.key("shape_rendering").text(meta.shape_rendering);
  if (const auto& shadow = meta.outer_shadow) {
    Obj s;
    s.key("color").text(shadow->color);
    s.key("opacity").number(shadow->opacity);
    s.key("blur_radius").number(shadow->blur_radius);
    s.key("distance").number(shadow->distance);
    s.key("direction_degrees").number(shadow->direction_degrees);
    if (shadow->shape_hidden) s.key("shape_hidden").boolean(true);
    o.key("outer_shadow").add(s.close());
  }
  if (const auto& glow = meta.glow) {
    Obj g;
    g.key("color").text(glow->color);
    g.key("opacity").number(glow->opacity);
    g.key("radius").number(glow->radius);
    o.key("glow").add(g.close());
  }
  if (!meta.image_effects.empty()) o.key("image_effects").list(meta.image_effects, effect_size);
  return o.close();
}

// Most nodes carry no metadata but their role: the empty block is counted once, and a role
// adds its text.
std::uint64_t meta_size(const NodeMeta& meta) {
  if (meta.kind.empty() && meta.source_id.empty() && meta.alt_text.empty() && meta.blend_mode.empty() &&
      meta.mask_id.empty() && meta.image_rendering.empty() && !meta.isolation && !meta.alpha_is_shape &&
      meta.shape_rendering.empty() && !meta.outer_shadow && !meta.glow && meta.image_effects.empty()) {
    static const std::uint64_t kBareSize = counted_meta_size(NodeMeta{});
    return kBareSize + (meta.semantic_role.empty() ? 0 : json_string_length(meta.semantic_role));
  }
  return counted_meta_size(meta);
}

std::uint64_t run_size(const TextRun& run) {
  Obj o;
  o.key("text").text(run.text);
  o.key("font_family").text(run.font_family);
  o.key("font_size").number(run.font_size);
  o.key("bold").boolean(run.bold);
  o.key("italic").boolean(run.italic);
  o.key("fill").add(paint_size(run.fill));
  o.key("baseline_shift").number(run.baseline_shift);
  o.key("glyph_x_offsets").numbers(run.glyph_x_offsets);
  // A non-finite advance is null like an absent one.
  if (run.target_advance) {
    o.key("target_advance").number(*run.target_advance);
  } else {
    o.key("target_advance").null();
  }
  return o.close();
}

std::uint64_t path_style_size(const PathSetStyle& style) {
  Obj o;
  auto solid = [](const std::optional<PaintSolid>& paint) {
    return paint ? paint_size(Paint{*paint}) : paint_size(Paint{PaintNone{}});
  };
  o.key("fill").add(solid(style.fill));
  o.key("stroke").add(solid(style.stroke));
  o.key("stroke_width").number(style.stroke_width);
  return o.close();
}

// The paths of a set whose outlines are corner lists, each counted as the text it stands for.
void path_set_point_items_size(const PathSetNode& set, const PathSetPoints& points, JsonCounter& paths) {
  const bool plain = json_text_is_plain(points.text);
  std::string outline;
  std::uint64_t start = 0;
  for (const PathSetItem& item : set.items) {
    Obj p;
    const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, points.corners.size());
    if (plain) {
      std::uint64_t length = 0;
      for_each_outline_piece(points, start, end, item.closed,
                             [&length](std::string_view piece) { length += piece.size(); });
      p.key("d").add(2 + length);
    } else {
      outline.clear();
      for_each_outline_piece(points, start, end, item.closed, [&outline](std::string_view piece) { outline += piece; });
      p.key("d").text(outline);
    }
    p.key("style").u64(item.style);
    paths.add(p.close());
    start = end;
  }
}

std::uint64_t node_size(const Node& node, NodeLists& pending);

// The list of path nodes a set written as path nodes stands for. The nodes of one style
// differ only in their outlines: each is the size of its style's node without an outline
// and its outline's escaped length.
std::uint64_t path_nodes_size(const PathSetNode& set) {
  std::vector<std::uint64_t> bare(set.styles.size() + 1);
  NodeLists none;
  for (std::size_t k = 0; k < bare.size(); ++k) {
    static const PathSetStyle kUnstyled{};
    const PathSetStyle& style = k < set.styles.size() ? set.styles[k] : kUnstyled;
    PathNode path;
    path.fill_rule = set.fill_rule;
    if (style.fill) path.fill = *style.fill;
    if (style.stroke) path.stroke.paint = *style.stroke;
    path.stroke.width = style.stroke_width;
    path.stroke.line_cap = set.line_cap;
    path.stroke.line_join = set.line_join;
    path.stroke.miter_limit = set.miter_limit;
    bare[k] = node_size(Node(std::move(path)), none);
  }
  JsonCounter nodes;
  nodes.list_frame(set.items.size());
  const auto outline = [&](std::string_view d) { return d.empty() ? 0 : json_string_length(d); };
  std::uint64_t start = 0;
  if (const auto& points = set.points) {
    const bool plain = json_text_is_plain(points->text);
    std::string text;
    for (const PathSetItem& item : set.items) {
      const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, points->corners.size());
      std::uint64_t length = 0;
      if (plain) {
        for_each_outline_piece(*points, start, end, item.closed,
                               [&length](std::string_view piece) { length += piece.size(); });
      } else {
        text.clear();
        for_each_outline_piece(*points, start, end, item.closed, [&text](std::string_view piece) { text += piece; });
        length = outline(text);
      }
      nodes.add(bare[std::min<std::size_t>(item.style, set.styles.size())] + length);
      start = end;
    }
  } else {
    const std::string_view text = set.d_text;
    for (const PathSetItem& item : set.items) {
      const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, text.size());
      nodes.add(bare[std::min<std::size_t>(item.style, set.styles.size())] + outline(text.substr(start, end - start)));
      start = end;
    }
  }
  return nodes.total();
}

// The path nodes of a set with an item path, without the brackets and commas of their list.
// The nodes of one style differ only in their outlines (and, numbered, in the digits of their
// ids): each is the size of its style's node without an outline and those bytes.
std::uint64_t item_path_nodes_size(const PathSetNode& set, const PathNode& item_path) {
  NodeLists none;
  const auto bare_size = [&](const PathSetStyle* style) {
    PathNode blank = item_path;
    blank.d.clear();
    if (style != nullptr) {
      blank.fill = style->fill ? Paint{*style->fill} : Paint{PaintNone{}};
      blank.stroke.paint = style->stroke ? Paint{*style->stroke} : Paint{PaintNone{}};
      blank.stroke.width = style->stroke_width;
    }
    return node_size(Node(std::move(blank)), none);
  };
  std::vector<std::uint64_t> bare;
  if (set.styled_items) {
    bare.resize(set.styles.size() + 1);
    static const PathSetStyle kUnstyled{};
    for (std::size_t k = 0; k < bare.size(); ++k)
      bare[k] = bare_size(k < set.styles.size() ? &set.styles[k] : &kUnstyled);
  } else {
    bare.push_back(bare_size(nullptr));
  }
  JsonCounter nodes;
  const std::string_view text = set.d_text;
  const bool plain = json_text_is_plain(text);
  std::uint64_t start = 0;
  std::uint64_t position = 0;
  for (const PathSetItem& item : set.items) {
    const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, text.size());
    const std::string_view piece = text.substr(start, end - start);
    nodes.add(bare[set.styled_items ? std::min<std::size_t>(item.style, set.styles.size()) : 0] +
              (plain || piece.empty() ? piece.size() : json_string_length(piece)));
    if (set.numbered_items) nodes.u64(position++);
    start = end;
  }
  return nodes.total();
}

std::uint64_t glyph_use_size(const GlyphUse& use) {
  Obj o;
  o.key("glyph").u64(use.glyph);
  o.key("x").number(use.x);
  o.key("y").number(use.y);
  o.key("scale").number(use.scale);
  return o.close();
}

std::uint64_t glyph_outline_size(const GlyphOutline& glyph) {
  Obj o;
  o.key("id").text(glyph.id);
  o.key("d").text(glyph.d);
  return o.close();
}

// The node's own bytes; a group's child list is left on `pending`.
std::uint64_t node_size(const Node& node, NodeLists& pending) {
  Obj o;
  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    o.key("kind").word("path");
    o.key("id").text(path->id);
    o.key("d").text(path->d);
    o.key("fill_rule").text(path->fill_rule);
    o.key("fill").add(paint_size(path->fill));
    o.key("stroke").add(stroke_size(path->stroke));
    o.key("transform").transform(path->transform);
    o.key("clip_id").optional_text(path->clip_id);
    o.key("meta").add(meta_size(path->meta));
  } else if (const auto* text = std::get_if<TextNode>(&node.v)) {
    o.key("kind").word("text");
    o.key("id").text(text->id);
    o.key("x").number(text->x);
    o.key("y").number(text->y);
    o.key("runs").list(text->runs, run_size);
    o.key("anchor").word(json_anchor_name(text->anchor));
    o.key("transform").transform(text->transform);
    o.key("opacity").number(text->opacity);
    o.key("stroke").add(stroke_size(text->stroke));
    o.key("clip_id").optional_text(text->clip_id);
    o.key("meta").add(meta_size(text->meta));
  } else if (const auto* image = std::get_if<ImageNode>(&node.v)) {
    o.key("kind").word("image");
    o.key("id").text(image->id);
    o.key("href").text(image->href);
    o.key("x").number(image->x);
    o.key("y").number(image->y);
    o.key("width").number(image->width);
    o.key("height").number(image->height);
    o.key("transform").transform(image->transform);
    o.key("opacity").number(image->opacity);
    o.key("clip_id").optional_text(image->clip_id);
    o.key("meta").add(meta_size(image->meta));
  } else if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) {
    o.key("kind").word("glyph_run");
    o.key("id").text(run->id);
    o.key("glyphs").list(run->glyphs, glyph_use_size);
    o.key("fill_rule").text(run->fill_rule);
    o.key("fill").add(paint_size(run->fill));
    o.key("stroke").add(stroke_size(run->stroke));
    o.key("transform").transform(run->transform);
    o.key("clip_id").optional_text(run->clip_id);
    o.key("meta").add(meta_size(run->meta));
  } else if (const auto* set = std::get_if<PathSetNode>(&node.v); set != nullptr && set->item_path) {
    // The path nodes the set stands for, in a group unless it is ungrouped: each item is the
    // item path with its outline as data.
    if (set->ungrouped) return item_path_nodes_size(*set, *set->item_path);
    o.key("kind").word("group");
    o.key("id").text(set->id);
    JsonCounter& nodes = o.key("nodes");
    nodes.list_frame(set->items.size());
    nodes.add(item_path_nodes_size(*set, *set->item_path));
    o.key("transform").transform(set->transform);
    o.key("opacity").number(set->opacity);
    o.key("clip_id").optional_text(set->clip_id);
    o.key("meta").add(meta_size(set->meta));
  } else if (set != nullptr && set->as_path_nodes) {
    o.key("kind").word("group");
    o.key("id").text(set->id);
    o.key("nodes").add(path_nodes_size(*set));
    o.key("transform").transform(set->transform);
    o.key("opacity").number(set->opacity);
    o.key("clip_id").optional_text(set->clip_id);
    o.key("meta").add(meta_size(set->meta));
  } else if (set != nullptr) {
    o.key("kind").word("path_set");
    o.key("id").text(set->id);
    JsonCounter& paths = o.key("paths");
    paths.list_frame(set->items.size());
    std::uint64_t start = 0;
    if (set->points) {
      path_set_point_items_size(*set, *set->points, paths);
    } else {
      // When the whole outline text needs no escape, each item's piece counts its own length.
      const bool plain = json_text_is_plain(set->d_text);
      for (const PathSetItem& item : set->items) {
        Obj p;
        const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, set->d_text.size());
        if (plain) {
          p.key("d").word(std::string_view(set->d_text).substr(start, end - start));
        } else {
          p.key("d").text(std::string_view(set->d_text).substr(start, end - start));
        }
        p.key("style").u64(item.style);
        paths.add(p.close());
        start = end;
      }
    }
    o.key("styles").list(set->styles, path_style_size);
    o.key("fill_rule").text(set->fill_rule);
    o.key("line_cap").word(cap_name(set->line_cap));
    o.key("line_join").word(join_name(set->line_join));
    o.key("miter_limit").number(set->miter_limit);
    o.key("transform").transform(set->transform);
    o.key("opacity").number(set->opacity);
    o.key("clip_id").optional_text(set->clip_id);
    o.key("meta").add(meta_size(set->meta));
  } else {
    const auto& group = std::get<GroupNode>(node.v);
    o.key("kind").word("group");
    o.key("id").text(group.id);
    o.key("nodes");
    pending.push_back(&group.nodes);
    o.key("transform").transform(group.transform);
    o.key("opacity").number(group.opacity);
    o.key("clip_id").optional_text(group.clip_id);
    o.key("meta").add(meta_size(group.meta));
  }
  return o.close();
}

std::uint64_t clip_part_size(const ClipPathPart& part) {
  Obj o;
  o.key("d").text(part.d);
  o.key("transform").transform(part.transform);
  o.key("fill_rule").text(part.fill_rule);
  return o.close();
}

std::uint64_t clip_size(const ClipPath& clip) {
  Obj o;
  o.key("id").text(clip.id);
  o.key("d").text(clip.d);
  o.key("transform").transform(clip.transform);
  o.key("fill_rule").text(clip.fill_rule);
  o.key("parent_id").optional_text(clip.parent_id);
  o.key("additional_paths").list(clip.additional_paths, clip_part_size);
  return o.close();
}

std::uint64_t mask_size(const Mask& mask, NodeLists& pending) {
  Obj o;
  o.key("id").text(mask.id);
  o.key("mask_type").text(mask.mask_type);
  o.key("nodes");
  pending.push_back(&mask.nodes);
  o.key("transfer_values").numbers(mask.transfer_values);
  return o.close();
}

std::uint64_t pattern_size(const Pattern& pattern, NodeLists& pending) {
  Obj o;
  o.key("id").text(pattern.id);
  o.key("x").number(pattern.x);
  o.key("y").number(pattern.y);
  o.key("width").number(pattern.width);
  o.key("height").number(pattern.height);
  o.key("transform").transform(pattern.transform);
  o.key("nodes");
  pending.push_back(&pattern.nodes);
  return o.close();
}

// ---- A quick upper bound ------------------------------------------------------------
//
// The bound follows the exact count's structure with each value at its longest: a string at
// 6 bytes a byte (every byte escaped as \u00XX) and its quotation marks, a number at the
// longest float text, a word of a choice at the longest word. Names, braces and commas are
// counted exactly, from the member names of each object. Only pages of plain paths and texts
// (solid or no paints, metadata of a role at most) are bounded; other pages have no bound.

constexpr std::uint64_t kNumberBound = kJsonFloatCapacity;
constexpr std::uint64_t string_bound(std::size_t n) { return 2 + 6 * static_cast<std::uint64_t>(n); }
// A list of n values of at most `each` bytes.
constexpr std::uint64_t list_bound(std::size_t n, std::uint64_t each) {
  return 2 + static_cast<std::uint64_t>(n) * (each + 1);
}
constexpr std::uint64_t kTransformBound = list_bound(6, kNumberBound);
// "square", "middle": the longest word of each choice, in its quotation marks.
constexpr std::uint64_t kWordBound = 8;

// The names, braces and commas of each object the bound walks, and the values counted as a
// whole: counted once.
struct BoundParts {
  std::uint64_t none_paint = paint_size(PaintNone{});
  std::uint64_t solid_paint = names({"kind", "color", "opacity"});
  std::uint64_t stroke =
      names({"paint", "width", "line_cap", "line_join", "miter_limit", "dash_array", "dash_offset", "non_scaling"});
  std::uint64_t bare_meta = counted_meta_size(NodeMeta{});
  std::uint64_t run = names({"text", "font_family", "font_size", "bold", "italic", "fill", "baseline_shift",
                             "glyph_x_offsets", "target_advance"});
  std::uint64_t path = names({"kind", "id", "d", "fill_rule", "fill", "stroke", "transform", "clip_id", "meta"});
  std::uint64_t text =
      names({"kind", "id", "x", "y", "runs", "anchor", "transform", "opacity", "stroke", "clip_id", "meta"});
  std::uint64_t page = names({"number", "width", "height", "source_format", "title", "description", "embedded_source",
                              "nodes", "clips", "masks", "patterns", "warnings"});

  // An object of these members: its braces, and each name's quotation marks, colon and comma.
  static std::uint64_t names(std::initializer_list<std::string_view> members) {
    std::uint64_t total = 2 + (members.size() > 0 ? members.size() - 1 : 0);
    for (const std::string_view name : members) total += name.size() + 3;
    return total;
  }
};

const BoundParts& bound_parts() {
  static const BoundParts parts;
  return parts;
}

// No bound: the page is counted.
constexpr std::uint64_t kUnbounded = UINT64_MAX;

std::uint64_t paint_bound(const BoundParts& parts, const Paint& paint) {
  if (std::holds_alternative<PaintNone>(paint)) return parts.none_paint;
  if (const auto* solid = std::get_if<PaintSolid>(&paint)) {
    return parts.solid_paint + kWordBound + string_bound(solid->color.size()) + kNumberBound;
  }
  return kUnbounded;
}

std::uint64_t stroke_bound(const BoundParts& parts, const Stroke& stroke) {
  const std::uint64_t paint = paint_bound(parts, stroke.paint);
  if (paint == kUnbounded) return kUnbounded;
  return parts.stroke + paint + 3 * kNumberBound + 2 * kWordBound + list_bound(stroke.dash_array.size(), kNumberBound) +
         5;
}

// Metadata of a role at most, as meta_size counts it; none for any other.
std::uint64_t meta_bound(const BoundParts& parts, const NodeMeta& meta) {
  if (!meta.kind.empty() || !meta.source_id.empty() || !meta.alt_text.empty() || !meta.blend_mode.empty() ||
      !meta.mask_id.empty() || !meta.image_rendering.empty() || meta.isolation || meta.alpha_is_shape ||
      !meta.shape_rendering.empty() || meta.outer_shadow || meta.glow || !meta.image_effects.empty()) {
    return kUnbounded;
  }
  return parts.bare_meta + 6 * static_cast<std::uint64_t>(meta.semantic_role.size());
}

std::uint64_t clip_bound(const std::optional<std::string>& clip) { return clip ? string_bound(clip->size()) : 4; }

std::uint64_t run_bound(const BoundParts& parts, const TextRun& run) {
  const std::uint64_t fill = paint_bound(parts, run.fill);
  if (fill == kUnbounded) return kUnbounded;
  return parts.run + string_bound(run.text.size()) + string_bound(run.font_family.size()) + 3 * kNumberBound + 2 * 5 +
         fill + list_bound(run.glyph_x_offsets.size(), kNumberBound);
}

// The stroke and metadata every path and text has, added to `total`; false when either has
// no bound.
bool add_stroke_and_meta(const BoundParts& parts, std::uint64_t& total, const Stroke& stroke, const NodeMeta& meta) {
  const std::uint64_t counted_stroke = stroke_bound(parts, stroke);
  const std::uint64_t counted_meta = meta_bound(parts, meta);
  if (counted_stroke == kUnbounded || counted_meta == kUnbounded) return false;
  total += counted_stroke + counted_meta;
  return true;
}

std::uint64_t node_bound(const BoundParts& parts, const Node& node) {
  if (const auto* text = std::get_if<TextNode>(&node.v)) {
    std::uint64_t total = parts.text + kWordBound + string_bound(text->id.size()) + 3 * kNumberBound + kWordBound +
                          kTransformBound + clip_bound(text->clip_id) + list_bound(text->runs.size(), 0);
    for (const TextRun& run : text->runs) {
      const std::uint64_t counted = run_bound(parts, run);
      if (counted == kUnbounded) return kUnbounded;
      total += counted;
    }
    if (!add_stroke_and_meta(parts, total, text->stroke, text->meta)) return kUnbounded;
    return total;
  }
  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    const std::uint64_t fill = paint_bound(parts, path->fill);
    if (fill == kUnbounded) return kUnbounded;
    std::uint64_t total = parts.path + kWordBound + string_bound(path->id.size()) + string_bound(path->d.size()) +
                          string_bound(path->fill_rule.size()) + fill + kTransformBound + clip_bound(path->clip_id);
    if (!add_stroke_and_meta(parts, total, path->stroke, path->meta)) return kUnbounded;
    return total;
  }
  return kUnbounded;
}

// The page total: the sum of the values' sizes, refused (0) should it not fit 64 bits.
class PageTotal {
 public:
  void add(std::uint64_t n) {
    if (const auto sum = checked_add(total_, n)) {
      total_ = *sum;
    } else {
      overflowed_ = true;
    }
  }
  std::uint64_t total() const { return overflowed_ ? 0 : total_; }

 private:
  std::uint64_t total_ = 0;
  bool overflowed_ = false;
};

// The lists waiting in `pending` and the lists their groups hold: brackets, commas and nodes.
// The page's own list counts the nodes of its body with its own.
void add_node_lists(PageTotal& total, NodeLists& pending, const Page* page) {
  while (!pending.empty()) {
    const std::vector<Node>* list = pending.back();
    pending.pop_back();
    const PageBody* body = page != nullptr && list == &page->nodes ? page->body.get() : nullptr;
    const std::uint64_t count = node_list_count(*list) + (body != nullptr ? body->node_count() : 0);
    total.add(2 + (count == 0 ? 0 : count - 1));
    if (body != nullptr) total.add(body->json_bytes());
    for (const Node& node : *list) total.add(node_size(node, pending));
  }
}

}  // namespace

Status count_serialized_bytes(std::uint64_t& counter, std::uint64_t length) {
  const auto sum = checked_add(counter, length);
  if (!sum) return ConvertError::limit("serialized page size overflow");
  counter = *sum;
  return {};
}

std::optional<std::uint64_t> page_json_size_bound(const Page& page) {
  if (!page.clips.empty() || !page.masks.empty() || !page.patterns.empty() || !page.glyphs.empty()) {
    return std::nullopt;
  }
  const BoundParts& parts = bound_parts();
  std::uint64_t total = parts.page + 20 + 2 * kNumberBound + string_bound(page.source_format.size()) +
                        string_bound(page.title.size()) + string_bound(page.description.size()) +
                        (page.embedded_source ? string_bound(page.embedded_source->size()) : 0) +
                        list_bound(page.nodes.size(), 0) + 3 * list_bound(0, 0) + list_bound(page.warnings.size(), 0);
  // The body's nodes are counted already: their commas and their bytes.
  if (page.body) total += page.body->node_count() + page.body->json_bytes();
  for (const std::string& warning : page.warnings) total += string_bound(warning.size());
  for (const Node& node : page.nodes) {
    const std::uint64_t counted = node_bound(parts, node);
    if (counted == kUnbounded) return std::nullopt;
    total += counted;
  }
  return total;
}

std::uint64_t page_json_size(const Page& page) {
  PageTotal total;
  NodeLists pending;
  {
    Obj o;
    o.key("number").u64(page.number);
    o.key("width").number(page.width);
    o.key("height").number(page.height);
    o.key("source_format").text(page.source_format);
    o.key("title").text(page.title);
    o.key("description").text(page.description);
    if (page.embedded_source) o.key("embedded_source").text(*page.embedded_source);
    o.key("nodes");
    pending.push_back(&page.nodes);
    o.key("clips").list(page.clips, clip_size);
    JsonCounter& masks = o.key("masks");
    masks.list_frame(page.masks.size());
    for (const Mask& mask : page.masks) masks.add(mask_size(mask, pending));
    JsonCounter& patterns = o.key("patterns");
    patterns.list_frame(page.patterns.size());
    for (const Pattern& pattern : page.patterns) patterns.add(pattern_size(pattern, pending));
    // Only a page whose glyph runs draw outlines by reference has them.
    if (!page.glyphs.empty()) o.key("glyphs").list(page.glyphs, glyph_outline_size);
    o.key("warnings").texts(page.warnings);
    total.add(o.close());
  }
  add_node_lists(total, pending, &page);
  return total.total();
}

std::uint64_t node_json_size(const Node& node) {
  PageTotal total;
  NodeLists pending;
  total.add(node_size(node, pending));
  add_node_lists(total, pending, nullptr);
  return total.total();
}

}  // namespace lq
