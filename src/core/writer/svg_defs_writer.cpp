/*
 * Writes entries of the defs section straight into the output buffer as text: an opening tag with
 * its attributes, any children, then the closing tag. Gradients are found by walking the nodes and
 * numbered through a counter that the caller owns, while a pattern tile hands its nodes to an
 * SvgNodeWriter with a separate counter of references. The two numberings agree only while
 * definitions and references are met in the same order, so a change of visiting order here needs
 * the same change in the node writer. The void functions report no write error themselves;
 * write_pattern_def returns the buffer's status.
 */
#include "core/writer/svg_defs_writer.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "core/writer/writer_internal.hpp"

namespace lq {

using svgw::clamp_unit;
using svgw::put_attr;
using svgw::put_attr_matrix;
using svgw::put_attr_number;
using svgw::put_attr_text;
using svgw::put_indent;

namespace {

// Leaves the start tag open so that the caller can add its coordinates and then close it. With
// userSpaceOnUse those coordinates are user units, not fractions of the painted shape's box.
void write_gradient_start(OutBuffer& out, std::string_view element, std::uint64_t id) {
  put_indent(out, 2);
  out.put('<');
  out.put(element);
  out.put(" id=\"gradient-");
  out.put_u64(id);
  out.put("\" gradientUnits=\"userSpaceOnUse\"");
}

// Stops keep their list order and are not sorted. SVG raises an offset that is below an earlier
// one to that earlier value, so the list should already ascend.
void write_stops(OutBuffer& out, const std::vector<GradientStop>& stops, unsigned p) {
  for (const GradientStop& stop : stops) {
    put_indent(out, 3);
    out.put("<stop");
    put_attr_number(out, "offset", clamp_unit(stop.offset), p);
    put_attr_text(out, "stop-color", stop.color);
    put_attr_number(out, "stop-opacity", clamp_unit(stop.opacity), p);
    out.put("/>\n");
  }
}

// Ids come from counting alone, so swapping two of these calls would make references point at each
// other's gradients. Node kinds without a branch, groups included, add nothing themselves.
void write_node_gradient_defs(OutBuffer& out, const Node& node, std::uint64_t& gradient_defs, unsigned p) {
  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    write_gradient_def(out, path->fill, gradient_defs, p);
    write_gradient_def(out, path->stroke.paint, gradient_defs, p);
  } else if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) {
    write_gradient_def(out, run->fill, gradient_defs, p);
    write_gradient_def(out, run->stroke.paint, gradient_defs, p);
  } else if (const auto* text = std::get_if<TextNode>(&node.v)) {
    write_gradient_def(out, text->stroke.paint, gradient_defs, p);
    for (const TextRun& run : text->runs) write_gradient_def(out, run.fill, gradient_defs, p);
  }
}

// The absolute value, at least 1e-9 (NaN too), so that the tile box is never empty.
double tile_extent(double v) {
  const double a = std::fabs(v);
  // The comparison is false for NaN, which therefore takes the minimum; std::max(a, 1e-9) would
  // return the NaN. A width of -20 becomes 20.
  return a >= 1e-9 ? a : 1e-9;
}

}  // namespace

// The counter rises before use, so starting from 0 the first id is gradient-1. Equal gradients are
// not merged: two paths with the same fill get two definitions and two numbers.
void write_gradient_def(OutBuffer& out, const Paint& paint, std::uint64_t& gradient_defs, unsigned p) {
  if (const auto* linear = std::get_if<PaintLinearGradient>(&paint)) {
    write_gradient_start(out, "linearGradient", ++gradient_defs);
    put_attr_number(out, "x1", linear->x1, p);
    put_attr_number(out, "y1", linear->y1, p);
    put_attr_number(out, "x2", linear->x2, p);
    put_attr_number(out, "y2", linear->y2, p);
    out.put(">\n");
    write_stops(out, linear->stops, p);
    put_indent(out, 2);
    out.put("</linearGradient>\n");
  } else if (const auto* radial = std::get_if<PaintRadialGradient>(&paint)) {
    write_gradient_start(out, "radialGradient", ++gradient_defs);
    put_attr_number(out, "fx", radial->fx, p);
    put_attr_number(out, "fy", radial->fy, p);
    put_attr_number(out, "fr", radial->fr, p);
    put_attr_number(out, "cx", radial->cx, p);
    put_attr_number(out, "cy", radial->cy, p);
    put_attr_number(out, "r", radial->radius, p);
    put_attr_matrix(out, "gradientTransform", radial->transform, p);
    out.put(">\n");
    write_stops(out, radial->stops, p);
    put_indent(out, 2);
    out.put("</radialGradient>\n");
  }
}

