// The size of a page's compact JSON form, counted piece by piece as a JSON writer would
// emit it, without building any text.
//
// The count is a sum, so the walk may visit node lists in any order: each node adds its own
// bytes (a group's include the brackets and commas of its child list), and child lists wait
// on an explicit work list, which keeps deep nesting off the call stack.
#include <charconv>
#include <vector>

#include "json_writer.hpp"
#include "svg/page_writer.hpp"

namespace lq {
namespace {

// Keeps a running sum and no text, so the pieces of the JSON form may be added in whatever order
// suits the caller, as long as each is added exactly once.
class JsonCounter {
 public:
  // On overflow the wrapped sum is stored and the flag stays set for good, so later additions
  // cannot make the total look valid again.
  void add(std::uint64_t n) {
    if (__builtin_add_overflow(total_, n, &total_)) overflowed_ = true;
  }
  // The quotation marks and the escaped content (each escape 2 bytes for the short ones,
  // 6 for \u00XX).
  void text(std::string_view s) { add(2 + json_string_length(s)); }
  // A float keeps at least one decimal in plain notation, unlike the integers of u64: 12 is
  // written 12.0 and costs 4 bytes.
  void number(double v) { add(json_float_length(v)); }
  void u64(std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room here and its
    // error code needs no test.
    char buf[24];
    add(static_cast<std::uint64_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
  }
  // The lengths of true and false, which carry no quotation marks.
  void boolean(bool b) { add(b ? 4 : 5); }
  void null() { add(4); }
  void optional_text(const std::optional<std::string>& s) { s ? text(*s) : null(); }
  // '[', the items, the commas between them, ']'.
  void list_frame(std::size_t items) { add(2 + (items > 0 ? items - 1 : 0)); }
  // The frame and the digits are counted apart: the six values of a transform cost 2 + 5 = 7 bytes
  // besides their digits, and an empty list costs 2.
  void numbers(const double* v, std::size_t n) {
    list_frame(n);
    for (std::size_t i = 0; i < n; ++i) number(v[i]);
  }
  void numbers(const std::vector<double>& v) { numbers(v.data(), v.size()); }
  void transform(const Transform& t) { numbers(t.data(), t.size()); }
  void texts(const std::vector<std::string>& v) {
    list_frame(v.size());
    for (const std::string& s : v) text(s);
  }

  // 0 stands for an overflowed count. It cannot be confused with the size of a page, since an
  // object costs at least its two braces.
  std::uint64_t total() const { return overflowed_ ? 0 : total_; }

 private:
  std::uint64_t total_ = 0;
  bool overflowed_ = false;
};

// Counts an object's braces, member names, colons and commas; values go to the counter.
class Obj {
 public:
  // The constructor counts the opening brace and the destructor the closing one, so an object is
  // complete only when its Obj leaves scope.
  explicit Obj(JsonCounter& c) : c_(c) { c_.add(1); }
  // A copy would count a second closing brace when destroyed.
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;
  ~Obj() { c_.add(1); }
  // The name's quotation marks and colon, and the comma before all but the first member;
  // the name is a literal, so its length is a constant.
  template <std::size_t N>
  JsonCounter& key(const char (&name)[N]) {
    // N includes the literal's terminating zero, so it is at least 1 and N - 1 below cannot wrap.
    static_assert(N >= 1);
    (void)name;
    // The 3 is two quotation marks and the colon: "id" has N = 3 and costs 5 bytes as the first
    // member, 6 after another one. The name is counted unescaped, so it must hold no character
    // that JSON escapes.
    c_.add(N - 1 + 3 + (first_ ? 0 : 1));
    first_ = false;
    return c_;
  }

