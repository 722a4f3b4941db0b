// Strings of embedded fonts as glyph outlines. The program kind is found in a fixed order
// (OpenType, the cached Type 1 parse, bare CFF); each code selects a glyph by the kind's own
// rules, its outline is placed at the pen position and the pen moves by the code's width
// and spacing. The first failure ends the string with its fixed reason and nothing of the
// partly built path is kept.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "fonts/glyph_path.hpp"
#include "fonts/glyph_program.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

using fonts::append_glyph_path;
using fonts::cff_string;
using fonts::CffFont;
using fonts::CffFontSet;
using fonts::CffSeac;
using fonts::cmap_lookup_any;
using fonts::FreeTypeFace;
using fonts::GlyphDrawStatus;
using fonts::GlyphPathElement;
using fonts::GlyphPathPen;
using fonts::GlyphYTexts;
using fonts::interpret_cff_charstring;
using fonts::make_glyph_y_texts;
using fonts::parse_cff_font_set;
using fonts::substitute_sans_face_bytes;

// Path text a shown byte usually takes (a glyph of a dozen curves); the outline of a string
// is reserved at this size so it grows without copying in the common case.
constexpr std::size_t kOutlineBytesPerCode = 256;

namespace {

constexpr double kMinFontSize = 1e-12;

PdfGlyphOutline failed(std::string reason) {
  PdfGlyphOutline out;
  out.failure = std::move(reason);
  return out;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Step step = decode_utf8_at(text, at);
    out.push_back(step.valid ? step.scalar : U'\uFFFD');
    at += step.length;
  }
  return out;
}

// Whether the text holds a character that is not white space (an invalid sequence counts,
// as the replacement character it stands for). Read in place: it is asked at every code.
bool has_visible_char(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (!step.valid || !is_unicode_white_space(step.scalar)) return true;
    at += step.length;
  }
  return false;
}

// Walks the string code by code, keeping the pen position.
class CodeWalk {
 public:
  CodeWalk(const PdfFont& font, std::string_view bytes, std::size_t code_length, double tfs, double tc, double tw,
           const GlyphPlacement& placement)
      : font_(font),
        bytes_(bytes),
        length_(std::max<std::size_t>(code_length, 1)),
        pen_(placement.origin),
        scale_(placement.scale) {
    const double size = std::max(tfs, kMinFontSize);
    tc_ = tc / size;
    tw_ = tw / size;
  }
  bool next() {
    if (started_) {
      pen_ += scale_ * (pdf_code_width(font_, code_) / 1000.0 + tc_ + (decoded_.text == " " ? tw_ : 0.0));
      pos_ += length_;
    }
    started_ = true;
    if (pos_ >= bytes_.size()) return false;
    code_ = bytes_.substr(pos_, std::min(length_, bytes_.size() - pos_));
    decoded_ = decode_pdf_text(font_, code_);
    return true;
  }
  std::string_view code() const { return code_; }
  std::uint32_t value() const { return pdf_code_value(code_); }
  std::uint8_t first_byte() const { return static_cast<std::uint8_t>(code_.front()); }
  const DecodedPdfText& decoded() const { return decoded_; }
  double pen() const { return pen_; }

 private:
  const PdfFont& font_;
  std::string_view bytes_;
  std::size_t length_;
  std::size_t pos_ = 0;
  bool started_ = false;
  double pen_ = 0;
  double scale_ = 1;
  double tc_ = 0, tw_ = 0;
  std::string_view code_;
  DecodedPdfText decoded_;
};

std::optional<std::string> glyph_name_of(const PdfFont& font, std::uint8_t code) {
  auto it = font.glyph_names.find(code);
  if (it == font.glyph_names.end()) return std::nullopt;
  return it->second;
}

// Where the glyphs of a string go: appended to one path text at their pen positions, or,
// with the page's glyph table, placed by reference to the page's outlines of the program's
// glyphs (each drawn once, at its origin). A string that fails leaves neither: the outlines
// it added to the table are dropped again.
class GlyphTarget {
 public:
  GlyphTarget(const GlyphReferences& references, const PdfFont& font, const GlyphPlacement& placement,
              std::size_t codes)
      : table_(references.table), page_(references.page_number), program_(font.program_cache), placement_(placement) {
    if (table_ != nullptr) {
      mark_ = table_->outlines().size();
    } else {
      path_.reserve(kOutlineBytesPerCode * codes);
    }
  }
  bool by_reference() const { return table_ != nullptr; }
  std::string& path() { return path_; }
  bool empty() const { return table_ != nullptr ? uses_.empty() : path_.empty(); }

