// word/styles.xml: the style table with document defaults and basedOn inheritance, the one
// reader of paragraph and run property elements, and the run templates built from styles.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/docx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

// A style and at most 31 of its ancestors take part in inheritance.
constexpr int kMaxStyleHops = 32;

// Infinite and not-a-number lengths would carry into every later position on the page, so
// they give no value.
std::optional<double> twips(const xml::XmlTag& tag, std::string_view name) {
  return length_attr(tag, name, kTwipsPerPoint);
}

// A missing attribute, text that does not parse as a number, and an infinite or not-a-number value
// all give nothing, so the callers need to test only for an empty result before they divide or
// clamp.
std::optional<double> attr_number(const xml::XmlTag& tag, std::string_view name) {
  auto text = xml::attr_local(tag, name);
  if (!text) return std::nullopt;
  const auto value = parse_f64_text(std::move(*text));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The rule behind the merges below: a value set in the source wins, and an unset one leaves the
// target as it was. An explicit false counts as set, so a style can turn off the bold of its
// parent.
template <class T>
void take(std::optional<T>& target, const std::optional<T>& source) {
  if (source) target = source;
}

}  // namespace

// Keeps the open elements twice: in order, so that pop knows which one closes, and as a count per
// name, so that holds is a lookup and not a walk. The count is needed because an element can be
// nested in another of the same name.
void NameStack::push(std::string_view name) {
  names_.push_back(name);
  ++counts_[name];
}

void NameStack::pop() {
  if (names_.empty()) return;
  // A name leaves the map when its count reaches zero. holds tests only for presence, so an entry
  // left at zero would make a closed element look open.
  const auto it = counts_.find(names_.back());
  if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  names_.pop_back();
}

bool NameStack::holds(std::string_view name) const { return counts_.find(name) != counts_.end(); }

// The element alone, without a val attribute, means on. Only the exact texts "0", "off" and
// "false" mean off; any other text, an empty one included, reads as on.
bool read_on_off_val(const xml::XmlTag& tag) {
  const auto val = xml::attr_local(tag, "val");
  if (!val) return true;
  return !(*val == "0" || *val == "off" || *val == "false");
}

// Shrinks the run and moves its baseline in one step. A 12 point run becomes 9 points, shifted by
// -2.4 as a subscript or by 4.2 as a superscript. Other values leave the run alone. A second call
// on the same run would shrink it again, from 9 to 6.75.
void apply_vert_align(TextRun& run, std::string_view value) {
  // Taken before the font size changes, because the shift is a share of the full size and not of
  // the reduced one.
  const double size = run.font_size;
  if (value == "subscript") {
    run.font_size = size * 0.75;
    run.baseline_shift += size * -0.2;
  } else if (value == "superscript") {
    run.font_size = size * 0.75;
    run.baseline_shift += size * 0.35;
  }
}

// The starting point of parse_docx_styles, which merges docDefaults over it. A document whose
// docDefaults name no size, font or color therefore still resolves to these.
DocxStyles default_docx_styles() {
  DocxStyles styles;
  // Single-spaced lines of the face with no spacing between paragraphs, as a document
  // without defaults of its own is set.
  styles.defaults.font_size = 11;
  styles.defaults.font_family = std::string(kDefaultFontList);
  styles.defaults.color = "#000000";
  return styles;
}

void read_run_decoration(const xml::XmlTag& tag, std::string_view name, StyleProps& props) {
  if (name == "u") {
    props.underline = docx_underline_kind(xml::attr_local(tag, "val").value_or("single"));
  } else if (name == "strike" || name == "dstrike") {
    // Turning one off leaves the other as it was.
    const int kind = name == "strike" ? kStrikeSingle : kStrikeDouble;
    // Both elements share one field. With strike on, a dstrike that is off finds the single kind
    // there and leaves it, while a strike that is off sets none. When nothing is set yet, off is
    // stored as an explicit none, so that it overrides a strike inherited in a later merge.
    if (read_on_off_val(tag)) {
      props.strike = kind;
    } else if (props.strike.value_or(kStrikeNone) == kind || !props.strike) {
      props.strike = kStrikeNone;
    }
  } else if (name == "caps") {
    props.caps = read_on_off_val(tag);
  } else if (name == "smallCaps") {
    props.small_caps = read_on_off_val(tag);
  } else if (name == "vanish") {
    props.hidden = read_on_off_val(tag);
  }
}