 private:
  // Nested objects and lists share this one counter; what key() returns is the same object under
  // another name, not a sub-total.
  JsonCounter& c_;
  bool first_ = true;
};

using NodeLists = std::vector<const std::vector<Node>*>;

void count_paint(JsonCounter& c, const Paint& paint);

// The stops of both gradient kinds. The commas between the objects come from the list frame, as
// each Obj counts only what lies within its own braces.
void count_stops(JsonCounter& c, const std::vector<GradientStop>& stops) {
  c.list_frame(stops.size());
  for (const GradientStop& stop : stops) {
    Obj o(c);
    o.key("offset").number(stop.offset);
    o.key("color").text(stop.color);
    o.key("opacity").number(stop.opacity);
  }
}

// The "kind" member tells the alternatives apart and the other members depend on it. An
// alternative added to Paint needs a branch here, or it would be counted as a bare pair of braces.
void count_paint(JsonCounter& c, const Paint& paint) {
  Obj o(c);
  if (std::holds_alternative<PaintNone>(paint)) {
    o.key("kind").text("none");
  } else if (const auto* solid = std::get_if<PaintSolid>(&paint)) {
    o.key("kind").text("solid");
    o.key("color").text(solid->color);
    o.key("opacity").number(solid->opacity);
  } else if (const auto* linear = std::get_if<PaintLinearGradient>(&paint)) {
    o.key("kind").text("linear_gradient");
    o.key("x1").number(linear->x1);
    o.key("y1").number(linear->y1);
    o.key("x2").number(linear->x2);
    o.key("y2").number(linear->y2);
    count_stops(o.key("stops"), linear->stops);
  } else if (const auto* radial = std::get_if<PaintRadialGradient>(&paint)) {
    o.key("kind").text("radial_gradient");
    o.key("fx").number(radial->fx);
    o.key("fy").number(radial->fy);
    o.key("fr").number(radial->fr);
    o.key("cx").number(radial->cx);
    o.key("cy").number(radial->cy);
    o.key("radius").number(radial->radius);
    o.key("transform").transform(radial->transform);
    count_stops(o.key("stops"), radial->stops);
  } else if (const auto* pattern = std::get_if<PaintPatternRef>(&paint)) {
    o.key("kind").text("pattern_ref");
    o.key("id").text(pattern->id);
    o.key("opacity").number(pattern->opacity);
  }
}

// The three name functions return the exact words of the JSON form, because their lengths enter
// the sum. A value that matches neither test gets the default word, here "butt".
std::string_view cap_name(LineCap cap) {
  return cap == LineCap::Round ? "round" : cap == LineCap::Square ? "square" : "butt";
}
std::string_view join_name(LineJoin join) {
  return join == LineJoin::Round ? "round" : join == LineJoin::Bevel ? "bevel" : "miter";
}
std::string_view anchor_name(TextAnchor anchor) {
  return anchor == TextAnchor::Middle ? "middle" : anchor == TextAnchor::End ? "end" : "start";
}

// Nothing is left out for a stroke that paints nothing: its paint counts as an object of kind
// "none" and the width, dashes and other members still follow.
void count_stroke(JsonCounter& c, const Stroke& stroke) {
  Obj o(c);
  count_paint(o.key("paint"), stroke.paint);
  o.key("width").number(stroke.width);
  o.key("line_cap").text(cap_name(stroke.line_cap));
  o.key("line_join").text(join_name(stroke.line_join));
  o.key("miter_limit").number(stroke.miter_limit);
  o.key("dash_array").numbers(stroke.dash_array);
  o.key("dash_offset").number(stroke.dash_offset);
}

// Grayscale has no settings, so {"kind":"grayscale"} is its whole form: 2 for the braces, 7 for
// the name and colon, 11 for the quoted value, 20 bytes in all.
void count_effect(JsonCounter& c, const ImageEffect& effect) {
  Obj o(c);
  if (const auto* duotone = std::get_if<EffectDuotone>(&effect)) {
    o.key("kind").text("duotone");
    o.key("dark").text(duotone->dark);
    o.key("light").text(duotone->light);
  } else if (std::holds_alternative<EffectGrayscale>(effect)) {
    o.key("kind").text("grayscale");
  } else if (const auto* luminance = std::get_if<EffectLuminance>(&effect)) {
    o.key("kind").text("luminance");
    o.key("brightness").number(luminance->brightness);
    o.key("contrast").number(luminance->contrast);
  } else if (const auto* change = std::get_if<EffectColorChange>(&effect)) {
    o.key("kind").text("color_change");
    o.key("from").text(change->from);
    o.key("to").text(change->to);
    o.key("to_opacity").number(change->to_opacity);
  }
}

// The members up to shape_rendering are present in every meta object. The shadow, the glow and the
// effects are left out altogether when absent or empty, with neither name nor comma, whereas an
// absent clip_id of a node is written as null.
void count_meta(JsonCounter& c, const NodeMeta& meta) {
  Obj o(c);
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
    // The name is counted before the nested object opens, and the closing brace is counted at the
    // end of this if block.
    Obj s(o.key("outer_shadow"));
    s.key("color").text(shadow->color);
    s.key("opacity").number(shadow->opacity);
    s.key("blur_radius").number(shadow->blur_radius);
    s.key("distance").number(shadow->distance);
    s.key("direction_degrees").number(shadow->direction_degrees);
  }
  if (const auto& glow = meta.glow) {
    Obj g(o.key("glow"));
    g.key("color").text(glow->color);
    g.key("opacity").number(glow->opacity);
    g.key("radius").number(glow->radius);
  }
  if (!meta.image_effects.empty()) {
    // The list has to be framed by hand, since its items are objects; count_effect then adds to
    // the same counter.
    JsonCounter& list = o.key("image_effects");
    list.list_frame(meta.image_effects.size());
    for (const ImageEffect& effect : meta.image_effects) count_effect(list, effect);
  }
}

// One piece of a text node with its own font and fill. The glyph offsets are written even when
// there are none, as an empty list of 2 bytes.
void count_run(JsonCounter& c, const TextRun& run) {
  Obj o(c);
  o.key("text").text(run.text);
  o.key("font_family").text(run.font_family);
  o.key("font_size").number(run.font_size);
  o.key("bold").boolean(run.bold);
  o.key("italic").boolean(run.italic);
  count_paint(o.key("fill"), run.fill);
  o.key("baseline_shift").number(run.baseline_shift);
  o.key("glyph_x_offsets").numbers(run.glyph_x_offsets);
  // A non-finite advance is null like an absent one.
  if (run.target_advance) {
    o.key("target_advance").number(*run.target_advance);
  } else {
    // The member stays in the object without a value, so its name is counted in both branches.
    o.key("target_advance").null();
  }
}

// The node's own bytes; a group's child list is left on `pending`.
void count_node(JsonCounter& c, const Node& node, NodeLists& pending) {
  // This Obj closes when the function returns, before the children of a group are counted. The sum
  // is the same, as the node's braces do not depend on what stands between them.
  Obj o(c);
  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    o.key("kind").text("path");
    o.key("id").text(path->id);
    o.key("d").text(path->d);
    o.key("fill_rule").text(path->fill_rule);
    count_paint(o.key("fill"), path->fill);
    count_stroke(o.key("stroke"), path->stroke);
    o.key("transform").transform(path->transform);
    o.key("clip_id").optional_text(path->clip_id);
    count_meta(o.key("meta"), path->meta);
  } else if (const auto* text = std::get_if<TextNode>(&node.v)) {
    o.key("kind").text("text");
    o.key("id").text(text->id);
    o.key("x").number(text->x);
    o.key("y").number(text->y);
    JsonCounter& runs = o.key("runs");
    runs.list_frame(text->runs.size());
    for (const TextRun& run : text->runs) count_run(runs, run);
    o.key("anchor").text(anchor_name(text->anchor));
    o.key("transform").transform(text->transform);
    o.key("opacity").number(text->opacity);
    count_stroke(o.key("stroke"), text->stroke);
    o.key("clip_id").optional_text(text->clip_id);
    count_meta(o.key("meta"), text->meta);
  } else if (const auto* image = std::get_if<ImageNode>(&node.v)) {
    o.key("kind").text("image");
    o.key("id").text(image->id);
    o.key("href").text(image->href);
    o.key("x").number(image->x);
    o.key("y").number(image->y);
    o.key("width").number(image->width);
    o.key("height").number(image->height);
    o.key("transform").transform(image->transform);
    o.key("opacity").number(image->opacity);
    o.key("clip_id").optional_text(image->clip_id);
    count_meta(o.key("meta"), image->meta);
  } else {
    // A node that is none of the three kinds above must be a group; std::get would throw for any
    // other alternative.
    const auto& group = std::get<GroupNode>(node.v);
    o.key("kind").text("group");
    o.key("id").text(group.id);
    // Only the name, colon and comma are counted here. The value follows when page_json_size takes
    // the list off the work list, so this call and the push below belong together: without the
    // push the brackets and all descendants would be missing.
    o.key("nodes");
    pending.push_back(&group.nodes);
    o.key("transform").transform(group.transform);
    o.key("opacity").number(group.opacity);
    o.key("clip_id").optional_text(group.clip_id);
    count_meta(o.key("meta"), group.meta);
  }
}

// The first outline is part of the clip object itself and further ones are listed in
// additional_paths, each with its own transform and fill rule.
void count_clip(JsonCounter& c, const ClipPath& clip) {
  Obj o(c);
  o.key("id").text(clip.id);
  o.key("d").text(clip.d);
  o.key("transform").transform(clip.transform);
  o.key("fill_rule").text(clip.fill_rule);
  o.key("parent_id").optional_text(clip.parent_id);
  JsonCounter& parts = o.key("additional_paths");
  parts.list_frame(clip.additional_paths.size());
  for (const ClipPathPart& part : clip.additional_paths) {
    Obj po(parts);
    po.key("d").text(part.d);
    po.key("transform").transform(part.transform);
    po.key("fill_rule").text(part.fill_rule);
  }
}

}  // namespace