  // By reference: glyph `glyph` of the program at pen position `pen`; `draw(d)` draws its
  // outline at its origin into an empty `d` when the page has none yet. A blank glyph
  // places nothing. Gives the drawing's status.
  template <class Draw>
  GlyphDrawStatus place(std::uint32_t glyph, double pen, Draw&& draw) {
    std::optional<std::optional<std::uint32_t>> known = table_->find(program_.get(), glyph);
    if (!known) {
      std::string d;
      const GlyphDrawStatus status = draw(d);
      if (status != GlyphDrawStatus::Ok) return status;
      known = table_->add(program_, glyph, std::move(d), page_);
    }
    if (*known) uses_.push_back(GlyphUse{pen, placement_.rise, placement_.scale, **known});
    return GlyphDrawStatus::Ok;
  }

  PdfGlyphOutline fail(std::string reason) {
    if (table_ != nullptr) table_->drop_after(mark_);
    return failed(std::move(reason));
  }
  PdfGlyphOutline done() {
    PdfGlyphOutline out;
    out.path_data = std::move(path_);
    out.uses = std::move(uses_);
    return out;
  }

 private:
  PdfPageGlyphs* table_;
  std::uint64_t page_;
  std::shared_ptr<void> program_;
  GlyphPlacement placement_;
  std::size_t mark_ = 0;
  std::string path_;
  std::vector<GlyphUse> uses_;
};

// A FreeType face's glyph into the target: at the pen's shift in the path, or by reference
// (drawn at its origin with a pen of the same divisor and no placement).
GlyphDrawStatus draw_face_glyph(const FreeTypeFace& face, std::uint32_t glyph, double shift, GlyphPathPen& pen,
                                GlyphTarget& target) {
  if (!target.by_reference()) {
    pen.set_shift(shift);
    return face.draw(glyph, pen);
  }
  return target.place(glyph, shift, [&](std::string& d) {
    GlyphPathPen own(d, pen.divisor(), 0);
    return face.draw(glyph, own);
  });
}

// ---------------------------------------------------------------------------------------
// OpenType

// What outlining reads from an OpenType program's tables, read once per program (not at
// every string: the tables are copied out of the face, and a CFF table is parsed).
struct OpenTypeTables {
  std::optional<double> units_per_em;  // none: no valid head table
  std::optional<Bytes> cmap;
  bool has_post = false;
  // The post names, made only when a code needs them.
  std::optional<std::unordered_map<std::string, std::uint32_t>> post_names;
  // The glyphs of the CFF table's CIDs, read only for fonts with an identity encoding.
  bool cids_read = false;
  bool has_cff_cids = false;
  std::vector<std::uint16_t> cff_cids;
};

OpenTypeTables read_open_type_tables(const FreeTypeFace& face) {
  OpenTypeTables tables;
  std::optional<Bytes> head = face.table(0x68656164);  // 'head'
  if (head && head->size() >= 54) tables.units_per_em = std::max<std::uint16_t>(load_u16be(*head, 18), 1);
  tables.cmap = face.table(0x636d6170);  // 'cmap'
  if (tables.cmap && tables.cmap->size() < 4) tables.cmap.reset();
  std::optional<Bytes> post = face.table(0x706f7374);  // 'post'
  tables.has_post = post && post->size() >= 32;
  return tables;
}

