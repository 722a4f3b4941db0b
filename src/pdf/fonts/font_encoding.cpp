// Simple-font encodings, glyph names to text, ToUnicode CMaps and the standard 14 widths.
// Nothing here fails: malformed input gives fewer entries.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "pdf/fonts/font_tables.hpp"
#include "pdf/internal.hpp"
#include "pdf/standard_fonts.hpp"

namespace lq::pdf {

namespace {

constexpr std::string_view kNotdef = ".notdef";

// Big-endian number of up to four bytes.
std::uint32_t be_number(std::string_view bytes) {
  std::uint64_t v = 0;
  for (char c : bytes) {
    v = (v << 8) | static_cast<std::uint8_t>(c);
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(v);
}

// The last `length` (at most four) bytes of the 4-byte big-endian form of v.
std::string be_bytes(std::uint32_t v, std::size_t length) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i) out[length - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Adds one to a big-endian byte string, wrapping within its length.
void increment_bytes(std::string& bytes) {
  for (std::size_t i = bytes.size(); i-- > 0;) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(b + 1));
    if (b != 0xFF) return;
  }
}

std::optional<std::string_view> find_glyph_text(std::string_view name) {
  std::span<const GlyphUnicode> list = glyph_list();
  auto it = std::lower_bound(list.begin(), list.end(), name,
                             [](const GlyphUnicode& g, std::string_view n) { return g.name < n; });
  if (it != list.end() && it->name == name) return it->text;
  return std::nullopt;
}

bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// "uniXXXX..." (groups of four hex digits) or "uXXXX" to "uXXXXXX".
bool append_uni_form(std::string& out, std::string_view name) {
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
    std::string text;
    for (std::size_t i = 3; i < name.size(); i += 4) {
      std::uint32_t v = 0;
      if (!hex_run(name.substr(i, 4), v) || !is_scalar(v)) return false;
      append_utf8(text, static_cast<char32_t>(v));
    }
    out += text;
    return true;
  }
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
  if (ends("mt") || ends("ps")) key.resize(key.size() - 2);
  return key;
}

enum class BuiltIn { Standard, Symbol, ZapfDingbats };

// The text of a glyph named "a" and a decimal code from 32 to 255 (no leading zero): the
// Latin-1 character of that code, none for the C1 controls.
std::optional<std::string> numbered_glyph_text(std::string_view name) {
  if (name.size() < 3 || name.size() > 4 || name[0] != 'a' || name[1] == '0') return std::nullopt;
  std::uint32_t code = 0;
  for (char c : name.substr(1)) {
    if (!is_ascii_digit(c)) return std::nullopt;
    code = code * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (code < 32 || code > 255 || (code >= 127 && code < 160)) return std::nullopt;
  std::string out;
  append_utf8(out, static_cast<char32_t>(code));
  return out;
}

BuiltIn built_in_encoding(std::string_view raw_base_name) {
  std::string key = standard_font_key(raw_base_name);
  if (key.starts_with("symbol")) return BuiltIn::Symbol;
  if (key.starts_with("zapfdingbats") || key.starts_with("dingbats")) return BuiltIn::ZapfDingbats;
  return BuiltIn::Standard;
}

void fill_from_table(GlyphNameMap& map, BaseEncoding encoding) {
  const auto& table = base_encoding_table(encoding);
  for (std::size_t code = 0; code < 256; ++code) {
    if (table[code] != kNotdef) map[static_cast<std::uint8_t>(code)] = std::string(table[code]);
  }
}

void apply_differences(GlyphNameMap& map, const PdfObject& differences) {
  if (!differences.is_array()) return;
  std::uint32_t code = 0;
  std::size_t n = differences.size();
  for (std::size_t i = 0; i < n; ++i) {
    PdfObject item = differences.at(i);
    if (item.is_int()) {
      std::int64_t v = *item.as_int();
      code = (v >= 0 && v <= 65535) ? static_cast<std::uint32_t>(std::min<std::int64_t>(v, 255)) : 0;
    } else if (auto name = item.as_name()) {
      map[static_cast<std::uint8_t>(code)] = utf8_lossy(*name);
      code = std::min<std::uint32_t>(code + 1, 255);
    }
  }
}

struct CmapReader {
  ToUnicodeMap& map;
  std::size_t cap;
  std::size_t visited = 0;
  bool capped = false;

  // Counts one code of a range or a pair: false once the cap is spent.
  bool take() {
    if (visited >= cap) {
      capped = true;
      return false;
    }
    ++visited;
    return true;
  }

  void put(std::string source, std::optional<std::string> text) {
    // An empty source code would match without consuming a byte: never stored.
    if (source.empty() || !text) return;
    map.insert_or_assign(std::move(source), std::move(*text));
  }

  void bfchar(const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 2 || !take()) return;
    auto source = parse_cmap_hex(tokens[0]);
    auto dest = parse_cmap_hex(tokens[1]);
    if (!source || !dest) return;
    put(std::move(*source), decode_cmap_destination(*dest));
  }

  void bfrange(const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 3) return;
    auto low = parse_cmap_hex(tokens[0]);
    auto high = parse_cmap_hex(tokens[1]);
    if (!low || !high || low->size() != high->size() || low->size() > 4) return;
    std::uint32_t lo = be_number(*low);
    std::uint32_t hi = be_number(*high);
    if (hi < lo || hi - lo > 65536) return;
    std::size_t length = low->size();
    if (tokens.size() == 3) {
      auto dest = parse_cmap_hex(tokens[2]);
      if (!dest) return;
      std::string d = std::move(*dest);
      for (std::uint64_t code = lo; code <= hi; ++code) {
        if (!take()) return;
        put(be_bytes(static_cast<std::uint32_t>(code), length), decode_cmap_destination(d));
        increment_bytes(d);
      }
      return;
    }
    std::uint64_t code = lo;
    for (std::size_t t = 2; t < tokens.size() && code <= hi; ++t, ++code) {
      if (!take()) return;
      auto dest = parse_cmap_hex(tokens[t]);
      if (!dest) continue;
      put(be_bytes(static_cast<std::uint32_t>(code), length), decode_cmap_destination(*dest));
    }
  }
};

}  // namespace

