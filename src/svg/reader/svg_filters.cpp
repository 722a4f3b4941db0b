/*
 * Reduces an SVG filter chain to one simple effect: the plain element, a single offset, blurred
 * and tinted shadow with or without the element over it, or nothing at all. The document is walked
 * once, on the first lookup; the primitives of a filter are collected and handed to evaluate when
 * the filter closes. There symbolic values rather than pixels pass from primitive to primitive, by
 * result name or from the one just before. What such a value cannot express is marked unknown or
 * approximated, and merging carries those marks along.
 */
#include "svg/reader/svg_filters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "svg/reader/path_data.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// A shadow in the making: the element's alpha, offset, blurred (variances add up) and
// tinted.
struct Silhouette {
  double dx = 0, dy = 0;
  // The square of the blur's standard deviation. Blurs of 3 and 4 in a row add up to 9 + 16 = 25,
  // and evaluate takes the root, 5.
  double variance = 0;
  std::array<double, 3> rgb = {0, 0, 0};
  double opacity = 1;
  // In the element's own paint rather than a tint: the element itself offset or blurred.
  bool own_colour = false;
};

// What a primitive's result holds: the element itself, silhouettes of it, a flood, or
// something the page does not draw (`unknown`).
struct FilterValue {
  bool source = false;
  // In paint order, bottommost first; evaluate relies on this when it picks the front one.
  std::vector<Silhouette> shadows;
  bool flood = false;
  std::array<double, 3> flood_rgb = {0, 0, 0};
  double flood_opacity = 1;
  bool unknown = false;
  bool approximated = false;

  // False for a value without shadows too, so an feMerge without nodes ends as omitted in
  // evaluate.
  bool pure_shadows() const { return !source && !flood && !unknown && !shadows.empty(); }
  bool pure_source() const { return source && !flood && !unknown && shadows.empty(); }
  bool own_colours() const {
    return std::any_of(shadows.begin(), shadows.end(), [](const Silhouette& s) { return s.own_colour; });
  }
  // The element itself, moved and blurred: a silhouette in its own paint.
  static FilterValue of_moved_source(double dx, double dy, double variance) {
    FilterValue v;
    // With own_colour set, color_matrix and component_transfer leave the value as it is and mark
    // it approximated: there is no single tint they could recompute.
    v.shadows.push_back(Silhouette{dx, dy, variance, {0, 0, 0}, 1, true});
    return v;
  }
  static FilterValue of_source() {
    FilterValue v;
    v.source = true;
    return v;
  }
  static FilterValue of_alpha() {
    FilterValue v;
    // The default silhouette: unmoved, unblurred, black and opaque.
    v.shadows.emplace_back();
    return v;
  }
  static FilterValue unknown_of(const FilterValue& input) {
    FilterValue v;
    v.unknown = true;
    // The source flag survives so that evaluate still draws an element that was part of the input;
    // without it the result would be omitted. Shadows and flood are dropped.
    v.source = input.source;
    v.approximated = true;
    return v;
  }
};

// Paints `above` over `below`. The shadows of `below` come first in the list, which keeps it in
// paint order.
FilterValue merged(const FilterValue& below, const FilterValue& above) {
  FilterValue v = below;
  v.source = below.source || above.source;
  v.shadows.insert(v.shadows.end(), above.shadows.begin(), above.shadows.end());
  // A flood fills an area and is neither the element nor a silhouette of it, so once merged it can
  // only be recorded as something not drawn.
  v.unknown = below.unknown || above.unknown || below.flood || above.flood;
  v.flood = false;
  v.approximated = below.approximated || above.approximated || below.flood || above.flood;
  return v;
}

// One primitive as read: its name, attributes, and the inputs of its feMergeNode children
// or the alpha function of its feFuncA child.
struct Primitive {
  std::string name;
  std::unordered_map<std::string, std::string> attrs;
  std::vector<std::string> merge_inputs;
  std::unordered_map<std::string, std::string> alpha_function;
  bool colour_functions = false;

