// Font names as CSS font-family lists. A page names the font its source asked for, but a
// viewer that lacks it falls back to its own default, which is often a serif face: so every
// list written ends in the generic family of the font's kind (serif, sans-serif, monospace),
// and the three standard faces (and the Liberation faces made to their widths) carry their
// common metric-compatible names as well.
//
// Names arrive in three forms: family names ("Times New Roman"), PostScript names with a
// subset tag and style words ("ABCDEF+TimesNewRomanPS-BoldItalicMT"), and the kind words of
// office font tables ("roman", "swiss", "modern"). Pure functions; none of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

enum class FontKind : std::uint8_t { serif, sans_serif, monospace };

// The kind of a font by its family or PostScript name: the known families first, then the
// words a name carries ("Mono", "Sans", "Serif", "Courier", "Gothic", "Mincho"), compared
// without case, spaces, hyphens or underscores. None for a name that tells nothing.
std::optional<FontKind> font_kind_of(std::string_view family);

// "serif", "sans-serif" or "monospace".
std::string_view generic_family_name(FontKind kind);

// The kind an office font table gives: the family words of a font entry ("roman" → serif,
// "swiss" → sans-serif, "modern" → monospace; "script", "decorative", "auto" tell nothing),
// and the pitch-and-family byte of a typeface (high nibble 1 roman, 2 swiss, 3 modern;
// fixed pitch in the low bits makes it monospace).
std::optional<FontKind> font_kind_from_family_word(std::string_view word);
std::optional<FontKind> font_kind_from_pitch_family(std::uint32_t pitch_family);

struct PostScriptFontName {
  std::string family;  // the display family where the name is known, else the base name
  bool bold = false;
  bool italic = false;
};

// Splits a PostScript font name: drops a six-letter subset tag ("ABCDEF+"), takes the style
// words after a hyphen or comma ("-BoldItalic", ",Bold", "-Oblique") and the vendor tails
// ("MT", "PSMT", "PS") off the base, and gives the family its display name when it is known
// ("TimesNewRoman" → "Times New Roman", "Helvetica" → "Helvetica").
PostScriptFontName parse_postscript_font_name(std::string_view name);

// A CSS font-family list for one family: the family (quoted where CSS needs it), the
// metric-compatible names of the standard faces (Times, Helvetica/Arial, Courier), then the
// generic family. The kind is the known family's, else `kind_hint` (what the source says of
// the font), else what the name's words say, else sans-serif. A generic keyword given as
// the family is returned as it stands; an empty family gives the generic family alone.
std::string css_font_family_list(std::string_view family, std::optional<FontKind> kind_hint = std::nullopt);

// A page's font-family list with a generic family at its end: nothing when the list is empty
// or already names one; a single family becomes css_font_family_list of it; a longer list
// gets the generic family of the first item whose kind is known (sans-serif when none is).
std::optional<std::string> font_family_list_with_generic(std::string_view list);

// One family name as a CSS font-family item: bare when it is one identifier ("Calibri"),
// else in single quotes with quotes and backslashes escaped ("'Times New Roman'").
std::string css_font_family_item(std::string_view family);

}  // namespace lq
