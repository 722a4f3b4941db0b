// Embedded font programs: the Type 1 programs of eexec sections and the TrueType data of
// Type 42 and CIDFontType 2 fonts, opened through the shared FreeType faces so that the
// show operators can draw each glyph from the program the page carries. A program is keyed
// by the object every copy of its font shares (a Type 1 font's CharStrings, a TrueType
// font's sfnts), so the copies programs make with forall and definefont draw from it too.
// Programs are size-capped one by one and in all, and each opens once per conversion.
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "fonts/glyph_program.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// One embedded program, the programs of one conversion and their bytes in all. A large
// font may come as many programs of 256 glyphs each (one for every 256 codes of a two-byte
// font's glyphs), so a page of CJK text carries some hundreds of them.
constexpr std::size_t kMaxProgramBytes = 16u << 20;
constexpr std::size_t kMaxPrograms = 4096;
constexpr std::uint64_t kMaxProgramBytesInAll = 64u << 20;
// What an opened face holds besides its bytes, counted against the memory bound.
constexpr std::uint64_t kFaceOverheadBytes = 16u << 10;
// Glyph names a Type 1 program's CharStrings may hold, and the characters a program's
// Unicode map may give.
constexpr std::uint32_t kMaxNamedGlyphs = 65536;
constexpr std::size_t kMaxUnicodePairs = 65536;

// The public part FreeType reads before the private section of a Type 1 program: the font
// dictionary's own entries stay with the interpreter (its FontMatrix and Encoding are used
// from there), so a fixed one serves every program.
constexpr std::string_view kType1Head =
    "%!PS-AdobeFont-1.0: Embedded 001.000\n11 dict begin\n/FontName /Embedded def\n/FontType 1 def\n"
    "/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n"
    "/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n";

}  // namespace

struct FontProgram {
  std::unique_ptr<fonts::FreeTypeFace> face;
  double divisor = 1;  // program units in one unit of character space
  // Glyph -> code point of the program's Unicode map, made when a glyph first needs it.
  mutable std::optional<std::unordered_map<std::uint32_t, std::uint32_t>> unicode;
  // Glyph -> advance in program units, as each glyph is first shown: a long document shows
  // the same few hundred glyphs again and again, and a Type 1 program's advance is only had
  // by loading the glyph.
  mutable std::unordered_map<std::uint32_t, double> advances;
};

struct FontProgramTable {
  struct Entry {
    std::shared_ptr<const void> key;       // the keyed object, held so that its address stays its own
    std::unique_ptr<FontProgram> program;  // none: the program did not open
  };
  std::unordered_map<const void*, Entry> entries;
  std::uint64_t bytes = 0;
};

