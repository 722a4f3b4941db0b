// Simple-font encodings with their Differences, ToUnicode CMaps and the fallback text of
// simple fonts, over the standard font data of src/fonts. Nothing here fails: malformed
// input gives fewer entries.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "fonts/standard_fonts.hpp"
#include "pdf/internal.hpp"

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

void fill_from_table(GlyphNameMap& map, BaseEncoding encoding) {
  for (std::size_t code = 0; code < 256; ++code) {
    const std::string_view name = base_encoding_glyph(encoding, static_cast<std::uint8_t>(code));
    if (name != kNotdef) map[static_cast<std::uint8_t>(code)] = std::string(name);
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
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  enum class Mode { None, BfChar, BfRange } mode = Mode::None;
  CmapReader reader{result.map, entry_cap};
  // The operands of the entry being read: a pair of bfchar, or a range's low and high codes
  // and its destination (one string, or an array of them).
  std::vector<std::string> operands;
  bool in_array = false;
  std::vector<std::string_view> views;
  const auto flush = [&](bool range) {
    views.assign(operands.begin(), operands.end());
    if (range) {
      reader.bfrange(views);
    } else {
      reader.bfchar(views);
    }
    operands.clear();
  };
  CmapTokenizer tokens(text);
  while (!reader.capped) {
    std::optional<CmapToken> token = tokens.next();
    if (!token) break;
    if (token->kind == CmapToken::Kind::Word) {
      const std::string& word = token->text;
      if (word == "beginbfchar" || word == "beginbfrange") {
        mode = word == "beginbfchar" ? Mode::BfChar : Mode::BfRange;
      } else if (word == "endbfchar" || word == "endbfrange") {
        mode = Mode::None;
      }
      operands.clear();
      in_array = false;
      continue;
    }
    if (mode == Mode::None) continue;
    if (token->kind == CmapToken::Kind::ArrayOpen && mode == Mode::BfRange && operands.size() == 2) {
      in_array = true;
      continue;
    }
    if (token->kind == CmapToken::Kind::ArrayClose && in_array) {
      in_array = false;
      flush(true);
      continue;
    }
    if (token->kind == CmapToken::Kind::Name && mode == Mode::BfChar && operands.size() == 1) {
      // A glyph name for a destination: its character through the glyph list.
      if (auto source = parse_cmap_hex(operands[0]); source && reader.take()) {
        reader.put(std::move(*source), glyph_name_to_unicode(token->text));
      }
      operands.clear();
      continue;
    }
    if (token->kind != CmapToken::Kind::Hex) {
      operands.clear();
      in_array = false;
      continue;
    }
    operands.push_back(std::move(token->text));
    if (!in_array && operands.size() == (mode == Mode::BfChar ? 2u : 3u)) flush(mode == Mode::BfRange);
  }
  result.capped = reader.capped;
  return result;
}

ToUnicodeMap simple_font_text_map(ToUnicodeMap map) {
  // Most maps have one-byte codes only: those stand as they are.
  if (std::all_of(map.begin(), map.end(), [](const auto& entry) { return entry.first.size() == 1; })) return map;
  ToUnicodeMap out;
  for (auto& [code, text] : map) {
    if (code.size() == 1) {
      out.insert_or_assign(code, std::move(text));
      continue;
    }
    // Zero bytes up to the last one (npos: every byte is zero).
    if (code.size() > 1 && code.find_first_not_of('\0') >= code.size() - 1) {
      out.emplace(code.substr(code.size() - 1), std::move(text));
    }
  }
  return out;
}

ToUnicodeMap fallback_simple_font_text(const PdfObject& font, const GlyphNameMap& program_encoding) {
  ToUnicodeMap map;
  std::string raw_base;
  if (auto base = font.get("BaseFont").as_name()) raw_base = utf8_lossy(*base);
  const BaseEncoding built_in_base = fonts::standard_font_built_in_encoding(raw_base);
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
    if (built_in_base != BaseEncoding::ZapfDingbats) text = numbered_glyph_text(name);
    if (!text) text = glyph_name_to_unicode(name);
    if (text) map.emplace(std::string(1, static_cast<char>(code)), std::move(*text));
  }
  return map;
}

}  // namespace lq::pdf