// Picks one face for each script slot. A theme attribute wins over the plain one when the theme
// knows its reference; without a theme, or when the reference gives no face, the plain attribute
// is used.
RunFonts read_run_fonts(const xml::XmlTag& tag, const ThemeFonts* theme) {
  const auto named = [&](std::string_view theme_attr, std::string_view attr) -> std::optional<std::string> {
    if (theme) {
      if (const auto reference = xml::attr_local(tag, theme_attr)) {
        if (auto face = theme_font_of(*theme, *reference)) return face;
      }
    }
    auto plain = xml::attr_local(tag, attr);
    // An empty name counts as no name, so that the hAnsi fallback below and the callers' tests for
    // a missing font still work.
    if (plain && plain->empty()) plain.reset();
    return plain;
  };
  RunFonts fonts;
  fonts.primary = named("asciiTheme", "ascii");
  if (!fonts.primary) fonts.primary = named("hAnsiTheme", "hAnsi");
  fonts.east = named("eastAsiaTheme", "eastAsia");
  fonts.complex = named("cstheme", "cs");
  return fonts;
}

// Reads one element into the properties being gathered. The stack must hold the ancestors of the
// tag and not the tag itself, as parse_docx_styles sees to by pushing after the call. Names that
// match no branch are ignored, so callers can pass in whatever element they meet.
void read_style_property(const xml::XmlTag& tag, std::string_view name, const NameStack& stack, StyleProps& props,
                         const ThemeFonts* theme) {
  if (name == "b") {
    props.bold = read_on_off_val(tag);
  } else if (name == "i") {
    props.italic = read_on_off_val(tag);
  } else if (name == "sz") {
    if (stack.holds("rPr") || stack.holds("rPrDefault")) {
      // A size that cannot be read becomes 11 and counts as set, so it overrides an inherited
      // size.
      props.font_size = font_size_attr(tag).value_or(11);
    }
  } else if (name == "jc") {
    const auto val = xml::attr_local(tag, "val");
    if (val && *val == "center") {
      props.alignment = ParaAlign::Center;
    } else if (val && (*val == "right" || *val == "end")) {
      props.alignment = ParaAlign::Right;
    } else {
      props.alignment = ParaAlign::Left;
    }
  } else if (name == "ind") {
    // One element rewrites left, right and first line together: an attribute it lacks clears what
    // an earlier element set here. In a merge the cleared value is merely unset, so the ancestor's
    // still comes through. The start and end spellings are consulted only when left or right gives
    // no value.
    auto left = twips(tag, "left");
    if (!left) left = twips(tag, "start");
    auto right = twips(tag, "right");
    if (!right) right = twips(tag, "end");
    props.indent_left = left;
    props.indent_right = right;
    props.indent_first_line = twips(tag, "firstLine");
    // A hanging indent is a negative first line.
    if (const auto hanging = twips(tag, "hanging"); hanging && !props.indent_first_line) {
      props.indent_first_line = -*hanging;
    }
  } else if (name == "spacing") {
    props.space_before = twips(tag, "before");
    props.space_after = twips(tag, "after");
    const auto line = attr_number(tag, "line");
    const std::string rule = xml::attr_local(tag, "lineRule").value_or("auto");
    // Without a line height the rule is dropped as well, because merge_style_props copies the two
    // as a pair and takes the height as the sign that they are set.
    if (!line) {
      props.line_spacing.reset();
      props.line_rule.reset();
    } else if (rule == "exact" || rule == "atLeast") {
      // A height in twips, at most a page's worth so that no line runs off every page.
      props.line_rule = rule == "exact" ? LineRule::Exact : LineRule::AtLeast;
      props.line_spacing = std::clamp(*line / kTwipsPerPoint, 0.0, 1584.0);
    } else {
      // Here the number counts 240ths of a single line, so 360 gives a factor of 1.5, whereas
      // under an exact rule the same 360 means 18 points. The clamp keeps the factor from 0.1 to
      // 20, so that lines neither collapse onto each other nor grow without bound.
      props.line_rule = LineRule::Auto;
      props.line_spacing = std::clamp(*line / 240, 0.1, 20.0);
    }
  } else if (name == "tab") {
    // The name also stands for a tab character inside a run, so it defines a stop only below a
    // tabs element.
    if (stack.holds("tabs")) {
      if (const auto stop = read_tab_stop(tag)) merge_tab_stops(props.tabs, {*stop});
    }
  } else if (name == "color") {
    const auto val = xml::attr_local(tag, "val");
    if (val && *val != "auto") props.color = xml::attr_hex_color(*val, "#000000");
  } else if (name == "u" || name == "strike" || name == "dstrike" || name == "caps" || name == "smallCaps" ||
             name == "vanish") {
    read_run_decoration(tag, name, props);
  } else if (name == "contextualSpacing") {
    props.contextual_spacing = read_on_off_val(tag);
  } else if (name == "rFonts") {
    RunFonts fonts = read_run_fonts(tag, theme);
    // The two faces become one fallback list, the primary one first, so that characters it lacks
    // can come from the East Asian one. Names that differ only in ASCII case are written once. The
    // complex script face is used only when neither of the others is named.
    if (fonts.primary && fonts.east) {
      props.font_family =
          equals_ascii_ci(*fonts.primary, *fonts.east) ? *fonts.primary : *fonts.primary + ", " + *fonts.east;
    } else if (fonts.primary) {
      props.font_family = std::move(fonts.primary);
    } else if (fonts.east) {
      props.font_family = std::move(fonts.east);
    } else {
      // An element naming no font leaves the inherited one.
      props.font_family = std::move(fonts.complex);
    }
  }
}