  std::string attr(std::string_view key) const {
    const auto it = attrs.find(std::string(key));
    return it == attrs.end() ? std::string() : it->second;
  }
  // Two numbers, as in a stdDeviation with separate x and y values, give their mean: "2 4" is read
  // as 3. If the second is not finite the first stands alone; if there is no first, or it is not
  // finite, the fallback is used.
  double number(std::string_view key, double fallback) const {
    const std::vector<double> numbers = parse_svg_number_list(attr(key), 2);
    if (numbers.empty() || !std::isfinite(numbers[0])) return fallback;
    return numbers.size() == 2 && std::isfinite(numbers[1]) ? (numbers[0] + numbers[1]) / 2 : numbers[0];
  }
};

std::array<double, 3> rgb_of(SvgColor c) {
  // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 1, about 0.502 and
  // 0.
  return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

// flood-color and flood-opacity, as attributes or declarations of `style` (the style's over
// the attribute's).
void read_flood(const Primitive& p, std::array<double, 3>& rgb, double& opacity) {
  const auto take = [&](std::string_view name, std::string_view value) {
    if (name == "flood-color") {
      if (auto c = parse_svg_color(trim_unicode_white_space(value))) rgb = rgb_of(*c);
    } else if (name == "flood-opacity") {
      if (auto o = parse_svg_opacity(value)) opacity = *o;
    }
  };
  // The attributes must be taken before the style, since a later value overwrites an earlier one.
  // A value that does not parse leaves the colour or opacity as it was.
  take("flood-color", p.attr("flood-color"));
  if (!p.attr("flood-opacity").empty()) take("flood-opacity", p.attr("flood-opacity"));
  for_each_svg_style_declaration(p.attr("style"), take);
}

FilterValue color_matrix(const Primitive& p, FilterValue v) {
  const std::string type = ascii_lower(trim_unicode_white_space(p.attr("type")));
  if (type == "luminancetoalpha") return FilterValue::unknown_of(v);
  // A matrix can be worked out for a known tint, but not for the element's own paint or a flood;
  // those pass through unchanged and marked.
  if (!v.pure_shadows() || v.own_colours()) {
    v.approximated = true;
    return v;
  }
  if (type != "" && type != "matrix") return v;  // saturate, hueRotate: a black silhouette stays black
  const std::vector<double> m = parse_svg_number_list(p.attr("values"), 20);
  // No more than 20 numbers are read, so this catches short lists, and the input is then kept as
  // it is; a longer list counts by its first 20.
  if (m.size() != 20) return v;
  // m[19] is the constant of the alpha row. Anything but 0 would give alpha outside the silhouette
  // as well, which a tinted shadow cannot show. Numbers that are not finite are turned away here
  // because std::clamp lets a NaN through.
  if (m[19] != 0 || !std::all_of(m.begin(), m.end(), [](double x) { return std::isfinite(x); })) {
    return FilterValue::unknown_of(v);
  }
  for (Silhouette& s : v.shadows) {
    // The silhouette's colour as the rows make it of an alpha of one.
    for (std::size_t c = 0; c < 3; ++c) {
      const double* row = &m[c * 5];
      s.rgb[c] = std::clamp(row[0] * s.rgb[0] + row[1] * s.rgb[1] + row[2] * s.rgb[2] + row[3] + row[4], 0.0, 1.0);
    }
    // m[18] scales alpha by alpha: an alpha row of "0 0 0 0.25 0" turns an opacity of 1 into 0.25.
    s.opacity = std::clamp(s.opacity * m[18], 0.0, 1.0);
  }
  return v;
}

FilterValue component_transfer(const Primitive& p, FilterValue v) {
  if (!v.pure_shadows() || v.own_colours()) {
    v.approximated = true;
    return v;
  }
  // The functions for red, green and blue are not applied to the tint, so the result is marked
  // instead.
  if (p.colour_functions) v.approximated = true;
  const auto& f = p.alpha_function;
  const auto get = [&f](const char* key) {
    const auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
  };
  const std::string type = ascii_lower(get("type"));
  double scale = 1;
  if (type == "linear") {
    const std::vector<double> slope = parse_svg_number_list(get("slope"), 1);
    const std::vector<double> intercept = parse_svg_number_list(get("intercept"), 1);
    // An intercept adds alpha where the silhouette has none, so it is no longer a silhouette.
    if (!intercept.empty() && intercept[0] != 0) return FilterValue::unknown_of(v);
    if (!slope.empty()) scale = slope[0];
  } else if (type == "table" || type == "discrete") {
    const std::vector<double> table = parse_svg_number_list(get("tableValues"), 64);
    // A table starting at 0 keeps the outside transparent, and its last entry is what full alpha
    // maps to: "0 0.5" halves the opacity. The entries between are not looked at.
    if (table.size() >= 2 && table.front() == 0) scale = table.back();
  } else if (!type.empty() && type != "identity") {
    return FilterValue::unknown_of(v);
  }
  if (!std::isfinite(scale)) return FilterValue::unknown_of(v);
  for (Silhouette& s : v.shadows) s.opacity = std::clamp(s.opacity * scale, 0.0, 1.0);
  return v;
}

FilterValue composite(const Primitive& p, const FilterValue& a, const FilterValue& b) {
  const std::string op = ascii_lower(trim_unicode_white_space(p.attr("operator")));
  // `a` is the first input and goes on top, hence the swapped arguments.
  if (op.empty() || op == "over") return merged(b, a);
  if (op == "in") {
    // The usual way to tint a shadow: the flood gives the colour, the silhouettes the shape.
    // Opacities multiply, so a flood of 0.5 in a silhouette of 0.4 gives 0.2.
    if (a.flood && b.pure_shadows()) {
      FilterValue v = b;
      for (Silhouette& s : v.shadows) {
        s.rgb = a.flood_rgb;
        s.opacity *= a.flood_opacity;
        s.own_colour = false;
      }
      return v;
    }
    // Masked by the element's own alpha, unmoved: the input as it is.
    const bool own_alpha = b.pure_shadows() && b.shadows.size() == 1 && b.shadows[0].dx == 0 && b.shadows[0].dy == 0;
    if (own_alpha && (a.source || a.pure_shadows())) return a;
  }
  if (op == "arithmetic") {
    const double k1 = p.number("k1", 0), k2 = p.number("k2", 0), k3 = p.number("k3", 0), k4 = p.number("k4", 0);
    // With these factors the formula is the plain sum of both inputs, which is treated like
    // "over".
    if (k1 == 0 && k4 == 0 && k2 == 1 && k3 == 1) return merged(b, a);
  }
  FilterValue v = FilterValue::unknown_of(a);
  // unknown_of has looked at `a` alone; the element is kept if either input held it.
  v.source = a.source || b.source;
  return v;
}

FilterValue drop_shadow(const Primitive& p, const FilterValue& input) {
  Silhouette s;
  // A drop shadow without these attributes is offset and blurred by 2, unlike feOffset and
  // feGaussianBlur, which fall back to 0.
  s.dx = p.number("dx", 2);
  s.dy = p.number("dy", 2);
  const double deviation = p.number("stdDeviation", 2);
  s.variance = deviation * deviation;
  read_flood(p, s.rgb, s.opacity);
  if (!input.source && !input.pure_shadows()) return FilterValue::unknown_of(input);
  FilterValue shadow;
  if (input.source) {
    shadow.shadows.push_back(s);
  } else {
    // The input is made of silhouettes, so each casts its own shadow: offsets and variances add,
    // opacities multiply, and the flood colour replaces the tint or the element's paint.
    for (Silhouette t : input.shadows) {
      t.dx += s.dx;
      t.dy += s.dy;
      t.variance += s.variance;
      t.rgb = s.rgb;
      t.opacity *= s.opacity;
      t.own_colour = false;
      shadow.shadows.push_back(t);
    }
  }
  // The shadow goes below its input, so evaluate finds it at the front of the list.
  return merged(shadow, input);
}

// The value of one primitive over the results so far.
FilterValue apply_primitive(const Primitive& p, const FilterValue& in, const FilterValue& in2,
                            const std::vector<FilterValue>& merge_inputs) {
  const std::string& name = p.name;
  if (name == "feOffset") {
    FilterValue v = in;
    const double dx = p.number("dx", 0), dy = p.number("dy", 0);
    // An element that moves as a whole becomes a silhouette in its own paint. Where it is mixed
    // with shadows, the source flag has no offset to change, so just the shadows move and the
    // value is marked.
    if (v.pure_source() && (dx != 0 || dy != 0)) return FilterValue::of_moved_source(dx, dy, 0);
    if (v.source && (dx != 0 || dy != 0)) v.approximated = true;
    for (Silhouette& s : v.shadows) {
      s.dx += dx;
      s.dy += dy;
    }
    return v;
  }
  if (name == "feGaussianBlur") {
    FilterValue v = in;
    // A negative deviation counts as no blur.
    const double deviation = std::max(0.0, p.number("stdDeviation", 0));
    if (v.pure_source() && deviation > 0) return FilterValue::of_moved_source(0, 0, deviation * deviation);
    if (v.source && deviation > 0) v.approximated = true;
    for (Silhouette& s : v.shadows) s.variance += deviation * deviation;
    return v;
  }
  if (name == "feColorMatrix") return color_matrix(p, in);
  if (name == "feComponentTransfer") return component_transfer(p, in);
  if (name == "feFlood") {
    FilterValue v;
    v.flood = true;
    read_flood(p, v.flood_rgb, v.flood_opacity);
    return v;
  }
  if (name == "feComposite") return composite(p, in, in2);
  if (name == "feMerge") {
    FilterValue v;
    // The nodes are listed from bottom to top, so each goes over what has been gathered so far.
    for (const FilterValue& node : merge_inputs) v = merged(v, node);
    return v;
  }
  if (name == "feBlend") {
    // The first input is painted over the second, as with "over"; other blend modes get the same
    // painting, marked as approximated.
    FilterValue v = merged(in2, in);
    const std::string mode = ascii_lower(trim_unicode_white_space(p.attr("mode")));
    if (!mode.empty() && mode != "normal") v.approximated = true;
    return v;
  }
  if (name == "feDropShadow") return drop_shadow(p, in);
  // Primitives not handled above, such as feTurbulence or feImage, keep no more than the knowledge
  // whether the element was in their input.
  return FilterValue::unknown_of(in);
}

// What a chain of primitives comes to.
SvgFilterEffect evaluate(const std::vector<Primitive>& primitives, bool cut) {
  SvgFilterEffect effect;
  // An empty filter draws nothing of the element.
  if (primitives.empty()) {
    effect.kind = SvgFilterEffect::Kind::Omitted;
    return effect;
  }
  std::unordered_map<std::string, FilterValue> results;
  FilterValue last = FilterValue::of_source();
  // Resolves an input name. The two source keywords come before the results, so a result of the
  // same name cannot hide them. An empty name, or one that no earlier primitive has set, means the
  // previous result, or the element for the first primitive.
  const auto input = [&](const std::string& name, bool first) -> FilterValue {
    if (name == "SourceGraphic") return FilterValue::of_source();
    if (name == "SourceAlpha") return FilterValue::of_alpha();
    if (const auto it = results.find(name); !name.empty() && it != results.end()) return it->second;
    if (!name.empty() && name != "BackgroundImage" && name != "BackgroundAlpha" && name != "FillPaint" &&
        name != "StrokePaint") {
      return first ? FilterValue::of_source() : last;
    }
    // The background and paint inputs are not available here; they resolve to an unknown value
    // without the element.
    if (!name.empty()) return FilterValue::unknown_of(FilterValue{});
    return first ? FilterValue::of_source() : last;
  };
  bool first = true;
  for (const Primitive& p : primitives) {
    std::vector<FilterValue> merge_inputs;
    for (const std::string& node : p.merge_inputs) merge_inputs.push_back(input(node, first));
    FilterValue value = apply_primitive(p, input(p.attr("in"), first), input(p.attr("in2"), first), merge_inputs);
    // Stored as a copy before `value` is moved from. A later primitive with the same result name
    // replaces the earlier one.
    if (const std::string result = p.attr("result"); !result.empty()) results[result] = value;
    last = std::move(value);
    first = false;
  }
  effect.approximated = last.approximated || cut;
  if (last.source || last.pure_shadows()) {
    // The element without shadows: the effect keeps its default kind and carries just the
    // approximated mark.
    if (last.shadows.empty()) return effect;
    // One shadow is all the effect can hold: the bottommost is taken, and further ones are dropped
    // and marked below.
    const Silhouette& s = last.shadows.front();
    effect.kind = SvgFilterEffect::Kind::Shadow;
    effect.with_source = last.source;
    effect.dx = s.dx;
    effect.dy = s.dy;
    effect.blur = std::sqrt(s.variance);
    // The parts lie in 0 to 1, so each rounds to at most 255 and stays within its eight bits; 0.5
    // becomes 128.
    effect.color = (static_cast<SvgColor>(std::lround(s.rgb[0] * 255)) << 16) |
                   (static_cast<SvgColor>(std::lround(s.rgb[1] * 255)) << 8) |
                   static_cast<SvgColor>(std::lround(s.rgb[2] * 255));
    effect.opacity = s.opacity;
    effect.own_colour = s.own_colour;
    if (last.shadows.size() > 1) effect.approximated = true;
    return effect;
  }
  effect.kind = SvgFilterEffect::Kind::Omitted;
  return effect;
}

void read_attributes(const xml::XmlTag& tag, std::unordered_map<std::string, std::string>& out) {
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    // emplace keeps the first of two attributes with the same local name.
    if (item->ok()) out.emplace(std::string(xml::local_name(item->attr.key)), xml::attr_value_text(item->attr));
  }
}

}  // namespace