// Adds to a total kept by the caller. Unlike JsonCounter::add it reports overflow as an error at
// once, and the counter then keeps its former value.
Status count_serialized_bytes(std::uint64_t& counter, std::uint64_t length) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(counter, length, &sum)) return ConvertError::limit("serialized page size overflow");
  counter = sum;
  return {};
}

// Counts the page object with its clips, masks and patterns first, then drains the work list of
// node lists. The list holds pointers into `page`, which must stay unchanged during the call.
std::uint64_t page_json_size(const Page& page) {
  JsonCounter c;
  NodeLists pending;
  {
    // The inner block ends the page's Obj, so that its closing brace is in the sum before total()
    // is read.
    Obj o(c);
    o.key("number").u64(page.number);
    o.key("width").number(page.width);
    o.key("height").number(page.height);
    o.key("source_format").text(page.source_format);
    o.key("title").text(page.title);
    o.key("description").text(page.description);
    // Left out when absent, not written as null.
    if (page.embedded_source) o.key("embedded_source").text(*page.embedded_source);
    o.key("nodes");
    pending.push_back(&page.nodes);
    JsonCounter& clips = o.key("clips");
    clips.list_frame(page.clips.size());
    for (const ClipPath& clip : page.clips) count_clip(clips, clip);
    JsonCounter& masks = o.key("masks");
    masks.list_frame(page.masks.size());
    for (const Mask& mask : page.masks) {
      Obj mo(masks);
      mo.key("id").text(mask.id);
      mo.key("mask_type").text(mask.mask_type);
      // Masks and patterns hold node lists as groups do, so their lists wait on `pending` too,
      // with just the name counted here.
      mo.key("nodes");
      pending.push_back(&mask.nodes);
      mo.key("transfer_values").numbers(mask.transfer_values);
    }
    JsonCounter& patterns = o.key("patterns");
    patterns.list_frame(page.patterns.size());
    for (const Pattern& pattern : page.patterns) {
      Obj po(patterns);
      po.key("id").text(pattern.id);
      po.key("x").number(pattern.x);
      po.key("y").number(pattern.y);
      po.key("width").number(pattern.width);
      po.key("height").number(pattern.height);
      po.key("transform").transform(pattern.transform);
      po.key("nodes");
      pending.push_back(&pattern.nodes);
    }
    o.key("warnings").texts(page.warnings);
  }
  while (!pending.empty()) {
    // The pointer is copied before the pop, and it refers to the page's own vector, so it stays
    // valid when count_node makes `pending` grow and reallocate.
    const std::vector<Node>* list = pending.back();
    pending.pop_back();
    // Brackets and commas are counted once per list taken, which also gives an empty list its 2
    // bytes.
    c.list_frame(list->size());
    for (const Node& node : *list) count_node(c, node, pending);
  }
  return c.total();
}

}  // namespace lq
