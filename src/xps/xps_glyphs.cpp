// The Glyphs marking: in an embedded font the page's loader opened, the outlines of its
// glyphs at their advances (xps_fonts.cpp) with its UnicodeString as the text layer over
// them; otherwise one text node with one run in the fallback family at the element's em size,
// placed at its baseline origin.
#include <cmath>

#include "fonts/glyph_program.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"

namespace lq::xps {
namespace {

// Draws the element as its font's outlines and records its text layer; false when it has
// no loaded font or the font cannot draw it (it is then set as text).
Result<bool> draw_xps_glyph_outlines(XpsPageState& state, XpsGlyphsState& glyphs) {
  // A false from here on sends close_xps_glyphs to its text route. Nothing in the page state has
  // changed by the last of these returns, so the fallback starts clean.
  if (state.font_map == nullptr) return false;
  // The key is the FontUri text as written, a '#' face index included, which is how
  // load_xps_page_fonts files its faces.
  const auto found = state.font_map->find(glyphs.font_uri);
  if (found == state.font_map->end() || !found->second) return false;
  std::optional<XpsGlyphOutline> outline = outline_xps_glyphs(*found->second, *glyphs.unicode_string, glyphs.indices);
  if (!outline) return false;
  const std::string id = "xps-glyphs-" + std::to_string(state.shape_count + 1);
  const double em = glyphs.em_size;
  // Outline coordinates are in ems with y up, so this scales by the em size and flips y: at em 12
  // and origin (100, 200), the point (0.5, 1) lands on (106, 188).
  const Transform glyph_space = {em, 0, 0, -em, glyphs.origin_x, glyphs.origin_y};
  // The text layer: the element's characters along its baseline, at the glyphs' pens when
  // each glyph draws one character.
  TextLayerRun run;
  run.text = *glyphs.unicode_string;
  run.advance = outline->advance * em;
  run.font_size = em;
  // No em scale here, unlike the path's transform: the run's advance, size and offsets are
  // multiplied by the em already.
  run.transform = compose_xps_transform(glyphs.render_transform, {1, 0, 0, 1, glyphs.origin_x, glyphs.origin_y});
  // A cluster or surplus Indices entries break the match of pens to characters (a (2:1) ligature
  // has one pen for two characters), so the run then keeps only its total advance.
  if (outline->by_character) {
    for (const double pen : outline->pens) run.offsets.push_back(pen * em);
    run.uneven = glyphs.has_indices;
  }
  state.outline_bytes = sat_add(state.outline_bytes, outline->path_data.size());
  if (state.outline_bytes > kMaxPageOutlineBytes) {
    return ConvertError::limit("XPS page glyph outlines exceed " + std::to_string(kMaxPageOutlineBytes) + " bytes");
  }
  if (outline->path_data.empty()) return true;  // blank glyphs only: nothing drawn
  PathNode path;
  path.id = id;
  path.d = std::move(outline->path_data);
  path.fill_rule = "nonzero";
  // Gradient points come in the marking's space but the path is filled in glyph space, hence the
  // inverse: at em 10 and origin (100, 200), the point (105, 200) becomes (0.5, 0). Without an
  // inverse the plain fill is used.
  const std::optional<Transform> to_glyph_space = invert_xps_transform(glyph_space);
  path.fill = glyphs.fill_gradient && to_glyph_space ? resolve_xps_gradient(*glyphs.fill_gradient, *to_glyph_space)
                                                     : glyphs.fill;
  path.stroke = no_stroke();
  // The glyph space applies first, then the element's own RenderTransform.
  path.transform = compose_xps_transform(glyphs.render_transform, glyph_space);
  path.meta.kind = "xps:glyphs-outline";
  path.meta.semantic_role = "text";
  path.meta.alt_text = *glyphs.unicode_string;
  if (glyphs.opacity < 1) {
    // The element's opacity on a group of its own: a path carries no opacity.
    GroupNode group;
    group.id = id + "-g";
    group.opacity = glyphs.opacity;
    group.nodes.emplace_back(std::move(path));
    // The clip goes on the outermost node only, here the group and otherwise the path.
    group.clip_id = glyphs.clip_id;
    LQ_TRY(push_xps_node(state, Node(std::move(group))));
  } else {
    path.clip_id = glyphs.clip_id;
    LQ_TRY(push_xps_node(state, Node(std::move(path))));
  }
  // Added after the push, so a refused node leaves no run behind; the id is that of the path even
  // when a group wraps it.
  state.text_layer.add(id, std::move(run));
  return true;
}

}  // namespace

// Reads the attributes only. Drawing waits for close_xps_glyphs, because a Glyphs.Fill child may
// still replace the fill; an empty element has no children and closes at once.
Status start_xps_glyphs(XpsPageState& state, const xml::XmlTag& tag, bool is_empty) {
  if (state.path || state.glyphs) return ConvertError::invalid("nested XPS Path/Glyphs markings are unsupported");
  if (xml::attr_local(tag, "OpacityMask")) {
    add_xps_page_warning(state, "XPS Glyphs OpacityMask properties are not applied");
  }
  XpsGlyphsState glyphs;
  LQ_ASSIGN_OR_RETURN(std::optional<double> em,
                      parse_xps_number(xml::attr_local(tag, "FontRenderingEmSize"), "FontRenderingEmSize"));
  // A missing size becomes 0, which the close omits with a warning.
  glyphs.em_size = em.value_or(0);
  const auto simulations = xml::attr_local(tag, "StyleSimulations");
  if (simulations == "BoldSimulation" || simulations == "BoldItalicSimulation") glyphs.bold = true;
  if (simulations == "ItalicSimulation" || simulations == "BoldItalicSimulation") glyphs.italic = true;
  const auto bidi = xml::attr_local(tag, "BidiLevel");
  if (xml::attr_local(tag, "IsSideways") == "true" || (bidi && *bidi != "0")) {
    add_xps_page_warning(state, "XPS sideways or bidirectional Glyphs positioning is approximated");
  }
  glyphs.unicode_string = xml::attr_local(tag, "UnicodeString");
  if (auto uri = xml::attr_local(tag, "FontUri")) {
    glyphs.has_font_uri = true;
    glyphs.font_uri = std::move(*uri);
  }
  LQ_ASSIGN_OR_RETURN(std::optional<double> x, parse_xps_number(xml::attr_local(tag, "OriginX"), "OriginX"));
  LQ_ASSIGN_OR_RETURN(std::optional<double> y, parse_xps_number(xml::attr_local(tag, "OriginY"), "OriginY"));
  glyphs.origin_x = x.value_or(0);
  glyphs.origin_y = y.value_or(0);
  glyphs.fill = parse_xps_brush_attr(xml::attr_local(tag, "Fill"), state);
  LQ_ASSIGN_OR_RETURN(glyphs.opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
  LQ_ASSIGN_OR_RETURN(glyphs.render_transform, parse_xps_render_transform(xml::attr_local(tag, "RenderTransform")));
  // Must follow the RenderTransform, which the clip takes as its own transform.
  LQ_ASSIGN_OR_RETURN(glyphs.clip_id, add_xps_clip(state, xml::attr_local(tag, "Clip"), glyphs.render_transform));
  if (auto indices = xml::attr_local(tag, "Indices")) {
    glyphs.has_indices = true;
    glyphs.indices = std::move(*indices);
  }
  // Stored only once every attribute has parsed, so an error above leaves no half-read marking
  // open.
  state.glyphs = std::move(glyphs);
  if (is_empty) return close_xps_glyphs(state);
  return ok_status();
}

// Needs an open marking, as state.glyphs is dereferenced unchecked. It is taken out and reset
// first, so every return, errors included, lets the next marking start.
Status close_xps_glyphs(XpsPageState& state) {
  XpsGlyphsState glyphs = std::move(*state.glyphs);
  state.glyphs.reset();
  // Written as a negated test so that a NaN size is omitted too.
  if (!glyphs.unicode_string || !(glyphs.em_size > 0)) {
    add_xps_page_warning(state, "XPS Glyphs without UnicodeString or positive FontRenderingEmSize were omitted");
    return ok_status();
  }
  if (glyphs.em_size > kMaxCoordinate || std::fabs(glyphs.origin_x) > kMaxCoordinate ||
      std::fabs(glyphs.origin_y) > kMaxCoordinate) {
    return ConvertError::invalid("XPS Glyphs geometry is outside the supported finite range");
  }
  // Counted before the route is chosen, since outlines and fallback text both carry the string.
  state.text_bytes = sat_add(state.text_bytes, glyphs.unicode_string->size());
  if (state.text_bytes > kMaxPageTextBytes) {
    return ConvertError::limit("XPS page text exceeds " + std::to_string(kMaxPageTextBytes) + " bytes");
  }
  LQ_ASSIGN_OR_RETURN(const bool outlined, draw_xps_glyph_outlines(state, glyphs));
  if (outlined) return ok_status();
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
  // The text node stays in the marking's space, its size and origin being set apart from its
  // transform, so the gradient needs no mapping.
  run.fill = glyphs.fill_gradient ? resolve_xps_gradient(*glyphs.fill_gradient, kIdentity) : std::move(glyphs.fill);
  node.runs.push_back(std::move(run));
  node.transform = glyphs.render_transform;
  node.opacity = glyphs.opacity;
  node.stroke = no_stroke();
  node.meta.kind = "xps:glyphs";
  node.clip_id = std::move(glyphs.clip_id);
  return push_xps_node(state, Node(std::move(node)));
}

}  // namespace lq::xps
