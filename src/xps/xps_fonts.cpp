// Embedded fonts of Glyphs markings: the page's FontUri values are listed and their parts
// loaded before the walk (obfuscated .odttf parts restored with the key their names hold),
// each opened once as a face; a Glyphs element in such a font is drawn as the outlines of its
// glyphs (its Indices, else its characters through the font's map) at their advances, with
// its UnicodeString as the page's text layer over them.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "fonts/glyph_program.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"
#include "zip/opc_part_names.hpp"

namespace lq::xps {
namespace {

// The fonts of one page together, as a page of real documents embeds a few subsets.
constexpr std::uint64_t kMaxPageFontBytes = 64u << 20;
constexpr std::size_t kMaxPageFonts = 64;

// An obfuscated font part: its first 32 bytes are XORed with the 16 bytes of the GUID that
// names the part, taken from the last byte of the GUID text to its first.
bool deobfuscate(std::string_view part, std::vector<std::uint8_t>& bytes) {
  const std::size_t slash = part.rfind('/');
  std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::vector<std::uint8_t> key;
  int high = -1;
  for (const char c : name) {
    if (c == '-') continue;
    const int digit = ascii_hex_value(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      key.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (key.size() != 16 || high >= 0 || bytes.size() < 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    bytes[i] ^= key[15 - i];
    bytes[i + 16] ^= key[15 - i];
  }
  return true;
}

bool is_obfuscated(std::string_view part) {
  return part.size() >= 6 && equals_ascii_ci(part.substr(part.size() - 6), ".odttf");
}

}  // namespace

Result<std::vector<std::string>> scan_xps_font_uris(std::string_view text, std::uint64_t budget) {
  return scan_xps_page_values(text, budget, "font", "Glyphs", "FontUri", kMaxPageFonts);
}

Result<LoadedFonts> load_xps_page_fonts(const OpcPackage& package, std::string_view page_part,
                                        const std::vector<std::string>& uris, const ConvertOptions& options,
                                        std::uint64_t& bytes_read) {
  LoadedFonts loaded;
  std::uint64_t font_bytes = 0;
  for (const std::string& uri : uris) {
    // A face index after '#' picks a face of a collection: only the first face is read.
    const std::string_view source = std::string_view(uri).substr(0, uri.find('#'));
    if (source.find(':') != std::string_view::npos || source.starts_with("//")) continue;  // never fetched
    auto part = resolve_rel_target(page_part, source);
    if (!part.ok() || !package.archive().find(*part)) continue;
    auto bytes = read_xps_part(package, *part, options, bytes_read);
    if (!bytes.ok()) {
      if (bytes.error().kind == ErrorKind::LimitExceeded) return std::move(bytes).error();
      continue;
    }
    font_bytes = sat_add(font_bytes, bytes->size());
    if (font_bytes > kMaxPageFontBytes || bytes->size() > fonts::kMaxFontProgramBytes) {
      return ConvertError::limit("XPS page fonts exceed " + std::to_string(kMaxPageFontBytes) + " bytes");
    }
    if (is_obfuscated(*part) && !deobfuscate(*part, *bytes)) continue;
    auto program = std::make_shared<const fonts::Bytes>(std::move(*bytes));
    std::shared_ptr<fonts::FreeTypeFace> face = fonts::FreeTypeFace::open(std::move(program));
    if (face) loaded.faces.emplace(uri, std::move(face));
  }
  return loaded;
}

namespace {

// One entry of an Indices list: its glyph index and advance and offsets (hundredths of the
// em), each when given; a cluster mapping before it ("(2:1)") says how many UTF-16 code units
// of the UnicodeString and how many glyphs (this entry and those after it) the cluster holds.
struct IndexEntry {
  std::optional<std::uint32_t> glyph;
  std::optional<double> advance, u_offset, v_offset;
  bool cluster = false;
  std::size_t cluster_units = 1, cluster_glyphs = 1;
};

// The count in a cluster mapping's field, at least 1 (a missing or unreadable one counts 1).
std::size_t cluster_count(std::string_view text) {
  const std::optional<double> value = xml::parse_decimal_f64(trim_ascii_white_space(text));
  if (!value || !(*value >= 1)) return 1;
  return static_cast<std::size_t>(std::min(*value, 65536.0));
}

std::optional<double> field_number(std::string_view text) {
  text = trim_ascii_white_space(text);
  if (text.empty()) return std::nullopt;
  const std::optional<double> value = xml::parse_decimal_f64(text);
  if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e7) return std::nullopt;
  return value;
}

std::vector<IndexEntry> parse_indices(std::string_view text, std::size_t limit) {
  std::vector<IndexEntry> entries;
  std::size_t start = 0;
  while (start <= text.size() && entries.size() < limit) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    IndexEntry entry;
    if (const std::size_t open = piece.find('('), close = piece.find(')'); open < close && close != piece.npos) {
      entry.cluster = true;
      const std::string_view mapping = piece.substr(open + 1, close - open - 1);
      const std::size_t colon = mapping.find(':');
      entry.cluster_units = cluster_count(mapping.substr(0, colon));
      entry.cluster_glyphs = colon == std::string_view::npos ? 1 : cluster_count(mapping.substr(colon + 1));
      piece = piece.substr(close + 1);
    }
    std::optional<double> fields[4];
    std::size_t at = 0;
    for (int i = 0; i < 4 && at <= piece.size(); ++i) {
      std::size_t comma = piece.find(',', at);
      if (comma == std::string_view::npos) comma = piece.size();
      fields[i] = field_number(piece.substr(at, comma - at));
      at = comma + 1;
    }
    if (fields[0] && *fields[0] >= 0 && *fields[0] < 65536) entry.glyph = static_cast<std::uint32_t>(*fields[0]);
    entry.advance = fields[1];
    entry.u_offset = fields[2];
    entry.v_offset = fields[3];
    entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

}  // namespace

std::optional<XpsGlyphOutline> outline_xps_glyphs(const fonts::FreeTypeFace& face, std::string_view unicode,
                                                  std::string_view indices) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < unicode.size();) {
    const Utf8Step step = decode_utf8_at(unicode, pos);
    chars.push_back(step.valid ? step.scalar : U'\uFFFD');
    pos += step.length;
  }
  // "{}" escapes a string that starts with a brace.
  const std::size_t limit = std::max<std::size_t>(chars.size(), 1) * 4;
  const std::vector<IndexEntry> entries = parse_indices(indices, limit);
  const double upem = face.units_per_em();
  XpsGlyphOutline out;
  double pen = 0;  // em
  bool clustered = false;
  const auto place = [&](const IndexEntry* entry, std::optional<char32_t> character) {
    std::uint32_t glyph = 0;
    if (entry != nullptr && entry->glyph) {
      glyph = *entry->glyph;
    } else if (character) {
      glyph = face.unicode_glyph(*character);
    }
    const double u = entry != nullptr && entry->u_offset ? *entry->u_offset / 100 : 0;
    const double v = entry != nullptr && entry->v_offset ? *entry->v_offset / 100 : 0;
    out.pens.push_back(pen);
    fonts::GlyphPathPen draw(out.path_data, upem, pen + u, fonts::GlyphPlacement{0, 1, v});
    if (glyph != 0 && face.draw(glyph, draw) == fonts::GlyphDrawStatus::Failed) return false;
    double advance = 0;
    if (entry != nullptr && entry->advance) {
      advance = *entry->advance / 100;
    } else if (const std::optional<double> own = face.advance(glyph)) {
      advance = *own / upem;
    }
    pen += advance;
    return true;
  };
  // Each entry draws the next character, or a glyph of the cluster a mapping opened: a
  // cluster of n code units and m glyphs takes its characters at once and the m entries from
  // its own on (a ligature is (2:1), a character drawn as two glyphs (1:2)). Characters left
  // when the entries end are drawn through the font's map.
  std::size_t next_char = 0, cluster_glyphs_left = 0;
  std::optional<char32_t> cluster_char;
  for (const IndexEntry& entry : entries) {
    if (entry.cluster) {
      clustered = true;
      cluster_char = next_char < chars.size() ? std::optional<char32_t>(chars[next_char]) : std::nullopt;
      for (std::size_t units = 0; units < entry.cluster_units && next_char < chars.size(); ++next_char) {
        units += chars[next_char] > 0xFFFF ? 2 : 1;
      }
      cluster_glyphs_left = entry.cluster_glyphs;
    }
    std::optional<char32_t> character;
    if (cluster_glyphs_left > 0) {
      character = cluster_char;
      --cluster_glyphs_left;
    } else if (next_char < chars.size()) {
      character = chars[next_char++];
    }
    if (!place(&entry, character)) return std::nullopt;
  }
  const bool one_to_one = !clustered && entries.size() <= chars.size();
  for (; next_char < chars.size(); ++next_char) {
    if (!place(nullptr, chars[next_char])) return std::nullopt;
  }
  out.advance = pen;
  out.by_character = one_to_one;
  return out;
}

}  // namespace lq::xps
