// The text document's style sheet: paragraph and text styles with their five rendered text
// properties, default styles, font faces, and resolution along parent chains.
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "odf/internal.hpp"
#include "odf/odt_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// The limit is compared with the raw attribute value, before quotes and spaces are stripped, both
// for font faces and for the font of a text style.
constexpr std::size_t kMaxFontNameBytes = 256;

// A control character below U+0020, U+007F or U+0080 to U+009F.
bool has_control_char(std::string_view text) {
  // Works on UTF-8 bytes. U+0080 to U+009F are encoded as 0xC2 and a second byte, so U+0085 is
  // found as C2 85. Testing single bytes for 0x80 to 0x9F would also refuse ordinary letters, such
  // as "À" (C3 80), whose second byte falls in that range.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// Trimmed, stripped of quote characters at both ends, trimmed again.
std::string clean_family(std::string_view value) {
  // The quotes need not pair up: each end loses as many as it has. A value of nothing but quotes
  // and spaces comes out empty, which parse_odt_text_props treats as no font.
  std::string_view text = trim_unicode_white_space(value);
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return std::string(trim_unicode_white_space(text));
}

// Gives the size in points, or nothing when it can't be used: "12px" gives 9 and "1pc" gives 12,
// while "120%" has no known unit and gives nothing.
std::optional<double> parse_font_size(std::string_view value) {
  const std::string text = ascii_lower(trim_unicode_white_space(value));
  // Both substr calls subtract two from the length, which would wrap around on a shorter text.
  if (text.size() < 2) return std::nullopt;
  const std::string_view unit = std::string_view(text).substr(text.size() - 2);
  double factor = 0;
  if (unit == "pt")
    factor = 1;
  else if (unit == "pc")
    factor = 12;
  else if (unit == "in")
    factor = 72;
  else if (unit == "cm")
    factor = 28.346456692913385;
  else if (unit == "mm")
    factor = 2.834645669291339;
  else if (unit == "px")
    factor = 0.75;
  else
    return std::nullopt;
  const std::optional<double> number =
      xml::parse_decimal_f64(trim_unicode_white_space(std::string_view(text).substr(0, text.size() - 2)));
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double points = *number * factor;
  // The range test is made in points, after conversion, so "0.5pt" is refused and "0.5in" is 36. A
  // product that overflows to infinity fails it too.
  if (!(points >= 1 && points <= 512)) return std::nullopt;
  return points;
}

// The weight becomes bold or not bold, with 600 as the first bold number: "700" is bold, "500" is
// not. "bolder" and "lighter" are taken as fixed values, without regard to the weight that the
// parent style gives.
std::optional<bool> parse_font_weight(std::string_view value) {
  const std::string text = ascii_lower(value);
  if (text == "bold" || text == "bolder") return true;
  if (text == "normal" || text == "lighter") return false;
  const std::optional<std::uint64_t> number = parse_odf_u64(text);
  if (!number || *number > 65535) return std::nullopt;
  return *number >= 600;
}

// An unknown word gives nothing rather than false, so it leaves an inherited italic alone and lets
// the caller flag it.
std::optional<bool> parse_font_style(std::string_view value) {
  const std::string text = ascii_lower(value);
  if (text == "italic" || text == "oblique") return true;
  if (text == "normal") return false;
  return std::nullopt;
}

std::optional<std::string> parse_color(std::string_view value) {
  // The length is tested first, so front() is never called on an empty value. Both "#rgb" and
  // "#rrggbb" pass.
  if ((value.size() != 7 && value.size() != 4) || value.front() != '#') return std::nullopt;
  for (const char c : value.substr(1)) {
    if (!is_ascii_hex_digit(c)) return std::nullopt;
  }
  // A bad colour has already returned nothing above, which keeps the fallback colour given here
  // from standing in for a value that does not read.
  return xml::attr_hex_color(value, "#334155");
}

// An absent attribute is no error and gives nothing. One that is too long fails the parse of the
// whole part, unlike an overlong font name, which is skipped.
Result<std::optional<std::string>> read_identifier(const xml::XmlTag& tag, std::string_view local) {
  std::optional<std::string> value = xml::attr_local(tag, local);
  if (value && value->size() > kMaxOdtIdentifierBytes) {
    return ConvertError::limit(odf_limit_text("ODT style identifier exceeds ", kMaxOdtIdentifierBytes, " bytes"));
  }
  return value;
}

// A text or paragraph style between its start and end tags. Its properties gather here and reach
// the sheet in commit_odt_style, which takes a default style without a name and drops another that
// has none.
struct PendingStyle {
  bool is_paragraph = false;
  bool is_default = false;
  std::optional<std::string> name;
  std::optional<std::string> parent;
  std::optional<std::string> list_style;
  std::optional<std::string> master_page;
  // The number of open elements counting this style itself. With two elements open before it the
  // depth is 3, so its direct children and its own end tag are met while the stack holds exactly 3
  // names.
  std::size_t depth = 0;
  OdtTextProps props;
};

// The geometry starts from PageGeometry's own defaults, and read_page_layout_properties overwrites
// just the lengths it can read.
struct PendingPageLayout {
  std::string name;
  std::size_t depth = 0;
  PageGeometry geometry;
};

struct PendingListStyle {
  std::string name;
  std::size_t depth = 0;
  OdtListStyle style;
};

// One budget shared by text, paragraph and list styles, page layouts and the layouts of master
// pages. Callers count a name when it is new to its map, so redefining a style uses up none of it.
// The count lives in the sheet and carries on when another part is read into the same sheet.
Status count_style(OdtStyleSheet& sheet) {
  if (sheet.style_count < UINT64_MAX) ++sheet.style_count;
  if (sheet.style_count > kMaxOdtStyles) {
    return ConvertError::limit(odf_limit_text("ODT style count exceeds ", kMaxOdtStyles, ""));
  }
  return ok_status();
}

Status commit_list_style(OdtStyleSheet& sheet, PendingListStyle& pending) {
  auto found = sheet.list_styles.find(pending.name);
  if (found != sheet.list_styles.end()) {
    // A later list style of the same name replaces the earlier one whole; their levels are not
    // merged.
    found->second = std::move(pending.style);
    return ok_status();
  }
  LQ_TRY(count_style(sheet));
  sheet.list_styles.emplace(std::move(pending.name), std::move(pending.style));
  return ok_status();
}

Status commit_odt_style(OdtStyleSheet& sheet, PendingStyle& style) {
  if (style.is_default) {
    // Default styles have no map entry: they are merged, so a second default for the same family
    // changes the properties it sets and keeps the rest.
    merge_text_props(style.is_paragraph ? sheet.default_paragraph_props : sheet.default_text_props, style.props);
    return ok_status();
  }
  if (!style.name) return ok_status();
  auto& map = style.is_paragraph ? sheet.paragraph_styles : sheet.text_styles;
  // The master page is kept in a map of its own, so it has to follow each redefinition of the
  // style. Without the erase, a style redefined without a master page would keep the old one, and
  // odt_body_page_geometry would pick its page size.
  if (style.is_paragraph) {
    if (style.master_page) {
      sheet.paragraph_masters[*style.name] = std::move(*style.master_page);
    } else {
      sheet.paragraph_masters.erase(*style.name);
    }
  }
  auto found = map.find(*style.name);
  // The name is left in place here, because the insertion below still needs it as the key.
  OdtStyle entry{std::move(style.props), std::move(style.parent), std::move(style.list_style)};
  if (found == map.end()) {
    LQ_TRY(count_style(sheet));
    map.emplace(std::move(*style.name), std::move(entry));
  } else {
    found->second = std::move(entry);
  }
  return ok_status();
}

Status record_font_face(OdtStyleSheet& sheet, const xml::XmlTag& tag) {
  const std::optional<std::string> name = xml::attr_local(tag, "name");
  const std::optional<std::string> family = xml::attr_local(tag, "font-family");
  // A face that can't be used is passed over without failing the part; a style naming it then
  // keeps that name as its family. Too many faces do fail it.
  if (!name || !family || name->size() > kMaxFontNameBytes || family->size() > kMaxFontNameBytes ||
      has_control_char(*family)) {
    return ok_status();
  }
  auto found = sheet.font_faces.find(*name);
  // A known name is handled before the limit is tested, so a face can still be redefined when the
  // table is full.
  if (found != sheet.font_faces.end()) {
    found->second = clean_family(*family);
    return ok_status();
  }
  if (sheet.font_faces.size() >= kMaxOdtFontFaces) {
    return ConvertError::limit(odf_limit_text("ODT font face count exceeds ", kMaxOdtFontFaces, ""));
  }
  sheet.font_faces.emplace(*name, clean_family(*family));
  return ok_status();
}

// The space above and below a paragraph (its top and bottom margins), lengths of 0 to
// 1000 points; others are left unset.
void read_paragraph_spacing(const xml::XmlTag& tag, OdtTextProps& props) {
  constexpr double kMaxSpacing = 1000;
  const auto read = [&tag](std::string_view name, std::optional<double>& target) {
    if (const auto text = xml::attr_local(tag, name)) {
      const std::optional<double> value = parse_odf_length(*text);
      if (value && *value >= 0 && *value <= kMaxSpacing) target = *value;
    }
  };
  // The spacing sits among the text properties so that it passes along parent chains through
  // merge_text_props with the rest.
  read("margin-top", props.space_before);
  read("margin-bottom", props.space_after);
}

// Looks at the raw attribute text without parsing it, so the margins that read_paragraph_spacing
// does keep count here as well.
bool has_any_attribute(const xml::XmlTag& tag) { return !trim_xml_white_space(tag.attributes).empty(); }

// The page size and margins of a page layout's properties; a length that is missing or
// unreadable leaves the value before it (the margin shorthand, then A4's).
void read_page_layout_properties(const xml::XmlTag& tag, PageGeometry& geometry) {
  const auto read = [&tag](std::string_view name, double& target) {
    if (const auto text = xml::attr_local(tag, name)) {
      if (const std::optional<double> value = parse_odf_length(*text)) target = *value;
    }
  };
  read("page-width", geometry.width);
  read("page-height", geometry.height);
  // The shorthand has to be read before the four sides, whatever order the tag lists them in: with
  // margin 2cm and margin-left 3cm, the left margin ends as 3cm and the others as 2cm.
  for (double* margin : {&geometry.left, &geometry.top, &geometry.right, &geometry.bottom}) read("margin", *margin);
  read("margin-left", geometry.left);
  read("margin-top", geometry.top);
  read("margin-right", geometry.right);
  read("margin-bottom", geometry.bottom);
  // A landscape page whose size is written portrait turns.
  if (xml::attr_local(tag, "print-orientation") == "landscape" && geometry.width < geometry.height) {
    // A page of 595 by 842 becomes 842 by 595. The margins are not turned and stay with the sides
    // they were given for.
    std::swap(geometry.width, geometry.height);
  }
}

Status record_master_page(OdtStyleSheet& sheet, const xml::XmlTag& tag) {
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> name, read_identifier(tag, "name"));
  if (!name) return ok_status();
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> layout, read_identifier(tag, "page-layout-name"));
  // Set before the layout is looked at, so the first named master page is remembered even when it
  // has no layout. Later ones never replace it.
  if (!sheet.first_master) sheet.first_master = *name;
  if (!layout) return ok_status();
  // The name must be looked up before the assignment below, which inserts it; afterwards it would
  // no longer look new and would go uncounted.
  if (!sheet.master_layouts.contains(*name)) LQ_TRY(count_style(sheet));
  sheet.master_layouts[*name] = std::move(*layout);
  return ok_status();
}

