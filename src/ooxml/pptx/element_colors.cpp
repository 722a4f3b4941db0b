// The colour, fill, line, effect, picture and media rows of the start-element handler, and
// the colour-model operations on the places a colour can be written to: the shape fill,
// the line, the run fill, the gradient stops, the pattern colours, the shadow and glow
// records and the image colour effects.
#include <algorithm>
#include <cmath>

#include "ooxml/drawingml/color.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

// Routes the colour-related start elements of a slide to the place they paint, chosen from the
// open ancestors in the element stack. A container element such as pattFill, outerShdw, gs or
// duotone first creates a record or sets a position on the shape; the colour inside it then fills
// that record, and alpha and modifier elements adjust what the colour wrote. The code therefore
// depends on document order, and "the last stop" or "the last image effect" means the one being
// read. apply_slide_paint_element is the entry point and reports whether it took the element.
std::int64_t int_attr(const xml::XmlTag& tag, std::string_view name, std::int64_t fallback) {
  return xml::attr_i64(xml::attr_local(tag, name), fallback);
}

bool in_run_properties(const dml::ElementStack& a) { return a.has("rPr") || a.has("defRPr") || a.has("endParaRPr"); }

// Run properties are tested first because they can hold an a:ln of their own, which would
// otherwise be taken for the shape's line. Fill is what remains when no ancestor says otherwise.
ColorTarget color_target_of(const dml::ElementStack& a) {
  if (in_run_properties(a)) {
    // The run's highlight is drawn behind it; its underline and outline colours paint
    // nothing that is drawn, and least of all the text or the shape's own line.
    if (a.has("highlight")) return ColorTarget::Highlight;
    return is_run_text_color_context(a) ? ColorTarget::Text : ColorTarget::None;
  }
  if (a.has("ln")) return ColorTarget::Line;
  if (a.has("buClr")) return ColorTarget::Text;
  return ColorTarget::Fill;
}

// Gives a pointer into the shape or run, or null when the owner is absent or the target paints
// nothing. Callers treat null as "drop this colour".
Paint* target_paint(SlideShape* shape, TextRun* run, ColorTarget target) {
  switch (target) {
    case ColorTarget::Fill: return shape ? &shape->fill : nullptr;
    case ColorTarget::Line: return shape ? &shape->line.paint : nullptr;
    case ColorTarget::Text: return run ? &run->fill : nullptr;
    case ColorTarget::Highlight:
      // Only the highlight of a run being read is kept (a:defRPr and a:endParaRPr have none
      // to draw).
      if (!shape || !run) return nullptr;
      // Created on first use as PaintNone so that there is a paint to point at; push_run treats a
      // highlight that is still PaintNone as no highlight.
      if (!shape->run_highlight) shape->run_highlight = Paint(PaintNone{});
      return &*shape->run_highlight;
    case ColorTarget::None: return nullptr;
  }
  return nullptr;
}

// The colour slot of the shape's pattern fill that fgClr or bgClr names.
std::optional<dml::ColorSlot> pattern_color_target(SlideShape* shape, const dml::ElementStack& a) {
  if (!shape || !shape->pattern_fill) return std::nullopt;
  auto& p = *shape->pattern_fill;
  if (a.has("fgClr")) return dml::ColorSlot{&p.fg_color, &p.fg_opacity};
  if (a.has("bgClr")) return dml::ColorSlot{&p.bg_color, &p.bg_opacity};
  return std::nullopt;
}

// Finds the colour of the shadow record that outerShdw created earlier: the text's inside run
// properties, the shape's elsewhere. Without such a record, or below hiddenEffects, the colour is
// dropped.
std::optional<dml::ColorSlot> shadow_color_target(SlideShape* shape, const dml::ElementStack& a) {
  if (!shape || a.has("hiddenEffects")) return std::nullopt;
  if (in_run_properties(a)) {
    if (!shape->text_shadow) return std::nullopt;
    return dml::ColorSlot{&shape->text_shadow->color, &shape->text_shadow->opacity};
  }
  if (!shape->shadow) return std::nullopt;
  return dml::ColorSlot{&shape->shadow->shadow.color, &shape->shadow->shadow.opacity};
}