PdfGlyphOutline outline_open_type(const PdfFont& font, const FreeTypeFace& face, OpenTypeTables& tables,
                                  std::string_view bytes, double tfs, double tc, double tw,
                                  const GlyphPlacement& origin, const GlyphReferences& references) {
  if (!tables.units_per_em) return failed("embedded font has no valid head table");
  const double units_per_em = *tables.units_per_em;
  const std::optional<Bytes>& cmap = tables.cmap;
  auto post_glyph = [&](const std::string& name) -> std::optional<std::uint32_t> {
    if (!tables.has_post) return std::nullopt;
    if (!tables.post_names) {
      tables.post_names.emplace();
      for (std::uint32_t g = 0; g < face.glyph_count(); ++g) {
        if (std::optional<std::string> n = face.glyph_name(g)) (*tables.post_names)[*n] = g;
      }
    }
    auto it = tables.post_names->find(name);
    if (it == tables.post_names->end()) return std::nullopt;
    return it->second;
  };
  if (font.identity_encoding && !tables.cids_read) {
    tables.cids_read = true;
    if (std::optional<Bytes> cff = face.table(0x43464620)) {  // 'CFF '
      std::optional<CffFontSet> set = parse_cff_font_set(std::make_shared<const Bytes>(std::move(*cff)));
      if (set && !set->fonts.empty()) {
        tables.cff_cids = std::move(set->fonts.front().cid_to_glyph);
        tables.has_cff_cids = true;
      }
    }
  }
  const bool has_cff_cids = font.identity_encoding && tables.has_cff_cids;
  const std::vector<std::uint16_t>& cff_cids = tables.cff_cids;
  double walk_pen = 0;  // the pen position of the code being drawn

  GlyphTarget target(references, font, origin, bytes.size());
  GlyphPathPen pen(target.path(), units_per_em, 0, origin);
  bool visible = false;
  auto draw = [&](std::uint32_t glyph) -> std::optional<std::string> {
    switch (draw_face_glyph(face, glyph, walk_pen, pen, target)) {
      case GlyphDrawStatus::Ok: return std::nullopt;
      case GlyphDrawStatus::Missing: return "embedded font glyph outline is unavailable";
      case GlyphDrawStatus::Failed: break;
    }
    return "embedded font glyph outline could not be decoded";
  };
  CodeWalk walk(font, bytes, pdf_text_code_length(font), tfs, tc, tw, origin);
  const std::string no_glyph = "Unicode character has no glyph in the embedded font";
  // Visible text left unshown is only text whose glyph is .notdef: a glyph the font has for
  // a code draws what it holds, nothing when the font made it blank.
  while (walk.next()) {
    const DecodedPdfText& decoded = walk.decoded();
    walk_pen = walk.pen();
    if (font.identity_encoding) {
      const std::uint32_t cid = walk.value();
      std::uint32_t glyph = cid;
      if (has_cff_cids) {
        glyph = cid < cff_cids.size() ? cff_cids[cid] : 0;
      } else if (font.cid_to_gid) {
        const std::uint64_t at = 2ull * cid;
        glyph = at + 2 <= font.cid_to_gid->size() ? load_u16be(*font.cid_to_gid, at) : 0;
      }
      if (glyph == 0 && (has_visible_char(decoded.text) || decoded.replaced)) visible = true;
      if (std::optional<std::string> error = draw(glyph)) return target.fail(*error);
      continue;
    }
    if (decoded.text.empty()) continue;
    const bool with_names = !font.glyph_names.empty();
    if (!with_names && !cmap && !face.has_unicode_charmap()) return target.fail(no_glyph);
    for (const char32_t c : code_points(decoded.text)) {
      std::optional<std::uint32_t> glyph;
      if (c == 0xFFFD && decoded.replaced) {
        // A code the text map does not know: the glyph the font's map gives the code itself,
        // never one for the replacement mark; none draws nothing.
        glyph = cmap ? cmap_lookup_any(*cmap, walk.value()) : std::nullopt;
        if (glyph && *glyph != 0) {
          if (std::optional<std::string> error = draw(*glyph)) return target.fail(*error);
        }
        continue;
      }
      auto charmap = [&]() -> std::optional<std::uint32_t> {
        const std::uint32_t g = face.unicode_glyph(static_cast<std::uint32_t>(c));
        return g != 0 ? std::optional<std::uint32_t>(g) : std::nullopt;
      };
      if (with_names) {
        glyph = charmap();
        if (!glyph && cmap) glyph = cmap_lookup_any(*cmap, static_cast<std::uint32_t>(c));
        if (!glyph && cmap) glyph = cmap_lookup_any(*cmap, walk.value());
      } else {
        if (cmap) glyph = cmap_lookup_any(*cmap, walk.value());
        if (!glyph) glyph = charmap();
        if (!glyph && cmap) glyph = cmap_lookup_any(*cmap, static_cast<std::uint32_t>(c));
      }
      if (!glyph) {
        std::optional<std::string> name = with_names ? glyph_name_of(font, walk.first_byte()) : std::nullopt;
        if (name) glyph = post_glyph(*name);
        if (!glyph) return target.fail(no_glyph);
      }
      if (*glyph == 0 && !is_unicode_white_space(c)) visible = true;
      if (std::optional<std::string> error = draw(*glyph)) return target.fail(*error);
    }
  }
  if (target.empty() && visible) return target.fail("text contains no visible glyph outlines");
  return target.done();
}

