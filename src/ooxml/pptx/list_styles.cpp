// List styles: the list levels that each layer of the text inheritance chain writes
// (p:txStyles of the master, the a:lstStyle of master, layout and slide shapes, the
// paragraph's a:pPr), laid over one another; the labels of automatic numbers.
#include <algorithm>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

// Only a value that the layer wrote replaces the base; an unset one leaves the inherited value in
// place.
template <class T>
void take(std::optional<T>& base, const std::optional<T>& layer) {
  if (layer) base = layer;
}

// Turns an EMU attribute into points, 12700 EMU to the point, so 457200 gives 36. A missing or
// unreadable attribute yields nothing rather than 0, since 0 would override the margin inherited
// from a lower layer.
std::optional<double> optional_emu_attr(const xml::XmlTag& tag, std::string_view name) {
  const auto text = xml::attr_local(tag, name);
  if (!text) return std::nullopt;
  const auto v = parse_f64_text(*text);
  if (!v) return std::nullopt;
  return *v / 12700.0;
}

// Picks the field that a colour element belongs to from the elements open around it. The bullet
// colour is tested first, and a colour inside effectLst belongs to a shadow or glow, so it must
// not become the text colour. The pointer leads into `level` and lives only as long as it does.
std::optional<Paint>* colour_slot(const dml::ElementStack& a, LevelOverride& level) {
  if (a.has("buClr")) return &level.bullet_fill;
  if ((a.has("defRPr") || a.has("rPr")) && !a.has("effectLst") && is_run_text_color_context(a)) return &level.fill;
  return nullptr;
}

// A colour arrives over several calls: the base colour element fills the slot at full opacity, and
// the modifier elements nested in it then adjust that paint in place. The base must therefore come
// first; a modifier that finds an empty slot or a paint that is not solid is dropped.
void read_colour(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& a,
                 const PresentationTheme& theme, LevelOverride& level) {
  std::optional<Paint>* slot = colour_slot(a, level);
  if (!slot) return;
  if (auto c = base_color_of(tag, name, theme)) {
    *slot = solid_paint(std::move(*c), 1);
    return;
  }
  if (!*slot) return;
  auto* solid = std::get_if<PaintSolid>(&**slot);
  if (!solid) return;
  // Alpha sets the opacity outright, so a val of 50000 gives 0.5 and a missing val gives 1.
  if (name == "alpha") {
    solid->opacity =
        dml::clamp_opacity(static_cast<double>(xml::attr_i64(xml::attr_local(tag, "val"), 100000)) / 100000.0);
  } else if (dml::is_color_modifier_name(name)) {
    dml::apply_color_modifier({&solid->color, &solid->opacity}, name, xml::attr_i64(xml::attr_local(tag, "val"), 0));
  }
}

