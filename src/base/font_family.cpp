/*
 * Turns font names in several spellings into a kind, a display family or a CSS font-family list. A
 * name is reduced to a key of lower-case letters and digits and looked up in one sorted constant
 * table; a name missing there is judged by the words in its key. The PostScript parser uses the
 * same table to decide how much of a name is family. Of the two list builders, one takes a single
 * family and the other a whole list, handing a lone unquoted family to the first.
 */
#include "font_family.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "ascii.hpp"

namespace lq {

namespace {

// The metric-compatible names written after each standard face, so that a viewer without
// the named face draws text of the same widths: the twins of the standard faces and of the
// office faces Calibri and Cambria (Carlito, Caladea). An office face with no open twin
// (`measured`) is followed by the open face of its kind whose widths layout measures it by
// (Liberation Serif, Sans or Mono), so that a line fits whichever of the two a viewer draws.
// Verdana is followed by DejaVu Sans, the open face made to its proportions, which the
// open platforms' font configuration and the office suites draw in its place.
enum class Standard : std::uint8_t { none, times, helvetica, arial, courier, calibri, cambria, measured, verdana };

// Several keys may share a display name: "timesroman" and "times" both give "Times". A row without
// a standard gets no companion names in a list, only the generic family of its kind.
struct KnownFamily {
  std::string_view key;      // lower-case letters and digits only
  std::string_view display;  // the family name a viewer knows
  FontKind kind;
  Standard standard = Standard::none;
};

constexpr FontKind kSerifKind = FontKind::serif;
constexpr FontKind kSansKind = FontKind::sans_serif;
constexpr FontKind kMonoKind = FontKind::monospace;

// Sorted by key (checked by a test through the lookups).
constexpr std::array kKnownFamilies = {
    KnownFamily{"aptos", "Aptos", kSansKind, Standard::measured},
    KnownFamily{"arial", "Arial", kSansKind, Standard::arial},
    KnownFamily{"arialblack", "Arial Black", kSansKind, Standard::measured},
    KnownFamily{"arialnarrow", "Arial Narrow", kSansKind, Standard::measured},
    KnownFamily{"arialunicodems", "Arial Unicode MS", kSansKind, Standard::measured},
    KnownFamily{"arimo", "Arimo", kSansKind},
    KnownFamily{"bookantiqua", "Book Antiqua", kSerifKind, Standard::measured},
    KnownFamily{"bookmanoldstyle", "Bookman Old Style", kSerifKind, Standard::measured},
    KnownFamily{"caladea", "Caladea", kSerifKind, Standard::cambria},
    KnownFamily{"calibri", "Calibri", kSansKind, Standard::calibri},
    KnownFamily{"calibrilight", "Calibri Light", kSansKind, Standard::calibri},
    KnownFamily{"cambria", "Cambria", kSerifKind, Standard::cambria},
    KnownFamily{"cambriamath", "Cambria Math", kSerifKind, Standard::measured},
    KnownFamily{"candara", "Candara", kSansKind, Standard::measured},
    KnownFamily{"carlito", "Carlito", kSansKind, Standard::calibri},
    KnownFamily{"century", "Century", kSerifKind, Standard::measured},
    KnownFamily{"centurygothic", "Century Gothic", kSansKind, Standard::measured},
    KnownFamily{"centuryschoolbook", "Century Schoolbook", kSerifKind, Standard::measured},
    KnownFamily{"charter", "Charter", kSerifKind},
    KnownFamily{"consolas", "Consolas", kMonoKind, Standard::measured},
    KnownFamily{"constantia", "Constantia", kSerifKind, Standard::measured},
    KnownFamily{"corbel", "Corbel", kSansKind, Standard::measured},
    KnownFamily{"courier", "Courier", kMonoKind, Standard::courier},
    KnownFamily{"couriernew", "Courier New", kMonoKind, Standard::courier},
    KnownFamily{"cousine", "Cousine", kMonoKind},
    KnownFamily{"dejavusans", "DejaVu Sans", kSansKind},
    KnownFamily{"dejavusanscondensed", "DejaVu Sans Condensed", kSansKind},
    KnownFamily{"dejavusansmono", "DejaVu Sans Mono", kMonoKind},
    KnownFamily{"dejavuserif", "DejaVu Serif", kSerifKind},
    KnownFamily{"franklingothic", "Franklin Gothic", kSansKind, Standard::measured},
    KnownFamily{"franklingothicbook", "Franklin Gothic Book", kSansKind, Standard::measured},
    KnownFamily{"franklingothicmedium", "Franklin Gothic Medium", kSansKind, Standard::measured},
    KnownFamily{"frutiger", "Frutiger", kSansKind},
    KnownFamily{"futura", "Futura", kSansKind},
    KnownFamily{"garamond", "Garamond", kSerifKind, Standard::measured},
    KnownFamily{"georgia", "Georgia", kSerifKind, Standard::measured},
    KnownFamily{"gillsans", "Gill Sans", kSansKind, Standard::measured},
    KnownFamily{"gillsansmt", "Gill Sans MT", kSansKind, Standard::measured},
    KnownFamily{"helvetica", "Helvetica", kSansKind, Standard::helvetica},
    KnownFamily{"helveticaneue", "Helvetica Neue", kSansKind},
    KnownFamily{"impact", "Impact", kSansKind},
    KnownFamily{"inconsolata", "Inconsolata", kMonoKind},
    KnownFamily{"lato", "Lato", kSansKind},
    KnownFamily{"liberationmono", "Liberation Mono", kMonoKind, Standard::courier},
    KnownFamily{"liberationsans", "Liberation Sans", kSansKind, Standard::arial},
    KnownFamily{"liberationserif", "Liberation Serif", kSerifKind, Standard::times},
    KnownFamily{"lucidabright", "Lucida Bright", kSerifKind, Standard::measured},
    KnownFamily{"lucidaconsole", "Lucida Console", kMonoKind, Standard::measured},
    KnownFamily{"lucidagrande", "Lucida Grande", kSansKind, Standard::measured},
    KnownFamily{"lucidasans", "Lucida Sans", kSansKind, Standard::measured},
    KnownFamily{"lucidasansunicode", "Lucida Sans Unicode", kSansKind, Standard::measured},
    KnownFamily{"meiryo", "Meiryo", kSansKind, Standard::measured},
    KnownFamily{"meiryoui", "Meiryo UI", kSansKind, Standard::measured},
    KnownFamily{"menlo", "Menlo", kMonoKind},
    KnownFamily{"minionpro", "Minion Pro", kSerifKind},
    KnownFamily{"monaco", "Monaco", kMonoKind},
    KnownFamily{"myriadpro", "Myriad Pro", kSansKind},
    KnownFamily{"newcenturyschlbk", "New Century Schoolbook", kSerifKind},
    KnownFamily{"nimbusmono", "Nimbus Mono", kMonoKind},
    KnownFamily{"nimbusroman", "Nimbus Roman", kSerifKind},
    KnownFamily{"nimbussans", "Nimbus Sans", kSansKind},
    KnownFamily{"opensans", "Open Sans", kSansKind},
    KnownFamily{"palatino", "Palatino", kSerifKind},
    KnownFamily{"palatinolinotype", "Palatino Linotype", kSerifKind, Standard::measured},
    KnownFamily{"roboto", "Roboto", kSansKind},
    KnownFamily{"robotomono", "Roboto Mono", kMonoKind},
    KnownFamily{"segoeui", "Segoe UI", kSansKind, Standard::measured},
    KnownFamily{"sourcecodepro", "Source Code Pro", kMonoKind},
    KnownFamily{"sourcesanspro", "Source Sans Pro", kSansKind},
    KnownFamily{"sourceserifpro", "Source Serif Pro", kSerifKind},
    KnownFamily{"tahoma", "Tahoma", kSansKind, Standard::measured},
    KnownFamily{"times", "Times", kSerifKind, Standard::times},
    KnownFamily{"timesnewroman", "Times New Roman", kSerifKind, Standard::times},
    KnownFamily{"timesroman", "Times", kSerifKind, Standard::times},
    KnownFamily{"trebuchetms", "Trebuchet MS", kSansKind, Standard::measured},
    KnownFamily{"ubuntu", "Ubuntu", kSansKind},
    KnownFamily{"ubuntumono", "Ubuntu Mono", kMonoKind},
    KnownFamily{"univers", "Univers", kSansKind},
    KnownFamily{"utopia", "Utopia", kSerifKind},
    KnownFamily{"verdana", "Verdana", kSansKind, Standard::verdana},
};

// The binary search needs this order, so a misplaced row stops the build. Equal keys would pass,
// but only the first would ever be found, and a key with a capital, space or hyphen would match no
// lookup, since family_key never yields those.
static_assert(std::is_sorted(kKnownFamilies.begin(), kKnownFamilies.end(),
                             [](const KnownFamily& a, const KnownFamily& b) { return a.key < b.key; }));

// Lower-case letters and digits of a name: "Times New Roman", "times-new_roman" and
// "TimesNewRoman" share the key "timesnewroman".
std::string family_key(std::string_view name) {
  // Everything but ASCII letters and digits is dropped, so a name written wholly in another script
  // gives an empty key.
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (is_ascii_alnum(c)) key.push_back(ascii_lower(c));
  }
  return key;
}

// Expects a key already made by family_key; a raw "Times New Roman" would not be found. The
// pointer leads into the constant table, so it stays valid for the whole run; null means the
// family is unknown.
const KnownFamily* find_known(std::string_view key) {
  const auto* it = std::lower_bound(kKnownFamilies.begin(), kKnownFamilies.end(), key,
                                    [](const KnownFamily& f, std::string_view k) { return f.key < k; });
  return it != kKnownFamilies.end() && it->key == key ? &*it : nullptr;
}

bool key_contains(std::string_view key, std::string_view word) { return key.find(word) != std::string_view::npos; }

// The kind the words of a name tell: TeX's Computer Modern and Latin Modern faces by their
// prefixes, then family words in any position.
std::optional<FontKind> kind_from_words(std::string_view key) {
  // The prefix "cm" two lines down also fits typewriter and sans faces, so the longer prefixes go
  // first: "cmtt10" is monospace here, and only what remains, such as "cmr10", becomes serif.
  if (key.starts_with("cmtt") || key.starts_with("sftt") || key.starts_with("lmmono")) return kMonoKind;
  if (key.starts_with("cmss") || key.starts_with("sfss") || key.starts_with("lmsans")) return kSansKind;
  if (key.starts_with("cm") || key.starts_with("sfrm") || key.starts_with("lmroman")) return kSerifKind;
  // Monospace words win over sans words, since a name may carry both: "notosansmono" must be
  // monospace.
  if (key_contains(key, "mono") || key_contains(key, "courier") || key_contains(key, "typewriter")) {
    return kMonoKind;
  }
  // Tested before "serif", because "mssansserif" (MS Sans Serif) holds both words and is a
  // sans-serif face.
  if (key_contains(key, "sans") || key_contains(key, "gothic") || key_contains(key, "grotesk") ||
      key_contains(key, "helvet") || key_contains(key, "arial")) {
    return kSansKind;
  }
  if (key_contains(key, "serif") || key_contains(key, "mincho") || key_contains(key, "times") ||
      key_contains(key, "roman") || key_contains(key, "song") || key_contains(key, "ming")) {
    return kSerifKind;
  }
  return std::nullopt;
}

// Compares the exact text, not a key: "sans-serif" and "system-ui" keep their hyphens, which
// family_key would drop.
bool is_generic_keyword(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kGeneric = {"serif",   "sans-serif", "monospace", "cursive",
                                                               "fantasy", "system-ui",  "math",      "emoji"};
  return std::find(kGeneric.begin(), kGeneric.end(), name) != kGeneric.end();
}

std::string_view trim_family_name(std::string_view s) {
  while (!s.empty() && is_ascii_white_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_white_space(s.back())) s.remove_suffix(1);
  return s;
}

// The style words of a PostScript name's tail, wherever they stand ("BoldItalicMT",
// "SemiboldIt", "BlackOblique").
void read_style_words(std::string_view tail, PostScriptFontName& out) {
  // Flags are only set, never cleared, so the parser can call this for the tail and again for a
  // word cut off the base. A tail without a listed word, such as "Light", changes nothing.
  const std::string key = family_key(tail);
  if (key_contains(key, "bold") || key_contains(key, "black") || key_contains(key, "heavy") ||
      key_contains(key, "demi") || key_contains(key, "semibd") || key == "bd" || key == "bdit") {
    out.bold = true;
  }
  // A bare "it" counts only at the end: "semiboldit" is italic, "titling" is not.
  if (key_contains(key, "italic") || key_contains(key, "oblique") || key.ends_with("it") || key == "ital") {
    out.italic = true;
  }
}

bool strip_name_suffix(std::string_view& s, std::string_view suffix) {
  // The strict size test keeps at least one character: a font named just "PS" is not cut down to
  // nothing.
  if (s.size() > suffix.size() && s.ends_with(suffix)) {
    s.remove_suffix(suffix.size());
    return true;
  }
  return false;
}

}  // namespace