// ---------------------------------------------------------------------------------------
// Type 1 (parsed once per font record, like every program kind: see parsed_program)

// What a code's glyph name finds in a Type 1 program: the glyph, no name (the code's text
// is then looked up as one), or a name the CharStrings do not hold.
struct Type1CodeGlyph {
  enum class Kind : std::uint8_t { Unread, Glyph, Unnamed, Absent };
  Kind kind = Kind::Unread;
  std::uint32_t glyph = 0;
};

// The glyphs that codes 0-255 find through the program's own encoding (StandardEncoding or
// its Encoding array), kept per code with the parsed program: they depend on the program
// alone, and every string asks them again for every code.
using Type1CodeGlyphs = std::array<Type1CodeGlyph, 256>;

Type1CodeGlyph type1_named_glyph(const FreeTypeFace& face, const std::optional<std::string>& name) {
  if (!name || name->empty() || *name == ".notdef") return {Type1CodeGlyph::Kind::Unnamed, 0};
  const std::optional<std::uint32_t> glyph = face.glyph_by_name(*name);
  if (!glyph) return {Type1CodeGlyph::Kind::Absent, 0};
  return {Type1CodeGlyph::Kind::Glyph, *glyph};
}

Type1CodeGlyph type1_own_glyph(const FreeTypeFace& face, Type1CodeGlyphs& kept, std::uint32_t code) {
  if (code > 255) return {Type1CodeGlyph::Kind::Unnamed, 0};
  Type1CodeGlyph& entry = kept[code];
  if (entry.kind == Type1CodeGlyph::Kind::Unread) {
    const auto byte = static_cast<std::uint8_t>(code);
    entry = type1_named_glyph(face, face.type1_standard_encoding()
                                        ? std::optional<std::string>(base_encoding_glyph(BaseEncoding::Standard, byte))
                                        : face.type1_encoding_name(byte));
  }
  return entry;
}

PdfGlyphOutline outline_type1(const PdfFont& font, const FreeTypeFace& face, Type1CodeGlyphs& own_glyphs,
                              std::string_view bytes, double tfs, double tc, double tw, const GlyphPlacement& origin,
                              const GlyphReferences& references) {
  GlyphTarget target(references, font, origin, bytes.size());
  GlyphPathPen pen(target.path(), face.units_per_em(), 0, origin);
  const std::string absent = "Type1 glyph name is absent from CharStrings";
  CodeWalk walk(font, bytes, font.identity_encoding ? 2 : 1, tfs, tc, tw, origin);
  while (walk.next()) {
    const std::string& text = walk.decoded().text;
    const bool visible_code = has_visible_char(text);
    // The PDF encoding's name for the code, else the program's own.
    std::optional<std::string> name;
    if (!font.identity_encoding) name = glyph_name_of(font, walk.first_byte());
    const Type1CodeGlyph named = name ? type1_named_glyph(face, name) : type1_own_glyph(face, own_glyphs, walk.value());
    std::optional<std::uint32_t> glyph;
    if (named.kind == Type1CodeGlyph::Kind::Absent) {
      if (!visible_code) continue;
      return target.fail(absent);
    }
    if (named.kind == Type1CodeGlyph::Kind::Glyph) {
      glyph = named.glyph;
    } else {
      if (text.empty()) return target.fail("Type1 character code has no glyph name");
      glyph = face.glyph_by_name(text);
      if (!glyph) {
        if (!visible_code) continue;
        return target.fail(absent);
      }
    }
    if (draw_face_glyph(face, *glyph, walk.pen(), pen, target) != GlyphDrawStatus::Ok) {
      return target.fail("Type1 glyph outline could not be decoded");
    }
  }
  // Every visible code above found its glyph by name in CharStrings (or failed), so an empty
  // path means the font's own glyphs are blank: symbol fonts drawn in layers (one font the
  // grid, another the marks) have many glyphs that only advance. The string then draws
  // nothing, as the font says, rather than falling back to text the font never shows.
  return target.done();
}