// A stop without a usable position gives nothing, since merge_tab_stops finds and sorts stops by
// position. An unknown val keeps the alignment a new TabStop starts with, and an unknown leader
// gives 0.
std::optional<TabStop> read_tab_stop(const xml::XmlTag& tag) {
  const auto position = length_attr(tag, "pos", kTwipsPerPoint);
  if (!position) return std::nullopt;
  TabStop stop;
  stop.position = *position;
  const std::string val = xml::attr_local(tag, "val").value_or("left");
  if (val == "center") {
    stop.align = TabAlign::Center;
  } else if (val == "right" || val == "end") {
    stop.align = TabAlign::Right;
  } else if (val == "decimal") {
    stop.align = TabAlign::Decimal;
  } else if (val == "bar") {
    stop.align = TabAlign::Bar;
  } else if (val == "clear") {
    stop.align = TabAlign::Clear;
  }
  const std::string leader = xml::attr_local(tag, "leader").value_or("");
  stop.leader = leader == "dot"          ? U'.'
                : leader == "hyphen"     ? U'-'
                : leader == "underscore" ? U'_'
                : leader == "middleDot"  ? U'\u00B7'
                                         : 0;
  return stop;
}

// Adds the source's stops to the target; at the same position the source wins. Positions less than
// 0.05 apart count as the same, which absorbs rounding: a clearing stop at 36.02 replaces a
// centered one at 36. The result is sorted by position.
void merge_tab_stops(std::vector<TabStop>& target, const std::vector<TabStop>& source) {
  // Tab lists are short; a document that writes thousands gets the first 64 of each list.
  constexpr std::size_t kMaxTabStops = 64;
  for (const TabStop& stop : source) {
    const auto same = [&](const TabStop& other) { return std::fabs(other.position - stop.position) < 0.05; };
    // Removal comes before the size check, so that a full list can still have a stop replaced or
    // cleared: the removal frees the place that the new stop takes.
    target.erase(std::remove_if(target.begin(), target.end(), same), target.end());
    // A cleared stop stays in the list, so that it also clears the stop of a style that is
    // merged under this one later; the layout skips it.
    if (target.size() >= kMaxTabStops) continue;
    target.push_back(stop);
  }
  std::sort(target.begin(), target.end(), [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
}

// Edges are taken one by one, so a style that sets only its top border keeps the other edges of
// its parent.
void merge_borders(DocxBorders& target, const DocxBorders& source) {
  take(target.top, source.top);
  take(target.left, source.left);
  take(target.bottom, source.bottom);
  take(target.right, source.right);
  take(target.inside_h, source.inside_h);
  take(target.inside_v, source.inside_v);
}

// Lays the source over the target, so callers merge from the most general to the most specific:
// defaults, then the oldest ancestor, down to direct formatting. Tab stops are the exception to
// plain replacement, as the two lists are combined. A field added to StyleProps is not inherited
// until it is merged here.
void merge_style_props(StyleProps& target, const StyleProps& source) {
  take(target.font_family, source.font_family);
  take(target.font_size, source.font_size);
  take(target.bold, source.bold);
  take(target.italic, source.italic);
  take(target.color, source.color);
  take(target.underline, source.underline);
  take(target.strike, source.strike);
  take(target.caps, source.caps);
  take(target.small_caps, source.small_caps);
  take(target.hidden, source.hidden);
  take(target.alignment, source.alignment);
  take(target.space_before, source.space_before);
  take(target.space_after, source.space_after);
  // The height and its rule go together: a style that sets one sets both.
  if (source.line_spacing) {
    target.line_spacing = source.line_spacing;
    target.line_rule = source.line_rule;
  }
  take(target.contextual_spacing, source.contextual_spacing);
  take(target.indent_left, source.indent_left);
  take(target.indent_right, source.indent_right);
  take(target.indent_first_line, source.indent_first_line);
  if (!source.tabs.empty()) merge_tab_stops(target.tabs, source.tabs);
}

namespace {

// The style and at most 31 of its ancestors, the style first.
std::vector<std::string> style_chain(const DocxStyles& styles, std::string_view style_id) {
  std::vector<std::string> chain;
  std::unordered_set<std::string> visited;
  std::string current(style_id);
  for (int hops = 0;; ++hops) {
    // Ends the walk when basedOn links form a loop: A based on B, itself based on A, gives the
    // chain A, B.
    if (!visited.insert(current).second) break;
    chain.push_back(current);
    if (styles.based_on.empty()) break;
    const auto parent = styles.based_on.find(current);
    if (parent == styles.based_on.end()) break;
    current = parent->second;
    // The style is added at hop 0 and its 31st ancestor at hop 31, where 31 + 1 reaches the limit.
    // The id is put in the chain without a check that such a style exists, so callers look each
    // one up and skip those they do not find.
    if (hops + 1 >= kMaxStyleHops) break;
  }
  return chain;
}

void merge_cell_format(TableCellFormat& target, const TableCellFormat& source) {
  merge_style_props(target.text, source.text);
  merge_borders(target.borders, source.borders);
  take(target.fill, source.fill);
  take(target.v_align, source.v_align);
}

}  // namespace

// What the chain itself sets, without the document defaults, so that a caller can tell a value set
// by a style from a default one. An unknown id gives empty properties.
StyleProps style_chain_props(const DocxStyles& styles, std::string_view style_id) {
  StyleProps result;
  const std::vector<std::string> chain = style_chain(styles, style_id);
  // Walks the chain backwards, the oldest ancestor first, so that each nearer style overrides what
  // it inherits.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto found = styles.styles.find(*it);
    if (found != styles.styles.end()) merge_style_props(result, found->second);
  }
  return result;
}

StyleProps resolve_style_props(const DocxStyles& styles, std::string_view style_id) {
  StyleProps result = styles.defaults;
  merge_style_props(result, style_chain_props(styles, style_id));
  return result;
}

// Table styles follow the same basedOn links as the others but are looked up in a table of their
// own. No value comes back when no style of the chain is a table style, which differs from a table
// style that sets nothing.
std::optional<DocxTableStyle> resolve_table_style(const DocxStyles& styles, std::string_view style_id) {
  if (style_id.empty() || styles.table_styles.empty()) return std::nullopt;
  const std::vector<std::string> chain = style_chain(styles, style_id);
  std::optional<DocxTableStyle> result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto found = styles.table_styles.find(*it);
    if (found == styles.table_styles.end()) continue;
    if (!result) result = DocxTableStyle();
    merge_borders(result->borders, found->second.borders);
    // Regions are merged slot by slot, so a style that changes only the fill of its first row
    // keeps the parent's text properties for that row and the parent's other regions.
    for (std::size_t k = 0; k < result->regions.size(); ++k) {
      const auto& region = found->second.regions[k];
      if (!region) continue;
      if (!result->regions[k]) result->regions[k] = TableCellFormat();
      merge_cell_format(*result->regions[k], *region);
    }
    take(result->row_band_size, found->second.row_band_size);
    take(result->col_band_size, found->second.col_band_size);
  }
  return result;
}