// The chain from `name` through parents (at most 32 styles), merged farthest first.
bool apply_style_chain(const std::string& name, const std::unordered_map<std::string, OdtStyle>& map,
                       OdtTextProps& target) {
  // Returns true when the chain did not end properly: it was too long, came back to a style
  // already seen, or named a style that does not exist. The styles found up to that point are
  // still applied.
  std::vector<const OdtStyle*> found;
  // The views point at the name argument and at parent names inside the map, both of which stay
  // unchanged during the walk.
  std::unordered_set<std::string_view> visited;
  bool fallback = false;
  std::string_view current = name;
  while (true) {
    // For A with parent B and B with parent A, the second visit to A stops the loop with A and B
    // found. A chain of exactly the permitted length is not cut, since its last style has no
    // parent and leaves the loop further down.
    if (found.size() == kMaxOdtStyleChain || !visited.insert(current).second) {
      fallback = true;
      break;
    }
    const auto entry = map.find(std::string(current));
    if (entry == map.end()) {
      fallback = true;
      break;
    }
    found.push_back(&entry->second);
    if (!entry->second.parent_style_name) break;
    current = *entry->second.parent_style_name;
  }
  // Going from the farthest ancestor to the style itself lets the nearer one win: a parent with
  // 12pt bold and a child with 14pt give 14pt bold.
  for (auto it = found.rbegin(); it != found.rend(); ++it) merge_text_props(target, (*it)->props);
  return fallback;
}

