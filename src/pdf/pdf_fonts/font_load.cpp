// Font resources of a content stream: one PdfFont record per entry of a Font dictionary.
// Loading never fails: what is missing or malformed keeps its default; the only messages
// are the two Type0 warnings and the entry caps.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/font_family.hpp"
#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"
#include "pdf/pdf_fonts/adobe_cid_unicode.hpp"

namespace lq::pdf {

namespace {

// The double whose shortest decimal form is that of `v` at single precision: 0.001 read
// as a real times 1000 gives 1, not 1.0000000475.
double single_precision_decimal(double v) {
  if (!std::isfinite(v)) return 1;
  if (std::fabs(v) > 1e30) return v;  // beyond what a float holds
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<float>(v));
  double out = v;
  if (ec == std::errc()) std::from_chars(text, end, out);
  return out;
}

constexpr std::string_view kFallbackFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";

constexpr std::array<std::string_view, 16> kWellKnownFamilies = {
    "arial",  "helvetica", "times",  "courier",   "calibri",  "cambria",  "verdana",   "georgia",
    "tahoma", "trebuchet", "meiryo", "yu gothic", "yugothic", "hiragino", "noto sans", "noto serif"};

constexpr std::array<std::string_view, 3> kProgramKeys = {"FontFile", "FontFile2", "FontFile3"};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::string family_of(const std::string& decoded) {
  std::string_view name = decoded;
  if (auto plus = name.find('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  if (name == "ArialMT" || name == "Arial-BoldMT" || name == "Arial-ItalicMT" || name == "Arial-BoldItalicMT") {
    return "Arial";
  }
  std::string out(name);
  for (char& c : out) {
    if (c == ',' || c == '-') c = ' ';
  }
  return out;
}

// A code number: an Integer, or a Real rounded half away from zero, within 0..2^32-1.
std::optional<std::uint32_t> code_number(const PdfObject& v) {
  double d = 0;
  if (auto i = v.as_int()) {
    if (*i < 0 || *i > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(*i);
  }
  if (auto r = v.as_real()) {
    d = std::round(*r);
    if (!(d >= 0 && d <= 4294967295.0)) return std::nullopt;
    return static_cast<std::uint32_t>(d);
  }
  return std::nullopt;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
  std::uint64_t s = std::uint64_t{a} + b;
  return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

// Stores widths under a total cap of entries written.
struct WidthWriter {
  WidthMap& widths;
  std::size_t written = 0;
  bool capped = false;
  bool put(std::uint32_t code, double width) {
    if (written >= kMaxFontMapEntries) {
      capped = true;
      return false;
    }
    ++written;
    widths[code] = width;
    return true;
  }
};

void read_cid_widths(const PdfObject& w, WidthWriter& out) {
  std::size_t n = w.size();
  std::size_t i = 0;
  while (i < n) {
    auto first = code_number(w.at(i));
    if (!first || i + 1 >= n) return;
    PdfObject next = w.at(i + 1);
    if (next.is_array()) {
      std::size_t m = next.size();
      for (std::size_t j = 0; j < m; ++j) {
        auto width = next.at(j).as_number();
        if (width && !out.put(saturating_add(*first, j), *width)) return;
      }
      i += 2;
      continue;
    }
    auto last = code_number(next);
    if (!last || i + 2 >= n) return;
    auto width = w.at(i + 2).as_number();
    if (!width) return;
    if (*last >= *first && *last - *first <= 65536) {
      for (std::uint64_t c = *first; c <= *last; ++c) {
        if (!out.put(static_cast<std::uint32_t>(c), *width)) return;
      }
    }
    i += 3;
  }
}

void read_simple_widths(const PdfObject& font, WidthWriter& out) {
  std::optional<std::uint32_t> first;
  PdfObject first_char = font.get("FirstChar");
  if (auto i = first_char.as_int()) {
    if (*i >= 0 && *i <= 0xFFFFFFFFll) first = static_cast<std::uint32_t>(*i);
  } else if (first_char.is_real()) {
    first = code_number(first_char);
  }
  PdfObject widths = font.get("Widths");
  if (!widths.is_array()) return;
  std::size_t n = widths.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto width = widths.at(i).as_number();
    if (!width) continue;
    std::uint32_t code = first ? saturating_add(*first, i) : saturating_add(0, i);
    if (!out.put(code, *width)) return;
  }
}

// The decoded bytes of a stream under the limit, or none.
std::optional<Bytes> decoded(const PdfObject& stream, std::uint64_t limit) {
  if (!stream.is_stream()) return std::nullopt;
  DecodeResult r = decode_stream(stream, limit);
  if (!r.ok()) return std::nullopt;
  return std::move(r.bytes());
}

std::shared_ptr<const Type3Font> load_type3(const PdfObject& font, const GlyphNameMap& glyph_names) {
  PdfObject procs = font.get("CharProcs");
  if (!procs.is_dict()) return nullptr;
  auto type3 = std::make_shared<Type3Font>();
  for (const auto& [code, name] : glyph_names) {
    PdfObject proc = procs.get(name);
    if (!proc.is_stream()) continue;
    Result<Bytes> raw = proc.raw_bytes();
    if (!raw) continue;
    type3->procedure_bytes += raw->size();
    type3->char_procs.emplace(code, PdfObject::stream(proc.stream_dict(), std::move(*raw)));
  }
  if (type3->char_procs.empty()) return nullptr;
  PdfObject matrix = font.get("FontMatrix");
  if (matrix.is_array()) {
    if (auto m = read_pdf_matrix(matrix)) type3->font_matrix = *m;
  }
  type3->width_scale = single_precision_decimal(type3->font_matrix[0] * 1000);
  PdfObject resources = font.get("Resources");
  if (resources.is_dict()) type3->resources = resources.dict_copy();
  return type3;
}

// The two Type0 warnings, under the resource name the font is used by.
void add_type0_warnings(const PdfFont& f, const PdfObject& encoding, const std::string& name, Page& page) {
  // An Adobe collection's CIDs read through its own table: nothing is missing.
  if (f.to_unicode.empty() && !f.adobe_collection) {
    add_warning(page, "Type0 font " + name + " has no usable ToUnicode map; text may require replacement glyphs");
  }
  std::optional<std::string> enc_text = encoding.as_name();
  if (!enc_text) enc_text = encoding.as_string();
  if (enc_text) {
    std::string text = utf8_lossy(*enc_text);
    if (text != "Identity-H" && text != "Identity-V") {
      add_warning(
          page, "Type0 font " + name + " uses non-Identity encoding " + text + "; text positioning may be compromised");
    }
  }
}

// Steps 1-3: the family and style from BaseFont; `raw_base` gets the base font name and
// `lower` the family in lowercase.
void read_font_names(PdfFont& f, const PdfObject& font, std::string& raw_base, std::string& lower) {
  PdfObject base_font = font.get("BaseFont");
  if (auto base = base_font.as_name()) {
    raw_base = utf8_lossy(*base);
    f.family = family_of(raw_base);
  } else {
    f.family = std::string(kFallbackFamily);
  }
  lower = ascii_lower(f.family);
  f.bold = contains(lower, "bold") || contains(lower, "black");
  f.italic = contains(lower, "italic") || contains(lower, "oblique");
  f.condensed = contains(lower, "narrow") || contains(lower, "condensed") || contains(lower, "compressed");
}

// The style part of a PostScript name: what follows its last "-" or "," once the subset tag
// is off ("Arial-BoldMT" → "BoldMT", "HelveticaNeueLTStd-BdCn" → "BdCn"); empty without one.
std::string style_part_of(std::string_view name) {
  if (auto plus = name.find('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  const std::size_t split = name.find_last_of("-,");
  if (split == std::string_view::npos) return {};
  return ascii_lower(name.substr(split + 1));
}

// Weight, slant and width words of a style part, alone or run together ("BoldItalicMT",
// "BdCn", "SemiboldIt", "BlackOblique"); the width words ("Cn", "Cond", "Narrow",
// "Compressed") make it condensed and say neither weight nor slant.
void read_style_part(std::string_view style, PdfFont& f) {
  if (style.empty()) return;
  if (contains(style, "bold") || contains(style, "black") || contains(style, "heavy") || contains(style, "demi") ||
      contains(style, "semibd") || style.starts_with("bd") || style.starts_with("blk") || style.starts_with("hv")) {
    f.bold = true;
  }
  if (contains(style, "cn") || contains(style, "cond") || contains(style, "narrow") || contains(style, "compressed")) {
    f.condensed = true;
  }
  std::string_view slant = style;
  if (slant.ends_with("mt")) slant.remove_suffix(2);
  if (contains(slant, "italic") || contains(slant, "oblique") || slant.ends_with("it") || slant == "ital") {
    f.italic = true;
  }
}

// Style the descriptor states: Flags bit 19 ForceBold or a FontWeight of 600 and more make
// the font bold, Flags bit 7 Italic or a non-zero ItalicAngle make it italic, a FontStretch
// of UltraCondensed to SemiCondensed makes it condensed.
void read_descriptor_style(const PdfObject& descriptor, PdfFont& f) {
  if (!descriptor.is_dict()) return;
  if (std::optional<std::int64_t> flags = descriptor.get("Flags").as_int()) {
    if ((*flags & (std::int64_t{1} << 18)) != 0) f.bold = true;
    if ((*flags & (std::int64_t{1} << 6)) != 0) f.italic = true;
  }
  if (std::optional<double> angle = descriptor.get("ItalicAngle").as_number()) {
    if (std::isfinite(*angle) && std::fabs(*angle) > 1e-9) f.italic = true;
  }
  if (std::optional<double> weight = descriptor.get("FontWeight").as_number()) {
    if (*weight >= 600) f.bold = true;
  }
  if (std::optional<std::string> stretch = descriptor.get("FontStretch").as_name()) {
    if (ascii_lower(*stretch).ends_with("condensed")) f.condensed = true;
  }
}

// The CSS family list of a BaseFont: its display family and the generic family of its
// kind, which the descriptor's flags give when they say it (FixedPitch 1, Serif 2).
std::string css_family_list_of(const std::string& raw_base, const PdfObject& descriptor) {
  std::optional<FontKind> hint;
  if (descriptor.is_dict()) {
    if (std::optional<std::int64_t> flags = descriptor.get("Flags").as_int()) {
      if ((*flags & 1) != 0) {
        hint = FontKind::monospace;
      } else if ((*flags & 2) != 0) {
        hint = FontKind::serif;
      }
    }
  }
  return css_font_family_list(parse_postscript_font_name(raw_base).family, hint);
}

// The first descendant of a Type0 font, when it is a dictionary.
PdfObject first_descendant_font(const PdfObject& font) {
  PdfObject descendants = font.get("DescendantFonts");
  if (descendants.is_array() && descendants.size() > 0) {
    PdfObject first = descendants.at(0);
    if (first.is_dict()) return first;
  }
  return PdfObject();
}

// Steps 6-7: the first non-empty embedded program, and whether the font is custom (it
// names a program and is not a well-known family). Returns the program's key.
std::string_view load_embedded_font_program(PdfFont& f, const PdfObject& descriptor, const std::string& lower,
                                            std::uint64_t limit) {
  std::string_view program_key;
  bool any_program_key = false;
  for (std::string_view key : kProgramKeys) {
    if (descriptor.has_key(key)) any_program_key = true;
    if (f.font_program) continue;
    auto bytes = decoded(descriptor.get(key), limit);
    if (bytes && !bytes->empty()) {
      f.font_program = std::make_shared<const Bytes>(std::move(*bytes));
      program_key = key;
    }
  }
  bool well_known = false;
  for (std::string_view family : kWellKnownFamilies) {
    if (contains(lower, family)) {
      well_known = true;
      break;
    }
  }
  f.custom_font = any_program_key && !well_known;
  return program_key;
}

// Whether a simple font's one-byte text map leaves out a code of the font's FirstChar to
// LastChar (every code without them), which its encoding then reads: most maps give every
// code a font shows, and the fallback is not read for them.
bool leaves_codes_out(const ToUnicodeMap& map, const PdfObject& font) {
  std::int64_t first = 0, last = 255;
  if (auto v = font.get("FirstChar").as_int(); v && *v >= 0 && *v <= 255) first = *v;
  if (auto v = font.get("LastChar").as_int(); v && *v >= first && *v <= 255) last = *v;
  if (map.size() < static_cast<std::size_t>(last - first + 1)) return true;
  std::string code(1, '\0');
  for (std::int64_t c = first; c <= last; ++c) {
    code[0] = static_cast<char>(c);
    if (!map.contains(code)) return true;
  }
  return false;
}

// Step 10: the text map (ToUnicode, else the simple font's fallback) and the code lengths
// it uses.
void read_font_text_map(PdfFont& f, const PdfObject& font, bool type0, bool type3, std::string_view program_key,
                        const std::string& name, std::uint64_t limit, Page& page) {
  if (auto bytes = decoded(font.get("ToUnicode"), limit)) {
    CmapReadResult cmap = parse_to_unicode_cmap(*bytes);
    f.to_unicode = std::move(cmap.map);
    if (cmap.capped) {
      add_warning(page, "PDF font " + name + " has more than " + std::to_string(kMaxFontMapEntries) +
                            " ToUnicode entries; the rest are ignored");
    }
  }
  if (!type0) {
    // A simple font's codes are one byte, whatever code space its ToUnicode declares: a
    // two-byte source <00XX> stands for code XX, a longer code can never be shown. A code
    // the map leaves out reads through the font's encoding and glyph names, where it has
    // them: an embedded TrueType program without an Encoding entry reaches its glyphs by
    // code, not by name, so a code its ToUnicode leaves out has no character.
    const PdfObject encoding = font.get("Encoding");
    const bool named_codes = f.to_unicode.empty() || type3 || !encoding.is_null() || program_key != "FontFile2";
    f.to_unicode = simple_font_text_map(std::move(f.to_unicode));
    if (named_codes && leaves_codes_out(f.to_unicode, font)) {
      // The program's own names count only where the Encoding entry does not name a base
      // encoding (read from the program only then: a Type 1 program is opened to read them).
      const bool own_names =
          !type3 && (encoding.is_null() || (encoding.is_dict() && !encoding.get("BaseEncoding").is_name()));
      ToUnicodeMap fallback =
          fallback_simple_font_text(font, own_names ? embedded_program_encoding(f, program_key) : GlyphNameMap());
      f.to_unicode.merge(fallback);
    }
  }
  f.codespace_lengths.clear();
  for (const auto& entry : f.to_unicode) {
    std::size_t len = std::min<std::size_t>(entry.first.size(), 255);
    auto l = static_cast<std::uint8_t>(len);
    if (std::find(f.codespace_lengths.begin(), f.codespace_lengths.end(), l) == f.codespace_lengths.end()) {
      f.codespace_lengths.push_back(l);
    }
  }
  std::sort(f.codespace_lengths.begin(), f.codespace_lengths.end());
}

// Step 11: the widths and default width (of the descendant for Type0; the standard
// metrics for a simple font that gives none).
void read_font_widths(PdfFont& f, const PdfObject& font, const PdfObject& descendant, const PdfObject& descriptor,
                      bool type0, const std::string& raw_base, const std::string& name, Page& page) {
  WidthWriter writer{f.widths};
  if (type0) {
    f.default_width = 1000;
    if (descendant.is_dict()) {
      if (auto dw = descendant.get("DW").as_number()) f.default_width = *dw;
      PdfObject w = descendant.get("W");
      if (w.is_array()) read_cid_widths(w, writer);
    }
  } else {
    read_simple_widths(font, writer);
    f.default_width = 500;
    if (descriptor.is_dict()) {
      if (auto mw = descriptor.get("MissingWidth").as_number()) f.default_width = *mw;
    }
    if (f.widths.empty()) f.widths = standard_font_widths(raw_base, f.glyph_names);
  }
  if (writer.capped) {
    add_warning(page, "PDF font " + name + " has more than " + std::to_string(kMaxFontMapEntries) +
                          " width entries; the rest take the default width");
  }
}

// A simple font's text and widths by code (PdfFont::code_text, code_widths).
void fill_code_tables(PdfFont& f) {
  if (!f.to_unicode.empty()) {
    f.code_text.assign(256, std::string());
    f.code_mapped.reset();
    for (const auto& [code, text] : f.to_unicode) {
      if (code.size() != 1) continue;
      const auto byte = static_cast<unsigned char>(code.front());
      f.code_text[byte] = text;
      f.code_mapped.set(byte);
    }
  }
  f.code_widths.assign(256, f.default_width);
  for (const auto& [code, width] : f.widths) {
    if (code < 256) f.code_widths[code] = width;
  }
}

void fill_font(PdfFont& f, PdfDocument& /*document*/, std::string_view resource_name, const PdfObject& font,
               std::uint64_t limit, Page& page) {
  std::string raw_base;
  std::string lower;
  read_font_names(f, font, raw_base, lower);

  // 4: kind.
  std::optional<std::string> subtype = font.get("Subtype").as_name();
  bool type0 = subtype && *subtype == "Type0";
  bool type3 = subtype && *subtype == "Type3";
  f.composite = type0;

  // 5: descriptor (of the first descendant for Type0).
  const PdfObject descendant = type0 ? first_descendant_font(font) : PdfObject();
  PdfObject descriptor =
      type0 ? (descendant.is_dict() ? descendant.get("FontDescriptor") : PdfObject()) : font.get("FontDescriptor");
  const std::string_view program_key =
      descriptor.is_dict() ? load_embedded_font_program(f, descriptor, lower, limit) : std::string_view();
  if (!raw_base.empty()) f.css_families = css_family_list_of(raw_base, descriptor);
  // The family keeps no style words where the name's are known ("Arial-BoldMT" is "Arial"),
  // so the style comes from the name's style part and the descriptor as well.
  read_style_part(style_part_of(raw_base), f);
  read_descriptor_style(descriptor, f);

  // 8: glyph names.
  PdfObject encoding = font.get("Encoding");
  f.glyph_names = build_glyph_names(encoding);

  std::string name = utf8_lossy(resource_name);
  read_font_text_map(f, font, type0, type3, program_key, name, limit, page);
  read_font_widths(f, font, descendant, descriptor, type0, raw_base, name, page);
  if (!type0) fill_code_tables(f);

  // 12: Type3 glyph procedures.
  if (type3) f.type3 = load_type3(font, f.glyph_names);

  // 13-14: the identity flag (the Type0 warnings are said by load_pdf_font at every use).
  if (type0) {
    f.identity_encoding = encoding.is_name("Identity-H") || encoding.is_name("Identity-V");

    // The characters of an Adobe collection's CIDs, for a font that gives no map of its own.
    if (f.identity_encoding && f.to_unicode.empty() && descendant.is_dict()) {
      const PdfObject info = descendant.get("CIDSystemInfo");
      const auto text_of = [&](std::string_view key) {
        const PdfObject value = info.get(key);
        if (auto bytes = value.as_string()) return *bytes;
        if (auto name = value.as_name()) return utf8_lossy(*name);
        return std::string();
      };
      if (info.is_dict()) f.adobe_collection = adobe_cid_collection(text_of("Registry"), text_of("Ordering"));
    }
    // 15: CID to glyph map.
    if (descendant.is_dict()) {
      if (auto bytes = decoded(descendant.get("CIDToGIDMap"), limit)) f.cid_to_gid = std::move(*bytes);
    }
  }
}

// The font records a document keeps for the pages after the one that loaded them: a
// long document names the same few fonts on every page, and reading their widths, glyph
// names, text maps and programs again cost most of a text page's time. Only records whose
// loading said no warning are kept (a warning names the resource name, which another page
// may spell otherwise); the Type0 warnings are said again at every use. A record no page
// has used for kFontIdlePages pages is let go, so that a document whose pages each embed a
// font subset of their own does not keep them all; what is kept is bounded by an estimate
// of what the records hold.
constexpr std::uint64_t kDocumentFontCacheBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kFontIdlePages = 16;

struct KeptFont {
  std::shared_ptr<PdfFont> font;
  std::uint64_t bytes = 0;
  std::uint64_t last_page = 0;  // the page count when a page last used the record
};

struct DocumentFontCache {
  std::unordered_map<PdfObjectId, KeptFont, PdfObjectIdHash> fonts;
  std::uint64_t bytes = 0;
  std::uint64_t content_limit = 0;  // the records were loaded under this stream limit
  std::uint64_t pages = 0;          // pages begun since the cache was made
};

DocumentFontCache& document_font_cache(PdfDocument& document) {
  std::shared_ptr<void>& slot = document.font_cache();
  if (!slot) slot = std::make_shared<DocumentFontCache>();
  return *static_cast<DocumentFontCache*>(slot.get());
}

// The document's records for loads under this stream limit (a conversion uses one; a load
// under another reads its streams anew and is not kept).
DocumentFontCache* document_font_cache(PdfDocument& document, std::uint64_t content_limit) {
  DocumentFontCache& kept = document_font_cache(document);
  if (kept.fonts.empty()) kept.content_limit = content_limit;
  return kept.content_limit == content_limit ? &kept : nullptr;
}

// What a record holds, roughly: its program and maps, their nodes counted at a few words
// each, and the parsed program the outline code makes from it counted as the program again.
std::uint64_t estimated_font_bytes(const PdfFont& f) {
  std::uint64_t bytes = 1024 + f.family.size() + f.css_families.size();
  if (f.font_program) bytes += 2 * std::uint64_t{f.font_program->size()};
  if (f.cid_to_gid) bytes += f.cid_to_gid->size();
  if (f.type3) bytes += f.type3->procedure_bytes + 128 * std::uint64_t{f.type3->char_procs.size()};
  for (const auto& [code, text] : f.to_unicode) bytes += 96 + code.size() + text.size();
  for (const auto& [code, glyph] : f.glyph_names) bytes += 80 + glyph.size();
  bytes += 32 * std::uint64_t{f.widths.size()};
  for (const std::string& text : f.code_text) bytes += sizeof(std::string) + text.size();
  bytes += sizeof(double) * std::uint64_t{f.code_widths.size()};
  return bytes;
}

}  // namespace

std::shared_ptr<PdfFont> load_pdf_font(PdfDocument& document, std::string_view resource_name, const PdfObject& font,
                                       std::uint64_t content_limit, Page& page, PageResourceCache* cache) {
  auto id = font.object_id();
  auto type0_warnings = [&](const PdfFont& f) {
    if (f.composite) add_type0_warnings(f, font.get("Encoding"), utf8_lossy(resource_name), page);
  };
  if (cache != nullptr && id) {
    if (auto it = cache->fonts.find(*id); it != cache->fonts.end()) {
      // Loaded already for this page: the record is shared, its warnings still name this
      // resource name.
      type0_warnings(*it->second);
      return it->second;
    }
  }
  DocumentFontCache* kept = id ? document_font_cache(document, content_limit) : nullptr;
  if (kept != nullptr) {
    if (auto it = kept->fonts.find(*id); it != kept->fonts.end()) {
      it->second.last_page = kept->pages;
      type0_warnings(*it->second.font);
      if (cache != nullptr) cache->fonts.emplace(*id, it->second.font);
      return it->second.font;
    }
  }
  // The loading says its warnings into an empty list (and index), so that those the page
  // already holds are caught too.
  std::vector<std::string> earlier = std::exchange(page.warnings, {});
  auto earlier_index = std::exchange(page.warning_index, {});
  auto loaded = std::make_shared<PdfFont>();
  fill_font(*loaded, document, resource_name, font, content_limit, page);
  std::vector<std::string> said = std::exchange(page.warnings, std::move(earlier));
  page.warning_index = std::move(earlier_index);
  for (const std::string& warning : said) add_warning_str(page, warning);
  type0_warnings(*loaded);
  if (cache != nullptr && id) cache->fonts.emplace(*id, loaded);
  if (kept != nullptr && said.empty()) {
    const std::uint64_t size = estimated_font_bytes(*loaded);
    if (size <= kDocumentFontCacheBytes - kept->bytes) {
      kept->bytes += size;
      kept->fonts.emplace(*id, KeptFont{loaded, size, kept->pages});
    }
  }
  return loaded;
}

void trim_document_font_cache(PdfDocument& document) {
  if (!document.font_cache()) return;
  DocumentFontCache& kept = document_font_cache(document);
  ++kept.pages;
  std::uint64_t total = 0;
  for (auto it = kept.fonts.begin(); it != kept.fonts.end();) {
    if (kept.pages - it->second.last_page > kFontIdlePages) {
      kept.bytes -= it->second.bytes;
      it = kept.fonts.erase(it);
      continue;
    }
    total += it->second.bytes + parsed_program_bytes(*it->second.font);
    ++it;
  }
  if (total > kDocumentFontCacheBytes) document.font_cache().reset();
}

FontTable load_pdf_fonts(PdfDocument& document, const PdfObject* resources, std::uint64_t content_limit, Page& page,
                         PageResourceCache* cache) {
  FontTable table;
  if (resources == nullptr || !resources->is_dict()) return table;
  PdfObject fonts = resources->get("Font");
  if (!fonts.is_dict()) return table;
  for (const std::string& key : fonts.keys()) {
    PdfObject font = fonts.get(key);
    if (!font.is_dict()) continue;
    table[key] = load_pdf_font(document, key, font, content_limit, page, cache);
  }
  return table;
}

}  // namespace lq::pdf