void SvgFilters::index() {
  // Set before the early return, so a document without filters is not searched again.
  indexed_ = true;
  // A cheap text search spares the XML pass; the second pattern catches names with a namespace
  // prefix.
  if (document_.find("<filter") == std::string_view::npos && document_.find(":filter") == std::string_view::npos) {
    return;
  }
  xml::XmlReader reader(document_);
  std::string id;
  std::size_t filter_depth = 0;  // the open filter's depth, 0: none
  std::vector<Primitive> primitives;
  bool cut = false;
  for (;;) {
    auto next = reader.next();
    // Reading ends at the first error. Filters closed before it stay usable; one still open is not
    // stored.
    if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
    const xml::XmlEvent& ev = *next;
    if (ev.kind == xml::XmlEventKind::End) {
      // After an end tag the depth is that of the parent, so it falls below filter_depth just when
      // the filter itself closes.
      if (filter_depth != 0 && reader.depth() < filter_depth) {
        // With two filters of the same id, try_emplace keeps the first.
        if (!id.empty()) effects_.try_emplace(std::move(id), evaluate(primitives, cut));
        filter_depth = 0;
      }
      continue;
    }
    if (!ev.is_tag()) continue;
    const std::string_view name = xml::local_name(ev.tag.name);
    const bool empty = ev.kind == xml::XmlEventKind::Empty;
    // Once a filter is open, a nested filter element is taken as a primitive, one that
    // apply_primitive does not know.
    if (filter_depth == 0) {
      if (name != "filter") continue;
      std::unordered_map<std::string, std::string> attrs;
      read_attributes(ev.tag, attrs);
      id = attrs["id"];
      primitives.clear();
      cut = false;
      if (empty) {
        if (!id.empty()) effects_.try_emplace(std::move(id), evaluate(primitives, false));
        continue;
      }
      filter_depth = reader.depth();
      continue;
    }
    // An empty element does not raise the reader's depth, a start tag does; the 1 evens this out.
    // In a filter at depth 3 a primitive is at 4 in both forms, and its children at 5.
    const std::size_t depth = reader.depth() + (empty ? 1 : 0);
    if (depth == filter_depth + 1) {
      if (primitives.size() >= kMaxSvgFilterPrimitives) {
        cut = true;
        continue;
      }
      Primitive& p = primitives.emplace_back();
      p.name = std::string(name);
      read_attributes(ev.tag, p.attrs);
    } else if (depth == filter_depth + 2 && !primitives.empty()) {
      Primitive& p = primitives.back();
      std::unordered_map<std::string, std::string> attrs;
      read_attributes(ev.tag, attrs);
      if (name == "feMergeNode") {
        // A node without "in" adds an empty name, which evaluate resolves to the previous result.
        // The cap bounds the work per merge.
        if (p.merge_inputs.size() < kMaxSvgFilterPrimitives) p.merge_inputs.push_back(attrs["in"]);
      } else if (name == "feFuncA") {
        p.alpha_function = std::move(attrs);
      } else if (name == "feFuncR" || name == "feFuncG" || name == "feFuncB") {
        const std::string type = ascii_lower(attrs["type"]);
        // Identity functions change nothing, so they do not count as an approximation.
        if (!type.empty() && type != "identity") p.colour_functions = true;
      }
    }
  }
}

// Builds the index on the first call. The result points into effects_ and is null for an id that
// no indexed filter has.
const SvgFilterEffect* SvgFilters::find(std::string_view id) {
  if (!indexed_) index();
  const auto it = effects_.find(id);
  return it == effects_.end() ? nullptr : &it->second;
}

}  // namespace lq