BaseEncoding base_encoding_by_name(std::string_view name) {
  if (name == "WinAnsiEncoding") return BaseEncoding::WinAnsi;
  if (name == "MacRomanEncoding") return BaseEncoding::MacRoman;
  if (name == "SymbolEncoding") return BaseEncoding::Symbol;
  if (name == "ZapfDingbatsEncoding") return BaseEncoding::ZapfDingbats;
  return BaseEncoding::Standard;
}

std::string_view base_encoding_glyph(BaseEncoding encoding, std::uint8_t code) {
  return base_encoding_table(encoding)[code];
}

GlyphNameMap build_glyph_names(const PdfObject& encoding) {
  GlyphNameMap map;
  if (encoding.is_null()) return map;
  BaseEncoding base = BaseEncoding::Standard;
  if (auto name = encoding.as_name()) {
    base = base_encoding_by_name(*name);
  } else if (encoding.is_dict()) {
    if (auto be = encoding.get("BaseEncoding").as_name()) base = base_encoding_by_name(*be);
  }
  fill_from_table(map, base);
  if (encoding.is_dict()) apply_differences(map, encoding.get("Differences"));
  return map;
}

std::optional<std::string> glyph_name_to_unicode(std::string_view name) {
  // A glyph named by one printable character is that character ("0", "(", "." as well
  // as the letters the glyph list already holds).
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    if (auto text = find_glyph_text(name)) return std::string(*text);
    return std::string(name);
  }
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string out;
  while (true) {
    std::size_t cut = name.find('_');
    std::string_view part = name.substr(0, cut);
    if (auto text = find_glyph_text(part)) {
      out += *text;
    } else {
      append_uni_form(out, part);
    }
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_cmap_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = ascii_hex_value(text[i]);
    int lo = ascii_hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return out;
}

std::optional<std::string> decode_cmap_destination(std::string_view bytes) {
  if (bytes.size() % 2 != 0) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  std::string out;
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>((static_cast<std::uint8_t>(bytes[i]) << 8) |
                                      static_cast<std::uint8_t>(bytes[i + 1]));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        i += 2;
        continue;
      }
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(u));
  }
  return out;
}

CmapReadResult parse_to_unicode_cmap(std::span<const std::uint8_t> bytes, std::size_t entry_cap) {
  CmapReadResult result;
  std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  enum class Mode { None, BfChar, BfRange } mode = Mode::None;
  CmapReader reader{result.map, entry_cap};
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  while (!rest.empty() && !reader.capped) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
    line = trim_c_white_space(line);
    if (line.ends_with("beginbfchar")) {
      mode = Mode::BfChar;
      continue;
    }
    if (line.ends_with("endbfchar")) {
      mode = Mode::None;
      continue;
    }
    if (line.ends_with("beginbfrange")) {
      mode = Mode::BfRange;
      continue;
    }
    if (line.ends_with("endbfrange")) {
      mode = Mode::None;
      continue;
    }
    if (mode == Mode::None) continue;
    tokens.clear();
    constexpr std::size_t kClosed = std::string_view::npos;
    std::size_t open = kClosed;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '<') {
        open = i + 1;
      } else if (line[i] == '>' && open != kClosed) {
        tokens.push_back(line.substr(open, i - open));
        open = kClosed;
      }
    }
    if (mode == Mode::BfChar) {
      reader.bfchar(tokens);
    } else {
      reader.bfrange(tokens);
    }
  }
  result.capped = reader.capped;
  return result;
}

