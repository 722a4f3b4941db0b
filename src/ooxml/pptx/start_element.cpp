// The start-element side of the slide reader: every start or empty tag that the reader does
// not handle itself writes what it says into the open shape, paragraph and run template.
// This file holds the dispatch and the frame, identity, text-body, paragraph, run and
// geometry rows; element_colors.cpp holds the colour, fill, line, effect and picture rows.
#include <algorithm>
#include <cmath>

#include "base/text_numbers.hpp"
#include "ooxml/drawingml/color.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

using dml::PathCommand;
using dml::PathCommandKind;

std::int64_t int_attr(const xml::XmlTag& tag, std::string_view name, std::int64_t fallback) {
  return xml::attr_i64(xml::attr_local(tag, name), fallback);
}

double emu(std::int64_t value) { return static_cast<double>(value) / 12700.0; }

// Gives nothing both for a missing attribute and for text that does not parse, so callers handle
// the two alike with value_or.
std::optional<double> number_attr(const xml::XmlTag& tag, std::string_view name) {
  const auto text = xml::attr_local(tag, name);
  if (!text) return std::nullopt;
  return parse_f64_text(*text);
}

void apply_typeface(const xml::XmlTag& tag, std::string_view name, TextRun& run, const PresentationTheme& theme) {
  const auto typeface = xml::attr_local(tag, "typeface");
  // An empty typeface names no font and leaves the run's font as it was.
  if (!typeface || typeface->empty()) return;
  // The Latin typeface names the font of the text; the East Asian and complex-script ones
  // stand in only for a run that names no Latin one (they follow it in the schema's order).
  if (name != "latin" && !run.font_family.empty()) return;
  run.font_family = typeface_font_family(tag, *typeface, theme);
}

// Commands that arrive while no path is open are dropped.
void append_command(SlideShape* shape, PathCommand command) {
  if (shape == nullptr || shape->custom_paths.empty()) return;
  shape->custom_paths.back().commands.push_back(std::move(command));
}