// Has to run after the chain is merged, since the font may come from a parent or a default. The
// name is looked up once, and one without a face is used as the family itself.
void map_font_face(const OdtStyleSheet& sheet, OdtTextProps& props) {
  if (!props.font_family) return;
  const auto face = sheet.font_faces.find(*props.font_family);
  if (face != sheet.font_faces.end()) props.font_family = face->second;
}

}  // namespace

// Only properties the source has set are copied. A bold or italic set to false counts as set, so a
// child style can switch off what its parent switched on.
void merge_text_props(OdtTextProps& target, const OdtTextProps& source) {
  if (source.font_size) target.font_size = source.font_size;
  if (source.font_family) target.font_family = source.font_family;
  if (source.space_before) target.space_before = source.space_before;
  if (source.space_after) target.space_after = source.space_after;
  if (source.color) target.color = source.color;
  if (source.bold) target.bold = source.bold;
  if (source.italic) target.italic = source.italic;
}

// Reads one text-properties tag. Properties that can't be shown are not errors: they set a flag on
// the sheet, which this function never clears, and stay unset so that an inherited value still
// applies.
OdtTextProps parse_odt_text_props(const xml::XmlTag& tag, OdtStyleSheet& sheet) {
  OdtTextProps props;
  std::optional<std::string> font_name;
  std::optional<std::string> font_family;
  xml::XmlAttrIter attrs = tag.attrs(false);
  while (const std::optional<xml::XmlAttrItem> item = attrs.next()) {
    if (!item->ok()) continue;
    const std::string_view local = item->attr.local_name();
    // Compares local names without their prefix. One attribute outside these six is enough to set
    // the flag, whatever its value.
    if (local != "color" && local != "font-name" && local != "font-size" && local != "font-style" &&
        local != "font-family" && local != "font-weight") {
      sheet.has_unrendered_character_props = true;
    }
  }
  const auto flag_unless = [&](auto parsed, auto& field) {
    if (parsed)
      field = *parsed;
    else
      sheet.has_unrendered_character_props = true;
  };
  // font-name takes precedence over font-family. It is the name of a font face, which
  // map_font_face turns into the family when the style is resolved, so the faces may be read after
  // the style.
  std::optional<std::string> family = xml::attr_local(tag, "font-name");
  if (!family) family = xml::attr_local(tag, "font-family");
  if (family) {
    if (family->size() > kMaxFontNameBytes || has_control_char(*family)) {
      sheet.has_unrendered_character_props = true;
    } else if (std::string cleaned = clean_family(*family); !cleaned.empty()) {
      props.font_family = std::move(cleaned);
    }
  }
  if (const auto size = xml::attr_local(tag, "font-size")) flag_unless(parse_font_size(*size), props.font_size);
  if (const auto weight = xml::attr_local(tag, "font-weight")) flag_unless(parse_font_weight(*weight), props.bold);
  if (const auto style = xml::attr_local(tag, "font-style")) flag_unless(parse_font_style(*style), props.italic);
  if (const auto color = xml::attr_local(tag, "color")) flag_unless(parse_color(*color), props.color);
  return props;
}