// The glow counterpart of shadow_color_target, with the same choice between text and shape.
std::optional<dml::ColorSlot> glow_color_target(SlideShape* shape, const dml::ElementStack& a) {
  if (!shape || a.has("hiddenEffects")) return std::nullopt;
  auto& g = in_run_properties(a) ? shape->text_glow : shape->glow;
  if (!g) return std::nullopt;
  return dml::ColorSlot{&g->color, &g->opacity};
}

// Writes to the effect added last, which is the one whose children are being read. In a duotone
// the first colour is the dark end and later ones the light end, counted by duotone_color_count.
void set_image_effect_color(SlideShape* shape, const dml::ElementStack& a, std::string color) {
  if (!shape || shape->image_effects.empty()) return;
  auto& last = shape->image_effects.back();
  if (a.has("duotone")) {
    if (auto* d = std::get_if<EffectDuotone>(&last)) {
      (shape->duotone_color_count == 0 ? d->dark : d->light) = std::move(color);
      // Stops at the maximum instead of wrapping to 0, which would send a later colour to the dark
      // end.
      if (shape->duotone_color_count < UINT32_MAX) ++shape->duotone_color_count;
    }
    return;
  }
  if (auto* c = std::get_if<EffectColorChange>(&last)) {
    if (a.has("clrFrom"))
      c->from = std::move(color);
    else if (a.has("clrTo"))
      c->to = std::move(color);
  }
}

void transform_image_effect_color(SlideShape* shape, const dml::ElementStack& a, std::string_view name,
                                  std::int64_t val) {
  if (!shape || shape->image_effects.empty()) return;
  // The colours of these effects are plain colour strings with no opacity beside them for an alpha
  // modifier to act on.
  if (name == "alphaOff" || name == "alphaMod") return;
  auto& last = shape->image_effects.back();
  if (a.has("duotone")) {
    if (auto* d = std::get_if<EffectDuotone>(&last)) {
      // The count was already raised when the colour was set: 1 means the dark colour is being
      // modified, 2 or more the light one.
      auto& slot = shape->duotone_color_count > 1 ? d->light : d->dark;
      slot = dml::apply_color_transform(slot, name, val);
    }
    return;
  }
  if (auto* c = std::get_if<EffectColorChange>(&last)) {
    auto& slot = a.has("clrFrom") ? c->from : c->to;
    slot = dml::apply_color_transform(slot, name, val);
  }
}

// Only the replacement colour (clrTo) has an opacity; an alpha under clrFrom or in a duotone
// changes nothing.
void set_color_change_opacity(std::vector<ImageEffect>& effects, const dml::ElementStack& a, double value) {
  if (!a.has("clrTo") || effects.empty()) return;
  if (auto* c = std::get_if<EffectColorChange>(&effects.back())) c->to_opacity = dml::clamp_opacity(value);
}

// Whether colours and modifiers here belong to the shape's fill gradient. A gradient of the
// line or of the text has no stops of its own: its colours paint the line or the text solid
// instead of joining the stops of the shape's fill.
bool in_fill_gradient(const dml::ElementStack& a, ColorTarget target) {
  return target == ColorTarget::Fill && a.has("gradFill");
}

// The tests run from the innermost special owner to the general case, since a colour below a
// pattern, shadow or glow would otherwise be classed by color_target_of as plain fill, line or
// text and repaint it.
void apply_color_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& a, SlideShape* shape,
                         TextRun* run, const PresentationTheme& theme, std::optional<std::string>& background_color) {
  auto color = base_color_of(tag, name, theme);
  if (!color) return;
  // Comes before the other owners, so colours inside a picture's effects never reach the shape's
  // fill.
  if (a.has("clrChange") || a.has("duotone")) {
    set_image_effect_color(shape, a, std::move(*color));
    return;
  }
  if (name == "prstClr") return;
  if (a.has("pattFill")) {
    if (auto slot = pattern_color_target(shape, a)) *slot->color = std::move(*color);
    return;
  }
  if (name == "sysClr") return;
  if (a.has("outerShdw")) {
    if (auto slot = shadow_color_target(shape, a)) *slot->color = std::move(*color);
    return;
  }
  if (a.has("glow")) {
    if (auto slot = glow_color_target(shape, a)) *slot->color = std::move(*color);
    return;
  }
  // Colours inside the shape's style references do not overwrite paints the shape states itself.
  if (a.has("style")) return;
  const ColorTarget target = color_target_of(a);
  // p:bgRef names a background fill of the theme by its colour; the colour itself is what a
  // plain (solid) background style paints.
  if (a.has("bgPr") || a.has("bgRef")) background_color = *color;
  if (in_fill_gradient(a, target))
    push_gradient_stop(shape, std::move(*color));
  else
    apply_solid_color(shape, run, target, std::move(*color));
}

