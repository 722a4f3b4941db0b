/*
 * Tests the byte count that page_json_size gives for a page's JSON by comparing it with text
 * really built by a second writer, ReferenceJson. That writer walks from the page down through its
 * nodes, paints and metadata, and the length of its text is the expected count. Forms it does not
 * write directly, such as point lists or sets that stand for path nodes, are compared by count
 * with an equivalent page, and that page is then compared with its text. The optional
 * page_json_size_bound must not fall below the count, and the overflow guard of the running
 * counter is tested on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../page_builders.hpp"
#include "base/json_writer.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

using namespace testing_pages;

// Used for number fields and for a present optional number. The size tests expect it to be written
// as null, four characters, since JSON has no NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A plain recursive JSON writer of the page form, kept independent of the measuring code:
// the measured size must equal the length of the text it builds.
class ReferenceJson {
 public:
  // The one output buffer. Each method appends to it and none clears it, so the order of calls is
  // the order of the text and an object serves for a single page.
  std::string text;

  // Writes a quoted string. Quotation marks, backslashes and five control characters become
  // two-character escapes, the other bytes below 0x20 become six characters, and the rest is
  // copied. An empty string still gives its two quotation marks.
  void str(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    text += '"';
    for (const char c : s) {
      // Where char is signed, a UTF-8 byte such as 0xC3 is negative. Without the cast it would
      // pass the test below 0x20 and index the hex table out of range.
      const auto u = static_cast<unsigned char>(c);
      switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\b': text += "\\b"; break;
        case '\t': text += "\\t"; break;
        case '\n': text += "\\n"; break;
        case '\f': text += "\\f"; break;
        case '\r': text += "\\r"; break;
        default:
          if (u < 0x20) {
            text += "\\u00";
            text += hex[u >> 4];
            text += hex[u & 15];
          } else {
            text += c;
          }
      }
    }
    text += '"';
  }
  // Number text comes from append_json_number, so this writer is no second opinion on how a number
  // is spelled. The literal text and the fixed deltas in the first two tests are what pin those
  // lengths.
  void num(double v) { append_json_number(text, v); }
  // Writes the comma before a member rather than after it, so no object ends in a stray comma. The
  // first key of each object must pass true, and the caller must write the value next.
  void key(std::string_view k, bool first = false) {
    if (!first) text += ',';
    str(k);
    text += ':';
  }
  // Separators go between items, so an empty vector gives exactly [] and n items give n - 1
  // commas. The callback runs once per item in order, which the path set branch of node relies on.
  template <class T, class F>
  void list(const std::vector<T>& items, F each) {
    text += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text += ',';
      each(items[i]);
    }
    text += ']';
  }
  void nums(const std::vector<double>& v) {
    list(v, [&](double x) { num(x); });
  }
  // The braced iterator pair builds a vector holding the transform's entries, so the matrix is
  // written as a plain number array through nums.
  void matrix(const Transform& t) { nums({t.begin(), t.end()}); }
  // An absent value is written as null, while a present but empty string is written as two
  // quotation marks. The cast to void gives both branches of the conditional the same type.
  void opt(const std::optional<std::string>& s) { s ? str(*s) : void(text += "null"); }

  // The kind comes first and the fields of that kind follow in a fixed order. Gradients hand their
  // colour stops to stops, and a radial one also writes its own transform.
  void paint(const Paint& p) {
    text += '{';
    key("kind", true);
    if (std::holds_alternative<PaintNone>(p)) {
      str("none");
    } else if (auto* s = std::get_if<PaintSolid>(&p)) {
      // Here and below, the comma operator runs the calls strictly from left to right. As function
      // arguments they would have no such order, and the appended text could come out scrambled.
      str("solid"), key("color"), str(s->color), key("opacity"), num(s->opacity);
    } else if (auto* l = std::get_if<PaintLinearGradient>(&p)) {
      str("linear_gradient"), key("x1"), num(l->x1), key("y1"), num(l->y1), key("x2"), num(l->x2), key("y2"),
          num(l->y2), key("stops"), stops(l->stops);
    } else if (auto* r = std::get_if<PaintRadialGradient>(&p)) {
      str("radial_gradient"), key("fx"), num(r->fx), key("fy"), num(r->fy), key("fr"), num(r->fr), key("cx"),
          num(r->cx), key("cy"), num(r->cy), key("radius"), num(r->radius), key("transform"), matrix(r->transform),
          key("stops"), stops(r->stops);
    } else if (auto* pr = std::get_if<PaintPatternRef>(&p)) {
      str("pattern_ref"), key("id"), str(pr->id), key("opacity"), num(pr->opacity);
    }
    text += '}';
  }
  void stops(const std::vector<GradientStop>& s) {
    list(s, [&](const GradientStop& g) {
      text += '{';
      key("offset", true), num(g.offset), key("color"), str(g.color), key("opacity"), num(g.opacity);
      text += '}';
    });
  }
  void stroke(const Stroke& s) {
    // The enum's numeric value is the index into these tables, so their order must follow the
    // order of the enumerators. The path set branch of node keeps its own copies, which must
    // change along with these.
    static const char* caps[] = {"butt", "round", "square"};
    static const char* joins[] = {"miter", "round", "bevel"};
    text += '{';
    key("paint", true), paint(s.paint), key("width"), num(s.width), key("line_cap"),
        str(caps[static_cast<int>(s.line_cap)]), key("line_join"), str(joins[static_cast<int>(s.line_join)]),
        key("miter_limit"), num(s.miter_limit), key("dash_array"), nums(s.dash_array), key("dash_offset"),
        num(s.dash_offset);
    if (s.non_scaling) {  // written only when set
      key("non_scaling");
      text += "true";
    }
    text += '}';
  }
  // The strings and the two flags are written even when empty or false. Only the shadow, the glow
  // and the effect list are left out when absent, so bare metadata still has a sizeable fixed
  // text.
  void meta(const NodeMeta& m) {
    text += '{';
    key("kind", true), str(m.kind), key("source_id"), str(m.source_id), key("semantic_role"), str(m.semantic_role),
        key("alt_text"), str(m.alt_text), key("blend_mode"), str(m.blend_mode), key("mask_id"), str(m.mask_id),
        key("image_rendering"), str(m.image_rendering), key("isolation"), text += m.isolation ? "true" : "false",
        key("alpha_is_shape"), text += m.alpha_is_shape ? "true" : "false", key("shape_rendering"),
        str(m.shape_rendering);
    if (m.outer_shadow) {
      const OuterShadow& s = *m.outer_shadow;
      key("outer_shadow"), text += '{';
      key("color", true), str(s.color), key("opacity"), num(s.opacity), key("blur_radius"), num(s.blur_radius),
          key("distance"), num(s.distance), key("direction_degrees"), num(s.direction_degrees);
      text += '}';
    }
    if (m.glow) {
      key("glow"), text += '{';
      key("color", true), str(m.glow->color), key("opacity"), num(m.glow->opacity), key("radius"), num(m.glow->radius);
      text += '}';
    }
    if (!m.image_effects.empty()) {
      key("image_effects");
      // The separate tests below cannot both match, because a variant holds one alternative at a
      // time. A grayscale effect has no fields, so its object is just the kind.
      list(m.image_effects, [&](const ImageEffect& e) {
        text += '{';
        key("kind", true);
        if (auto* d = std::get_if<EffectDuotone>(&e))
          str("duotone"), key("dark"), str(d->dark), key("light"), str(d->light);
        if (std::holds_alternative<EffectGrayscale>(e)) str("grayscale");
        if (auto* l = std::get_if<EffectLuminance>(&e))
          str("luminance"), key("brightness"), num(l->brightness), key("contrast"), num(l->contrast);
        if (auto* c = std::get_if<EffectColorChange>(&e))
          str("color_change"), key("from"), str(c->from), key("to"), str(c->to), key("to_opacity"), num(c->to_opacity);
        text += '}';
      });
    }
    text += '}';
  }
  // Picks the branch by the alternative the node holds and writes its fields in that kind's own
  // order. Groups lead back here through nodes, so the call depth grows with the nesting and this
  // writer suits shallow trees only.
  void node(const Node& n) {
    text += '{';
    key("kind", true);
    if (auto* p = std::get_if<PathNode>(&n.v)) {
      str("path"), key("id"), str(p->id), key("d"), str(p->d), key("fill_rule"), str(p->fill_rule), key("fill"),
          paint(p->fill), key("stroke"), stroke(p->stroke), key("transform"), matrix(p->transform), key("clip_id"),
          opt(p->clip_id), key("meta"), meta(p->meta);
    } else if (auto* t = std::get_if<TextNode>(&n.v)) {
      static const char* anchors[] = {"start", "middle", "end"};
      str("text"), key("id"), str(t->id), key("x"), num(t->x), key("y"), num(t->y), key("runs");
      list(t->runs, [&](const TextRun& r) {
        text += '{';
        key("text", true), str(r.text), key("font_family"), str(r.font_family), key("font_size"), num(r.font_size),
            key("bold"), text += r.bold ? "true" : "false", key("italic"), text += r.italic ? "true" : "false",
            key("fill"), paint(r.fill), key("baseline_shift"), num(r.baseline_shift), key("glyph_x_offsets"),
            nums(r.glyph_x_offsets), key("target_advance");
        // A missing advance and a NaN advance both end up as null, by different routes: the first
        // is written here, the second comes out of num.
        r.target_advance ? num(*r.target_advance) : void(text += "null");
        text += '}';
      });
      key("anchor"), str(anchors[static_cast<int>(t->anchor)]), key("transform"), matrix(t->transform), key("opacity"),
          num(t->opacity), key("stroke"), stroke(t->stroke), key("clip_id"), opt(t->clip_id), key("meta"),
          meta(t->meta);
    } else if (auto* i = std::get_if<ImageNode>(&n.v)) {
      str("image"), key("id"), str(i->id), key("href"), str(i->href), key("x"), num(i->x), key("y"), num(i->y),
          key("width"), num(i->width), key("height"), num(i->height), key("transform"), matrix(i->transform),
          key("opacity"), num(i->opacity), key("clip_id"), opt(i->clip_id), key("meta"), meta(i->meta);
    } else if (auto* ps = std::get_if<PathSetNode>(&n.v)) {
      static const char* caps[] = {"butt", "round", "square"};
      static const char* joins[] = {"miter", "round", "bevel"};
      str("path_set"), key("id"), str(ps->id), key("paths");
      // Where the current item's outline begins in d_text. Items store only their end, so each one
      // starts where the one before it stopped.
      std::size_t start = 0;
      list(ps->items, [&](const PathSetItem& item) {
        text += '{';
        // The second argument of substr is a length, hence the subtraction. With ends 13, 26 and
        // 33 the items take 13, 13 and 7 characters. The ends must not decrease, or the unsigned
        // difference would wrap round.
        key("d", true), str(ps->d_text.substr(start, item.d_end - start)), key("style"),
            text += std::to_string(item.style);
        text += '}';
        // Has to come after the slice is written and depends on list visiting items in order;
        // otherwise items would get each other's outline text.
        start = item.d_end;
      });
      key("styles");
      list(ps->styles, [&](const PathSetStyle& style) {
        text += '{';
        // A style without a fill or stroke is written as a paint of kind none rather than as null,
        // so the optional is turned into a full Paint first.
        key("fill", true), paint(style.fill ? Paint{*style.fill} : Paint{PaintNone{}}), key("stroke"),
            paint(style.stroke ? Paint{*style.stroke} : Paint{PaintNone{}}), key("stroke_width"),
            num(style.stroke_width);
        text += '}';
      });
      key("fill_rule"), str(ps->fill_rule), key("line_cap"), str(caps[static_cast<int>(ps->line_cap)]),
          key("line_join"), str(joins[static_cast<int>(ps->line_join)]), key("miter_limit"), num(ps->miter_limit),
          key("transform"), matrix(ps->transform), key("opacity"), num(ps->opacity), key("clip_id"), opt(ps->clip_id),
          key("meta"), meta(ps->meta);
    } else if (auto* gr = std::get_if<GlyphRunNode>(&n.v)) {
      str("glyph_run"), key("id"), str(gr->id), key("glyphs");
      list(gr->glyphs, [&](const GlyphUse& use) {
        text += '{';
        key("glyph", true), text += std::to_string(use.glyph), key("x"), num(use.x), key("y"), num(use.y), key("scale"),
            num(use.scale);
        text += '}';
      });
      key("fill_rule"), str(gr->fill_rule), key("fill"), paint(gr->fill), key("stroke"), stroke(gr->stroke),
          key("transform"), matrix(gr->transform), key("clip_id"), opt(gr->clip_id), key("meta"), meta(gr->meta);
    } else {
      // The last branch assumes a group. std::get throws if the node holds something else, so a
      // new node kind without a branch of its own fails loudly instead of giving wrong text.
      const auto& g = std::get<GroupNode>(n.v);
      str("group"), key("id"), str(g.id), key("nodes"), nodes(g.nodes), key("transform"), matrix(g.transform),
          key("opacity"), num(g.opacity), key("clip_id"), opt(g.clip_id), key("meta"), meta(g.meta);
    }
    text += '}';
  }
  void nodes(const std::vector<Node>& ns) {
    list(ns, [&](const Node& n) { node(n); });
  }
  // Writes the top-level object in its fixed member order. The arrays for nodes, clips, masks,
  // patterns and warnings appear even when empty; the embedded source and the glyph outlines
  // appear only when the page has them.
  void page(const Page& p) {
    text += '{';
    key("number", true), text += std::to_string(p.number), key("width"), num(p.width), key("height"), num(p.height),
        key("source_format"), str(p.source_format), key("title"), str(p.title), key("description"), str(p.description);
    // Tests whether the value is present, not whether it has text. An embedded source that is
    // present but empty still adds 21 bytes: the key's 17, a colon, two quotation marks and a
    // comma.
    if (p.embedded_source) key("embedded_source"), str(*p.embedded_source);
    key("nodes"), nodes(p.nodes), key("clips");
    list(p.clips, [&](const ClipPath& c) {
      text += '{';
      key("id", true), str(c.id), key("d"), str(c.d), key("transform"), matrix(c.transform), key("fill_rule"),
          str(c.fill_rule), key("parent_id"), opt(c.parent_id), key("additional_paths");
      list(c.additional_paths, [&](const ClipPathPart& part) {
        text += '{';
        key("d", true), str(part.d), key("transform"), matrix(part.transform), key("fill_rule"), str(part.fill_rule);
        text += '}';
      });
      text += '}';
    });
    key("masks");
    list(p.masks, [&](const Mask& m) {
      text += '{';
      key("id", true), str(m.id), key("mask_type"), str(m.mask_type), key("nodes"), nodes(m.nodes),
          key("transfer_values"), nums(m.transfer_values);
      text += '}';
    });
    key("patterns");
    list(p.patterns, [&](const Pattern& pt) {
      text += '{';
      key("id", true), str(pt.id), key("x"), num(pt.x), key("y"), num(pt.y), key("width"), num(pt.width), key("height"),
          num(pt.height), key("transform"), matrix(pt.transform), key("nodes"), nodes(pt.nodes);
      text += '}';
    });
    if (!p.glyphs.empty()) {  // written only when the page has glyph outlines
      key("glyphs");
      list(p.glyphs, [&](const GlyphOutline& g) {
        text += '{';
        key("id", true), str(g.id), key("d"), str(g.d);
        text += '}';
      });
    }
    key("warnings");
    list(p.warnings, [&](const std::string& w) { str(w); });
    text += '}';
  }
};

// Starts a fresh writer on each call, so no text is carried over from another page.
std::string reference_json(const Page& page) {
  ReferenceJson json;
  json.page(page);
  return json.text;
}

// The quick bound, where a page has one, is never below the count.
void expect_bound_holds(const Page& page, const char* what) {
  // A page without a bound passes silently. Whether a page ought to have one is checked separately
  // in QuickBoundHoldsForPlainPagesAndIsMissingForOthers.
  if (const std::optional<std::uint64_t> bound = page_json_size_bound(page)) {
    EXPECT_GE(*bound, page_json_size(page)) << what;
  }
}

// Builds one page that uses the node kinds, paints, effects and optional parts the reference
// writer has branches for, along with values that are awkward to measure. A new field or branch
// should get a value here too, or the comparison will not exercise it.
Page varied_page() {
  Page page = new_page(42, "pptx", 960, 540.5);
  page.title = "Slide \"one\"";
  page.description = "notice\twith\ncontrols\x02";
  page.embedded_source = "<p:sld/>";
  // The explicit length 8 keeps the NUL inside the string; built from the bare literal it would
  // end after three characters. The last entry has a two-byte and a three-byte UTF-8 character,
  // which are copied unescaped and so count by bytes.
  page.warnings = {"plain", "quote \" and \\ backslash", std::string("nul\0byte", 8), "non-ASCII \xC3\xA9\xE2\x82\xAC"};

  PathNode p = path("shape-1", "M0 0C1 2 3 4 5 6Z");
  p.fill = linear(0, 1e16, -2.5, 1e-7);
  p.stroke.paint = radial();
  // NaN inside an array still takes up an item, written as null with its separators.
  p.stroke.dash_array = {1, 0.5, kNaN};
  p.stroke.line_cap = LineCap::Square;
  p.stroke.line_join = LineJoin::Bevel;
  // Mixes number spellings of different length: a large value still written out in full, a
  // negative zero, a fraction with many digits and a tiny negative exponent.
  p.transform = {1e15, -0.0, 0.1, 1.0 / 3, 123456789.125, -1e-300};
  p.clip_id = "clip-1";
  p.meta.kind = "sp";
  p.meta.outer_shadow = OuterShadow{"#000", 0.5, 4, 3, 45};
  p.meta.glow = Glow{"#FF0", 0.25, 6};
  p.meta.image_effects = {EffectDuotone{"#000000", "#FFFFFF"}, EffectGrayscale{}, EffectLuminance{0.1, -0.2},
                          EffectColorChange{"#FFF", "#000", 0.75}};
  p.meta.isolation = true;
  p.meta.alpha_is_shape = true;

  TextRun r1 = run("H\xC3\xA9llo");
  // Five offsets for five characters, although the text takes six bytes in UTF-8.
  r1.glyph_x_offsets = {0, 1.5, 3, 4.5, 6};
  r1.bold = true;
  r1.fill = PaintPatternRef{"pat-1", 0.5};
  TextRun r2 = run("tab\there");
  r2.target_advance = 12.5;
  r2.italic = true;
  TextRun r3 = run("nan advance");
  r3.target_advance = kNaN;
  TextNode t = text("text-1", {r1, r2, r3}, 1.5, kNaN);
  t.anchor = TextAnchor::Middle;
  t.stroke.paint = PaintSolid{"red", 1};

  ImageNode img;
  img.id = "img";
  img.href = "data:image/png;base64,AAAA";
  img.width = 100;
  img.height = 50;
  img.opacity = 0.25;
  img.meta.image_rendering = "pixelated";

  PathSetNode cells;
  cells.id = "cells";
  cells.d_text = "M 1 2 L 3 4 ZM 5 6 L 7.5 8M \"9\" 0";
  // The ends are cumulative byte offsets into d_text: 13 for the first outline, 13 more for the
  // second, 7 more for the third. The third holds two quotation marks, so its JSON text is two
  // bytes longer than its slice.
  cells.items = {{13, 0}, {26, 1}, {33, 1}};
  cells.styles = {{PaintSolid{"#000080", 1}, PaintSolid{"#94a3b8", 1}, 0.75},
                  {std::nullopt, PaintSolid{"red", 0.5}, 1.25}};
  cells.line_cap = LineCap::Round;
  cells.line_join = LineJoin::Bevel;
  cells.opacity = 0.5;
  cells.clip_id = "clip-1";
  cells.meta.semantic_role = "simulation:mesh";

  GlyphRunNode glyphs;
  glyphs.id = "glyphs-\"1\"";
  glyphs.glyphs = {{0, 0, 1, 0}, {0.6, -0.25, 0.5, 1}, {1e16, kNaN, 1, 7}};
  glyphs.fill = PaintSolid{"#000000", 0.5};
  glyphs.transform = {20, 0, 0, -20, 10, 60};
  glyphs.clip_id = "clip-1";
  glyphs.meta.kind = "text-outline";
  glyphs.meta.alt_text = "AB";

  // Puts an image, a filled group, an empty group and both compact node kinds side by side, so
  // counting has to go down into a child list and come back to the remaining siblings.
  GroupNode g = group("group", {img, group("inner", {path("leaf")}), group("empty", {}), cells, glyphs});
  g.clip_id = "clip-2";
  g.meta.blend_mode = "multiply";
  // The default path set at the end covers empty item and style lists and an empty outline text.
  page.nodes = {p, t, g, PathSetNode{}};

  ClipPath c1;
  c1.id = "clip-1";
  c1.d = "M0 0H1V1Z";
  c1.additional_paths = {{"M2 2H3V3Z", kIdentity, "evenodd"}};
  ClipPath c2;
  c2.id = "clip-2";
  c2.parent_id = "clip-1";
  page.clips = {c1, c2};

  Mask m;
  m.id = "mask-1";
  m.transfer_values = {0, 0.5, 1};
  m.nodes = {path("mask-shape"), group("mask-group", {text("mask-text", {run("m")})})};
  page.masks = {m, Mask{}};

  Pattern pat;
  pat.id = "pat-1";
  pat.width = -4;
  pat.nodes = {path("tile")};
  page.patterns = {pat};
  // The second outline has an empty path and an id that needs escaping, so ids and paths are both
  // measured as strings.
  page.glyphs = {{"glyph-1", "M 0 0 L 1 0 Z"}, {"glyph-\"2\"", ""}};
  return page;
}

TEST(PageJsonSize, EmptyPageMatchesItsText) {
  const Page page = new_page(1, "csv", 595, 842);
  const std::string expected =
      "{\"number\":1,\"width\":595.0,\"height\":842.0,\"source_format\":\"csv\",\"title\":\"\",\"description\":\"\","
      "\"nodes\":[],\"clips\":[],\"masks\":[],\"patterns\":[],\"warnings\":[]}";
  // Ties the reference writer to a literal first. Without this, the writer and the counter could
  // agree on the same wrong form.
  EXPECT_EQ(reference_json(page), expected);
  EXPECT_EQ(page_json_size(page), 152u);
}

TEST(PageJsonSize, FieldsChangeTheCountByTheirText) {
  const std::uint64_t base = page_json_size(new_page(1, "csv", 595, 842));
  struct Case {
    const char* what;
    void (*edit)(Page&);
    std::int64_t delta;
  };
  // Each delta is the change from the plain page. The width 595.0 takes five characters, so null
  // gives 4 - 5 = -1, 1e16 also takes five and gives 0, and 1e15 is written in full as
  // 1000000000000000.0, 18 characters, giving 13. A control character becomes six more characters
  // inside the four of the plain warning.
  const Case cases[] = {
      {"empty embedded source", [](Page& p) { p.embedded_source = ""; }, 21},
      {"plain warning", [](Page& p) { p.warnings = {"ab"}; }, 4},
      {"warning with a quotation mark", [](Page& p) { p.warnings = {"a\"b"}; }, 4 + 2},
      {"warning with U+0001",
       [](Page& p) {
         // The literal is split because b is a hex digit: written together, \x01b would be read as
         // one character, 0x1b.
         p.warnings = {
             std::string("a\x01"
                         "b",
                         3)};
       },
       4 + 6},
      {"NaN width is null", [](Page& p) { p.width = kNaN; }, -1},
      {"1e16 width", [](Page& p) { p.width = 1e16; }, 0},
      {"1e15 width", [](Page& p) { p.width = 1e15; }, 13},
  };
  for (const Case& c : cases) {
    Page page = new_page(1, "csv", 595, 842);
    c.edit(page);
    // Both sizes are cast to signed before subtracting, since a case may shrink the page and the
    // unsigned difference would wrap.
    EXPECT_EQ(static_cast<std::int64_t>(page_json_size(page)) - static_cast<std::int64_t>(base), c.delta) << c.what;
    EXPECT_EQ(page_json_size(page), reference_json(page).size()) << c.what;
    expect_bound_holds(page, c.what);
  }
}

TEST(PageJsonSize, VariedPageMatchesReferenceText) {
  const Page page = varied_page();
  const std::string text = reference_json(page);
  // Guards the comparison below against a sample page that has lost most of its content and would
  // match too easily.
  EXPECT_GT(text.size(), 3000u);
  EXPECT_EQ(page_json_size(page), text.size());
}

// The absent stroke and the metadata holding at most a role are counted as a whole; a node
// that departs from them in any one field (a negative zero included) is counted field by field.
TEST(PageJsonSize, NearlyBareStrokesAndMetadataMatchTheirText) {
  struct Case {
    const char* what;
    void (*edit)(TextNode&);
  };
  // Each edit changes one thing from the bare node, so a failure names the field that was
  // overlooked. The -0 cases matter because -0.0 == 0.0 is true: a plain comparison would take the
  // node for bare and miss the minus sign.
  const Case cases[] = {
      {"bare", [](TextNode&) {}},
      {"role only", [](TextNode& t) { t.meta.semantic_role = "para\"graph"; }},
      {"meta kind", [](TextNode& t) { t.meta.kind = "k"; }},
      {"meta source id", [](TextNode& t) { t.meta.source_id = "s"; }},
      {"meta alt text", [](TextNode& t) { t.meta.alt_text = "a"; }},
      {"meta blend mode", [](TextNode& t) { t.meta.blend_mode = "multiply"; }},
      {"meta mask id", [](TextNode& t) { t.meta.mask_id = "m"; }},
      {"meta image rendering", [](TextNode& t) { t.meta.image_rendering = "pixelated"; }},
      {"meta isolation", [](TextNode& t) { t.meta.isolation = true; }},
      {"meta alpha is shape", [](TextNode& t) { t.meta.alpha_is_shape = true; }},
      {"meta shape rendering", [](TextNode& t) { t.meta.shape_rendering = "crispEdges"; }},
      {"meta shadow",
       [](TextNode& t) {
         t.meta.outer_shadow = OuterShadow{"#000000", 0.5, 1, 2, 3};
       }},
      {"meta glow",
       [](TextNode& t) {
         t.meta.glow = Glow{"#ffffff", 0.5, 2};
       }},
      {"meta effect",
       [](TextNode& t) {
         t.meta.image_effects.push_back(EffectLuminance{0.5, 0.25});
       }},
      {"stroke paint",
       [](TextNode& t) {
         t.stroke.paint = PaintSolid{"#123456", 1};
       }},
      {"stroke width", [](TextNode& t) { t.stroke.width = 1.5; }},
      {"stroke width -0", [](TextNode& t) { t.stroke.width = -0.0; }},
      {"stroke cap", [](TextNode& t) { t.stroke.line_cap = LineCap::Square; }},
      {"stroke join", [](TextNode& t) { t.stroke.line_join = LineJoin::Round; }},
      {"stroke miter limit", [](TextNode& t) { t.stroke.miter_limit = 10; }},
      {"stroke dashes",
       [](TextNode& t) {
         t.stroke.dash_array = {1, 2};
       }},
      {"stroke dash offset", [](TextNode& t) { t.stroke.dash_offset = 3; }},
      {"stroke dash offset -0", [](TextNode& t) { t.stroke.dash_offset = -0.0; }},
      {"stroke non-scaling", [](TextNode& t) { t.stroke.non_scaling = true; }},
  };
  for (const Case& c : cases) {
    TextNode t = text("line", {run("value")});
    // Must come before the edit, which would otherwise be overwritten in the stroke cases.
    t.stroke = no_stroke();
    c.edit(t);
    Page page = new_page(1, "json", 595, 842);
    // Two copies also bring in the separator between nodes and show whether counting the first one
    // affects the second.
    page.nodes = {t, t};
    EXPECT_EQ(page_json_size(page), reference_json(page).size()) << c.what;
    expect_bound_holds(page, c.what);
  }
}

// The quick bound is found for pages of plain paths and texts only, and holds however long
// each value's text is: strings escaped at every byte, numbers at their longest, words of
// every choice. A listing page is bounded within a few times its size.
TEST(PageJsonSize, QuickBoundHoldsForPlainPagesAndIsMissingForOthers) {
  struct Case {
    const char* what;
    void (*edit)(Page&);
    bool bounded;
  };
  // Edits reach into the base page by position: node 0 is the background path and node 1 the first
  // text line. std::get throws if that order changes.
  const Case cases[] = {
      {"listing lines", [](Page&) {}, true},
      {"escaped texts",
       [](Page& p) {
         // Each of the 40 bytes becomes six characters, so the string takes 242 bytes with its
         // quotation marks.
         const std::string c(40, '\x01');
         p.title = c;
         p.description = c;
         p.source_format = c;
         p.embedded_source = c;
         p.warnings = {c, c + "\""};
         auto& t = std::get<TextNode>(p.nodes[1].v);
         t.id = c;
         t.clip_id = c;
         t.meta.semantic_role = c;
         t.runs[0].text = c;
         t.runs[0].font_family = c;
         t.runs[0].fill = PaintSolid{c, 0.5};
         auto& bg = std::get<PathNode>(p.nodes[0].v);
         bg.id = c;
         bg.d = c;
         bg.fill_rule = c;
       },
       true},
      {"longest numbers and words",
       [](Page& p) {
         // A sign, 17 significant digits and a three-digit negative exponent, 24 characters as
         // spelled here, which is as long as the shortest exact form of a double gets.
         const double n = -1.2345678901234567e-300;
         p.width = n;
         p.height = n;
         // The largest value has 20 digits, the most a 64-bit page number can need.
         p.number = UINT64_MAX;
         auto& t = std::get<TextNode>(p.nodes[1].v);
         t.x = t.y = t.opacity = n;
         t.transform = {n, n, n, n, n, n};
         t.anchor = TextAnchor::Middle;
         t.stroke.paint = PaintSolid{"#000000", n};
         t.stroke.width = t.stroke.miter_limit = t.stroke.dash_offset = n;
         t.stroke.dash_array = {n, n, n};
         t.stroke.line_cap = LineCap::Square;
         t.stroke.line_join = LineJoin::Round;
         t.stroke.non_scaling = true;
         TextRun& r = t.runs[0];
         r.font_size = r.baseline_shift = n;
         r.target_advance = n;
         r.glyph_x_offsets = {n, n};
         r.bold = r.italic = true;
         auto& bg = std::get<PathNode>(p.nodes[0].v);
         bg.transform = {n, n, n, n, n, n};
         bg.stroke.dash_array = {n};
       },
       true},
      {"several runs",
       [](Page& p) {
         std::get<TextNode>(p.nodes[1].v).runs = {run("a"), run("b"), run("c")};
       },
       true},
      {"a gradient fill", [](Page& p) { std::get<PathNode>(p.nodes[0].v).fill = linear(0, 0, 1, 1); }, false},
      {"a metadata kind", [](Page& p) { std::get<TextNode>(p.nodes[1].v).meta.kind = "k"; }, false},
      {"a group", [](Page& p) { p.nodes.push_back(group("g", {path("a")})); }, false},
      {"a clip path", [](Page& p) { p.clips.push_back(ClipPath{}); }, false},
  };
  for (const Case& c : cases) {
    Page page = new_page(7, "xml", 595, 842);
    PathNode bg = path("page_bg_7", "M 0,0 h 595.00 v 842.00 h -595.00 Z");
    bg.stroke = no_stroke();
    page.nodes.push_back(bg);
    for (int line = 1; line <= 28; ++line) {
      // Lines step down by 26 units, from y = 63.35 for the first to 765.35 for the twenty-eighth,
      // all within the page height of 842. The quotation marks in the text make even the plain
      // case contain escapes.
      TextNode t = text("p_7_" + std::to_string(line), {run("/records/record[3]/name[1]/text = \"record 2\"")}, 54,
                        37.35 + 26 * line);
      t.stroke = no_stroke();
      t.meta.semantic_role = "paragraph";
      page.nodes.push_back(t);
    }
    c.edit(page);
    const std::optional<std::uint64_t> bound = page_json_size_bound(page);
    ASSERT_EQ(bound.has_value(), c.bounded) << c.what;
    // Cases that expect no bound end here; there is nothing to compare and the optional must not
    // be dereferenced.
    if (!bound) continue;
    EXPECT_GE(*bound, page_json_size(page)) << c.what;
    // Wrapped in a string_view so that the characters are compared; two plain pointers would be
    // compared by address.
    if (std::string_view(c.what) == "listing lines") {
      // A hugely excessive bound would pass the check above, so the ordinary listing also gets an
      // upper limit. The other cases are left out because their extreme values are chosen only to
      // test the lower side.
      EXPECT_LE(*bound, 4 * page_json_size(page));
    }
  }
}

// The identity transform is counted as a whole; near misses (a negative zero, a tiny
// offset, a scale) are counted number by number.
TEST(PageJsonSize, TransformsNearTheIdentityMatchTheirText) {
  // Entries 0 and 3 are the ones in the identity and the rest are zero. Each near miss differs in
  // a place where an approximate or sign-blind comparison could still accept it.
  const Transform transforms[] = {
      kIdentity,           {1, -0.0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, -0.0},  {1, 0, 0, 1, 0, 1e-300},
      {-1, 0, 0, 1, 0, 0}, {1, 0, 0, 1.5, 0, 0},  {2, 0, 0, 2, 12.25, 7},
  };
  for (const Transform& t : transforms) {
    Page page = new_page(1, "csv", 10, 10);
    // An empty group keeps the rest of the page constant, so a wrong count points at the
    // transform.
    GroupNode g = group("g", {});
    g.transform = t;
    page.nodes = {g};
    EXPECT_EQ(page_json_size(page), reference_json(page).size()) << t[0] << " " << t[1] << " " << t[5];
  }
}

TEST(PageJsonSize, VeryDeepNestingIsCountedWithoutRecursion) {
  // Takes the node by value and passes it on with std::move, offering the deep tree for moving
  // rather than copying.
  auto page_with = [](Node node) {
    Page page = new_page(1, "csv", 10, 10);
    page.nodes.push_back(std::move(node));
    return page;
  };
  const Page shallow0 = page_with(nested_groups(0));
  const Page shallow1 = page_with(nested_groups(1));
  // The one-level page is checked against real text first, because the expected size of the deep
  // page is extrapolated from it.
  ASSERT_EQ(page_json_size(shallow1), reference_json(shallow1).size());
  // What one more group adds to the text. Every level is expected to add the same amount, which
  // makes the size linear in the depth.
  const std::uint64_t per_level = page_json_size(shallow1) - page_json_size(shallow0);
  // Far deeper than one call frame per level could be relied on to fit in a usual stack. The
  // reference writer is recursive, so the deep page is checked by arithmetic and not by its text.
  constexpr std::uint64_t kDepth = 150000;
  const Page deep = page_with(nested_groups(kDepth));
  EXPECT_EQ(page_json_size(deep), page_json_size(shallow0) + kDepth * per_level);
}

// A path set of corner lists counts as the same outlines given as text, escapes included.
TEST(PageJsonSize, PathSetOfPointTextsCountsAsItsOutlineText) {
  // The second set of outlines brings characters that need escaping, so lengths taken from the raw
  // text alone would not be enough.
  for (const PointOutlines* o : {&kPlainOutlines, &kEscapedOutlines}) {
    Page by_points = new_page(1, "simulation", 10, 10);
    by_points.nodes.push_back(point_set(*o));
    Page by_text = new_page(1, "simulation", 10, 10);
    by_text.nodes.push_back(text_set(*o));
    // ReferenceJson writes a set from d_text only, so the point form is measured against the text
    // form, and the next check ties the text form to real output.
    EXPECT_EQ(page_json_size(by_points), page_json_size(by_text));
    EXPECT_EQ(page_json_size(by_text), reference_json(by_text).size());
  }
}

// A path set written as path nodes counts as the group of path nodes it stands for.
TEST(PageJsonSize, PathSetAsPathNodesCountsAsTheGroupOfPathNodes) {
  for (const PointOutlines* o : {&kPlainOutlines, &kEscapedOutlines}) {
    // Covers a set that holds its outlines as points and one that holds them as text; both must
    // count like the same path nodes.
    for (const bool points : {true, false}) {
      const PathSetNode set = path_nodes_set(*o, points);
      Page by_set = new_page(1, "obj", 10, 10);
      by_set.nodes.push_back(set);
      Page by_nodes = new_page(1, "obj", 10, 10);
      by_nodes.nodes.push_back(path_nodes_of(set, *o));
      // The set cannot be given to ReferenceJson here, since that would write it in the path_set
      // form. The equivalent path nodes stand in for it and are checked against their text on the
      // next line.
      EXPECT_EQ(page_json_size(by_set), page_json_size(by_nodes));
      EXPECT_EQ(page_json_size(by_nodes), reference_json(by_nodes).size());
    }
  }
}

// A set with an item path counts as the path nodes it stands for, grouped or in its place,
// styled and numbered or not, escapes included.
TEST(PageJsonSize, PathSetOfAnItemPathCountsAsItsPathNodes) {
  for (const PointOutlines* o : {&kPlainOutlines, &kEscapedOutlines}) {
    // The second id has a quotation mark and a backslash, so its four bytes become six in JSON,
    // while the < stays as it is.
    for (const std::string id : {"face_", "f<\"\\"}) {
      // The three low bits switch three options independently, so 0 to 7 covers every combination.
      // For example, 5 turns on the first and third and leaves the second off.
      for (const int flags : {0, 1, 2, 3, 4, 5, 6, 7}) {
        const PathSetNode set = item_path_set(*o, id, flags & 1, flags & 2, flags & 4);
        auto [set_nodes, path_nodes] = item_path_lists(set, *o);
        // Runs the same lists once directly on the page and once inside a group, as the count must
        // not depend on where the set stands.
        for (const bool nested : {false, true}) {
          Page by_set = new_page(1, "3mf-model", 10, 10);
          Page by_nodes = new_page(1, "3mf-model", 10, 10);
          by_set.nodes = nested ? std::vector<Node>{group("g", set_nodes)} : set_nodes;
          by_nodes.nodes = nested ? std::vector<Node>{group("g", path_nodes)} : path_nodes;
          EXPECT_EQ(page_json_size(by_set), page_json_size(by_nodes)) << id << ' ' << flags << ' ' << nested;
          EXPECT_EQ(page_json_size(by_nodes), reference_json(by_nodes).size());
        }
      }
    }
  }
  PathSetNode empty = item_path_set(kPlainOutlines, "face_", true, true, true);
  // With no items the set stands for no nodes at all, even with all three options on.
  empty.items.clear();
  Page by_set = new_page(1, "3mf-model", 10, 10);
  // The empty set sits between two paths so that a surplus comma would show: the count must equal
  // that of a list holding just a and b, with one separator.
  by_set.nodes = {path("a"), empty, path("b")};
  Page by_nodes = new_page(1, "3mf-model", 10, 10);
  by_nodes.nodes = {path("a"), path("b")};
  EXPECT_EQ(page_json_size(by_set), page_json_size(by_nodes));
}

TEST(PageJsonSize, CounterRefusesOverflow) {
  // Leaves room for exactly 10 more bytes, so the first call lands on the maximum, which is still
  // accepted.
  std::uint64_t counter = std::numeric_limits<std::uint64_t>::max() - 10;
  EXPECT_TRUE(count_serialized_bytes(counter, 10).ok());
  EXPECT_EQ(counter, std::numeric_limits<std::uint64_t>::max());
  // One byte more would wrap to 0. The call has to report an error instead and leave the counter
  // at its old value, as the last check confirms.
  const Status status = count_serialized_bytes(counter, 1);
  // Stops the test here if the call succeeded, because the next line reads the error.
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "serialized page size overflow");
  EXPECT_EQ(counter, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace lq