namespace {

// A graphic style while its properties are read.
struct PendingFrameStyle {
  std::optional<std::string> name;  // none for the default graphic style
  // Counted as in PendingStyle: the element itself is included.
  std::size_t depth = 0;
  OdtFrameStyle style;
};

// The graphic properties a frame style keeps, by attribute local name.
using FrameField = std::optional<std::string> OdtFrameStyle::*;
// Reading, committing defaults and resolving all run over this table, so a new property needs a
// row here and a larger count. The count must equal the rows, as a spare entry would hold a null
// member pointer. The parent name is not listed and is therefore not copied from one style to
// another.
constexpr std::array<std::pair<std::string_view, FrameField>, 14> kFrameFields = {{
    {"wrap", &OdtFrameStyle::wrap},
    {"horizontal-pos", &OdtFrameStyle::horizontal_pos},
    {"vertical-pos", &OdtFrameStyle::vertical_pos},
    {"horizontal-rel", &OdtFrameStyle::horizontal_rel},
    {"vertical-rel", &OdtFrameStyle::vertical_rel},
    {"run-through", &OdtFrameStyle::run_through},
    {"fill", &OdtFrameStyle::fill},
    {"fill-color", &OdtFrameStyle::fill_color},
    {"background-color", &OdtFrameStyle::background_color},
    {"stroke", &OdtFrameStyle::stroke},
    {"stroke-color", &OdtFrameStyle::stroke_color},
    {"stroke-width", &OdtFrameStyle::stroke_width},
    {"border", &OdtFrameStyle::border},
    {"padding", &OdtFrameStyle::padding},
}};

// The graphic properties of a graphic-properties tag; longer values than any keyword,
// colour or border are left out.
void read_frame_properties(const xml::XmlTag& tag, OdtFrameStyle& style) {
  constexpr std::size_t kMaxKeywordBytes = 64;
  for (const auto& [name, field] : kFrameFields) {
    std::optional<std::string> value = xml::attr_local(tag, name);
    // A value that is too long leaves the field as it was, so an earlier graphic-properties tag of
    // the same style keeps its say.
    if (value && value->size() <= kMaxKeywordBytes) style.*field = std::move(value);
  }
}

Status commit_frame_style(OdtStyleSheet& sheet, PendingFrameStyle& pending) {
  if (!pending.name) {
    OdtFrameStyle& target = sheet.default_frame_style;
    // Default graphic styles add up field by field, whereas a named one replaces its earlier
    // definition whole.
    for (const auto& entry : kFrameFields) {
      if (pending.style.*entry.second) target.*entry.second = pending.style.*entry.second;
    }
    return ok_status();
  }
  // Graphic styles are not counted with the text styles; past as many as those may be, more
  // are left out (their frames are then blocks of their own).
  if (sheet.frame_styles.size() >= kMaxOdtStyles && !sheet.frame_styles.contains(*pending.name)) return ok_status();
  sheet.frame_styles[*pending.name] = std::move(pending.style);
  return ok_status();
}

}  // namespace