// The val is in thousandths of a percent: 50000 gives 0.5, and a missing val means opaque. It sets
// the opacity outright, whereas alphaOff and alphaMod go through apply_modifier_element and change
// the existing one.
void apply_alpha_element(const xml::XmlTag& tag, const dml::ElementStack& a, SlideShape* shape, TextRun* run) {
  const double value = static_cast<double>(int_attr(tag, "val", 100000)) / 100000.0;
  if (a.has("clrChange") || a.has("duotone")) {
    if (shape) set_color_change_opacity(shape->image_effects, a, value);
    return;
  }
  const ColorTarget target = color_target_of(a);
  if (in_fill_gradient(a, target)) {
    // Stop opacities are clamped as every other opacity: an alpha above 100% is opaque.
    if (shape && !shape->gradient_stops.empty()) shape->gradient_stops.back().opacity = dml::clamp_opacity(value);
    return;
  }
  std::optional<dml::ColorSlot> slot;
  if (a.has("pattFill"))
    slot = pattern_color_target(shape, a);
  else if (a.has("outerShdw"))
    slot = shadow_color_target(shape, a);
  else if (a.has("glow"))
    slot = glow_color_target(shape, a);
  else if (a.has("style"))
    return;
  else {
    set_target_opacity(shape, run, target, value);
    return;
  }
  // The slot is empty when the record was never created, and the alpha is then dropped.
  if (slot) *slot->opacity = dml::clamp_opacity(value);
}

// Follows the same order of owners as apply_alpha_element, so a modifier lands on the colour its
// parent element has just written. Keep the two in step when an owner is added.
void apply_modifier_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& a,
                            SlideShape* shape, TextRun* run) {
  const std::int64_t val = int_attr(tag, "val", 0);
  if (a.has("clrChange") || a.has("duotone")) {
    transform_image_effect_color(shape, a, name, val);
    return;
  }
  std::optional<dml::ColorSlot> slot;
  if (a.has("pattFill"))
    slot = pattern_color_target(shape, a);
  else if (a.has("outerShdw"))
    slot = shadow_color_target(shape, a);
  else if (a.has("glow"))
    slot = glow_color_target(shape, a);
  else if (a.has("style"))
    return;
  else {
    const ColorTarget target = color_target_of(a);
    transform_target_color(shape, run, target, name, val, in_fill_gradient(a, target));
    return;
  }
  if (slot) dml::apply_color_modifier(*slot, name, val);
}

// Dash lengths are multiples of the line width, so the width must already be read; it is, because
// prstDash is a child of ln. At width 2, dash gives {8, 6} and dashDot {8, 4, 2, 4}. Values not
// listed clear the array.
void apply_dash(const xml::XmlTag& tag, SlideShape& s) {
  // The floor keeps the pattern from shrinking to nothing on very thin lines.
  const double w = std::max(s.line.width, 0.25);
  const std::string val = xml::attr_local(tag, "val").value_or("");
  if (val == "dot" || val == "sysDot")
    s.line.dash_array = {w, 2 * w};
  else if (val == "dash" || val == "sysDash")
    s.line.dash_array = {4 * w, 3 * w};
  else if (val == "dashDot")
    s.line.dash_array = {4 * w, 2 * w, w, 2 * w};
  else
    s.line.dash_array.clear();
}

double clamp_unit(double v) { return std::min(std::max(v, -1.0), 1.0); }

}  // namespace