// ---------------------------------------------------------------------------------------
// Bare CFF

// Lookups over the charset's names, each made on first need (first glyph of a name wins)
// and kept with the parsed program, so that a font costs one pass over its charset however
// many strings it shows (producers that show every glyph as a string of its own).
class CffNames {
 public:
  CffNames(const CffFontSet& set, const CffFont& font) : set_(set), font_(font) {}
  std::optional<std::uint32_t> by_name(std::string_view name) {
    if (font_.cid_keyed) return std::nullopt;
    if (!names_) {
      names_.emplace();
      for (std::size_t g = 0; g < font_.charset.size(); ++g) {
        if (std::optional<std::string_view> n = cff_string(set_, font_.charset[g])) {
          names_->try_emplace(*n, static_cast<std::uint32_t>(g));
        }
      }
    }
    auto it = names_->find(name);
    if (it == names_->end()) return std::nullopt;
    return it->second;
  }
  // The first glyph whose name the glyph list maps to exactly `c`.
  std::optional<std::uint32_t> by_unicode(char32_t c) {
    if (font_.cid_keyed) return std::nullopt;
    if (!unicode_) {
      unicode_.emplace();
      for (std::size_t g = 0; g < font_.charset.size(); ++g) {
        std::optional<std::string_view> n = cff_string(set_, font_.charset[g]);
        if (!n) continue;
        std::optional<std::string> text = glyph_name_to_unicode(*n);
        if (!text || text->empty()) continue;
        std::vector<char32_t> chars = code_points(*text);
        if (chars.size() == 1) unicode_->try_emplace(chars[0], static_cast<std::uint32_t>(g));
      }
    }
    auto it = unicode_->find(c);
    if (it == unicode_->end()) return std::nullopt;
    return it->second;
  }

 private:
  const CffFontSet& set_;
  const CffFont& font_;
  std::optional<std::unordered_map<std::string_view, std::uint32_t>> names_;
  std::optional<std::unordered_map<char32_t, std::uint32_t>> unicode_;
};

// Decoded charstrings of a CFF program by glyph, kept with the parsed program: a page shows
// the same few dozen glyphs again and again (producers that show every glyph as a string of
// its own pay the decoding at every one otherwise). Bounded by the elements kept; past the
// bound glyphs are decoded at each use.
class CffGlyphs {
 public:
  struct Glyph {
    bool decoded = false;
    std::vector<GlyphPathElement> elements;
    std::optional<CffSeac> seac;
  };

  const Glyph& get(const CffFontSet& set, const CffFont& font, std::uint32_t glyph) {
    if (auto it = kept_.find(glyph); it != kept_.end()) return it->second;
    scratch_.elements.clear();
    scratch_.seac.reset();
    scratch_.decoded = interpret_cff_charstring(set, font, glyph, scratch_.elements, scratch_.seac);
    if (scratch_.elements.size() > kMaxElements - elements_) return scratch_;
    elements_ += scratch_.elements.size() + 1;
    return kept_.emplace(glyph, scratch_).first->second;
  }

  std::size_t bytes() const {
    return elements_ * sizeof(GlyphPathElement) + y_bytes_ + 96 * (kept_.size() + y_texts_.size());
  }

  // Appends a glyph through the matrix; a kept glyph writes the y texts it has for that
  // matrix (made at its first use under it, within a bound of bytes per program).
  void append(std::string& path, const Glyph& glyph, const Matrix& matrix, double shift) {
    if (&glyph != &scratch_) {
      auto it = y_texts_.find(&glyph);
      if (it != y_texts_.end() && it->second.matrix == matrix) {
        append_glyph_path(path, glyph.elements, matrix, shift, it->second);
        return;
      }
      if (y_bytes_ < kMaxYTextBytes) {
        GlyphYTexts& y = y_texts_[&glyph];
        make_glyph_y_texts(y, glyph.elements, matrix);
        y_bytes_ += y.texts.size() + sizeof(std::uint16_t) * y.lengths.size();
        append_glyph_path(path, glyph.elements, matrix, shift, y);
        return;
      }
    }
    append_glyph_path(path, glyph.elements, matrix, shift);
  }

