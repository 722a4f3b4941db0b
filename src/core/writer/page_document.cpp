// The frame of a page file: declaration, root element, title, description, metadata,
// background, definitions and the page's nodes.
#include <unordered_set>

#include "base/json_writer.hpp"
#include "core/writer/page_body.hpp"
#include "core/writer/page_writer.hpp"
#include "core/writer/svg_defs_writer.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "core/writer/svg_node_writer.hpp"
#include "core/writer/writer_internal.hpp"

namespace lq {

using svgw::put_attr;
using svgw::put_attr_text;
using svgw::put_indent;

namespace {

constexpr std::size_t kPageFileBuffer = 65536;

// A JSON string of the metadata, XML-escaped in text mode as it is written: the JSON escapes
// are plain ASCII, and everything between them goes through the XML escaper.
void put_metadata_json_string(OutBuffer& out, std::string_view text) {
  out.put('"');
  // The text a<b"c comes out as a&lt;b\"c: the XML escaper handles the piece before the quotation
  // mark, and the JSON escape passes as it is. An XML reader that undoes the entities gets valid
  // JSON back.
  for_each_json_string_piece(text, [&](std::string_view piece, bool escaped) {
    if (escaped) {
      out.put(piece);
    } else {
      put_xml_escaped(out, piece, false);
    }
  });
  out.put('"');
}

void write_metadata(OutBuffer& out, const Page& page) {
  put_indent(out, 1);
  out.put("<metadata id=\"lnquil-metadata\">{\"page\":");
  out.put_u64(page.number);
  out.put(",\"nodes\":");
  // Includes the nodes already turned into text in the body, so the count is the same whether a
  // page was streamed or held as a tree.
  out.put_u64(page_node_count(page));
  out.put(",\"warnings\":[");
  for (std::size_t i = 0; i < page.warnings.size(); ++i) {
    if (i > 0) out.put(',');
    put_metadata_json_string(out, page.warnings[i]);
  }
  out.put("]}</metadata>\n");
}

// One outline of a clip. Inside a clipPath SVG reads clip-rule, not fill-rule, so the fill rule is
// written under that name.
void write_clip_path_element(OutBuffer& out, std::string_view d, const Transform& transform, std::string_view fill_rule,
                             unsigned p) {
  out.put("<path d=\"");
  put_xml_escaped(out, d, true);
  out.put("\" transform=\"");
  put_svg_matrix(out, transform, p);
  out.put("\" clip-rule=\"");
  put_xml_escaped(out, fill_rule, true);
  out.put("\"/>");
}

void write_clip_paths(OutBuffer& out, const std::vector<ClipPath>& clips, unsigned p) {
  for (const ClipPath& clip : clips) {
    put_indent(out, 2);
    out.put("<clipPath id=\"");
    put_xml_escaped(out, clip.id, true);
    out.put("\" clipPathUnits=\"userSpaceOnUse\">");
    write_clip_path_element(out, clip.d, clip.transform, clip.fill_rule, p);
    // The children of one clipPath add up: a point inside any of these outlines is kept. They
    // widen the clip and do not narrow it.
    for (const ClipPathPart& part : clip.additional_paths) {
      write_clip_path_element(out, part.d, part.transform, part.fill_rule, p);
    }
    out.put("</clipPath>\n");
  }
}

Status write_masks(OutBuffer& out, const Page& page, std::string_view width, std::string_view height, unsigned p,
                   const ClipParentMap& clips, std::uint64_t& gradient_refs) {
  SvgNodeWriter writer(out, p, clips, gradient_refs, &page.glyphs);
  for (const Mask& mask : page.masks) {
    const bool transfer = !mask.transfer_values.empty();
    // Written ahead of the mask as its neighbour in the definitions. The group below refers to it
    // by the mask's id plus "-transfer", so mask "m1" needs a filter with the id "m1-transfer".
    if (transfer) write_mask_transfer_filter(out, mask, p, page.width, page.height);
    put_indent(out, 2);
    out.put("<mask");
    put_attr_text(out, "id", mask.id);
    // With user space units the mask region is the whole page. The SVG default would measure it
    // from the bounding box of the masked element.
    put_attr(out, "maskUnits", "userSpaceOnUse");
    put_attr(out, "x", "0");
    put_attr(out, "y", "0");
    put_attr(out, "width", width);
    put_attr(out, "height", height);
    out.put(" style=\"mask-type:");
    put_xml_escaped(out, mask.mask_type, true);
    out.put("\">\n");
    if (transfer) {
      put_indent(out, 3);
      out.put("<g filter=\"url(#");
      put_xml_escaped(out, mask.id, true);
      out.put("-transfer)\">\n");
    }
    // The filter's group adds a level, so the nodes sit at depth 4 inside it and at 3 without it.
    LQ_TRY(writer.write_all(mask.nodes, transfer ? 4 : 3));
    if (transfer) {
      put_indent(out, 3);
      out.put("</g>\n");
    }
    put_indent(out, 2);
    out.put("</mask>\n");
  }
  return {};
}

// The body needs no look here, because PageBody::add refuses nodes with gradients or effects.
// Nodes within masks and patterns need none either, since having a mask or pattern already answers
// true.
bool page_needs_defs(const Page& page) {
  if (!page.clips.empty() || !page.masks.empty() || !page.patterns.empty() || !page.glyphs.empty()) return true;
  for (const Node& node : page.nodes) {
    if (node_uses_gradient(node) || node_has_effects(node)) return true;
  }
  return false;
}

}  // namespace

Status write_page_svg(OutBuffer& out, const Page& page, std::uint64_t precision, bool include_metadata) {
  // Refuse over-deep trees before anything is written, so that no half document results.
  LQ_TRY(check_page_nesting(page));
  // PageBody caps its precision the same way, so streamed and held nodes round alike as long as
  // both are given the same precision.
  const unsigned p = capped_precision(precision);
  char width_buf[kNumberTextCapacity];
  char height_buf[kNumberTextCapacity];
  // Formatted once and used for the root size, the viewBox, the background and the masks, so these
  // agree to the last digit.
  const std::string_view width(width_buf, output_number_chars(width_buf, page.width, p));
  const std::string_view height(height_buf, output_number_chars(height_buf, page.height, p));

  out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  out.put(width);
  out.put("pt\" height=\"");
  out.put(height);
  out.put("pt\" viewBox=\"0 0 ");
  out.put(width);
  out.put(' ');
  out.put(height);
  out.put('"');
  put_attr_text(out, "data-source-format", page.source_format);
  out.put(" data-source-page=\"");
  out.put_u64(page.number);
  out.put('"');
  if (page.embedded_source && !page.embedded_source->empty()) put_attr_text(out, "content", *page.embedded_source);
  out.put(">\n");

  if (!page.title.empty()) {
    put_indent(out, 1);
    out.put("<title>");
    put_xml_escaped(out, page.title, false);
    out.put("</title>\n");
  }
  if (!page.description.empty()) {
    put_indent(out, 1);
    out.put("<desc>");
    put_xml_escaped(out, page.description, false);
    out.put("</desc>\n");
  }
  if (include_metadata) write_metadata(out, page);
  put_indent(out, 1);
  // SVG paints in document order, so the background has to come before the page's nodes to lie
  // beneath them.
  out.put("<rect x=\"0\" y=\"0\"");
  put_attr(out, "width", width);
  put_attr(out, "height", height);
  out.put(" fill=\"#FFFFFF\" data-role=\"page-background\"/>\n");

  // Built even when no definitions are written, since the writer of the page's nodes takes it too.
  const ClipParentMap clips = build_clip_map(page.clips);
  // Pairs with gradient_defs below: one counter runs through the references, the other through the
  // definitions. Both pass the patterns, then the masks, then the page's nodes. With two gradients
  // in patterns and one in a mask, the page's first is the fourth on both sides. Changing the
  // order on one side alone would pair nodes with the wrong gradients.
  std::uint64_t gradient_refs = 0;
  if (page_needs_defs(page)) {
    std::uint64_t gradient_defs = 0;
    put_indent(out, 1);
    out.put("<defs>\n");
    std::unordered_set<std::string_view> filtered_ids;
    write_shadow_glow_filter(out, page.nodes, p, filtered_ids, page.width, page.height);
    write_clip_paths(out, page.clips, p);
    write_glyph_outline_defs(out, page.glyphs);
    for (const Pattern& pattern : page.patterns) {
      write_gradient_defs_list(out, pattern.nodes, gradient_defs, p);
      LQ_TRY(write_pattern_def(out, pattern, gradient_refs, p, clips, &page.glyphs));
    }
    for (const Mask& mask : page.masks) write_gradient_defs_list(out, mask.nodes, gradient_defs, p);
    write_gradient_defs_list(out, page.nodes, gradient_defs, p);
    LQ_TRY(write_masks(out, page, width, height, p, clips, gradient_refs));
    put_indent(out, 1);
    out.put("</defs>\n");
  }
  // Carries gradient_refs on from the patterns and masks; starting again at zero would break the
  // pairing with the definitions.
  SvgNodeWriter writer(out, p, clips, gradient_refs, &page.glyphs);
  LQ_TRY(writer.write_all(page.nodes, 1));
  // The body's text follows the nodes still held in page.nodes and so paints over them. A producer
  // that needs drawing order kept must move its last nodes into the body as well.
  if (page.body) LQ_TRY(page.body->write_to(out));
  out.put("</svg>\n");
  return out.status();
}

Result<std::string> page_svg_string(const Page& page, std::uint64_t precision, bool include_metadata) {
  std::string text;
  StringTarget target(text);
  OutBuffer out(target, kPageFileBuffer);
  LQ_TRY(write_page_svg(out, page, precision, include_metadata));
  // write_page_svg does not flush, so up to a buffer's worth of the document's end is still in
  // out. It must reach text before text is returned.
  LQ_TRY(out.flush());
  return text;
}

}  // namespace lq