// The colour before any modifiers, or nothing if the name is not a colour element. Scheme names
// are looked up in theme.colors, the table apply_colour_map rewrites, so the slide's mapped theme
// belongs here.
std::optional<std::string> base_color_of(const xml::XmlTag& tag, std::string_view name,
                                         const PresentationTheme& theme) {
  if (name == "srgbClr") return xml::attr_hex_color(xml::attr_local(tag, "val").value_or(""), "#000000");
  if (name == "schemeClr") return dml::resolve_scheme_color(theme.colors, xml::attr_local(tag, "val").value_or(""));
  if (name == "sysClr") {
    // lastClr holds the colour value last used, while val usually holds a system colour's name
    // such as windowText, which is not a hex colour.
    auto v = xml::attr_local(tag, "lastClr");
    if (!v) v = xml::attr_local(tag, "val");
    return xml::attr_hex_color(v.value_or(""), "#000000");
  }
  if (name == "prstClr") return dml::preset_color_hex(xml::attr_local(tag, "val").value_or(""));
  return std::nullopt;
}

bool is_run_text_color_context(const dml::ElementStack& a) {
  return !(a.has("uFill") || a.has("uFillTx") || a.has("uLn") || a.has("uLnTx") || a.has("ln") || a.has("highlight"));
}

// Keeps highlights and marks aligned with runs by index while storing nothing for plain runs. If
// only the third run is highlighted, runs.size() is 2, the list is padded to two empty entries and
// the highlight lands at index 2. Both lists can therefore be shorter than runs, and readers must
// check the length.
void ParagraphProps::push_run(TextRun run, std::optional<Paint> highlight, RunMarks run_marks) {
  if (highlight && !std::holds_alternative<PaintNone>(*highlight)) {
    highlights.resize(runs.size());
    highlights.push_back(std::move(highlight));
  }
  if (!run_marks.empty()) {
    marks.resize(runs.size());
    marks.push_back(run_marks);
  }
  // Last, because the padding above uses the number of runs before this one.
  runs.push_back(std::move(run));
}

// Replaces whatever paint was there and resets its opacity to 1, so an alpha must be applied after
// its colour.
void apply_solid_color(SlideShape* shape, TextRun* run, ColorTarget target, std::string color) {
  if (Paint* p = target_paint(shape, run, target)) *p = solid_paint(std::move(color), 1);
}

// A gradient gets the same opacity on all its stops; a paint of any other kind, such as PaintNone,
// is left alone.
void set_paint_opacity(Paint& paint, double value) {
  value = dml::clamp_opacity(value);
  if (auto* s = std::get_if<PaintSolid>(&paint))
    s->opacity = value;
  else if (auto* r = std::get_if<PaintPatternRef>(&paint))
    r->opacity = value;
  else if (auto* l = std::get_if<PaintLinearGradient>(&paint))
    for (auto& st : l->stops) st.opacity = value;
  else if (auto* g = std::get_if<PaintRadialGradient>(&paint))
    for (auto& st : g->stops) st.opacity = value;
}

void set_target_opacity(SlideShape* shape, TextRun* run, ColorTarget target, double value) {
  if (Paint* p = target_paint(shape, run, target)) set_paint_opacity(*p, value);
}

// Applies one modifier to the colour already in place. Modifiers add up in document order, each
// working on the result of the one before.
void transform_target_color(SlideShape* shape, TextRun* run, ColorTarget target, std::string_view name,
                            std::int64_t val, bool inside_gradient) {
  const bool alpha = name == "alphaOff" || name == "alphaMod";
  if (inside_gradient) {
    // Inside the fill gradient only the newest stop is meant, as the modifier is a child of that
    // stop's colour.
    if (!shape || shape->gradient_stops.empty()) return;
    auto& stop = shape->gradient_stops.back();
    if (alpha)
      stop.opacity = dml::apply_alpha_modifier(name, stop.opacity, val);
    else
      stop.color = dml::apply_color_transform(stop.color, name, val);
    return;
  }
  Paint* p = target_paint(shape, run, target);
  if (!p) return;
  auto on_stops = [&](std::vector<GradientStop>& stops) {
    for (auto& st : stops) {
      if (alpha)
        st.opacity = dml::apply_alpha_modifier(name, st.opacity, val);
      else
        st.color = dml::apply_color_transform(st.color, name, val);
    }
  };
  if (auto* s = std::get_if<PaintSolid>(p)) {
    if (alpha)
      s->opacity = dml::apply_alpha_modifier(name, s->opacity, val);
    else
      s->color = dml::apply_color_transform(s->color, name, val);
  } else if (auto* l = std::get_if<PaintLinearGradient>(p)) {
    on_stops(l->stops);
  } else if (auto* g = std::get_if<PaintRadialGradient>(p)) {
    on_stops(g->stops);
  } else if (auto* r = std::get_if<PaintPatternRef>(p)) {
    // A pattern reference carries no colour of its own here, so only alpha modifiers affect it.
    if (alpha) r->opacity = dml::apply_alpha_modifier(name, r->opacity, val);
  }
}