 private:
  static constexpr std::size_t kMaxElements = std::size_t{1} << 20;
  static constexpr std::size_t kMaxYTextBytes = std::size_t{16} << 20;
  std::unordered_map<std::uint32_t, Glyph> kept_;  // its entries stay where they are
  std::unordered_map<const Glyph*, GlyphYTexts> y_texts_;
  std::size_t elements_ = 0;
  std::size_t y_bytes_ = 0;
  Glyph scratch_;
};

// A CFF glyph appended through `matrix` with `shift` added to x: its charstring's outline,
// or for an accented character the base at the origin and the accent moved by (adx, ady).
// False when its charstring does not interpret; a part of an accented character that is not
// found or does not interpret is left out.
bool append_cff_glyph(std::string& out, const CffFontSet& set, const CffFont& cff, CffNames& names, CffGlyphs& glyphs,
                      std::uint32_t glyph, const Matrix& matrix, double shift) {
  const CffGlyphs::Glyph& decoded = glyphs.get(set, cff, glyph);
  if (!decoded.decoded) return false;
  if (!decoded.seac) {
    glyphs.append(out, decoded, matrix, shift);
    return true;
  }
  const CffSeac seac = *decoded.seac;
  auto part = [&](std::uint8_t code, double dx, double dy) {
    std::string_view name = base_encoding_glyph(BaseEncoding::Standard, code);
    std::optional<std::uint32_t> g = names.by_name(name);
    if (!g) return;
    const CffGlyphs::Glyph& piece = glyphs.get(set, cff, *g);
    if (!piece.decoded) return;
    Matrix moved = matrix;
    moved[4] += matrix[0] * dx + matrix[2] * dy;
    moved[5] += matrix[1] * dx + matrix[3] * dy;
    append_glyph_path(out, piece.elements, moved, shift);
  };
  part(seac.base, 0, 0);
  part(seac.accent, seac.adx, seac.ady);
  return true;
}

// The glyph a code of a CFF font selects: by the PDF's glyph name, by the charset name the
// glyph list gives its one character, else by the font's own encoding; for an identity
// encoding the CID through the CID table, or taken as the glyph id (`guessed`) when the font
// is not CID-keyed.
std::optional<std::uint32_t> cff_code_glyph(const PdfFont& font, const CffFont& cff, CffNames& names,
                                            const CodeWalk& walk, bool& guessed) {
  guessed = false;
  if (font.identity_encoding) {
    const std::uint32_t cid = walk.value();
    if (!cff.cid_keyed) {
      guessed = true;
      return cid;
    }
    if (cid < cff.cid_to_glyph.size() && cff.cid_to_glyph[cid] != 65535) return cff.cid_to_glyph[cid];
    return std::nullopt;
  }
  std::optional<std::uint32_t> glyph;
  if (std::optional<std::string> name = glyph_name_of(font, walk.first_byte())) glyph = names.by_name(*name);
  if (!glyph) {
    std::vector<char32_t> chars = code_points(walk.decoded().text);
    if (chars.size() == 1 && chars[0] < 0x10000) glyph = names.by_unicode(chars[0]);
  }
  if (!glyph && cff.encoding[walk.first_byte()] != 0) glyph = cff.encoding[walk.first_byte()];
  return glyph;
}