std::optional<FontKind> font_kind_of(std::string_view family) {
  const std::string key = family_key(family);
  if (key.empty()) return std::nullopt;
  if (const KnownFamily* known = find_known(key)) return known->kind;
  return kind_from_words(key);
}

std::string_view generic_family_name(FontKind kind) {
  switch (kind) {
    case FontKind::serif: return "serif";
    case FontKind::monospace: return "monospace";
    case FontKind::sans_serif: break;
  }
  return "sans-serif";
}

std::optional<FontKind> font_kind_from_family_word(std::string_view word) {
  const std::string key = family_key(word);
  if (key == "roman") return kSerifKind;
  if (key == "swiss") return kSansKind;
  if (key == "modern") return kMonoKind;
  return std::nullopt;
}

std::optional<FontKind> font_kind_from_pitch_family(std::uint32_t pitch_family) {
  // Pitch is tested before the family nibble, so 0x21, swiss by its high nibble, is still
  // monospace, while 0x22 gives sans-serif and 0x12 gives serif. Bits 2 and 3, and those above the
  // low byte, are ignored.
  if ((pitch_family & 0x03U) == 1U) return kMonoKind;  // fixed pitch
  switch ((pitch_family >> 4U) & 0x0FU) {
    case 1U: return kSerifKind;
    case 2U: return kSansKind;
    case 3U: return kMonoKind;
    default: return std::nullopt;
  }
}