void push_gradient_stop(SlideShape* shape, std::string color) {
  if (!shape) return;
  GradientStop stop;
  // The position comes from the enclosing gs element, read before its colour; with none recorded
  // the stop sits at 0.
  stop.offset = std::min(std::max(shape->gradient_stop_position.value_or(0.0), 0.0), 1.0);
  // The min and max above let a NaN through, because comparisons with it are false.
  if (std::isnan(stop.offset)) stop.offset = 0;
  stop.color = std::move(color);
  stop.opacity = 1;
  shape->gradient_stops.push_back(std::move(stop));
}

// True means the element was consumed, false leaves it to the caller. Colours, alphas and
// modifiers are handled even without a shape, since a slide background has none; everything after
// that needs one.
bool apply_slide_paint_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& a,
                               SlideShape* shape, TextRun* run, const PresentationTheme& theme,
                               std::optional<std::string>& background_color) {
  if (name == "srgbClr" || name == "schemeClr" || name == "sysClr" || name == "prstClr") {
    apply_color_element(tag, name, a, shape, run, theme, background_color);
    return true;
  }
  if (name == "alpha") {
    apply_alpha_element(tag, a, shape, run);
    return true;
  }
  if (dml::is_color_modifier_name(name)) {
    apply_modifier_element(tag, name, a, shape, run);
    return true;
  }
  if (!shape) return false;
  SlideShape& s = *shape;
  if (name == "noFill") {
    const ColorTarget target = color_target_of(a);
    if (target == ColorTarget::Fill) {
      s.fill = PaintNone{};
      // Stops collected earlier go too, so no gradient is left beside the empty fill.
      s.gradient_stops.clear();
    } else if (target == ColorTarget::Line) {
      s.line.paint = PaintNone{};
    }
  } else if (name == "gs" && a.has("gradFill")) {
    // Only the position is noted (50000 is 0.5); the stop itself is added when its colour arrives.
    s.gradient_stop_position = static_cast<double>(int_attr(tag, "pos", 0)) / 100000.0;
  } else if (name == "lin" && a.has("gradFill")) {
    // Angles are in 60000ths of a degree: 5400000 is 90.
    s.gradient_angle = static_cast<double>(int_attr(tag, "ang", 0)) / 60000.0;
    s.gradient_kind = "linear";
  } else if (name == "path" && a.has("gradFill") && !(a.has("pathLst") && a.has("custGeom"))) {
    s.gradient_kind = xml::attr_local(tag, "path").value_or("circle");
  } else if (name == "pattFill") {
    // A fresh record, so nothing of an earlier pattern survives; it must exist before fgClr and
    // bgClr are read.
    PatternFillColors p;
    p.preset = xml::attr_local(tag, "prst").value_or("");
    s.pattern_fill = std::move(p);
  } else if (in_run_properties(a) && (name == "ln" || name == "prstDash" || name == "round" || name == "bevel" ||
                                      name == "headEnd" || name == "tailEnd")) {
    // The outline of the text (a:ln inside run properties) is not the shape's line.
  } else if (name == "ln") {
    // A width of 0 is a hairline: the thinnest line the device draws, shown, not hidden.
    const auto w = int_attr(tag, "w", 12700);
    // Without a w attribute the line is 12700 EMU, or 1 point, wide.
    s.line.width = w > 0 ? static_cast<double>(w) / 12700.0 : kHairlineWidth;
  } else if ((name == "headEnd" || name == "tailEnd") && a.has("ln")) {
    auto& end = name == "headEnd" ? s.head_end : s.tail_end;
    end.type = xml::attr_local(tag, "type").value_or("none");
    end.w = xml::attr_local(tag, "w").value_or("med");
    end.len = xml::attr_local(tag, "len").value_or("med");
  } else if (name == "prstDash") {
    apply_dash(tag, s);
  } else if (name == "round" && a.has("ln")) {
    s.line.line_join = LineJoin::Round;
  } else if (name == "bevel") {
    s.line.line_join = LineJoin::Bevel;
  } else if (name == "effectLst") {
    // Even an empty list counts: it says the shape has its own effects, which stops effectRef
    // below from adding the theme's. This works because spPr precedes style in a shape.
    if (a.has("spPr") && !in_run_properties(a) && !a.has("style")) s.has_effect_list = true;
  } else if (name == "outerShdw" && a.has("effectLst")) {
    auto shadow = dml::read_outer_shadow(tag);
    if (in_run_properties(a))
      s.text_shadow = shadow.shadow;
    else if (a.has("spPr"))
      s.shadow = shadow;
  } else if (name == "glow" && a.has("effectLst")) {
    auto glow = dml::read_glow(tag);
    if (in_run_properties(a))
      s.text_glow = glow;
    else if (a.has("spPr"))
      s.glow = glow;
  } else if (name == "effectRef" && a.has("style") && !s.has_effect_list) {
    const auto idx = int_attr(tag, "idx", 0);
    // The index is 1-based and 0 means no effect: idx 2 takes effect_styles[1]. An index past the
    // end is ignored.
    if (idx >= 1 && static_cast<std::uint64_t>(idx) <= theme.effect_styles.size()) {
      const auto& style = theme.effect_styles[static_cast<std::size_t>(idx - 1)];
      if (!s.shadow) s.shadow = style.outer_shadow;
      if (!s.glow) s.glow = style.glow;
    }
  } else if (name == "blip" || name == "svgBlip") {
    // An svgBlip sits in the extension list of its blip and so is read later; its id replaces that
    // of the raster picture.
    auto id = xml::attr_local(tag, "embed");
    if (!id) id = xml::attr_local(tag, "link");
    if (id && !id->empty()) s.image_rel_id = std::move(*id);
  } else if (name == "srcRect" && a.has("blipFill")) {
    // Left, top, right and bottom as fractions of the picture, 25000 being 0.25. Negative values
    // pass through unclamped.
    s.crop = std::array<double, 4>{
        static_cast<double>(int_attr(tag, "l", 0)) / 100000.0, static_cast<double>(int_attr(tag, "t", 0)) / 100000.0,
        static_cast<double>(int_attr(tag, "r", 0)) / 100000.0, static_cast<double>(int_attr(tag, "b", 0)) / 100000.0};
  } else if (name == "duotone" && a.has("blip")) {
    s.image_effects.emplace_back(EffectDuotone{"#000000", "#FFFFFF"});
    // Restarts the count so that this duotone's first colour goes to the dark end, even after an
    // earlier duotone.
    s.duotone_color_count = 0;
  } else if (name == "alphaModFix" && a.has("blip")) {
    s.image_opacity = dml::clamp_opacity(static_cast<double>(int_attr(tag, "amt", 100000)) / 100000.0);
  } else if (name == "grayscl" && a.has("blip")) {
    s.image_effects.emplace_back(EffectGrayscale{});
  } else if (name == "lum" && a.has("blip")) {
    s.image_effects.emplace_back(
        EffectLuminance{clamp_unit(static_cast<double>(int_attr(tag, "bright", 0)) / 100000.0),
                        clamp_unit(static_cast<double>(int_attr(tag, "contrast", 0)) / 100000.0)});
  } else if (name == "clrChange" && a.has("blip")) {
    s.image_effects.emplace_back(EffectColorChange{"#000000", "#000000", 1});
  } else if (name == "media" && a.has("nvPr")) {
    if (auto embed = xml::attr_local(tag, "embed")) {
      // The embedded id replaces a link read earlier, but a kind already set by audioFile or
      // videoFile stays.
      s.media_rel_id = std::move(*embed);
      if (s.media_kind.empty()) s.media_kind = "video";
    }
  } else if (name == "videoFile" || name == "audioFile") {
    s.media_rel_id = xml::attr_local(tag, "link").value_or("");
    s.media_kind = name == "videoFile" ? "video" : "audio";
  } else {
    return false;
  }
  return true;
}

}  // namespace lq::pptx