ToUnicodeMap fallback_simple_font_text(const PdfObject& font, const GlyphNameMap& program_encoding) {
  ToUnicodeMap map;
  std::string raw_base;
  if (auto base = font.get("BaseFont").as_name()) raw_base = utf8_lossy(*base);
  BuiltIn built_in = built_in_encoding(raw_base);
  BaseEncoding built_in_base = built_in == BuiltIn::Symbol         ? BaseEncoding::Symbol
                               : built_in == BuiltIn::ZapfDingbats ? BaseEncoding::ZapfDingbats
                                                                   : BaseEncoding::Standard;
  PdfObject encoding = font.get("Encoding");
  GlyphNameMap names;
  auto own_encoding = [&] {
    if (program_encoding.empty()) {
      fill_from_table(names, built_in_base);
    } else {
      names = program_encoding;
    }
  };
  if (encoding.is_null()) {
    own_encoding();
  } else if (encoding.is_dict() && !encoding.get("BaseEncoding").is_name()) {
    // Differences over the font's own encoding.
    own_encoding();
    apply_differences(names, encoding.get("Differences"));
  } else {
    names = build_glyph_names(encoding);
  }
  for (const auto& [code, name] : names) {
    std::optional<std::string> text;
    // The Dingbats names "a1" to "a191" mean Dingbats only in a Dingbats font; elsewhere
    // "a" and a decimal number is the character of that code (bitmap fonts name their
    // glyphs so: "a84" is "T").
    if (built_in != BuiltIn::ZapfDingbats) text = numbered_glyph_text(name);
    if (!text) text = glyph_name_to_unicode(name);
    if (text) map.emplace(std::string(1, static_cast<char>(code)), std::move(*text));
  }
  return map;
}

namespace {

// The metric set of a standard face by its key, or none; Courier has one width for all.
struct StandardFace {
  bool courier = false;
  StandardMetricSet set{};
};

std::optional<StandardFace> standard_face(const std::string& key) {
  if (key.empty()) return std::nullopt;
  const bool bold = key.find("bold") != std::string::npos;
  const bool italic = key.find("italic") != std::string::npos || key.find("oblique") != std::string::npos;
  if (key.starts_with("courier")) return StandardFace{true, {}};
  if (key.starts_with("symbol")) return StandardFace{false, StandardMetricSet::Symbol};
  if (key.starts_with("zapfdingbats") || key.starts_with("dingbats"))
    return StandardFace{false, StandardMetricSet::ZapfDingbats};
  if (key.starts_with("helvetica") || key.starts_with("arial"))
    return StandardFace{false, bold ? StandardMetricSet::HelveticaBold : StandardMetricSet::Helvetica};
  if (key.starts_with("times")) {
    return StandardFace{false, bold ? (italic ? StandardMetricSet::TimesBoldItalic : StandardMetricSet::TimesBold)
                                    : (italic ? StandardMetricSet::TimesItalic : StandardMetricSet::TimesRoman)};
  }
  return std::nullopt;
}

std::optional<double> face_glyph_width(const StandardFace& face, std::string_view name) {
  if (name == kNotdef) return std::nullopt;
  if (face.courier) return 600;
  const std::span<const GlyphWidth> metrics = standard_metrics(face.set);
  auto m = std::lower_bound(metrics.begin(), metrics.end(), name,
                            [](const GlyphWidth& g, std::string_view n) { return g.name < n; });
  if (m != metrics.end() && m->name == name) return m->width;
  return std::nullopt;
}

}  // namespace

WidthMap standard_font_widths(std::string_view raw_base_name, const GlyphNameMap& glyph_names) {
  WidthMap widths;
  const auto face = standard_face(standard_font_key(raw_base_name));
  if (!face) return widths;
  for (std::size_t c = 0; c < 256; ++c) {
    auto code = static_cast<std::uint8_t>(c);
    auto it = glyph_names.find(code);
    std::string_view name =
        it != glyph_names.end() ? std::string_view(it->second) : base_encoding_glyph(BaseEncoding::Standard, code);
    if (auto width = face_glyph_width(*face, name)) widths[code] = *width;
  }
  return widths;
}

}  // namespace lq::pdf

namespace lq {

std::string_view standard_encoding_glyph_name(std::uint8_t code) {
  return pdf::base_encoding_glyph(pdf::BaseEncoding::Standard, code);
}

// ISOLatin1Encoding: the printable ASCII names (with the typographic quotes at 0x27 and
// 0x60), the accents at 0x90 to 0x9F, and the Latin-1 names from 0xA0, which WinAnsi shares.
std::string_view latin1_encoding_glyph_name(std::uint8_t code) {
  static constexpr std::string_view kAccents[16] = {
      "dotlessi", "grave",   "acute", "circumflex", "tilde",   "macron",       "breve",  "dotaccent",
      "dieresis", ".notdef", "ring",  "cedilla",    ".notdef", "hungarumlaut", "ogonek", "caron"};
  if (code == 0x27) return "quoteright";
  if (code == 0x60) return "quoteleft";
  if (code >= 0x90 && code <= 0x9F) return kAccents[code - 0x90];
  if ((code >= 0x20 && code <= 0x7E) || code >= 0xA0) return pdf::base_encoding_glyph(pdf::BaseEncoding::WinAnsi, code);
  return pdf::kNotdef;
}

std::optional<double> standard_font_glyph_width(std::string_view base_name, std::string_view glyph) {
  const auto face = pdf::standard_face(pdf::standard_font_key(base_name));
  if (!face) return std::nullopt;
  return pdf::face_glyph_width(*face, glyph);
}

std::optional<std::string> glyph_name_text(std::string_view glyph) { return pdf::glyph_name_to_unicode(glyph); }

}  // namespace lq