namespace {

FontProgramTable& program_table(Interpreter& in) {
  if (!in.font_programs) in.font_programs = std::make_shared<FontProgramTable>();
  return *in.font_programs;
}

// Opens `bytes` as a program of the kind FreeType names `format` and keeps it (or that it
// failed) under `key`; none when the table is full, the bytes too many, or FreeType reads
// another kind.
Result<const FontProgram*> open_program(Interpreter& in, std::shared_ptr<const void> key,
                                        std::shared_ptr<fonts::Bytes> bytes, std::string_view format) {
  FontProgramTable& table = program_table(in);
  if (table.entries.size() >= kMaxPrograms || bytes->size() > kMaxProgramBytes ||
      table.bytes + bytes->size() > kMaxProgramBytesInAll) {
    return nullptr;
  }
  LQ_TRY(charge_memory(in, 2 * bytes->size() + kFaceOverheadBytes));
  table.bytes += bytes->size();
  FontProgramTable::Entry& entry = table.entries[key.get()];
  entry.key = std::move(key);
  std::unique_ptr<fonts::FreeTypeFace> face = fonts::FreeTypeFace::open(std::move(bytes));
  if (!face || face->format() != format) return nullptr;
  entry.program = std::make_unique<FontProgram>();
  entry.program->divisor = format == "TrueType" ? face->units_per_em() : 1;
  entry.program->face = std::move(face);
  return entry.program.get();
}

const FontProgram* kept_program(const Interpreter& in, const void* key) {
  if (!in.font_programs) return nullptr;
  const auto found = in.font_programs->entries.find(key);
  return found == in.font_programs->entries.end() ? nullptr : found->second.program.get();
}

// A Type 42 font's TrueType data: its sfnts strings one after the other, each less the
// padding byte that ends a string of odd length.
Result<const FontProgram*> truetype_program(Interpreter& in, const ArrayRef& sfnts) {
  if (in.font_programs && in.font_programs->entries.contains(sfnts.get())) return kept_program(in, sfnts.get());
  auto bytes = std::make_shared<fonts::Bytes>();
  for (const Object& item : *sfnts) {
    const auto* s = std::get_if<StringObj>(&item.v);
    if (!s) return nullptr;
    const std::string_view data = s->view().substr(0, s->size() - s->size() % 2);
    if (bytes->size() + data.size() > kMaxProgramBytes) return nullptr;
    bytes->insert(bytes->end(), data.begin(), data.end());
  }
  return open_program(in, sfnts, std::move(bytes), "TrueType");
}

// A whole number entry of a dictionary, when it is one in [0, 2^31).
std::optional<std::int64_t> count_entry(const DictRef& dict, std::string_view key) {
  const Object* o = dict_entry(dict, key);
  if (!o || !o->is_number()) return std::nullopt;
  const double v = std::get<double>(o->v);
  if (!(v >= 0 && v < 2147483648.0) || v != std::floor(v)) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// The CIDFont resource FreeType reads for a CIDFontType 0 font: the entries that locate its
// glyphs in the data (the dictionary's own, and each FDArray dictionary's subroutine map),
// marked as the format marks each font dictionary, then the data in binary. Hinting entries
// are left out: outlines are drawn unhinted.
std::optional<std::string> cid_resource_text(const DictRef& font, std::string_view data) {
  const Object* fd = dict_entry(font, "FDArray");
  const auto* fds = fd ? std::get_if<ArrayObj>(&fd->v) : nullptr;
  const auto map_offset = count_entry(font, "CIDMapOffset"), fd_bytes = count_entry(font, "FDBytes");
  const auto gd_bytes = count_entry(font, "GDBytes"), cid_count = count_entry(font, "CIDCount");
  if (!fds || fds->items->empty() || fds->items->size() > 256 || !map_offset || !fd_bytes || !gd_bytes || !cid_count) {
    return std::nullopt;
  }
  std::string text =
      "%!PS-Adobe-3.0 Resource-CIDFont\n/CIDInit /ProcSet findresource begin\n20 dict begin\n"
      "/CIDFontName /Embedded def\n/CIDFontType 0 def\n/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def "
      "/Ordering (Identity) def /Supplement 0 def end def\n/FontBBox {0 0 1000 1000} def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] def\n";
  text += "/CIDMapOffset " + std::to_string(*map_offset) + " def\n/FDBytes " + std::to_string(*fd_bytes) +
          " def\n/GDBytes " + std::to_string(*gd_bytes) + " def\n/CIDCount " + std::to_string(*cid_count) +
          " def\n/FDArray " + std::to_string(fds->items->size()) + " array\n";
  for (std::size_t i = 0; i < fds->items->size(); ++i) {
    const auto* d = std::get_if<DictObj>(&(*fds->items)[i].v);
    const Object* priv = d ? dict_entry(d->dict, "Private") : nullptr;
    const auto* p = priv ? std::get_if<DictObj>(&priv->v) : nullptr;
    text += "dup " + std::to_string(i) +
            "\n%ADOBeginFontDict\n15 dict begin\n/FontMatrix [1 0 0 1 0 0] def\n/FontType 1 def\n"
            "/PaintType 0 def\n%ADOBeginPrivateDict\n/Private 8 dict dup begin\n";
    for (const char* key : {"SubrMapOffset", "SDBytes", "SubrCount"}) {
      text +=
          std::string("/") + key + " " + std::to_string(count_entry(p ? p->dict : nullptr, key).value_or(0)) + " def\n";
    }
    if (const Object* len_iv = p ? dict_entry(p->dict, "lenIV") : nullptr; len_iv && len_iv->is_number()) {
      text +=
          "/lenIV " + std::to_string(static_cast<int>(std::clamp(std::get<double>(len_iv->v), -1.0, 4.0))) + " def\n";
    }
    text += "end def\n%ADOEndPrivateDict\ncurrentdict end\n%ADOEndFontDict\nput\n";
  }
  text += "def\n(Binary) " + std::to_string(data.size()) + " StartData ";
  text += data;
  return text;
}

bool is_truetype_font(const DictRef& font) {
  const double type = dict_number(font, "FontType", 1);
  return type == 42 || type == 11 || dict_number(font, "CIDFontType", -1) == 2;
}

// The big-endian number of `width` bytes at `at` of `data`; none past its end.
std::optional<std::uint32_t> big_endian_at(std::string_view data, std::uint64_t at, std::uint32_t width) {
  if (at > data.size() || data.size() - at < width) return std::nullopt;
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < width; ++i) value = value << 8 | static_cast<std::uint8_t>(data[at + i]);
  return value;
}

// A CIDFontType 2 font's glyph of a CID: CIDMap as a string (or strings) of GDBytes-wide
// glyph indexes, as a dictionary of CIDs, as an offset added to the CID, or absent (the CID
// is the glyph).
std::optional<std::uint32_t> cid_glyph(const DictRef& font, std::uint32_t cid) {
  const Object* map = dict_entry(font, "CIDMap");
  if (!map) return cid;
  if (map->is_number()) {
    const double glyph = cid + std::get<double>(map->v);
    return glyph >= 0 && glyph < 4294967296.0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(glyph))
                                              : std::nullopt;
  }
  if (const auto* d = std::get_if<DictObj>(&map->v)) {
    const Object* glyph = dict_entry(d->dict, dict_key(Object{double(cid)}));
    if (!glyph || !glyph->is_number()) return std::nullopt;
    const double index = std::get<double>(glyph->v);
    return index >= 0 && index < 4294967296.0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(index))
                                              : std::nullopt;
  }
  const auto width = static_cast<std::uint32_t>(std::clamp(dict_number(font, "GDBytes", 2), 1.0, 4.0));
  std::uint64_t at = std::uint64_t(cid) * width;
  if (const auto* s = std::get_if<StringObj>(&map->v)) return big_endian_at(s->view(), at, width);
  const auto* a = std::get_if<ArrayObj>(&map->v);
  if (!a) return std::nullopt;
  for (const Object& item : *a->items) {
    const auto* s = std::get_if<StringObj>(&item.v);
    if (!s) return std::nullopt;
    if (at < s->size()) return big_endian_at(s->view(), at, width);
    at -= s->size();
  }
  return std::nullopt;
}

