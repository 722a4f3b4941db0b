// Font program readers behind glyph outlines: FreeType faces opened from memory, the bounded
// CFF reader and its Type 2 charstring interpreter, the raw cmap lookup of OpenType fonts and
// the sans face built into the module. Nothing here throws or prints; every size and offset
// read from a program is checked against the program's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/page.hpp"
#include "fonts/glyph_path.hpp"

struct FT_FaceRec_;

namespace lq::fonts {

using Bytes = std::vector<std::uint8_t>;

// Programs larger than this are not opened (an embedded font program is already bounded by
// the content limit; this keeps a face's own tables in proportion).
inline constexpr std::size_t kMaxFontProgramBytes = 64u << 20;
// A sfnt table copied out of a face is at most this large.
inline constexpr std::size_t kMaxSfntTableBytes = 16u << 20;
// Coordinates of recorded glyph outlines one face keeps for replay (16 MiB of floats).
inline constexpr std::size_t kMaxRecordedGlyphCoords = 4u << 20;
// Bytes of the y coordinate texts kept with the recorded glyphs of one face.
inline constexpr std::size_t kMaxRecordedYTextBytes = 16u << 20;

enum class GlyphDrawStatus { Ok, Missing, Failed };

// One face opened from memory by FreeType, on the calling thread's FreeType library. The
// face keeps its program bytes and its library alive; it is used on the thread that opened
// it only.
class FreeTypeFace {
 public:
  // None when FreeType cannot open the bytes as a font (face index 0).
  static std::unique_ptr<FreeTypeFace> open(std::shared_ptr<const Bytes> program);
  ~FreeTypeFace();
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  bool is_sfnt() const;
  // FreeType's name of the format ("TrueType", "CFF", "Type 1", ...).
  std::string_view format() const;
  std::uint32_t glyph_count() const;
  std::uint32_t units_per_em() const;  // at least 1

  // A sfnt table's bytes (none when absent, larger than kMaxSfntTableBytes or not sfnt).
  std::optional<Bytes> table(std::uint32_t tag) const;
  // Whether the face has a Unicode character map, and the glyph it gives a code point (0:
  // none).
  bool has_unicode_charmap() const { return unicode_charmap_; }
  std::uint32_t unicode_glyph(std::uint32_t code_point) const;
  // The (glyph, code point) pairs of that map, at most `limit` of them in code point order
  // (none without the map): what a reader needs to give a glyph its character.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> unicode_glyph_pairs(std::size_t limit) const;
  // A glyph's horizontal advance in font units (none: no such glyph).
  std::optional<double> advance(std::uint32_t glyph) const;
  // Glyph names (fonts with names only).
  std::optional<std::string> glyph_name(std::uint32_t glyph) const;
  std::optional<std::uint32_t> glyph_by_name(const std::string& name) const;
  // The encoding entry of a Type 1 program's own Encoding array: none when the program uses
  // StandardEncoding or the code has no entry.
  std::optional<std::string> type1_encoding_name(std::uint8_t code) const;
  bool type1_standard_encoding() const;

  // The unhinted outline of a glyph in font units through the pen. A glyph is loaded from
  // the program once: its outline is kept (up to kMaxRecordedGlyphCoords coordinates per
  // face) and replayed when the glyph comes again.
  GlyphDrawStatus draw(std::uint32_t glyph, GlyphPathPen& pen) const;
  // Outlines drawn from here on are widened by `strength` font units on each axis (a bold
  // of a regular face); set before the first draw, as drawn glyphs are kept as they were.
  void set_embolden(std::uint32_t strength) { embolden_ = strength; }
  // Bytes of the recorded glyphs kept so far, roughly.
  std::size_t recorded_bytes() const {
    return recorded_coords_ * (sizeof(float) + 1) + recorded_y_bytes_ + 64 * (recorded_.size() + names_.size());
  }

  // One glyph's outline as the pen received it: commands 'M', 'L', 'Q', 'C' and 'Z' with
  // their coordinates in order.
  struct RecordedGlyph {
    GlyphDrawStatus status = GlyphDrawStatus::Ok;
    std::vector<char> commands;
    std::vector<float> coords;
    // The texts of its y coordinates over `y_divisor` (the pen's number form), one after
    // the other, and their lengths: made when the glyph comes again, for pens that do not
    // move glyphs, so that a glyph drawn a thousand times has its y texts written once.
    double y_divisor = 0;
    std::string y_texts;
    std::vector<std::uint16_t> y_lengths;
  };