// Records which properties are set, not their values: a bold that is explicitly off sets its bit
// just as one that is on.
std::uint8_t run_property_bits(const StyleProps& props) {
  std::uint8_t bits = 0;
  if (props.bold) bits |= kRunSetBold;
  if (props.italic) bits |= kRunSetItalic;
  if (props.color) bits |= kRunSetColor;
  if (props.font_size) bits |= kRunSetSize;
  if (props.font_family) bits |= kRunSetFont;
  return bits;
}

std::uint8_t paragraph_property_bits(const StyleProps& props) {
  std::uint8_t bits = 0;
  if (props.space_before) bits |= kParagraphSetBefore;
  if (props.space_after) bits |= kParagraphSetAfter;
  if (props.line_spacing) bits |= kParagraphSetLine;
  return bits;
}

CellVAlign parse_cell_v_align(std::string_view value) {
  if (value == "center") return CellVAlign::Center;
  if (value == "bottom") return CellVAlign::Bottom;
  return CellVAlign::Top;
}

// The fallbacks serve a style table whose defaults leave a field unset, so the run comes out with
// a font, a size and a fill in any case.
TextRun run_from_defaults(const DocxStyles& styles) {
  TextRun run;
  run.font_family = styles.defaults.font_family.value_or(std::string(kFallbackFontList));
  run.font_size = styles.defaults.font_size.value_or(11);
  run.bold = styles.defaults.bold.value_or(false);
  run.italic = styles.defaults.italic.value_or(false);
  run.fill = solid_paint(styles.defaults.color.value_or("#000000"), 1);
  return run;
}