std::string roman(std::int64_t n, bool upper) {
  static constexpr std::pair<int, const char*> kDigits[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  // Past 3999 the thousands repeat, as the writing applications show them.
  n = std::min<std::int64_t>(n, 39999);
  // The values fall and include the subtractive pairs, so taking the largest that fits gives the
  // usual form: 1994 yields m, cm, xc, iv.
  for (const auto& [value, text] : kDigits) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  // The table holds lower-case ASCII letters alone, so subtracting 32 is enough to raise them.
  if (upper) std::transform(out.begin(), out.end(), out.begin(), [](char c) { return static_cast<char>(c - 32); });
  return out;
}

// a, b, ... z, aa, bb, ... zz, aaa: the letter repeats once more for each round of 26.
std::string alpha(std::int64_t n, bool upper) {
  // Counts the full rounds already used: 26 is round 0 and gives z, 27 is round 1 and gives aa.
  // The cap keeps a label to 64 letters however large n is. n must be at least 1, or the remainder
  // below goes negative.
  const std::int64_t round = std::min<std::int64_t>((n - 1) / 26, 63);
  const char letter = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
  return std::string(static_cast<std::size_t>(round + 1), letter);
}

// The number in the digits that start at `zero` (fullwidth, Thai, Devanagari).
std::string digits_from(std::int64_t n, char32_t zero) {
  // Works digit by digit from the decimal text, so n must not be negative and the ten digits must
  // follow `zero` in code order: 12 from U+0E50 gives U+0E51 U+0E52.
  const std::string plain = std::to_string(n);
  std::string out;
  for (char c : plain) append_utf8(out, zero + static_cast<char32_t>(c - '0'));
  return out;
}

// Chinese numerals up to 99 (一, 十, 十一, 二十一); beyond, digit by digit.
std::string chinese(std::int64_t n) {
  static constexpr char32_t kDigits[] = {U'〇', U'一', U'二', U'三', U'四', U'五', U'六', U'七', U'八', U'九'};
  std::string out;
  if (n >= 100) {
    for (char c : std::to_string(n)) append_utf8(out, kDigits[c - '0']);
    return out;
  }
  // A single ten is written without a leading one: 10 gives 十, 20 gives 二十 and 21 gives 二十一. The
  // zero digit appears only for 0 itself.
  const auto tens = n / 10, ones = n % 10;
  if (tens > 1) append_utf8(out, kDigits[tens]);
  if (tens > 0) append_utf8(out, U'十');
  if (ones > 0 || tens == 0) append_utf8(out, kDigits[ones]);
  return out;
}

// Repeats letters in the way of alpha(), but over a given alphabet: with 22 letters, 23 gives the
// first letter twice. The alphabet must not be empty, since its size is the divisor, and n must be
// at least 1.
std::string from_alphabet(std::int64_t n, std::u32string_view letters) {
  std::string out;
  const auto count = static_cast<std::int64_t>(letters.size());
  const std::int64_t round = std::min<std::int64_t>((n - 1) / count, 63);
  for (std::int64_t i = 0; i <= round; ++i) append_utf8(out, letters[static_cast<std::size_t>((n - 1) % count)]);
  return out;
}

bool has_suffix(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a tail longer
  // than the text.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The character that a symbol font draws at `c` (a code from its 8-bit table, or the same
// code in the private-use block U+F020..U+F0FF where symbol fonts are mapped), for the
// characters that bullets use; nothing for a code the table does not hold.
std::optional<char32_t> symbol_font_character(std::string_view font, char32_t c) {
  // Both ways of writing a code meet here: U+F0B7 becomes 0xB7, so one table serves both.
  if (c >= 0xF020 && c <= 0xF0FF) c -= 0xF000;
  // The first name of a family list, unquoted.
  font = trim_unicode_white_space(font.substr(0, font.find(',')));
  if (font.size() >= 2 && (font.front() == '\'' || font.front() == '"')) font = font.substr(1, font.size() - 2);
  std::string lower(font);
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (lower.find("wingdings") != std::string::npos) {
    switch (c) {
      case 0x6C: return U'●';  // l: black circle
      case 0x6E: return U'■';  // n: black square
      case 0x71: return U'❑';  // q: shadowed white square
      case 0x75: return U'◆';  // u: black diamond
      case 0x76: return U'❖';  // v: black diamond minus white x
      case 0x77: return U'⬥';  // w: black medium diamond
      case 0x9F: return U'•';  // bullet
      case 0xA7: return U'▪';  // section sign: black small square
      case 0xA8: return U'◻';  // white medium square
      case 0xD8: return U'➢';  // O with stroke: arrowhead
      case 0xE0: return U'→';  // rightwards arrow
      case 0xE8: return U'➔';  // heavy wide-headed rightwards arrow
      case 0xF0: return U'⇨';  // rightwards white arrow
      case 0xFC: return U'✓';  // u with diaeresis: check mark
      case 0xFE: return U'☑';  // ballot box with check
      default: return std::nullopt;
    }
  }
  // The whole name must match here, so a font whose name merely contains the word, such as Segoe
  // UI Symbol, keeps its characters as written.
  if (lower == "symbol") {
    switch (c) {
      case 0xB7: return U'•';  // bullet
      case 0x2D: return U'−';  // minus
      case 0xAE: return U'→';  // rightwards arrow
      case 0xA8: return U'♦';  // black diamond suit
      case 0xD8: return U'¬';  // not sign
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// Replaces the characters of a bullet that only make sense in a symbol font with ordinary Unicode
// ones. With no font the text is returned byte for byte; otherwise it is decoded and written
// again, and invalid UTF-8 becomes U+FFFD.
std::string bullet_in_font(std::string_view bullet, std::string_view font) {
  if (font.empty()) return std::string(bullet);
  std::string out;
  for (std::size_t i = 0; i < bullet.size();) {
    const Utf8Step step = decode_utf8_at(bullet, i);
    i += step.length;
    const char32_t c = step.valid ? step.scalar : U'\uFFFD';
    // The lookup changes its own copy of the code, so a private-use character that the tables do
    // not know comes out unchanged.
    append_utf8(out, symbol_font_character(font, c).value_or(c));
  }
  return out;
}

// Merges two partial levels, and the result may still have unset fields. A bullet is replaced as a
// whole, so its kind, text, scheme and start number cannot mix between layers. A field added to
// LevelOverride needs a line here and in the overload below, or it is lost on the way down the
// chain.
void overlay_level(LevelOverride& base, const LevelOverride& layer) {
  take(base.marL, layer.marL);
  take(base.indent, layer.indent);
  take(base.space_before, layer.space_before);
  take(base.space_after, layer.space_after);
  take(base.line_spacing, layer.line_spacing);
  take(base.alignment, layer.alignment);
  take(base.bullet, layer.bullet);
  take(base.bullet_font, layer.bullet_font);
  take(base.bullet_scale, layer.bullet_scale);
  take(base.bullet_fill, layer.bullet_fill);
  take(base.size, layer.size);
  take(base.bold, layer.bold);
  take(base.italic, layer.italic);
  take(base.caps, layer.caps);
  take(base.fill, layer.fill);
  take(base.typeface, layer.typeface);
}

// Lays a partial level over the finished style of a paragraph. Fields that are plain values there
// are unwrapped; the spacings and the fills stay optional and are assigned as they are.
void overlay_level(LevelTextStyle& base, const LevelOverride& layer) {
  if (layer.marL) base.marL = *layer.marL;
  if (layer.indent) base.indent = *layer.indent;
  if (layer.space_before) base.space_before = layer.space_before;
  if (layer.space_after) base.space_after = layer.space_after;
  if (layer.line_spacing) base.line_spacing = layer.line_spacing;
  if (layer.alignment) base.alignment = *layer.alignment;
  // Each written bullet sets both the character and the number scheme, one of them to empty. A
  // numbered layer thus clears an inherited character, and a character clears an inherited scheme.
  if (layer.bullet) {
    base.bullet = layer.bullet->kind == BulletSpec::Kind::Char ? layer.bullet->text : std::string();
    base.auto_number = layer.bullet->kind == BulletSpec::Kind::AutoNumber ? layer.bullet->scheme : std::string();
    base.start_at = layer.bullet->start_at;
  }
  if (layer.bullet_font) base.bullet_font = *layer.bullet_font;
  if (layer.bullet_scale) base.bullet_scale = *layer.bullet_scale;
  if (layer.bullet_fill) base.bullet_fill = layer.bullet_fill;
  if (layer.size) base.size = *layer.size;
  if (layer.bold) base.bold = *layer.bold;
  if (layer.italic) base.italic = *layer.italic;
  if (layer.caps) base.caps = *layer.caps;
  if (layer.fill) base.fill = layer.fill;
  if (layer.typeface) base.typeface = *layer.typeface;
}

// Lengthens the base with empty levels where the layer has more. Levels beyond the end of a
// shorter layer stay as they were.
ListStyle overlay_list_style(ListStyle base, const ListStyle& layer) {
  if (base.size() < layer.size()) base.resize(layer.size());
  for (std::size_t i = 0; i < layer.size(); ++i) overlay_level(base[i], layer[i]);
  return base;
}

// Replaces the stored level instead of merging into it. Levels skipped on the way are filled with
// empty ones, so storing index 3 in an empty list makes it four long. The limit is tested first,
// which bounds that growth.
void store_list_level(ListStyle& list, std::pair<std::uint64_t, LevelOverride> level) {
  if (level.first >= kMaxTextStyleLevels) return;
  if (list.size() <= level.first) list.resize(static_cast<std::size_t>(level.first) + 1);
  list[static_cast<std::size_t>(level.first)] = std::move(level.second);
}

// Takes one start tag per call and gathers a level in `level` across calls. A level element or a
// pPr begins a new level, discarding what `level` held, and the tags after it fill that level in.
// Storing the finished level is left to the caller.
void read_list_level_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                             const PresentationTheme& theme,
                             std::optional<std::pair<std::uint64_t, LevelOverride>>& level) {
  const auto n = parse_list_level_name(name);
  if (n || name == "pPr") {
    LevelOverride l;
    l.marL = optional_emu_attr(tag, "marL");
    l.indent = optional_emu_attr(tag, "indent");
    if (const auto algn = xml::attr_local(tag, "algn")) l.alignment = parse_paragraph_alignment(*algn);
    // A pPr carries no level number in its name, so it is filed under index 0.
    level.emplace(n.value_or(0), std::move(l));
    return;
  }
  if (!level) return;
  LevelOverride& l = level->second;
  if (name == "latin" || name == "ea" || name == "cs") {
    if (ancestors.has("buFont")) return;
    const auto typeface = xml::attr_local(tag, "typeface");
    if (!typeface || typeface->empty()) return;
    // The Latin typeface names the font of the text; the East Asian and complex-script
    // ones stand in only where no Latin one is written.
    if (name != "latin" && l.typeface && ancestors.has("defRPr")) return;
    l.typeface = typeface_font_family(tag, *typeface, theme);
  } else if (name == "defRPr") {
    // The size is in hundredths of a point, so 1800 becomes 18. Each attribute that is not written
    // leaves its field unset, and the inherited value shows through.
    if (const auto sz = xml::attr_local(tag, "sz")) l.size = parse_f64_text(*sz).value_or(0) / 100.0;
    if (const auto b = xml::attr_local(tag, "b")) l.bold = parse_bool_text(*b);
    if (const auto i = xml::attr_local(tag, "i")) l.italic = parse_bool_text(*i);
    if (const auto cap = xml::attr_local(tag, "cap")) l.caps = parse_text_caps(*cap);
  } else if (name == "spcPts" || name == "spcPct") {
    // The same two elements serve three kinds of spacing, so the open parent decides which field
    // is meant; under any other parent the value is ignored.
    std::optional<TextSpacing>* slot = ancestors.has("spcBef")   ? &l.space_before
                                       : ancestors.has("spcAft") ? &l.space_after
                                       : ancestors.has("lnSpc")  ? &l.line_spacing
                                                                 : nullptr;
    const std::optional<double> val = parse_f64_text(xml::attr_local(tag, "val").value_or(""));
    // The finite test is needed because clamp lets a NaN through. As points 1200 becomes 12; as a
    // percentage 90000 becomes the factor 0.9.
    if (slot != nullptr && val && std::isfinite(*val)) {
      // Hundredths of a point, or thousandths of a per cent; kept within a page's reach.
      *slot = name == "spcPts" ? TextSpacing{false, std::clamp(*val / 100.0, 0.0, 1584.0)}
                               : TextSpacing{true, std::clamp(*val / 100000.0, 0.0, 100.0)};
    }
  } else if (name == "buChar") {
    l.bullet = BulletSpec{BulletSpec::Kind::Char, xml::attr_local(tag, "char").value_or(""), "", 1};
  } else if (name == "buAutoNum") {
    BulletSpec spec;
    spec.kind = BulletSpec::Kind::AutoNumber;
    spec.scheme = xml::attr_local(tag, "type").value_or("arabicPeriod");
    // Numbering starts at 1 where startAt is missing, and the clamp keeps written values from 1 to
    // 32767.
    spec.start_at = std::clamp<std::int64_t>(xml::attr_i64(xml::attr_local(tag, "startAt"), 1), 1, 32767);
    l.bullet = std::move(spec);
  } else if (name == "buNone") {
    // This spec is set, not absent, so an overlay replaces the inherited bullet with it. Leaving
    // the field unset would let that bullet through.
    l.bullet = BulletSpec{};
  } else if (name == "buFont") {
    const auto typeface = xml::attr_local(tag, "typeface");
    if (typeface && !typeface->empty()) l.bullet_font = typeface_font_family(tag, *typeface, theme);
  } else if (name == "buFontTx") {
    l.bullet_font = std::string();
  } else if (name == "buSzPct") {
    // A val of 100000 means the size of the text and becomes 1; the result is held between a
    // quarter and four times that size.
    l.bullet_scale =
        std::clamp(static_cast<double>(xml::attr_i64(xml::attr_local(tag, "val"), 100000)) / 100000.0, 0.25, 4.0);
  } else if (name == "buSzTx") {
    // Written out as 1 rather than left unset, so that it overrides an inherited scale.
    l.bullet_scale = 1.0;
  } else if (name == "buClrTx") {
    l.bullet_fill = std::nullopt;
  } else if (!ancestors.has("hiddenFill") && !ancestors.has("hiddenLine") && !ancestors.has("hiddenEffects")) {
    // Names not handled above end up here, colours or not; read_colour ignores those that have no
    // slot or are neither a base colour nor a modifier.
    read_colour(tag, name, ancestors, theme, l);
  }
}

// The start of the scheme name picks the numerals and its end picks the punctuation:
// romanUcParenBoth with 4 gives (IV). A scheme with an unknown start is written as a decimal
// number and a full stop. The arabicDb test must stay ahead of arabic, which would match it too.
std::string auto_number_label(std::string_view scheme, std::int64_t n) {
  // The letter helpers count from n - 1 and need at least 1, so lower numbers are raised here once
  // for all of them.
  n = std::max<std::int64_t>(n, 1);
  std::string body;
  auto starts = [&](std::string_view prefix) { return scheme.substr(0, prefix.size()) == prefix; };
  if (starts("alphaLc"))
    body = alpha(n, false);
  else if (starts("alphaUc"))
    body = alpha(n, true);
  else if (starts("romanLc"))
    body = roman(n, false);
  else if (starts("romanUc"))
    body = roman(n, true);
  else if (starts("arabicDb"))
    body = digits_from(n, U'\uFF10');
  else if (starts("arabic"))
    body = std::to_string(n);
  else if (starts("circleNumDb") || starts("circleNumWdWhite")) {
    // Unicode has the circled numbers 1 to 20 in one run from U+2460; from 21 on the plain digits
    // stand in.
    if (n <= 20)
      append_utf8(body, U'\u2460' + static_cast<char32_t>(n - 1));
    else
      body = std::to_string(n);
  } else if (starts("circleNumWdBlack")) {
    // The black circles lie in two runs, 1 to 10 from U+2776 and 11 to 20 from U+24EB, so 11 is
    // offset 0 of the second.
    if (n <= 10)
      append_utf8(body, U'\u2776' + static_cast<char32_t>(n - 1));
    else if (n <= 20)
      append_utf8(body, U'\u24EB' + static_cast<char32_t>(n - 11));
    else
      body = std::to_string(n);
  } else if (starts("ea1") || starts("ea2"))
    body = chinese(n);
  else if (starts("thaiAlpha"))
    body = from_alphabet(n, U"กขคงจฉชซฌญฎฏฐฑฒณดตถทธนบปผฝพฟภมยรลวศษสหฬอฮ");
  else if (starts("thaiNum"))
    body = digits_from(n, U'\u0E50');
  else if (starts("hindiAlpha"))
    body = from_alphabet(n, U"कखगघङचछजझञटठडढणतथदधनपफबभमयरलवशषसह");
  else if (starts("hindiNum"))
    body = digits_from(n, U'\u0966');
  else if (starts("hebrew2Minus"))
    body = from_alphabet(n, U"אבגדהוזחטיכלמנסעפצקרשת");
  else
    return std::to_string(n) + ".";
  if (has_suffix(scheme, "ParenBoth")) return "(" + body + ")";
  if (has_suffix(scheme, "ParenR")) return body + ")";
  // Must come before the plain Period test, since these names end in Period as well and would get
  // the narrow full stop.
  if (has_suffix(scheme, "DbPeriod") || (scheme.substr(0, 3) == "ea1" && has_suffix(scheme, "Period")))
    return body + "\xEF\xBC\x8E";  // fullwidth full stop
  if (has_suffix(scheme, "Period")) return body + ".";
  if (has_suffix(scheme, "Minus")) return body + "-";
  // Schemes with none of these endings, such as arabicPlain, show the bare number.
  return body;
}

}  // namespace lq::pptx
