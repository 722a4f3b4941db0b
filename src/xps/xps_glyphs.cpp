// The Glyphs marking: one text node with one run in the fallback family at the element's
// em size, placed at its baseline origin. Font programs, indices and advances are not used.
#include <cmath>

#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"

namespace lq::xps {

Status start_xps_glyphs(XpsPageState& state, const xml::XmlTag& tag, bool is_empty) {
  if (state.path || state.glyphs) return ConvertError::invalid("nested XPS Path/Glyphs markings are unsupported");
  if (xml::attr_local(tag, "Clip") || xml::attr_local(tag, "OpacityMask")) {
    add_xps_page_warning(state, "XPS Glyphs Clip and OpacityMask properties are not applied");
  }
  XpsGlyphsState glyphs;
  LQ_ASSIGN_OR_RETURN(std::optional<double> em,
                      parse_xps_number(xml::attr_local(tag, "FontRenderingEmSize"), "FontRenderingEmSize"));
  glyphs.em_size = em.value_or(0);
  const auto simulations = xml::attr_local(tag, "StyleSimulations");
  if (simulations == "BoldSimulation" || simulations == "BoldItalicSimulation") glyphs.bold = true;
  if (simulations == "ItalicSimulation" || simulations == "BoldItalicSimulation") glyphs.italic = true;
  const auto bidi = xml::attr_local(tag, "BidiLevel");
  if (xml::attr_local(tag, "IsSideways") == "true" || (bidi && *bidi != "0")) {
    add_xps_page_warning(state, "XPS sideways or bidirectional Glyphs positioning is approximated");
  }
  glyphs.unicode_string = xml::attr_local(tag, "UnicodeString");
  glyphs.has_font_uri = xml::attr_local(tag, "FontUri").has_value();
  LQ_ASSIGN_OR_RETURN(std::optional<double> x, parse_xps_number(xml::attr_local(tag, "OriginX"), "OriginX"));
  LQ_ASSIGN_OR_RETURN(std::optional<double> y, parse_xps_number(xml::attr_local(tag, "OriginY"), "OriginY"));
  glyphs.origin_x = x.value_or(0);
  glyphs.origin_y = y.value_or(0);
  glyphs.fill = parse_xps_brush_attr(xml::attr_local(tag, "Fill"), state);
  LQ_ASSIGN_OR_RETURN(glyphs.opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
  LQ_ASSIGN_OR_RETURN(glyphs.render_transform, parse_xps_render_transform(xml::attr_local(tag, "RenderTransform")));
  glyphs.has_indices = xml::attr_local(tag, "Indices").has_value();
  state.glyphs = std::move(glyphs);
  if (is_empty) return close_xps_glyphs(state);
  return ok_status();
}

Status close_xps_glyphs(XpsPageState& state) {
  XpsGlyphsState glyphs = std::move(*state.glyphs);
  state.glyphs.reset();
  if (!glyphs.unicode_string || !(glyphs.em_size > 0)) {
    add_xps_page_warning(state, "XPS Glyphs without UnicodeString or positive FontRenderingEmSize were omitted");
    return ok_status();
  }
  if (glyphs.em_size > kMaxCoordinate || std::fabs(glyphs.origin_x) > kMaxCoordinate ||
      std::fabs(glyphs.origin_y) > kMaxCoordinate) {
    return ConvertError::invalid("XPS Glyphs geometry is outside the supported finite range");
  }
  state.text_bytes = sat_add(state.text_bytes, glyphs.unicode_string->size());
  if (state.text_bytes > kMaxPageTextBytes) {
    return ConvertError::limit("XPS page text exceeds " + std::to_string(kMaxPageTextBytes) + " bytes");
  }
  if (glyphs.has_font_uri) {
    add_xps_page_warning(state, "XPS embedded fonts are not loaded; text uses a system fallback font");
  }
  if (glyphs.has_indices) {
    add_xps_page_warning(state, "XPS Glyphs indices and exact glyph advances are approximated by text metrics");
  }
  TextNode node;
  node.id = "xps-glyphs-" + std::to_string(state.shape_count + 1);
  node.x = glyphs.origin_x;
  node.y = glyphs.origin_y;
  node.anchor = TextAnchor::Start;
  TextRun run;
  run.text = std::move(*glyphs.unicode_string);
  run.font_family = "sans-serif";
  run.font_size = glyphs.em_size;
  run.bold = glyphs.bold;
  run.italic = glyphs.italic;
  run.fill = std::move(glyphs.fill);
  node.runs.push_back(std::move(run));
  node.transform = glyphs.render_transform;
  node.opacity = glyphs.opacity;
  node.stroke = no_stroke();
  node.meta.kind = "xps:glyphs";
  return push_xps_node(state, Node(std::move(node)));
}

}  // namespace lq::xps