// Walks from the style up to its ancestors and fills only fields still empty, so the nearest style
// wins. This is the reverse of apply_style_chain, which goes from the far end and overwrites.
OdtFrameStyle resolve_frame_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name) {
  OdtFrameStyle out;
  const auto fill = [&out](const OdtFrameStyle& from) {
    for (const auto& entry : kFrameFields) {
      if (!(out.*entry.second)) out.*entry.second = from.*entry.second;
    }
  };
  std::unordered_set<std::string_view> visited;
  const std::optional<std::string>* current = &name;
  // Ends on a style without a parent, at the length limit or when a name comes round again. None
  // of these is reported; what was gathered so far is used.
  while (*current && visited.size() < kMaxOdtStyleChain && visited.insert(**current).second) {
    const auto found = sheet.frame_styles.find(**current);
    if (found == sheet.frame_styles.end()) break;
    fill(found->second);
    current = &found->second.parent;
  }
  // The default comes last because fill never overwrites: it supplies what the whole chain left
  // open, and everything when no style is named.
  fill(sheet.default_frame_style);
  return out;
}

namespace {

// One walk of a style part: the names of the open elements, and the text or paragraph
// style, graphic style, list style and page layout being read, each committed to the sheet
// when its element closes.
struct OdtStyleWalk {
  OdtStyleSheet& sheet;
  // Only chooses the wording of the nesting error.
  bool content;
  // Holds views and not copies, so the text the names point into must outlive the walk.
  std::vector<std::string_view> stack{};
  std::optional<PendingStyle> pending{};
  std::optional<PendingListStyle> pending_list{};
  std::optional<PendingPageLayout> pending_layout{};
  std::optional<PendingFrameStyle> pending_frame{};