PdfGlyphOutline outline_cff(const PdfFont& font, const CffFontSet& set, CffNames& names, CffGlyphs& glyphs,
                            std::string_view bytes, double tfs, double tc, double tw, const GlyphPlacement& origin,
                            const GlyphReferences& references) {
  const CffFont& cff = set.fonts.front();
  GlyphTarget target(references, font, origin, bytes.size());
  bool visible = false;
  CodeWalk walk(font, bytes, font.identity_encoding ? 2 : 1, tfs, tc, tw, origin);
  while (walk.next()) {
    const bool visible_code = has_visible_char(walk.decoded().text);
    bool guessed = false;  // a CID taken as the glyph id, not a mapping the font holds
    const std::optional<std::uint32_t> glyph = cff_code_glyph(font, cff, names, walk, guessed);
    if (!glyph) {
      if (!visible_code) continue;
      return target.fail("CFF character code has no glyph");
    }
    if (*glyph >= cff.char_strings.items.size()) return target.fail("CFF glyph index is outside CharStrings");
    // A blank glyph the font maps the code to (by name, charset or CID table) is the font's
    // own blank; only .notdef or a guessed id drawing nothing makes visible text unshown.
    if (visible_code && (guessed || *glyph == 0)) visible = true;
    Matrix matrix = cff.font_matrix;
    if (cff.cid_keyed) {
      const std::size_t fd = *glyph < cff.fd_select.size() ? cff.fd_select[*glyph] : 0;
      if (fd >= cff.font_dicts.size()) return target.fail("CFF CID glyph has no font dictionary");
      if (cff.font_dicts[fd].font_matrix) matrix = *cff.font_dicts[fd].font_matrix;
    }
    bool drawn = false;
    if (target.by_reference()) {
      drawn = target.place(*glyph, walk.pen(), [&](std::string& d) {
        return append_cff_glyph(d, set, cff, names, glyphs, *glyph, matrix, 0) ? GlyphDrawStatus::Ok
                                                                               : GlyphDrawStatus::Failed;
      }) == GlyphDrawStatus::Ok;
    } else {
      if (origin.moves_glyphs()) {
        for (double& v : matrix) v *= origin.scale;
        matrix[5] += origin.rise;
      }
      drawn = append_cff_glyph(target.path(), set, cff, names, glyphs, *glyph, matrix, walk.pen());
    }
    if (!drawn) return target.fail("CFF Type2 glyph outline could not be decoded");
  }
  if (target.empty() && visible) return target.fail("CFF text contains no visible glyph outlines");
  return target.done();
}

// The font record's program, opened and told apart once per record (not at every string:
// opening a face and parsing a CFF set cost more than outlining a short string). The kinds
// are tried in the order OpenType, Type 1, bare CFF.
struct ParsedProgram {
  enum class Kind : std::uint8_t { OpenType, Type1, Cff };
  Kind kind = Kind::OpenType;
  std::unique_ptr<FreeTypeFace> face;
  std::optional<CffFontSet> cff;
  mutable std::optional<CffNames> cff_names;  // over cff->fonts.front(), made on first use
  mutable CffGlyphs cff_glyphs;
  mutable std::optional<OpenTypeTables> open_type;  // made on first use
  mutable Type1CodeGlyphs type1_own_glyphs;         // filled code by code
};

const ParsedProgram* parsed_program(const PdfFont& font) {
  if (font.program_cache) return static_cast<const ParsedProgram*>(font.program_cache.get());
  if (font.program_parse_failed) return nullptr;
  auto program = std::make_shared<ParsedProgram>();
  program->face = FreeTypeFace::open(font.font_program);
  if (program->face && program->face->is_sfnt()) {
    program->kind = ParsedProgram::Kind::OpenType;
  } else if (program->face && program->face->format() == "Type 1") {
    program->kind = ParsedProgram::Kind::Type1;
  } else if (std::optional<CffFontSet> set = parse_cff_font_set(font.font_program)) {
    program->face.reset();
    program->kind = ParsedProgram::Kind::Cff;
    program->cff = std::move(set);
  } else {
    font.program_parse_failed = true;
    return nullptr;
  }
  font.program_cache = program;
  return program.get();
}

}  // namespace

const FreeTypeFace* parsed_type1_face(const PdfFont& font) {
  if (!font.font_program || font.font_program->empty()) return nullptr;
  const ParsedProgram* program = parsed_program(font);
  return program != nullptr && program->kind == ParsedProgram::Kind::Type1 ? program->face.get() : nullptr;
}

std::uint64_t parsed_program_bytes(const PdfFont& font) {
  if (!font.program_cache) return 0;
  const auto* program = static_cast<const ParsedProgram*>(font.program_cache.get());
  std::uint64_t bytes = program->cff_glyphs.bytes();
  if (program->face) bytes += program->face->recorded_bytes();
  return bytes;
}

