// Effect filters of nodes: outer shadows, glows and the image colour effects, one filter
// per node id, covering the whole page with a margin for the blur and offset.
#include <cmath>
#include <numbers>

#include "core/writer/svg_defs_writer.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "core/writer/writer_internal.hpp"

namespace lq {

using svgw::clamp_unit;
using svgw::clamp_value;
using svgw::put_attr;
using svgw::put_attr_number;
using svgw::put_attr_text;
using svgw::put_indent;

namespace {

constexpr std::string_view kLuminanceMatrix =
    "0.2126 0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 0 0 0 1 0";

// These limits bound the filter region too: the largest shadow margin is 3 * 512 + 4096 + 1 = 5633
// units on each side.
constexpr double kMaxBlurRadius = 512;
constexpr double kMaxShadowDistance = 4096;

// The first three matrix rows are equal, so red, green and blue all receive the same weighted sum;
// the last row copies alpha, which keeps transparent areas transparent.
void put_gray_matrix(OutBuffer& out, std::string_view in, std::string_view result) {
  put_indent(out, 3);
  out.put("<feColorMatrix");
  put_attr(out, "in", in);
  put_attr(out, "type", "matrix");
  put_attr(out, "values", kLuminanceMatrix);
  put_attr(out, "result", result);
  out.put("/>\n");
}

// One line: feComponentTransfer with linear feFuncR, feFuncG and feFuncB.
void put_linear_transfer(OutBuffer& out, std::string_view in, std::string_view result,
                         const std::array<double, 3>& slopes, const std::array<double, 3>& intercepts, unsigned p) {
  static constexpr std::string_view kFuncs[3] = {"feFuncR", "feFuncG", "feFuncB"};
  put_indent(out, 3);
  out.put("<feComponentTransfer");
  put_attr(out, "in", in);
  put_attr(out, "result", result);
  out.put('>');
  for (std::size_t i = 0; i < 3; ++i) {
    out.put('<');
    out.put(kFuncs[i]);
    put_attr(out, "type", "linear");
    put_attr_number(out, "slope", slopes[i], p);
    put_attr_number(out, "intercept", intercepts[i], p);
    out.put("/>");
  }
  out.put("</feComponentTransfer>\n");
}

// Folds contrast and brightness into one linear function per channel. Contrast scales around 0.5,
// then brightness moves the result towards white when positive or black when negative. With
// brightness 0.2 and contrast 0.5, s is 2, t is 0.8, the slope is 1.6 and the intercept -0.2, so
// 0.5 becomes 0.6.
void write_luminance(OutBuffer& out, const EffectLuminance& effect, std::string_view in, std::string_view result,
                     unsigned p) {
  const double b = clamp_value(effect.brightness, -1, 1);
  // Stopping short of 1 keeps 1 / (1 - c) finite, at most about 1000.
  const double c = clamp_value(effect.contrast, -0.999, 0.999);
  const double s = c >= 0 ? 1 / (1 - c) : 1 + c;
  const double t = 1 - std::fabs(b);
  const double slope = s * t;
  const double intercept = std::max(b, 0.0) + t * (0.5 - 0.5 * s);
  put_linear_transfer(out, in, result, {slope, slope, slope}, {intercept, intercept, intercept}, p);
}

// Maps grey 0 to the dark colour and grey 1 to the light one, channel by channel. With 0.2 dark
// and 0.8 light the slope is 0.6, so grey 0.5 gives 0.5. A colour that does not parse falls back
// to black or white, and a negative slope is valid when the dark channel is the brighter.
void write_duotone(OutBuffer& out, const EffectDuotone& effect, std::string_view in, const std::string& result,
                   unsigned p) {
  const std::array<double, 3> dark = parse_hex_rgb(effect.dark).value_or(std::array<double, 3>{0, 0, 0});
  const std::array<double, 3> light = parse_hex_rgb(effect.light).value_or(std::array<double, 3>{1, 1, 1});
  const std::string gray = result + "-gray";
  put_gray_matrix(out, in, gray);
  put_linear_transfer(out, gray, result, {light[0] - dark[0], light[1] - dark[1], light[2] - dark[2]}, dark, p);
}

// Replaces one colour by building a mask of the matching pixels, then merging the replacement
// inside the mask with the input outside it. The intermediate names all extend the result name, so
// several colour changes in one filter do not collide.
void write_color_change(OutBuffer& out, const EffectColorChange& effect, std::string_view in, const std::string& result,
                        unsigned opacity_precision) {
  const std::string target = result + "-target";
  const std::string difference = result + "-difference";
  const std::string distance = result + "-distance";
  const std::string mask = result + "-mask";
  const std::string replacement_color = result + "-replacement-color";
  const std::string replacement = result + "-replacement";
  const std::string remainder = result + "-remainder";

  put_indent(out, 3);
  out.put("<feFlood");
  put_attr_text(out, "flood-color", effect.from);
  put_attr(out, "result", target);
  out.put("/>\n");

  put_indent(out, 3);
  out.put("<feBlend");
  put_attr(out, "in", in);
  put_attr(out, "in2", target);
  put_attr(out, "mode", "difference");
  put_attr(out, "result", difference);
  out.put("/>\n");

  // The alpha row sums the three channel differences times 255. One 8-bit step in a single
  // channel, 1/255, already gives alpha 1, so only an exact match stays at 0; there is no
  // tolerance.
  put_indent(out, 3);
  out.put("<feColorMatrix");
  put_attr(out, "in", difference);
  put_attr(out, "type", "matrix");
  put_attr(out, "values", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 255 255 255 0 0");
  put_attr(out, "result", distance);
  out.put("/>\n");

  // Inverts the distance, so the mask is opaque where the colour matched and clear elsewhere.
  put_indent(out, 3);
  out.put("<feComponentTransfer");
  put_attr(out, "in", distance);
  put_attr(out, "result", mask);
  out.put("><feFuncA type=\"linear\" slope=\"-1\" intercept=\"1\"/></feComponentTransfer>\n");

  put_indent(out, 3);
  out.put("<feFlood");
  put_attr_text(out, "flood-color", effect.to);
  put_attr_number(out, "flood-opacity", clamp_unit(effect.to_opacity), opacity_precision);
  put_attr(out, "result", replacement_color);
  out.put("/>\n");

  put_indent(out, 3);
  out.put("<feComposite");
  put_attr(out, "in", replacement_color);
  put_attr(out, "in2", mask);
  put_attr(out, "operator", "in");
  put_attr(out, "result", replacement);
  out.put("/>\n");

  // Operator "out" keeps the input only where the mask is clear, the complement of the "in" above,
  // so the merge below does not lay the replacement over the old colour.
  put_indent(out, 3);
  out.put("<feComposite");
  put_attr(out, "in", in);
  put_attr(out, "in2", mask);
  put_attr(out, "operator", "out");
  put_attr(out, "result", remainder);
  out.put("/>\n");

  put_indent(out, 3);
  out.put("<feMerge");
  put_attr(out, "result", result);
  out.put("><feMergeNode");
  put_attr(out, "in", remainder);
  out.put("/><feMergeNode");
  put_attr(out, "in", replacement);
  out.put("/></feMerge>\n");
}

// Builds one filter for all effects of a node: image effects first, then shadow and glow made from
// their result, then a merge. The id is the suffix, a hyphen and the node id, and references to
// the filter must be formed the same way.
void write_node_filter(OutBuffer& out, const NodeMeta& meta, std::string_view suffix, std::string_view id, unsigned p,
                       double page_width, double page_height) {
  const OuterShadow* shadow = meta.outer_shadow ? &*meta.outer_shadow : nullptr;
  const Glow* glow = meta.glow ? &*meta.glow : nullptr;
  const double b = shadow ? clamp_value(shadow->blur_radius, 0, kMaxBlurRadius) : 0;
  const double d = shadow ? clamp_value(shadow->distance, 0, kMaxShadowDistance) : 0;
  const double r = glow ? clamp_value(glow->radius, 0, kMaxBlurRadius) : 0;
  // The deviation is half the blur radius, so 3 * b reaches six deviations, and d covers the
  // offset in any direction. A blur of 4 and distance of 3 give 16; without a wider glow, a
  // 600-unit page then gets x = -16 and width 632.
  const double s = shadow ? 3 * b + d + 1 : 0;
  const double m = std::max(3 * r + 1, s);

  put_indent(out, 2);
  out.put("<filter id=\"");
  out.put(suffix);
  out.put('-');
  put_xml_escaped(out, id, true);
  out.put("\" filterUnits=\"userSpaceOnUse\" primitiveUnits=\"userSpaceOnUse\"");
  put_attr_number(out, "x", -m, p);
  put_attr_number(out, "y", -m, p);
  put_attr_number(out, "width", page_width + 2 * m, p);
  put_attr_number(out, "height", page_height + 2 * m, p);
  // SVG filters default to linearRGB, which would shift the results of the matrices and slopes
  // computed here on sRGB values.
  out.put(" color-interpolation-filters=\"sRGB\">\n");

  const std::string last = write_image_effect_filter(out, meta.image_effects, p);
  // This view may point into `last`, which must stay alive and unchanged until the blurs are
  // written. The coloured result serves as well as SourceAlpha, because the later composites use
  // only the alpha of the blur.
  const std::string_view blur_input = meta.image_effects.empty() ? std::string_view("SourceAlpha") : last;

  if (shadow) {
    // The y axis points down in SVG, so 90 degrees puts the shadow below the shape and 0 degrees
    // to its right.
    const double theta = shadow->direction_degrees * std::numbers::pi / 180.0;
    put_indent(out, 3);
    out.put("<feGaussianBlur");
    put_attr(out, "in", blur_input);
    put_attr_number(out, "stdDeviation", b * 0.5, p);
    out.put(" result=\"shadow-blur\"/>\n");
    put_indent(out, 3);
    out.put("<feOffset in=\"shadow-blur\"");
    put_attr_number(out, "dx", d * std::cos(theta), p);
    put_attr_number(out, "dy", d * std::sin(theta), p);
    out.put(" result=\"shadow-offset\"/>\n");
    put_indent(out, 3);
    out.put("<feFlood");
    put_attr_text(out, "flood-color", shadow->color);
    put_attr_number(out, "flood-opacity", clamp_unit(shadow->opacity), p);
    out.put(" result=\"shadow-color\"/>\n");
    // The flood fills the whole filter region; compositing it "in" the offset blur cuts it to the
    // shadow's form.
    put_indent(out, 3);
    out.put("<feComposite in=\"shadow-color\" in2=\"shadow-offset\" operator=\"in\" result=\"shadow\"/>\n");
  }
  if (glow) {
    put_indent(out, 3);
    out.put("<feGaussianBlur");
    put_attr(out, "in", blur_input);
    put_attr_number(out, "stdDeviation", r * 0.5, p);
    out.put(" result=\"glow-blur\"/>\n");
    put_indent(out, 3);
    out.put("<feFlood");
    put_attr_text(out, "flood-color", glow->color);
    put_attr_number(out, "flood-opacity", clamp_unit(glow->opacity), p);
    out.put(" result=\"glow-color\"/>\n");
    put_indent(out, 3);
    out.put("<feComposite in=\"glow-color\" in2=\"glow-blur\" operator=\"in\" result=\"glow\"/>\n");
  }
  // Merge nodes paint from first to last, so the shadow lies under the glow and both lie under the
  // shape.
  put_indent(out, 3);
  out.put("<feMerge>");
  if (shadow) out.put("<feMergeNode in=\"shadow\"/>");
  if (glow) out.put("<feMergeNode in=\"glow\"/>");
  // A shadow drawn in the shape's place leaves the shape out.
  if (shadow == nullptr || !shadow->shape_hidden) {
    out.put("<feMergeNode");
    put_attr(out, "in", last);
    out.put("/>");
  }
  out.put("</feMerge>\n");
  put_indent(out, 2);
  out.put("</filter>\n");
}

}  // namespace

// Chains the effects: each reads the result named in `current` and writes its own, image-effect-1,
// image-effect-2 and so on. A new effect kind must end with a primitive named `result`, or the
// next effect and the final merge would refer to a name that does not exist.
std::string write_image_effect_filter(OutBuffer& out, const std::vector<ImageEffect>& effects, unsigned p) {
  const unsigned pe = precision_plus(p, 2);
  std::string current = "SourceGraphic";
  std::size_t k = 0;
  for (const ImageEffect& effect : effects) {
    std::string result = "image-effect-" + std::to_string(++k);
    if (std::holds_alternative<EffectGrayscale>(effect)) {
      put_gray_matrix(out, current, result);
    } else if (const auto* luminance = std::get_if<EffectLuminance>(&effect)) {
      write_luminance(out, *luminance, current, result, pe);
    } else if (const auto* duotone = std::get_if<EffectDuotone>(&effect)) {
      write_duotone(out, *duotone, current, result, pe);
    } else if (const auto* change = std::get_if<EffectColorChange>(&effect)) {
      write_color_change(out, *change, current, result, capped_precision(p));
    }
    current = std::move(result);
  }
  return current;
}

void write_shadow_glow_filter(OutBuffer& out, const std::vector<Node>& nodes, unsigned p,
                              std::unordered_set<std::string_view>& done, double page_width, double page_height) {
  walk_nodes(nodes, [&](const Node& node, std::size_t) {
    const NodeMeta& meta = node_meta(node);
    const std::string_view suffix = effect_suffix(meta);
    if (suffix.empty()) return true;
    const std::string_view id = node_id(node);
    // Nodes without effects have already returned above, so they do not claim their id, and a
    // later node with the same id can still get a filter.
    if (!done.insert(id).second) return true;
    write_node_filter(out, meta, suffix, id, p, page_width, page_height);
    return true;
  });
}

}  // namespace lq