// Writes position, identity and text-body settings into the shape. True means that the tag is used
// up and no later row sees it. That includes an off or ext outside any transform, which changes
// nothing but must not be taken for something else.
bool apply_frame_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                         SlideShape& s) {
  if (name == "xfrm") {
    // Angles are in 60000ths of a degree, so 5400000 is 90 degrees.
    s.rotation = static_cast<double>(int_attr(tag, "rot", 0)) / 60000.0;
    const auto fh = xml::attr_local(tag, "flipH");
    const auto fv = xml::attr_local(tag, "flipV");
    // Without the attribute the flag is set to false, so an xfrm tag replaces earlier flips and
    // does not add to them.
    s.flip_h = fh && (*fh == "1" || *fh == "true");
    s.flip_v = fv && (*fv == "1" || *fv == "true");
  } else if (name == "off") {
    // txXfrm places the text box apart from the shape, so it fills its own fields and leaves
    // has_transform alone.
    if (ancestors.has("txXfrm")) {
      s.text_box_x = emu(int_attr(tag, "x", 0));
      s.text_box_y = emu(int_attr(tag, "y", 0));
    } else if (ancestors.has("xfrm")) {
      s.has_transform = true;
      s.x = emu(int_attr(tag, "x", 0));
      s.y = emu(int_attr(tag, "y", 0));
    }
  } else if (name == "ext") {
    if (ancestors.has("txXfrm")) {
      // A negative text box size becomes 0, whereas the shape's own size below keeps its
      // magnitude: a cx of -914400 gives a width of 72 points.
      s.text_box_width = emu(std::max<std::int64_t>(int_attr(tag, "cx", 0), 0));
      s.text_box_height = emu(std::max<std::int64_t>(int_attr(tag, "cy", 0), 0));
    } else if (ancestors.has("xfrm")) {
      s.has_transform = true;
      // The magnitude of the smallest integer has no positive counterpart; it is far beyond
      // any page anyway.
      const auto cx = int_attr(tag, "cx", 0), cy = int_attr(tag, "cy", 0);
      s.width = std::fabs(static_cast<double>(cx)) / 12700.0;
      s.height = std::fabs(static_cast<double>(cy)) / 12700.0;
    }
  } else if (name == "cNvPr") {
    s.name = xml::attr_local(tag, "name").value_or("");
    s.description = xml::attr_local(tag, "descr").value_or("");
  } else if (name == "ph") {
    s.placeholder_key = placeholder_key(tag);
    s.placeholder_type = xml::attr_local(tag, "type").value_or("body");
  } else if (name == "normAutofit" && ancestors.has("bodyPr")) {
    // Both attributes are in thousandths of a percent: a fontScale of 62500 gives 0.625, and a
    // lnSpcReduction of 20000 gives 0.2. The clamps below keep the font scale above zero and the
    // reduction short of the whole line.
    const double scale = static_cast<double>(int_attr(tag, "fontScale", 100000)) / 100000.0;
    const double reduction = static_cast<double>(int_attr(tag, "lnSpcReduction", 0)) / 100000.0;
    s.font_scale = std::min(std::max(scale, 0.01), 1.0);
    s.line_space_reduction = std::min(std::max(reduction, 0.0), 0.9);
  } else if (name == "txXfrm") {
    s.text_rotation = static_cast<double>(int_attr(tag, "rot", 0)) / 60000.0;
  } else if (name == "bodyPr") {
    s.text_anchor = xml::attr_local(tag, "anchor").value_or("");
    s.no_wrap = xml::attr_local(tag, "wrap").value_or("") == "none";
    // A missing inset takes the format's default: 91440 EMU, or 7.2 points, at the sides, and
    // 45720 EMU, or 3.6 points, at the top and bottom.
    s.inset_left = emu(int_attr(tag, "lIns", 91440));
    s.inset_right = emu(int_attr(tag, "rIns", 91440));
    s.inset_top = emu(int_attr(tag, "tIns", 45720));
    s.inset_bottom = emu(int_attr(tag, "bIns", 45720));
  } else {
    return false;
  }
  return true;
}