// Works from the outside in: subset tag, style tail, vendor tail, then style words run into the
// base. The vendor tail must go before those words, because "ArialBoldMT" ends in "Bold" only once
// "MT" is gone; the result is Arial with bold set.
PostScriptFontName parse_postscript_font_name(std::string_view name) {
  PostScriptFontName out;
  name = trim_family_name(name);
  // The length must exceed 7 so that something is left after the tag; "ABCDEF+" alone stays whole.
  // Without six capitals before it, the plus counts as part of the name.
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    name.remove_prefix(7);
  }
  std::string_view base = name;
  // Only the first hyphen or comma splits; a later one stays in the tail, where family_key drops
  // it: "Arial-Bold,Italic" has the tail key "bolditalic".
  const std::size_t split = name.find_first_of("-,");
  if (split != std::string_view::npos) {
    base = name.substr(0, split);
    read_style_words(name.substr(split + 1), out);
  }
  // Vendor tails and style words run into the base ("TimesNewRomanPSMT", "ArialMT",
  // "Arial,BoldItalic", "CourierNewBold").
  if (!strip_name_suffix(base, "PSMT") && !strip_name_suffix(base, "MT")) strip_name_suffix(base, "PS");
  for (bool stripped = true; stripped;) {
    stripped = false;
    // "BoldItalic" has to be tried as one word: cutting only "Italic" from "ArialBoldItalic" would
    // leave "ArialBold", which is no known family and is refused.
    for (std::string_view word : {"BoldItalic", "BoldOblique", "Bold", "Italic", "Oblique", "Regular"}) {
      std::string_view rest = base;
      if (!strip_name_suffix(rest, word)) continue;
      // A word is cut only when a known family remains: "CourierNewBold" leaves "CourierNew" and
      // sets bold, while "FooBold" keeps its word in the family name and leaves the flag unset.
      if (find_known(family_key(rest)) == nullptr) continue;  // "Courier" stays whole
      read_style_words(word, out);
      base = rest;
      stripped = true;
      break;
    }
  }
  if (const KnownFamily* known = find_known(family_key(base))) {
    out.family = known->display;
  } else {
    out.family = std::string(trim_family_name(base));
  }
  return out;
}