// A glyph by name through CharStrings, whose entries are glyph indexes (a Type 42 font's
// own, and those define_type1_program wrote); a name it lacks is .notdef's glyph.
std::optional<std::uint32_t> named_glyph(const DictRef& font, std::string_view name) {
  const Object* strings = dict_entry(font, "CharStrings");
  const auto* d = strings ? std::get_if<DictObj>(&strings->v) : nullptr;
  if (!d) return std::nullopt;
  const Object* glyph = dict_entry(d->dict, name);
  if (!glyph || !glyph->is_number()) glyph = dict_entry(d->dict, ".notdef");
  if (!glyph || !glyph->is_number()) return std::nullopt;
  const double index = std::get<double>(glyph->v);
  return index >= 0 && index < 4294967296.0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(index))
                                            : std::nullopt;
}

// The text of a GlyphNames2Unicode value: a code point, or UTF-16BE text.
std::string unicode_value_text(const Object& value) {
  std::string out;
  if (value.is_number()) {
    const double c = std::get<double>(value.v);
    if (c >= 0x20 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) append_utf8(out, static_cast<char32_t>(c));
    return out;
  }
  const auto* s = std::get_if<StringObj>(&value.v);
  if (!s) return out;
  const std::string_view units = s->view();
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    char32_t c = static_cast<std::uint8_t>(units[i]) << 8 | static_cast<std::uint8_t>(units[i + 1]);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < units.size()) {
      const char32_t low = static_cast<std::uint8_t>(units[i + 2]) << 8 | static_cast<std::uint8_t>(units[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0x20 && !(c >= 0xD800 && c < 0xE000)) append_utf8(out, c);
  }
  return out;
}

// The font's GlyphNames2Unicode table (in FontInfo, or in the font itself).
DictRef glyph_names_to_unicode(const DictRef& font) {
  const auto table_in = [](const DictRef& holder) -> DictRef {
    const Object* table = dict_entry(holder, "GlyphNames2Unicode");
    const auto* d = table ? std::get_if<DictObj>(&table->v) : nullptr;
    return d ? d->dict : nullptr;
  };
  const Object* info = dict_entry(font, "FontInfo");
  const auto* d = info ? std::get_if<DictObj>(&info->v) : nullptr;
  if (DictRef table = table_in(d ? d->dict : nullptr)) return table;
  return table_in(font);
}

}  // namespace

bool is_cid_font(const DictRef& font) { return dict_entry(font, "CIDFontType") != nullptr; }

const FontProgram* font_program(Interpreter& in, const DictRef& font) {
  if (!font) return nullptr;
  if (const Object* strings = dict_entry(font, "CharStrings")) {
    if (const auto* d = std::get_if<DictObj>(&strings->v)) {
      if (const FontProgram* program = kept_program(in, d->dict.get())) return program;
    }
  }
  if (const Object* fd = dict_entry(font, "FDArray")) {
    if (const auto* a = std::get_if<ArrayObj>(&fd->v)) {
      if (const FontProgram* program = kept_program(in, a->items.get())) return program;
    }
  }
  if (!is_truetype_font(font)) return nullptr;
  const Object* sfnts = dict_entry(font, "sfnts");
  const auto* a = sfnts ? std::get_if<ArrayObj>(&sfnts->v) : nullptr;
  if (!a) return nullptr;
  // A memory limit met while opening leaves the font without a program; the limit then
  // stops the program at its next allocation.
  Result<const FontProgram*> opened = truetype_program(in, a->items);
  return opened.ok() ? *opened : nullptr;
}