void write_gradient_defs_list(OutBuffer& out, const std::vector<Node>& nodes, std::uint64_t& gradient_defs,
                              unsigned p) {
  walk_nodes(nodes, [&](const Node& node, std::size_t) {
    write_node_gradient_defs(out, node, gradient_defs, p);
    return true;
  });
}

// Numbers the node itself before its descendants. With the counter at 4, a group of two
// gradient-filled paths gets gradient-5 and gradient-6.
void write_gradient_defs_tree(OutBuffer& out, const Node& node, std::uint64_t& gradient_defs, unsigned p) {
  write_node_gradient_defs(out, node, gradient_defs, p);
  if (const auto* group = std::get_if<GroupNode>(&node.v))
    write_gradient_defs_list(out, group->nodes, gradient_defs, p);
}

Status write_pattern_def(OutBuffer& out, const Pattern& pattern, std::uint64_t& gradient_refs, unsigned p,
                         const ClipParentMap& clips, const std::vector<GlyphOutline>* glyphs) {
  put_indent(out, 2);
  out.put("<pattern");
  put_attr_text(out, "id", pattern.id);
  put_attr(out, "patternUnits", "userSpaceOnUse");
  put_attr(out, "patternContentUnits", "userSpaceOnUse");
  put_attr_number(out, "x", pattern.x, p);
  put_attr_number(out, "y", pattern.y, p);
  put_attr_number(out, "width", tile_extent(pattern.width), p);
  put_attr_number(out, "height", tile_extent(pattern.height), p);
  put_attr_matrix(out, "patternTransform", pattern.transform, p);
  out.put(">\n");
  // The tile's nodes share the caller's reference counter, so gradients used inside the tile take
  // the next numbers of the same sequence and their definitions must be counted at the matching
  // point.
  SvgNodeWriter writer(out, p, clips, gradient_refs, glyphs);
  LQ_TRY(writer.write_all(pattern.nodes, 3));
  put_indent(out, 2);
  out.put("</pattern>\n");
  // The results of the puts above are not checked one by one, so a failed write shows up here.
  return out.status();
}

void write_glyph_outline_defs(OutBuffer& out, const std::vector<GlyphOutline>& glyphs) {
  for (const GlyphOutline& glyph : glyphs) {
    put_indent(out, 2);
    out.put("<path");
    put_attr_text(out, "id", glyph.id);
    put_attr_text(out, "d", glyph.d);
    out.put("/>\n");
  }
}

void write_mask_transfer_filter(OutBuffer& out, const Mask& mask, unsigned p, double page_width, double page_height) {
  put_indent(out, 2);
  out.put("<filter id=\"");
  put_xml_escaped(out, mask.id, true);
  out.put("-transfer\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\"");
  put_attr_number(out, "width", page_width, p);
  put_attr_number(out, "height", page_height, p);
  out.put(" color-interpolation-filters=\"sRGB\">\n");

  // A table of n values splits 0..1 into n - 1 equal segments and interpolates between them: the
  // values 1 0 invert, turning 0.25 into 0.75.
  auto put_table = [&](std::string_view func) {
    out.put('<');
    out.put(func);
    out.put(" type=\"table\" tableValues=\"");
    for (std::size_t i = 0; i < mask.transfer_values.size(); ++i) {
      if (i > 0) out.put(' ');
      put_output_number(out, clamp_unit(mask.transfer_values[i]), p);
    }
    out.put("\"/>");
  };
  // A luminance mask is first reduced to grey, then the same table is applied to red, green and
  // blue, with alpha kept. Neither primitive names an input, so the first reads the source graphic
  // and the second reads the first one's result.
  if (mask.mask_type == "luminance") {
    put_indent(out, 3);
    out.put(
        "<feColorMatrix type=\"matrix\" values=\"0.2126 0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 "
        "0.2126 0.7152 0.0722 0 0 0 0 0 1 0\"/>\n");
    put_indent(out, 3);
    out.put("<feComponentTransfer>");
    put_table("feFuncR");
    put_table("feFuncG");
    put_table("feFuncB");
    out.put("</feComponentTransfer>\n");
  } else {
    // For other mask types the coverage is in alpha, so only that channel goes through the table.
    put_indent(out, 3);
    out.put("<feComponentTransfer>");
    put_table("feFuncA");
    out.put("</feComponentTransfer>\n");
  }
  put_indent(out, 2);
  out.put("</filter>\n");
}

std::optional<std::array<double, 3>> parse_hex_rgb(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // The three-digit shorthand is refused as well, and the caller must choose a fallback.
  if (text.size() != 6) return std::nullopt;
  std::array<double, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = ascii_hex_value(text[2 * i]);
    const int lo = ascii_hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The floating-point divisor avoids integer division: "80" gives 128 / 255, about 0.502.
    rgb[i] = (hi * 16 + lo) / 255.0;
  }
  return rgb;
}

}  // namespace lq