std::string css_font_family_item(std::string_view family) {
  family = trim_family_name(family);
  // A CSS identifier cannot start with a digit, and a leading hyphen is quoted as well. An empty
  // name is not bare either and comes out as a pair of quotes.
  bool bare = !family.empty() && !is_ascii_digit(family.front()) && family.front() != '-';
  for (char c : family) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_') bare = false;
  }
  // Quotes keep a font really named "serif" or "inherit" from being read as the CSS keyword.
  if (bare && !is_generic_keyword(family) && family != "inherit" && family != "initial" && family != "default") {
    return std::string(family);
  }
  std::string out = "'";
  for (char c : family) {
    // An unescaped quote would end the string early and let the rest of the name run into the
    // list.
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// "Calibri Light" gives 'Calibri Light', Calibri, Carlito, sans-serif: the name asked for, the
// companions its row chooses, and the generic family last, since a viewer takes the first name it
// has.
std::string css_font_family_list(std::string_view family, std::optional<FontKind> kind_hint) {
  family = trim_family_name(family);
  // Returned before any quoting, since css_font_family_item would put the keyword in quotes and
  // make it an ordinary family name.
  if (is_generic_keyword(family)) return std::string(family);
  const std::string key = family_key(family);
  const KnownFamily* known = key.empty() ? nullptr : find_known(key);
  FontKind kind = kSansKind;
  // The row outranks the hint: "Consolas" stays monospace even when the source calls it serif.
  if (known != nullptr) {
    kind = known->kind;
  } else if (kind_hint) {
    kind = *kind_hint;
  } else if (auto by_words = kind_from_words(key)) {
    kind = *by_words;
  }
  std::string out;
  const auto add = [&out](std::string_view item) {
    if (!out.empty()) out += ", ";
    out += item;
  };
  if (!family.empty()) add(css_font_family_item(family));
  // The face's metric-compatible names, itself left out.
  const auto add_others = [&](std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
      // Keys are compared, so the quotes and spaces of the listed names don't matter.
      // Dereferencing known is valid because an unknown family takes the none case below, which
      // never calls this.
      if (family_key(name) != family_key(known->display)) add(name);
    }
  };
  switch (known != nullptr ? known->standard : Standard::none) {
    case Standard::times: add_others({"'Times New Roman'", "Times", "'Liberation Serif'"}); break;
    case Standard::helvetica:
    case Standard::arial: add_others({"Arial", "Helvetica", "'Liberation Sans'"}); break;
    case Standard::courier: add_others({"'Courier New'", "Courier", "'Liberation Mono'"}); break;
    case Standard::calibri: add_others({"Calibri", "Carlito"}); break;
    case Standard::cambria: add_others({"Cambria", "Caladea"}); break;
    case Standard::measured:
      add(kind == kMonoKind ? "'Liberation Mono'" : kind == kSerifKind ? "'Liberation Serif'" : "'Liberation Sans'");
      break;
    case Standard::verdana: add("'DejaVu Sans'"); break;
    case Standard::none: break;
  }
  add(generic_family_name(kind));
  return out;
}