  // A style or default-style element: a graphic style, or a text or paragraph style, read
  // until its element closes (committed at once when empty).
  Status open_style(const xml::XmlTag& tag, std::string_view local, bool empty) {
    const std::optional<std::string> family = xml::attr_local(tag, "family");
    if (family && *family == "graphic") {
      PendingFrameStyle frame;
      // A default style has no name or parent to read, and commit_frame_style tells it from the
      // others by the missing name.
      if (local == "style") {
        LQ_ASSIGN_OR_RETURN(frame.name, read_identifier(tag, "name"));
        LQ_ASSIGN_OR_RETURN(frame.style.parent, read_identifier(tag, "parent-style-name"));
      }
      frame.depth = stack.size() + 1;
      // A graphic style without a name could not be referred to, so it never becomes pending and
      // its properties are not read.
      if (local == "default-style" || frame.name) {
        if (empty) {
          LQ_TRY(commit_frame_style(sheet, frame));
        } else {
          pending_frame = std::move(frame);
        }
      }
    } else if (family && (*family == "text" || *family == "paragraph")) {
      PendingStyle style;
      style.is_paragraph = *family == "paragraph";
      style.is_default = local == "default-style";
      LQ_ASSIGN_OR_RETURN(style.name, read_identifier(tag, "name"));
      LQ_ASSIGN_OR_RETURN(style.parent, read_identifier(tag, "parent-style-name"));
      // Text styles leave both fields unset, since list style and master page are kept for
      // paragraphs alone.
      if (style.is_paragraph) {
        LQ_ASSIGN_OR_RETURN(style.list_style, read_identifier(tag, "list-style-name"));
        LQ_ASSIGN_OR_RETURN(style.master_page, read_identifier(tag, "master-page-name"));
      }
      style.depth = stack.size() + 1;
      if (empty) {
        LQ_TRY(commit_odt_style(sheet, style));
      } else {
        pending = std::move(style);
      }
    }
    return ok_status();
  }