std::optional<ProgramGlyph> program_glyph(const FontProgram& program, const DictRef& font, std::string_view name,
                                          std::uint32_t cid) {
  const std::optional<std::uint32_t> index = is_cid_font(font) ? cid_glyph(font, cid) : named_glyph(font, name);
  if (!index || *index >= program.face->glyph_count()) return std::nullopt;
  // At most this many glyphs a font are remembered (the rest are asked for each time).
  constexpr std::size_t kMaxRememberedAdvances = 4096;
  double advance = 0;
  if (const auto known = program.advances.find(*index); known != program.advances.end()) {
    advance = known->second;
  } else {
    advance = program.face->advance(*index).value_or(0);
    if (program.advances.size() < kMaxRememberedAdvances) program.advances.emplace(*index, advance);
  }
  return ProgramGlyph{*index, advance / program.divisor};
}

std::string program_glyph_text(const FontProgram& program, const DictRef& font, std::string_view name,
                               std::uint32_t index) {
  if (const DictRef table = glyph_names_to_unicode(font)) {
    if (const Object* value = dict_entry(table, name)) return unicode_value_text(*value);
  }
  if (!program.unicode) {
    program.unicode.emplace();
    for (const auto& [glyph, code] : program.face->unicode_glyph_pairs(kMaxUnicodePairs)) {
      program.unicode->emplace(glyph, code);
    }
  }
  std::string out;
  const auto found = program.unicode->find(index);
  if (found != program.unicode->end() && found->second >= 0x20 && found->second <= 0x10FFFF &&
      !(found->second >= 0xD800 && found->second < 0xE000)) {
    append_utf8(out, static_cast<char32_t>(found->second));
  }
  return out;
}

Result<bool> define_cid_type0_program(Interpreter& in, const DictRef& font, std::string_view data) {
  const Object* fd = dict_entry(font, "FDArray");
  const auto* fds = fd ? std::get_if<ArrayObj>(&fd->v) : nullptr;
  if (!fds || data.size() > kMaxProgramBytes) return false;
  std::optional<std::string> text = cid_resource_text(font, data);
  if (!text) return false;
  auto bytes = std::make_shared<fonts::Bytes>(text->begin(), text->end());
  LQ_ASSIGN_OR_RETURN(const FontProgram* program, open_program(in, fds->items, std::move(bytes), "CID Type 1"));
  return program != nullptr;
}

bool append_program_outline(const FontProgram& program, std::uint32_t index, double x, double y, std::string& d) {
  fonts::GlyphPathPen pen(d, program.divisor, x, fonts::GlyphPlacement{0, 1, y});
  return program.face->draw(index, pen) == fonts::GlyphDrawStatus::Ok;
}

Result<bool> define_type1_program(Interpreter& in, const DictRef& font, std::string_view section) {
  if (!font || section.size() > kMaxProgramBytes) return false;
  auto bytes = std::make_shared<fonts::Bytes>(kType1Head.begin(), kType1Head.end());
  bytes->insert(bytes->end(), section.begin(), section.end());
  auto char_strings = std::make_shared<DictBody>();
  LQ_ASSIGN_OR_RETURN(const FontProgram* program, open_program(in, char_strings, std::move(bytes), "Type 1"));
  if (!program) return false;
  // The private section would have filled CharStrings with the glyph programs; here each
  // name holds its glyph's index in the opened program.
  const std::uint32_t count = std::min(program->face->glyph_count(), kMaxNamedGlyphs);
  LQ_TRY(charge_memory(in, 64 * std::uint64_t(count)));
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    if (std::optional<std::string> name = program->face->glyph_name(glyph)) {
      char_strings->entries.emplace(std::move(*name), Object{double(glyph)});
    }
  }
  font->entries["CharStrings"] = Object{DictObj{char_strings}};
  if (!font->entries.contains("Private")) font->entries["Private"] = Object{DictObj{std::make_shared<DictBody>()}};
  LQ_TRY(nest_into(font->depth, 2));
  note_stored_into(in, font);
  const Object* name = dict_entry(font, "FontName");
  if (!name) return true;
  LQ_TRY(push(in, *name));
  LQ_TRY(push(in, Object{DictObj{font}}));
  LQ_TRY(run_text_operator(in, Op::Definefont));
  LQ_TRY(pop_any(in, "definefont"));
  return true;
}

std::uint64_t font_program_memory(const Interpreter& in) {
  if (!in.font_programs) return 0;
  const FontProgramTable& table = *in.font_programs;
  return 2 * table.bytes + table.entries.size() * (kFaceOverheadBytes + sizeof(FontProgramTable::Entry));
}

}  // namespace lq::postscript