// Reads preset and custom geometry. Recognised tags return true even without an open shape, so
// that they don't fall through to the paint rows.
bool apply_geometry_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                            SlideShape* shape) {
  if (name == "prstGeom") {
    if (shape) shape->preset_geometry = xml::attr_local(tag, "prst").value_or("rect");
    return true;
  }
  if (name == "custGeom") {
    if (shape) shape->custom_geometry = true;
    return true;
  }
  if (name == "gd") {
    if (!shape) return true;
    auto gd_name = xml::attr_local(tag, "name");
    auto fmla = xml::attr_local(tag, "fmla");
    if (!gd_name || !fmla) return true;
    if (ancestors.has("custGeom")) {
      // Custom guides are kept as formula text, not evaluated here. If a name repeats, the last
      // formula wins.
      shape->custom_guides.insert_or_assign(std::move(*gd_name), std::move(*fmla));
    } else if (ancestors.has("prstGeom") && ancestors.has("avLst")) {
      // An adjustment of a preset is taken only in its constant form: "val 16667" stores 16667,
      // and any other formula is skipped.
      if (fmla->size() > 3 && fmla->compare(0, 4, "val ") == 0) {
        if (const auto v = parse_f64_text(fmla->substr(4)))
          shape->adjust_values.insert_or_assign(std::move(*gd_name), *v);
      }
    }
    return true;
  }
  // From here on the names count only inside custGeom. A gradient fill also has a path element,
  // and this lets it go on to the paint rows.
  if (!ancestors.has("custGeom")) return false;
  if (name == "path") {
    if (!ancestors.has("pathLst")) return false;
    if (shape) {
      dml::CustomGeometryPath path;
      // Without w and h the path is in the shape's own extent, in EMU.
      const auto own = [](double points) { return points > 0 && std::isfinite(points) ? points * 12700.0 : 21600.0; };
      // The shape's size must already be known here, which holds when xfrm comes before the
      // geometry, as in the schema. A width of 72 points gives 914400, and a width of zero gives
      // 21600.
      path.w = number_attr(tag, "w").value_or(own(shape->width));
      path.h = number_attr(tag, "h").value_or(own(shape->height));
      shape->custom_paths.push_back(std::move(path));
    }
    return true;
  }
  PathCommand cmd;
  if (name == "moveTo")
    cmd.kind = PathCommandKind::MoveTo;
  else if (name == "lnTo")
    cmd.kind = PathCommandKind::LineTo;
  else if (name == "cubicBezTo")
    cmd.kind = PathCommandKind::CubicBezierTo;
  else if (name == "quadBezTo")
    cmd.kind = PathCommandKind::QuadBezierTo;
  else if (name == "close")
    cmd.kind = PathCommandKind::Close;
  else if (name == "arcTo") {
    cmd.kind = PathCommandKind::ArcTo;
    // Radii and angles stay text because the format allows a guide name in place of a number.
    cmd.w_r = xml::attr_local(tag, "wR").value_or("0");
    cmd.h_r = xml::attr_local(tag, "hR").value_or("0");
    cmd.start_angle = xml::attr_local(tag, "stAng").value_or("0");
    cmd.swing_angle = xml::attr_local(tag, "swAng").value_or("0");
  } else if (name == "pt") {
    // A point belongs to the command opened last, so a cubicBezTo collects its pt children one by
    // one. Without a command to take it, the point is used up and dropped.
    if (!shape || shape->custom_paths.empty() || shape->custom_paths.back().commands.empty()) return true;
    auto& last = shape->custom_paths.back().commands.back();
    // Arcs are described by their radii and angles and a close needs no position, so neither takes
    // points.
    if (last.kind == PathCommandKind::ArcTo || last.kind == PathCommandKind::Close) return true;
    last.points.emplace_back(xml::attr_local(tag, "x").value_or("0"), xml::attr_local(tag, "y").value_or("0"));
    return true;
  } else {
    return false;
  }
  append_command(shape, std::move(cmd));
  return true;
}

// Hands the tag to the list-level reader, so that a paragraph's own properties are read by the
// same code as list levels.
void apply_paragraph_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                             ParagraphProps& p, const PresentationTheme& theme) {
  // Clamped before the cast, because a negative level would turn into a huge unsigned one.
  if (name == "pPr") p.level = static_cast<std::uint64_t>(std::max<std::int64_t>(int_attr(tag, "lvl", 0), 0));
  std::optional<std::pair<std::uint64_t, LevelOverride>> level;
  // The reader works on a level and its properties as a pair, so the current properties are lent
  // to it and taken back below. The 0 is only a filler, and p.level keeps its value. For pPr the
  // holder starts empty, and p.props changes only if the reader fills it.
  if (name != "pPr") level.emplace(0, std::move(p.props));
  read_list_level_element(tag, name, ancestors, theme, level);
  if (level) p.props = std::move(level->second);
}

bool is_paragraph_property(std::string_view name, const dml::ElementStack& ancestors) {
  if (name == "pPr") return true;
  // Run properties nested in a paragraph's pPr, such as those in defRPr, are left to the run rows.
  if (!ancestors.has("pPr") || ancestors.has("rPr") || ancestors.has("defRPr")) return false;
  if ((name == "spcPts" || name == "spcPct") &&
      (ancestors.has("spcBef") || ancestors.has("spcAft") || ancestors.has("lnSpc"))) {
    return true;
  }
  // The last two tests catch the children of buClr and buFont, so that a bullet's colour does not
  // end up as the colour of the text.
  return name.substr(0, 2) == "bu" || ancestors.has("buClr") || ancestors.has("buFont");
}