  // A start or empty tag: what it adds to the style being read, or the style, list style or
  // page layout it opens; a start tag is then pushed on the stack of open elements.
  Status read_start_tag(const xml::XmlTag& tag, bool empty) {
    const std::string_view local = tag.local_name();
    // While a text, paragraph or graphic style is being read, another style element inside it
    // opens nothing, so the pending one can't be overwritten.
    if ((local == "style" || local == "default-style") && !pending && !pending_frame) {
      LQ_TRY(open_style(tag, local, empty));
    } else if (local == "graphic-properties" && pending_frame && stack.size() == pending_frame->depth) {
      // The depth test above admits only a direct child of the style, not a tag of the same name
      // nested deeper.
      read_frame_properties(tag, pending_frame->style);
    } else if (local == "text-properties" && pending) {
      // Merged rather than assigned, so several text-properties tags in one style add up, the
      // later winning where both set a property.
      merge_text_props(pending->props, parse_odt_text_props(tag, sheet));
    } else if (local == "paragraph-properties" && pending) {
      if (has_any_attribute(tag)) sheet.has_paragraph_layout_props = true;
      read_paragraph_spacing(tag, pending->props);
    } else if (local == "list-style" && !pending && !pending_list) {
      LQ_ASSIGN_OR_RETURN(const std::optional<std::string> name, read_identifier(tag, "name"));
      if (name) {
        PendingListStyle list{*name, stack.size() + 1, {}};
        if (empty) {
          LQ_TRY(commit_list_style(sheet, list));
        } else {
          pending_list = std::move(list);
        }
      }
    } else if ((local == "list-level-style-number" || local == "list-level-style-bullet" ||
                local == "list-level-style-image") &&
               pending_list && stack.size() == pending_list->depth) {
      record_list_level(pending_list->style, tag, local);
    } else if (local == "page-layout" && !pending && !pending_layout) {
      LQ_ASSIGN_OR_RETURN(const std::optional<std::string> name, read_identifier(tag, "name"));
      // An empty page layout is not recorded. A master page that names it then has no geometry,
      // and odt_body_page_geometry goes on to its next choice.
      if (name && !empty) pending_layout = PendingPageLayout{*name, stack.size() + 1, {}};
    } else if (local == "page-layout-properties" && pending_layout && stack.size() == pending_layout->depth) {
      read_page_layout_properties(tag, pending_layout->geometry);
    } else if (local == "master-page") {
      // Everything needed is in the attributes, so a master page is recorded at its start tag and
      // has no pending state.
      LQ_TRY(record_master_page(sheet, tag));
    } else if (local == "font-face") {
      LQ_TRY(record_font_face(sheet, tag));
    } else if (local == "outline-level-style" && !stack.empty() && stack.back() == "outline-style") {
      // Counts only directly inside an outline-style element; list styles keep their levels
      // separately.
      record_outline_level(sheet, tag);
    }
    // The push comes after the branches above, which is why they write a depth as the stack size
    // plus one. Empty elements have no end tag and must not be pushed.
    if (!empty) {
      if (stack.size() >= kMaxOdfDepth) {
        return ConvertError::limit(odf_limit_text(
            content ? "ODT XML nesting exceeds " : "ODT style XML nesting exceeds ", kMaxOdfDepth, " elements"));
      }
      stack.push_back(local);
    }
    return ok_status();
  }

  // An end tag: the style, graphic style, page layout or list style it closes committed,
  // and the element popped off the stack (an end tag that closes no open element fails).
  Status close_element(const xml::XmlTag& tag) {
    const std::string_view local = tag.local_name();
    // Name and depth must both match, so the end tag of a nested style leaves the pending one
    // open. The test relies on the stack still holding the closing element, so the pop has to stay
    // last.
    if ((local == "style" || local == "default-style") && pending && stack.size() == pending->depth) {
      PendingStyle style = std::move(*pending);
      pending.reset();
      LQ_TRY(commit_odt_style(sheet, style));
    }
    if ((local == "style" || local == "default-style") && pending_frame && stack.size() == pending_frame->depth) {
      PendingFrameStyle frame = std::move(*pending_frame);
      pending_frame.reset();
      LQ_TRY(commit_frame_style(sheet, frame));
    }
    if (local == "page-layout" && pending_layout && stack.size() == pending_layout->depth) {
      // A layout is counted only when its name is new, and a later one of the same name replaces
      // the geometry.
      if (!sheet.page_layouts.contains(pending_layout->name)) LQ_TRY(count_style(sheet));
      sheet.page_layouts[pending_layout->name] = pending_layout->geometry;
      pending_layout.reset();
    }
    if (local == "list-style" && pending_list && stack.size() == pending_list->depth) {
      PendingListStyle list = std::move(*pending_list);
      pending_list.reset();
      LQ_TRY(commit_list_style(sheet, list));
    }
    // The test for an empty stack must come first, as back() needs at least one element.
    if (stack.empty() || stack.back() != local) {
      return ConvertError::invalid("mismatched ODT style XML end tag '" + utf8_lossy(local) + "'");
    }
    stack.pop_back();
    return ok_status();
  }