std::optional<std::string> font_family_list_with_generic(std::string_view list) {
  if (trim_family_name(list).empty()) return std::nullopt;
  // A list that names a generic family anywhere stays; otherwise the kind comes from the
  // first item that tells one (a quoted item is read without its quotes).
  std::optional<FontKind> kind;
  // Stays true only for one unquoted item without a comma. A quoted name must not go on to
  // css_font_family_list, which would escape its quotes as part of the name; "'Arial'" gives
  // 'Arial', sans-serif instead.
  bool single = true;
  for (std::size_t begin = 0; begin <= list.size();) {
    std::size_t end = list.find(',', begin);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = trim_family_name(list.substr(begin, end - begin));
    if (item.size() >= 2 && (item.front() == '\'' || item.front() == '"') && item.back() == item.front()) {
      item = item.substr(1, item.size() - 2);
      single = false;
    }
    // The prefix covers CSS names such as ui-serif and ui-monospace, which are generic too.
    if (is_generic_keyword(item) || item.starts_with("ui-")) return std::nullopt;
    // The first item that tells a kind settles it: in "Foo, Georgia, Consolas", Foo tells nothing,
    // Georgia gives serif, and Consolas no longer changes it.
    if (!kind) kind = font_kind_of(item);
    if (end < list.size()) single = false;
    begin = end + 1;
  }
  // A single family gets the whole list a reader would have written for it.
  if (single) return css_font_family_list(list, kind);
  std::string out(trim_family_name(list));
  out += ", ";
  out += generic_family_name(kind.value_or(kSansKind));
  return out;
}

}  // namespace lq