void apply_run_element(const xml::XmlTag& tag, std::string_view name, TextRun& run, const PresentationTheme& theme) {
  if (name == "rPr" || name == "defRPr") {
    if (const auto sz = xml::attr_local(tag, "sz")) {
      const auto v = parse_f64_text(*sz);
      // Sizes are in hundredths of a point, so 1800 is 18. A size that does not parse becomes 12,
      // while a missing one leaves the run's size alone, as missing b and i do for their flags.
      run.font_size = v ? *v / 100.0 : 12.0;
    }
    if (const auto b = xml::attr_local(tag, "b")) run.bold = *b == "true" || *b == "1";
    if (const auto i = xml::attr_local(tag, "i")) run.italic = *i == "1" || *i == "true";
  } else if (name == "latin" || name == "ea" || name == "cs") {
    apply_typeface(tag, name, run, theme);
  } else if (name == "hlinkClick") {
    // hlinkClick follows the fill in the schema's order, so the link colour replaces a colour the
    // run gave itself.
    run.fill = solid_paint(dml::resolve_scheme_color(theme.colors, "hlink"), 1);
  }
}

}  // namespace

TextCaps parse_text_caps(std::string_view value) {
  if (value == "all") return TextCaps::All;
  if (value == "small") return TextCaps::Small;
  return TextCaps::None;
}

ParaAlignment parse_paragraph_alignment(std::string_view text) {
  if (text == "ctr") return ParaAlignment::Centre;
  if (text == "r") return ParaAlignment::Right;
  // Other values, justified text among them, are set to the left.
  return ParaAlignment::Left;
}

// The index takes precedence over the type: idx 1 with type title gives "idx:1", and a tag with
// neither gives "type:body". The prefixes keep the two kinds of key apart.
std::string placeholder_key(const xml::XmlTag& ph) {
  const auto idx = xml::attr_local(ph, "idx");
  if (idx && !idx->empty()) return "idx:" + *idx;
  return "type:" + xml::attr_local(ph, "type").value_or("body");
}

// Offers the tag to one group of rows after another until one takes it, so the order of the calls
// decides who gets a name that several could claim. The shape, run and paragraph pointers may be
// null, and the rows that need them are then passed over.
void apply_slide_start_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                               SlideShape* shape, TextRun* run, ParagraphProps* paragraph,
                               const PresentationTheme& theme, std::optional<std::string>& background_color) {
  // These extension elements hold formatting that is stored but not shown, so their contents must
  // not overwrite the visible fill, line or effects.
  if (ancestors.has("hiddenEffects") || ancestors.has("hiddenFill") || ancestors.has("hiddenLine")) return;
  if (shape && apply_frame_element(tag, name, ancestors, *shape)) return;
  // Asked before the run rows, so that bullet and spacing tags reach the paragraph even while a
  // run is open.
  if (paragraph && is_paragraph_property(name, ancestors)) {
    apply_paragraph_element(tag, name, ancestors, *paragraph, theme);
    return;
  }
  if (run &&
      (name == "rPr" || name == "defRPr" || name == "latin" || name == "ea" || name == "cs" || name == "hlinkClick")) {
    apply_run_element(tag, name, *run, theme);
    if (name == "rPr" && shape) {
      // Caps and underline are kept on the shape and not in the TextRun, and a missing attribute
      // leaves the earlier mark in place.
      if (const auto cap = xml::attr_local(tag, "cap")) shape->run_marks.caps = parse_text_caps(*cap);
      if (const auto u = xml::attr_local(tag, "u")) shape->run_marks.underline = *u != "none";
    } else if (name == "hlinkClick" && shape && !shape->run_marks.underline) {
      // A link is drawn underlined in the link colour unless its run says u="none".
      shape->run_marks.underline = true;
    }
    // rPr and defRPr carry no colour themselves; the colour rows do not know them either.
    return;
  }
  if (apply_geometry_element(tag, name, ancestors, shape)) return;
  // Whatever no other row took ends here, including tags read with no shape open, such as those of
  // the slide background.
  apply_slide_paint_element(tag, name, ancestors, shape, run, theme, background_color);
}

}  // namespace lq::pptx