// Copies only the set fields, so it can be applied over a run that already has a style. Underline,
// strike, caps and hidden are not carried over here.
void apply_run_style(TextRun& run, const StyleProps& props) {
  if (props.font_family) run.font_family = *props.font_family;
  if (props.font_size) run.font_size = *props.font_size;
  if (props.bold) run.bold = *props.bold;
  if (props.italic) run.italic = *props.italic;
  if (props.color) run.fill = solid_paint(*props.color, 1);
}

// Three layers in rising priority: document defaults, the style with its ancestors, then the
// direct formatting.
TextRun resolve_run_style(const DocxStyles& styles, std::string_view style_id, const StyleProps& direct) {
  TextRun run = run_from_defaults(styles);
  StyleProps props = resolve_style_props(styles, style_id);
  merge_style_props(props, direct);
  apply_run_style(run, props);
  return run;
}

void apply_run_fonts(TextRun& run, const xml::XmlTag& tag, const ThemeFonts* theme) {
  const RunFonts fonts = read_run_fonts(tag, theme);
  const auto& primary = fonts.primary;
  const auto& east = fonts.east;
  // An element that names only a complex script face, or none, leaves the run's font as it is.
  if (!primary && !east) return;
  // With only an East Asian face, the run keeps its list and gets the face as a last fallback,
  // unless the list already has it. A run in "A, B" given C becomes "A, B, C"; given b it stays
  // the same, as the comparison ignores ASCII case.
  if (!primary) {
    const std::string_view family = run.font_family;
    std::size_t from = 0;
    for (;;) {
      const auto comma = family.find(',', from);
      const auto piece =
          trim_unicode_white_space(family.substr(from, comma == std::string_view::npos ? comma : comma - from));
      if (equals_ascii_ci(piece, *east)) return;
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    run.font_family = run.font_family + ", " + *east;
    return;
  }
  if (!east || equals_ascii_ci(*primary, *east)) {
    run.font_family = *primary;
  } else {
    run.font_family = *primary + ", " + *east;
  }
}

namespace {

// The type values of tblStylePr and the region each one fills. A type missing from this list makes
// the reader skip that conditional format.
constexpr std::pair<std::string_view, TableRegion> kRegionNames[] = {
    {"wholeTable", TableRegion::WholeTable}, {"band1Vert", TableRegion::Band1Vert},
    {"band2Vert", TableRegion::Band2Vert},   {"band1Horz", TableRegion::Band1Horz},
    {"band2Horz", TableRegion::Band2Horz},   {"firstCol", TableRegion::FirstCol},
    {"lastCol", TableRegion::LastCol},       {"firstRow", TableRegion::FirstRow},
    {"lastRow", TableRegion::LastRow},       {"nwCell", TableRegion::NwCell},
    {"neCell", TableRegion::NeCell},         {"swCell", TableRegion::SwCell},
    {"seCell", TableRegion::SeCell}};

// The table style being read: its properties outside any conditional format belong to the
// whole table.
struct TableStyleReader {
  DocxTableStyle style;
  // Unset outside a conditional format, and Count inside one of an unknown kind. parse_docx_styles
  // resets it at the end tag, so that what follows goes to the whole table again.
  std::optional<TableRegion> region;
  const ThemeFonts* theme = nullptr;

  // The cell format of the current region, created on first use, so that a region stays unset
  // until something is read for it. It must not be called while the region is Count, which names
  // no region; start returns before that can happen.
  TableCellFormat& format() {
    auto& slot = style.regions[static_cast<std::size_t>(region.value_or(TableRegion::WholeTable))];
    if (!slot) slot = TableCellFormat();
    return *slot;
  }

  void start(const xml::XmlTag& tag, std::string_view name, const NameStack& stack) {
    if (name == "tblStylePr") {
      region.reset();
      const auto type = xml::attr_local(tag, "type");
      for (const auto& [text, value] : kRegionNames) {
        if (type && *type == text) region = value;
      }
      // Conditional formats of unknown kinds are read into nothing.
      if (!region) region = TableRegion::Count;
      return;
    }
    if (region == TableRegion::Count) return;
    // Outer borders belong to the table as a whole, so those inside a conditional format are
    // passed over. Cell borders, below, go to the format of the current region.
    if (stack.holds("tblBorders")) {
      if (!region) read_border_edge(tag, name, style.borders);
      return;
    }
    if (stack.holds("tcBorders")) {
      read_border_edge(tag, name, format().borders);
      return;
    }
    if (name == "shd") {
      // Paragraphs and runs can have a shd of their own; only the one among the cell properties is
      // the cell's fill.
      if (!stack.holds("tcPr")) return;
      const auto fill = xml::attr_local(tag, "fill");
      if (fill && *fill != "auto") format().fill = xml::attr_hex_color(*fill, "#FFFFFF");
    } else if (name == "vAlign") {
      if (stack.holds("tcPr")) format().v_align = parse_cell_v_align(xml::attr_local(tag, "val").value_or(""));
    } else if (name == "tblStyleRowBandSize" || name == "tblStyleColBandSize") {
      const std::int64_t size = xml::attr_i64(xml::attr_local(tag, "val"), 1);
      // Keeps the band size from 1 to 1048576: a size of 0 or below becomes 1, so that code
      // dividing rows or columns into bands has no zero to divide by.
      const std::uint64_t band = size < 1 ? 1 : static_cast<std::uint64_t>(std::min<std::int64_t>(size, 1 << 20));
      (name == "tblStyleRowBandSize" ? style.row_band_size : style.col_band_size) = band;
    } else if (stack.holds("rPr") || stack.holds("pPr") || name == "rPr" || name == "pPr") {
      read_style_property(tag, name, stack, format().text, theme);
    }
  }
};

}  // namespace

// Turns a comma-separated font list into a CSS one. The first name decides the fallbacks that
// css_font_family_list adds, and the remaining names are put in ahead of the last of these. The
// style table is optional and serves only to look up the kind of the first font.
std::string docx_font_list(std::string_view family, const DocxStyles* styles) {
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    const auto comma = family.find(',', from);
    std::string_view piece = trim_unicode_white_space(family.substr(from, comma == std::string_view::npos ? comma : comma - from));
    // Quotes are taken off only when both ends match, so that the bare name can be looked up in
    // the font kinds and compared with the generic names.
    if (piece.size() >= 2 && (piece.front() == '\'' || piece.front() == '"') && piece.back() == piece.front()) {
      piece = piece.substr(1, piece.size() - 2);
    }
    if (!piece.empty()) names.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  // Nothing but commas and blanks: there is no first name to build from, so the text goes back as
  // it came.
  if (names.empty()) return std::string(family);
  static constexpr std::string_view kGeneric[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy",
                                                  "system-ui"};
  for (const std::string_view generic : kGeneric) {
    // A list that already ends in a generic family is complete and is returned unchanged.
    if (names.back() == generic) return std::string(family);
  }
  std::optional<FontKind> hint;
  if (styles) {
    const auto found = styles->font_kinds.find(names.front());
    if (found != styles->font_kinds.end()) hint = found->second;
  }
  std::string list = css_font_family_list(names.front(), hint);
  std::string others;
  for (std::size_t k = 1; k < names.size(); ++k) {
    others += ", ";
    others += css_font_family_item(names[k]);
  }
  // The other names begin with a separator, so they go in where the last separator stands. With
  // "A, serif" built for A and B as the other name, the result is "A, B, serif". A list of a
  // single item has no separator and gets them at its end.
  const auto last = list.rfind(", ");
  if (last == std::string::npos) return list + others;
  list.insert(last, others);
  return list;
}

// Maps font names to kinds for docx_font_list. The name comes from the font element and the kind
// from a family element inside it, so the name is held until the end tag. A font without a name is
// skipped, and a later entry for the same name replaces the earlier one.
Result<std::unordered_map<std::string, FontKind>> parse_docx_font_kinds(std::span<const std::uint8_t> bytes,
                                                                         std::uint64_t max_events) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  std::unordered_map<std::string, FontKind> kinds;
  std::optional<std::string> font;
  std::uint64_t events = 0;
  for (;;) {
    // Counted before the read, so a limit of 10 lets ten events through, the end of input among
    // them, and refuses the eleventh. This bounds the work on a huge part.
    if (++events > max_events) return ConvertError::limit("DOCX fontTable.xml event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: {
        const std::string_view name = event.tag.local_name();
        if (name == "font") {
          font = xml::attr_local(event, "name");
        } else if (name == "family" && font) {
          if (const auto kind = font_kind_from_family_word(xml::attr_local(event, "val").value_or(""))) {
            kinds.insert_or_assign(*font, *kind);
          }
        }
        break;
      }
      case xml::XmlEventKind::End:
        if (xml::local_name(event.tag.name) == "font") font.reset();
        break;
      case xml::XmlEventKind::Eof: return kinds;
      default: break;
    }
  }
}