 private:
  FreeTypeFace() = default;
  RecordedGlyph record(std::uint32_t glyph) const;
  mutable std::unordered_map<std::uint32_t, RecordedGlyph> recorded_;
  mutable std::size_t recorded_coords_ = 0;
  mutable std::size_t recorded_y_bytes_ = 0;  // of the y texts made, at most kMaxRecordedYTextBytes
  static constexpr std::size_t kMaxKeptGlyphNames = 4096;
  mutable std::unordered_map<std::string, std::optional<std::uint32_t>> names_;  // glyph_by_name's answers
  std::shared_ptr<void> library_;
  std::shared_ptr<const Bytes> program_;
  FT_FaceRec_* face_ = nullptr;
  bool unicode_charmap_ = false;
  std::uint32_t embolden_ = 0;
};

// The bytes of the sans face built into the module (data/substitute-sans.ttf, compiled in by
// the build), whose outlines stand in for fonts a document does not embed.
std::span<const std::uint8_t> substitute_sans_face_bytes();

// ---------------------------------------------------------------------------------------
// CFF font sets (bare CFF, the CFF table of an OpenType font).

// Subroutine nesting and operand stack of the Type 2 interpreter; hints and operators past
// these bounds end the glyph with an error.
inline constexpr int kMaxCharstringSubrDepth = 10;
inline constexpr std::size_t kMaxCharstringOperands = 48;
// Charstring operators one glyph may run (subroutine calls included).
inline constexpr std::size_t kMaxCharstringOps = 65536;
// Path elements one glyph may produce.
inline constexpr std::size_t kMaxGlyphElements = 100000;

// A byte range inside the font set's bytes (offset, size), already checked to lie inside.
struct CffSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct CffIndex {
  std::vector<CffSpan> items;
};

struct CffPrivate {
  CffIndex local_subrs;
  double default_width = 0;
  double nominal_width = 0;
};

struct CffFontDict {
  std::optional<Transform> font_matrix;
  CffPrivate priv;
};

struct CffFont {
  std::string name;
  Transform font_matrix = {0.001, 0, 0, 0.001, 0, 0};
  CffIndex char_strings;
  CffPrivate priv;  // non-CID fonts
  bool cid_keyed = false;
  std::vector<std::uint16_t> charset;         // glyph -> SID (CID for CID-keyed fonts); [0] = 0
  std::vector<std::uint8_t> fd_select;        // glyph -> font dictionary (CID-keyed)
  std::vector<CffFontDict> font_dicts;        // FDArray (CID-keyed)
  std::array<std::uint16_t, 256> encoding{};  // code -> glyph (0: none); non-CID fonts
  // CID -> glyph (65535: none), made from the charset of CID-keyed fonts.
  std::vector<std::uint16_t> cid_to_glyph;
};

struct CffFontSet {
  std::shared_ptr<const Bytes> bytes;
  CffIndex strings;
  CffIndex global_subrs;
  std::vector<CffFont> fonts;
};

// Parses a CFF font set; none when the header, the INDEXes or the first font's dictionaries
// do not parse. A set with no fonts parses (fonts empty).
std::optional<CffFontSet> parse_cff_font_set(std::shared_ptr<const Bytes> bytes);
// The text of a string id (standard strings, then the String INDEX); none when out of range.
std::optional<std::string_view> cff_string(const CffFontSet& set, std::uint16_t sid);
// The glyph whose charset name is `name`; none when absent.
std::optional<std::uint32_t> cff_glyph_by_name(const CffFontSet& set, const CffFont& font, std::string_view name);

// The outline of a glyph interpreted from its Type 2 charstring; `seac` gets the
// accented-character composition (adx, ady, base code, accent code) when the charstring
// ends with one, with no outline of its own appended after it.
struct CffSeac {
  double adx = 0, ady = 0;
  std::uint8_t base = 0, accent = 0;
};
bool interpret_cff_charstring(const CffFontSet& set, const CffFont& font, std::uint32_t glyph,
                              std::vector<GlyphPathElement>& out, std::optional<CffSeac>& seac);

// The 391 standard strings of CFF (cff_standard_strings.cpp, generated).
extern const char* const kCffStandardStrings[391];

// ---------------------------------------------------------------------------------------
// OpenType cmap tables (sfnt_cmap.cpp).

// The glyph id the first subtable of a raw OpenType cmap table (in the order of its encoding
// records; formats 0, 4, 6, 10, 12 and 13, others skipped) gives a value; none when no
// subtable maps it to a glyph other than 0. Bounded by the table: nothing outside is read.
std::optional<std::uint32_t> cmap_lookup_any(std::span<const std::uint8_t> cmap, std::uint32_t value);

}  // namespace lq::fonts