namespace {

// Widening of the built-in face's bold, in em: a regular stem of about a tenth of an em
// grows by half, as a bold face's does.
constexpr double kSubstituteBoldStrength = 1.0 / 24;

// The built-in sans face of the calling thread, regular or widened into its bold, opened
// on first use (faces are used on the thread that opened them); none when it cannot be
// opened.
const FreeTypeFace* substitute_face(bool bold) {
  thread_local bool tried[2] = {false, false};
  thread_local std::unique_ptr<FreeTypeFace> faces[2];
  const std::size_t which = bold ? 1 : 0;
  std::unique_ptr<FreeTypeFace>& face = faces[which];
  if (!tried[which]) {
    tried[which] = true;
    const std::span<const std::uint8_t> bytes = substitute_sans_face_bytes();
    face = FreeTypeFace::open(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
    if (face && !face->has_unicode_charmap()) face.reset();
    if (face && bold) {
      face->set_embolden(static_cast<std::uint32_t>(std::lround(face->units_per_em() * kSubstituteBoldStrength)));
    }
  }
  return face.get();
}

// Bounds of the horizontal scale that fits a substitute glyph to the width of the code.
constexpr double kMinSubstituteScale = 0.5;
constexpr double kMaxSubstituteScale = 2.0;

}  // namespace

PdfGlyphOutline outline_substitute_text(const PdfFont& font, std::string_view bytes, double tfs, double tc, double tw,
                                        const GlyphPlacement& placement) {
  const FreeTypeFace* face = substitute_face(font.bold);
  if (face == nullptr) return failed("substitute font outlines are unavailable");
  const double units_per_em = face->units_per_em();
  std::string path;
  path.reserve(kOutlineBytesPerCode * bytes.size());
  GlyphPathPen pen(path, units_per_em, 0, placement);
  CodeWalk walk(font, bytes, pdf_text_code_length(font), tfs, tc, tw, placement);
  while (walk.next()) {
    const DecodedPdfText& decoded = walk.decoded();
    const std::vector<char32_t> chars = code_points(decoded.text);
    std::vector<std::uint32_t> glyphs;
    double face_width = 0;
    for (const char32_t c : chars) {
      if (is_unicode_white_space(c)) continue;
      const std::uint32_t glyph = face->unicode_glyph(static_cast<std::uint32_t>(c));
      if (glyph == 0) return failed("Unicode character has no glyph in the substitute font");
      glyphs.push_back(glyph);
      face_width += face->advance(glyph).value_or(0) / units_per_em;
    }
    if (glyphs.empty()) continue;
    // The code's own width, which the glyphs (a ligature's letters side by side) fill.
    const double width = pdf_code_width(font, walk.code()) / 1000.0;
    double x_scale = 1;
    if (width > 0 && face_width > 0) {
      x_scale = std::clamp(width / face_width, kMinSubstituteScale, kMaxSubstituteScale);
    }
    pen.set_x_scale(x_scale);
    double offset = 0;
    for (const std::uint32_t glyph : glyphs) {
      pen.set_shift(walk.pen() + offset * placement.scale);
      if (face->draw(glyph, pen) != GlyphDrawStatus::Ok) return failed("substitute font glyph outline is unavailable");
      offset += face->advance(glyph).value_or(0) / units_per_em * x_scale;
    }
  }
  PdfGlyphOutline out;
  out.path_data = std::move(path);
  return out;
}

PdfGlyphOutline outline_pdf_text(const PdfFont& font, std::string_view bytes, double tfs, double tc, double tw,
                                 const GlyphPlacement& pen_origin, const GlyphReferences& references) {
  const std::string neither = "embedded font program is neither OpenType, Type1, nor CFF";
  if (!font.font_program || font.font_program->empty()) return failed(neither);
  const ParsedProgram* program = parsed_program(font);
  if (program == nullptr) return failed(neither);
  switch (program->kind) {
    case ParsedProgram::Kind::OpenType:
      if (!program->open_type) program->open_type = read_open_type_tables(*program->face);
      return outline_open_type(font, *program->face, *program->open_type, bytes, tfs, tc, tw, pen_origin, references);
    case ParsedProgram::Kind::Type1:
      return outline_type1(font, *program->face, program->type1_own_glyphs, bytes, tfs, tc, tw, pen_origin, references);
    case ParsedProgram::Kind::Cff:
      if (program->cff->fonts.empty()) return failed("CFF font set is empty");
      if (!program->cff_names) program->cff_names.emplace(*program->cff, program->cff->fonts.front());
      return outline_cff(font, *program->cff, *program->cff_names, program->cff_glyphs, bytes, tfs, tc, tw, pen_origin,
                         references);
  }
  return failed(neither);
}

}  // namespace lq::pdf