// One pass over the events. Properties gather in acc, or in the table reader while a table style
// is open, and are stored at the end tag of their style or of docDefaults. Inheritance is not
// resolved here: only the basedOn links are kept, so a style may come before its parent in the
// file.
Result<DocxStyles> parse_docx_styles(std::span<const std::uint8_t> bytes, std::uint64_t max_events,
                                     const ThemeFonts& theme) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  DocxStyles result = default_docx_styles();
  // Copied before any style is read, because the reader of a table style keeps a pointer to this
  // copy.
  result.theme_fonts = theme;
  std::optional<std::string> style_id;
  std::optional<std::string> based_on;
  std::optional<TableStyleReader> table;
  StyleProps acc;
  NameStack stack;
  std::uint64_t events = 0;
  const auto based_on_rule = [&](const xml::XmlEvent& event, std::string_view name) {
    if (name == "basedOn" && style_id) based_on = xml::attr_local(event, "val");
  };
  for (;;) {
    if (++events > max_events) return ConvertError::limit("styles.xml event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view name = event.tag.local_name();
        if (name == "style") {
          style_id = xml::attr_local(event, "styleId");
          based_on.reset();
          // Starts each style from nothing, so that no property of an earlier element leaks into
          // it.
          acc = StyleProps();
          const auto type = xml::attr_local(event, "type");
          const std::string marked = xml::attr_local(event, "default").value_or("");
          if (style_id && (marked == "1" || marked == "true" || marked == "on")) {
            // The first style marked as default for its type is kept; later ones of the same type
            // do not replace it.
            if (type && *type == "paragraph" && result.default_paragraph_style.empty()) {
              result.default_paragraph_style = *style_id;
            } else if (type && *type == "character" && result.default_character_style.empty()) {
              result.default_character_style = *style_id;
            }
          }
          table.reset();
          if (type && *type == "table") {
            table.emplace();
            table->theme = &result.theme_fonts;
          }
        } else {
          based_on_rule(event, name);
        }
        if (table) {
          table->start(event.tag, name, stack);
        } else {
          read_style_property(event.tag, name, stack, acc, &result.theme_fonts);
        }
        // Pushed only after the element was read, so that holds tells about its ancestors. Pushed
        // earlier, a tag would count as being inside itself.
        stack.push(name);
        break;
      }
      case xml::XmlEventKind::Empty: {
        const std::string_view name = event.tag.local_name();
        // An element without content is read like a start tag but not pushed, because only the end
        // tag branch pops.
        based_on_rule(event, name);
        if (table) {
          table->start(event.tag, name, stack);
        } else {
          read_style_property(event.tag, name, stack, acc, &result.theme_fonts);
        }
        break;
      }
      case xml::XmlEventKind::End: {
        const std::string_view name = xml::local_name(event.tag.name);
        if (name == "tblStylePr" && table) {
          table->region.reset();
        } else if (name == "style" && style_id) {
          if (based_on) result.based_on.insert_or_assign(*style_id, *based_on);
          if (table) {
            result.table_styles.insert_or_assign(*style_id, std::move(table->style));
            table.reset();
          }
          // A table style gets an entry here too, with nothing in it, since its properties went to
          // the table reader. Its basedOn link is shared with the other styles, which lets
          // style_chain serve both tables.
          result.styles.insert_or_assign(*style_id, std::move(acc));
          acc = StyleProps();
          style_id.reset();
          based_on.reset();
        } else if (name == "docDefaults") {
          // Lays the document's defaults over the built-in ones and empties acc, so that they are
          // not also read as part of a style.
          merge_style_props(result.defaults, acc);
          acc = StyleProps();
        }
        stack.pop();
        break;
      }
      case xml::XmlEventKind::Eof: return result;
      default: break;
    }
  }
}

}  // namespace lq::docx