  // At the end of the part nothing may be left open.
  Status finish() const {
    // Styles whose elements had closed are already in the sheet by now; a failure here does not
    // take them out again.
    if (pending || pending_list || pending_layout || pending_frame || !stack.empty())
      return ConvertError::invalid("ODT style XML ended with an incomplete element");
    return ok_status();
  }
};

}  // namespace

// Adds to the sheet without clearing it, so several parts can be read into one and later
// definitions win. On an error the sheet keeps what was committed before it.
Status parse_odt_styles(OdtStyleSheet& sheet, std::string_view text, std::uint64_t max_events,
                        std::string_view doctype_message, OdtStylePart part) {
  const bool content = part == OdtStylePart::Content;
  xml::XmlReader reader(text);
  OdtStyleWalk walk{.sheet = sheet, .content = content};
  std::uint64_t events = 0;
  while (true) {
    // Tested before each read, and the end of the text counts as an event as well: one start tag,
    // its end tag and the end need a limit of at least 3.
    if (events >= max_events) {
      return ConvertError::limit(odf_limit_text(content ? "ODT content.xml exceeds " : "ODT style XML exceeds ",
                                                max_events, " parser events"));
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    switch (event.kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty:
        LQ_TRY(walk.read_start_tag(event.tag, event.kind == xml::XmlEventKind::Empty));
        break;
      case xml::XmlEventKind::End: LQ_TRY(walk.close_element(event.tag)); break;
      // A document type declaration is refused outright, with the message the caller chose for
      // this part.
      case xml::XmlEventKind::DocType: return ConvertError::invalid(std::string(doctype_message));
      case xml::XmlEventKind::Eof: return walk.finish();
      // Text, comments and the like carry nothing that a style is read from.
      default: break;
    }
  }
}

// Layers the properties from weakest to strongest: paragraph defaults, text defaults, then the
// named style's chain. No name gives the defaults alone with no fallback reported; an unknown name
// gives the same properties with fallback set.
ResolvedProps resolve_paragraph_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name) {
  ResolvedProps result;
  result.props = sheet.default_paragraph_props;
  merge_text_props(result.props, sheet.default_text_props);
  if (name) result.fallback = apply_style_chain(*name, sheet.paragraph_styles, result.props);
  map_font_face(sheet, result.props);
  return result;
}

PageGeometry odt_body_page_geometry(const OdtStyleSheet& sheet, const std::optional<std::string>& first_style) {
  // Needs both links, from master page to layout name and from there to a layout that was read.
  // Either one missing gives nothing, and the caller moves on.
  const auto layout_of = [&sheet](const std::string& master) -> std::optional<PageGeometry> {
    const auto layout = sheet.master_layouts.find(master);
    if (layout == sheet.master_layouts.end()) return std::nullopt;
    const auto found = sheet.page_layouts.find(layout->second);
    if (found == sheet.page_layouts.end()) return std::nullopt;
    return found->second;
  };
  // Looks up the master page of this very style and does not follow its parents. If that gives no
  // layout, "Standard" is tried, then the first master page, then the built-in geometry.
  if (first_style) {
    const auto master = sheet.paragraph_masters.find(*first_style);
    if (master != sheet.paragraph_masters.end()) {
      if (auto geometry = layout_of(master->second)) return *geometry;
    }
  }
  if (auto geometry = layout_of("Standard")) return *geometry;
  if (sheet.first_master) {
    if (auto geometry = layout_of(*sheet.first_master)) return *geometry;
  }
  return PageGeometry{};
}

ResolvedProps resolve_text_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name) {
  // Starts empty and not from the defaults, so the result holds only what the text style's chain
  // sets. The defaults are already part of what resolve_paragraph_style returns.
  ResolvedProps result;
  if (!name) return result;
  result.fallback = apply_style_chain(*name, sheet.text_styles, result.props);
  map_font_face(sheet, result.props);
  return result;
}

}  // namespace lq::odf
