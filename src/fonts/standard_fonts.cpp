// The standard font data over the generated tables: base encodings, glyph names to text,
// and the standard 14 widths by base name. Nothing here fails: an unknown name gives
// nothing.
#include "fonts/standard_fonts.hpp"

#include <algorithm>
#include <span>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "fonts/font_tables.hpp"

namespace lq::fonts {

namespace {

constexpr std::string_view kNotdef = ".notdef";

// A binary search, so the generated list must stay sorted by name in plain byte order; an entry
// out of place would be missed.
std::optional<std::string_view> find_glyph_text(std::string_view name) {
  std::span<const GlyphUnicode> list = glyph_list();
  auto it = std::lower_bound(list.begin(), list.end(), name,
                             [](const GlyphUnicode& g, std::string_view n) { return g.name < n; });
  if (it != list.end() && it->name == name) return it->text;
  return std::nullopt;
}

// Surrogates are left out because they are not characters by themselves and have no valid UTF-8
// form.
bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// "uniXXXX..." (groups of four hex digits) or "uXXXX" to "uXXXXXX".
bool append_uni_form(std::string& out, std::string_view name) {
  // Reads the digits from the highest down, so "20AC" gives 0x20AC. Callers pass at most six
  // digits, which fit in 32 bits, and ignore the value when this returns false.
  auto hex_run = [](std::string_view digits, std::uint32_t& value) {
    value = 0;
    for (char c : digits) {
      int h = ascii_hex_value(c);
      if (h < 0) return false;
      value = (value << 4) | static_cast<std::uint32_t>(h);
    }
    return true;
  };
  if (name.size() > 3 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
    // Collected apart from the output, so that a bad group late in the name leaves the caller's
    // text untouched. "uni00660069" gives "fi".
    std::string text;
    for (std::size_t i = 3; i < name.size(); i += 4) {
      std::uint32_t v = 0;
      if (!hex_run(name.substr(i, 4), v) || !is_scalar(v)) return false;
      append_utf8(text, static_cast<char32_t>(v));
    }
    out += text;
    return true;
  }
  // One letter and four to six digits. A name such as "uni20", whose digits do not fill a group of
  // four, also reaches this test and fails on the "n".
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    std::uint32_t v = 0;
    if (!hex_run(name.substr(1), v) || !is_scalar(v)) return false;
    append_utf8(out, static_cast<char32_t>(v));
    return true;
  }
  return false;
}

// Key of a base font name for the standard metrics (subset tag, case, separators and a
// trailing MT or PS removed).
std::string standard_font_key(std::string_view raw) {
  // A subset tag is exactly six capitals and a plus sign: "ABCDEF+Arial" becomes "Arial", while a
  // plus sign elsewhere leaves the name whole. A name that is only a tag ends as an empty key,
  // which standard_face turns down.
  if (raw.size() >= 7 && raw.find('+') == 6 &&
      std::all_of(raw.begin(), raw.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    raw.remove_prefix(7);
  }
  std::string key;
  key.reserve(raw.size());
  for (char c : raw) {
    if (c == ' ' || c == ',' || c == '-' || c == '_') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  auto ends = [&](std::string_view s) { return key.size() >= s.size() && key.ends_with(s); };
  // Only one ending is removed, after the separators are gone: "Arial-BoldMT" gives "arialbold"
  // and "TimesNewRomanPSMT" gives "timesnewromanps", which still passes the prefix test for Times.
  if (ends("mt") || ends("ps")) key.resize(key.size() - 2);
  return key;
}

// The metric set of a standard face by its key, or none; Courier has one width for all.
struct StandardFace {
  bool courier = false;
  // Left at its default and not read when courier is true.
  StandardMetricSet set{};
};

// The start of the key picks the family, while the style words may stand anywhere in it. The key
// must come from standard_font_key, since the comparisons are in lower case and expect no
// separators: "Times-BoldItalic" arrives as "timesbolditalic" and gets TimesBoldItalic.
std::optional<StandardFace> standard_face(const std::string& key) {
  if (key.empty()) return std::nullopt;
  const bool bold = key.find("bold") != std::string::npos;
  const bool italic = key.find("italic") != std::string::npos || key.find("oblique") != std::string::npos;
  if (key.starts_with("courier")) return StandardFace{true, {}};
  if (key.starts_with("symbol")) return StandardFace{false, StandardMetricSet::Symbol};
  if (key.starts_with("zapfdingbats") || key.starts_with("dingbats"))
    return StandardFace{false, StandardMetricSet::ZapfDingbats};
  // Slant is ignored here because the oblique Helvetica faces have the same widths as the upright
  // ones; for Times the italics have their own metrics.
  if (key.starts_with("helvetica") || key.starts_with("arial"))
    return StandardFace{false, bold ? StandardMetricSet::HelveticaBold : StandardMetricSet::Helvetica};
  if (key.starts_with("times")) {
    return StandardFace{false, bold ? (italic ? StandardMetricSet::TimesBoldItalic : StandardMetricSet::TimesBold)
                                    : (italic ? StandardMetricSet::TimesItalic : StandardMetricSet::TimesRoman)};
  }
  return std::nullopt;
}

std::optional<double> face_glyph_width(const StandardFace& face, std::string_view name) {
  // Tested before Courier's fixed width, so that a code without a glyph gets no width in any face.
  if (name == kNotdef) return std::nullopt;
  // In thousandths of an em, the unit of the standard metrics.
  if (face.courier) return 600;
  // The metrics of each set must be sorted by glyph name for this search.
  const std::span<const GlyphWidth> metrics = standard_metrics(face.set);
  auto m = std::lower_bound(metrics.begin(), metrics.end(), name,
                            [](const GlyphWidth& g, std::string_view n) { return g.name < n; });
  if (m != metrics.end() && m->name == name) return m->width;
  return std::nullopt;
}

}  // namespace

// Any other name, "StandardEncoding" included, gives Standard, so a caller cannot tell an unknown
// name from that one.
BaseEncoding base_encoding_by_name(std::string_view name) {
  if (name == "WinAnsiEncoding") return BaseEncoding::WinAnsi;
  if (name == "MacRomanEncoding") return BaseEncoding::MacRoman;
  if (name == "SymbolEncoding") return BaseEncoding::Symbol;
  if (name == "ZapfDingbatsEncoding") return BaseEncoding::ZapfDingbats;
  return BaseEncoding::Standard;
}

// An 8-bit code can be any of 256 values, so each encoding's table needs an entry for all of them.
std::string_view base_encoding_glyph(BaseEncoding encoding, std::uint8_t code) {
  return base_encoding_table(encoding)[code];
}

BaseEncoding standard_font_built_in_encoding(std::string_view raw_base_name) {
  // The same key as the width lookup uses, so a subset tag or different case does not hide a
  // symbol font.
  std::string key = standard_font_key(raw_base_name);
  if (key.starts_with("symbol")) return BaseEncoding::Symbol;
  if (key.starts_with("zapfdingbats") || key.starts_with("dingbats")) return BaseEncoding::ZapfDingbats;
  return BaseEncoding::Standard;
}

std::string_view standard_encoding_glyph_name(std::uint8_t code) {
  return base_encoding_glyph(BaseEncoding::Standard, code);
}

// ISOLatin1Encoding: the printable ASCII names (with the typographic quotes at 0x27 and
// 0x60), the accents at 0x90 to 0x9F, and the Latin-1 names from 0xA0, which WinAnsi shares.
std::string_view latin1_encoding_glyph_name(std::uint8_t code) {
  // Indexed by code - 0x90; the two ".notdef" entries hold the places of 0x99 and 0x9C, and
  // removing them would move the names after them.
  static constexpr std::string_view kAccents[16] = {
      "dotlessi", "grave",   "acute", "circumflex", "tilde",   "macron",       "breve",  "dotaccent",
      "dieresis", ".notdef", "ring",  "cedilla",    ".notdef", "hungarumlaut", "ogonek", "caron"};
  // Both quotes must be handled before the ASCII range below, where WinAnsi has other names for
  // these two codes.
  if (code == 0x27) return "quoteright";
  if (code == 0x60) return "quoteleft";
  if (code >= 0x90 && code <= 0x9F) return kAccents[code - 0x90];
  if ((code >= 0x20 && code <= 0x7E) || code >= 0xA0) return base_encoding_glyph(BaseEncoding::WinAnsi, code);
  // Reached by the controls below 0x20 and by 0x7F to 0x8F.
  return kNotdef;
}

std::optional<std::string> glyph_name_to_unicode(std::string_view name) {
  // A glyph named by one printable character is that character ("0", "(", "." as well
  // as the letters the glyph list already holds).
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    // The glyph list has the first say, and the character itself is used only when the list has no
    // such name.
    if (auto text = find_glyph_text(name)) return std::string(*text);
    return std::string(name);
  }
  // Drops a variant suffix, so "a.alt" is read as "a". ".notdef" is left with an empty name; the
  // name "." has already been answered above.
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string out;
  // Takes the parts between underscores in order and joins their texts, so "f_i" gives "fi".
  while (true) {
    std::size_t cut = name.find('_');
    std::string_view part = name.substr(0, cut);
    if (auto text = find_glyph_text(part)) {
      out += *text;
    } else {
      // The result can be ignored: a part that is not understood adds nothing, and the texts of
      // the other parts are kept.
      append_uni_form(out, part);
    }
    // Must come before the prefix is removed, since npos + 1 wraps to 0 and the loop would then
    // see the same part forever.
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  // Only a name with no readable part at all gives nothing.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> glyph_name_text(std::string_view glyph) { return glyph_name_to_unicode(glyph); }

// Gives nothing in three cases: the font is not a standard face, the glyph is ".notdef", or the
// face's metrics lack the name.
std::optional<double> standard_font_glyph_width(std::string_view base_name, std::string_view glyph) {
  const auto face = standard_face(standard_font_key(base_name));
  if (!face) return std::nullopt;
  return face_glyph_width(*face, glyph);
}

// Builds the width of each code by way of its glyph name. A font that is not a standard face gives
// an empty map.
WidthMap standard_font_widths(std::string_view raw_base_name, const GlyphNameMap& glyph_names) {
  WidthMap widths;
  const auto face = standard_face(standard_font_key(raw_base_name));
  if (!face) return widths;
  // The counter is wider than the code because an 8-bit one would wrap from 255 to 0 and never end
  // the loop.
  for (std::size_t c = 0; c < 256; ++c) {
    auto code = static_cast<std::uint8_t>(c);
    auto it = glyph_names.find(code);
    // A name from the caller's map wins over the StandardEncoding name of the same code.
    std::string_view name =
        it != glyph_names.end() ? std::string_view(it->second) : base_encoding_glyph(BaseEncoding::Standard, code);
    // Codes without a width are left out of the map, not stored as 0, so a caller can tell an
    // unknown width from a zero one.
    if (auto width = face_glyph_width(*face, name)) widths[code] = *width;
  }
  return widths;
}

}  // namespace lq::fonts
