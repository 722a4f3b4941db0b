// FreeType behind the glyph outlines: one library per thread (FreeType libraries are not
// safe to share between threads), faces opened from memory under a size bound, outlines
// handed to our pen, every error a value. FreeType never prints; nothing here throws.
#include <cstring>
#include <initializer_list>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H
#include FT_TYPE1_TABLES_H
#include FT_ADVANCES_H

#include "base/coordinate_number.hpp"
#include "fonts/glyph_program.hpp"

namespace lq::fonts {

namespace {

struct LibraryHolder {
  FT_Library library = nullptr;
  ~LibraryHolder() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// The calling thread's library, made on first use. Faces hold a reference, so a face that
// outlives its thread's cache entry still closes before its library.
std::shared_ptr<LibraryHolder> thread_library() {
  thread_local std::shared_ptr<LibraryHolder> holder;
  if (!holder) {
    auto made = std::make_shared<LibraryHolder>();
    // A failed start returns before holder is set, so the next call on this thread tries again.
    if (FT_Init_FreeType(&made->library) != 0) return nullptr;
    holder = std::move(made);
  }
  return holder;
}

// FreeType's outline callbacks record into the glyph being loaded.
using Recorded = FreeTypeFace::RecordedGlyph;

// Appends one command letter and its points as x, y pairs in the order given. replay and points_of
// rely on the exact count per letter: M and L add 2 floats, Q adds 4, C adds 6.
void put(Recorded& r, char command, std::initializer_list<const FT_Vector*> points) {
  r.commands.push_back(command);
  for (const FT_Vector* v : points) {
    r.coords.push_back(static_cast<float>(v->x));
    r.coords.push_back(static_cast<float>(v->y));
  }
}

int move_to(const FT_Vector* to, void* user) {
  put(*static_cast<Recorded*>(user), 'M', {to});
  // Zero tells FT_Outline_Decompose to go on; any other value would stop the walk and come back as
  // its error.
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  put(*static_cast<Recorded*>(user), 'L', {to});
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  put(*static_cast<Recorded*>(user), 'Q', {c, to});
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  put(*static_cast<Recorded*>(user), 'C', {c1, c2, to});
  return 0;
}

// Sends the recorded commands to the pen, moving one cursor through the coordinates by what each
// letter consumed. For M, L, Q, Z that is 2 + 2 + 4 + 0 = 8 floats. A letter that put recorded
// with another number of points would shift every later segment.
void replay(const Recorded& r, GlyphPathPen& pen) {
  const float* c = r.coords.data();
  for (char command : r.commands) {
    switch (command) {
      case 'M': pen.move_to(c[0], c[1]), c += 2; break;
      case 'L': pen.line_to(c[0], c[1]), c += 2; break;
      case 'Q': pen.quad_to(c[0], c[1], c[2], c[3]), c += 4; break;
      case 'C': pen.cubic_to(c[0], c[1], c[2], c[3], c[4], c[5]), c += 6; break;
      default: pen.close(); break;
    }
  }
}

int points_of(char command) {
  switch (command) {
    case 'M':
    case 'L': return 1;
    case 'Q': return 2;
    case 'C': return 3;
    default: return 0;
  }
}

// The y texts of a recorded glyph for a pen of this divisor, as the pen would write them.
void make_y_texts(Recorded& r, double divisor) {
  r.y_texts.clear();
  r.y_lengths.clear();
  r.y_lengths.reserve(r.coords.size() / 2);
  char buffer[kCoordinateNumberCapacity];
  // The y values sit at the odd indexes of the x, y pairs. With divisor 1000 a y of 500 is written
  // as the number 0.5, and its length is kept because the texts run together without separators.
  for (std::size_t i = 1; i < r.coords.size(); i += 2) {
    char* end = write_coordinate_number(buffer, static_cast<double>(r.coords[i]) / divisor);
    r.y_lengths.push_back(static_cast<std::uint16_t>(end - buffer));
    r.y_texts.append(buffer, end);
  }
  // Marks which divisor the texts belong to; draw compares it before using them.
  r.y_divisor = divisor;
}

void replay_with_y_texts(const Recorded& r, GlyphPathPen& pen) {
  const float* c = r.coords.data();
  const char* y_text = r.y_texts.data();
  const std::uint16_t* y_length = r.y_lengths.data();
  for (char command : r.commands) {
    const int points = points_of(command);
    pen.segment_with_y_texts(points == 0 ? 'Z' : command, c, points, y_text, y_length);
    c += 2 * points;
  }
}

}  // namespace

std::unique_ptr<FreeTypeFace> FreeTypeFace::open(std::shared_ptr<const Bytes> program) {
  if (!program || program->empty() || program->size() > kMaxFontProgramBytes) return nullptr;
  std::shared_ptr<LibraryHolder> holder = thread_library();
  if (!holder) return nullptr;
  std::unique_ptr<FreeTypeFace> face(new FreeTypeFace());
  // The face holds both the library and the bytes before FreeType opens them. FT_New_Memory_Face
  // does not copy the buffer, so the program has to stay alive until FT_Done_Face.
  face->library_ = holder;
  face->program_ = std::move(program);
  FT_Face ft = nullptr;
  if (FT_New_Memory_Face(holder->library, face->program_->data(), static_cast<FT_Long>(face->program_->size()), 0,
                         &ft) != 0) {
    // face_ is still null here, so the destructor that runs on this return closes nothing.
    return nullptr;
  }
  face->face_ = ft;
  // A font without a Unicode charmap still opens; unicode_glyph then returns 0 and
  // unicode_glyph_pairs an empty list.
  face->unicode_charmap_ = FT_Select_Charmap(ft, FT_ENCODING_UNICODE) == 0;
  return face;
}

FreeTypeFace::~FreeTypeFace() {
  // The destructor body runs before the members are released, so the face closes while its program
  // bytes and library still exist.
  if (face_ != nullptr) FT_Done_Face(face_);
}

bool FreeTypeFace::is_sfnt() const { return FT_IS_SFNT(face_); }

std::string_view FreeTypeFace::format() const {
  const char* name = FT_Get_Font_Format(face_);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

std::uint32_t FreeTypeFace::glyph_count() const {
  return face_->num_glyphs > 0 ? static_cast<std::uint32_t>(face_->num_glyphs) : 0;
}

// At least 1, so that a caller can divide by it.
std::uint32_t FreeTypeFace::units_per_em() const { return face_->units_per_EM >= 1 ? face_->units_per_EM : 1; }

std::optional<Bytes> FreeTypeFace::table(std::uint32_t tag) const {
  if (!FT_IS_SFNT(face_)) return std::nullopt;
  FT_ULong length = 0;
  // With a null buffer and length 0 the call only reports the table's size. That size is checked
  // against the bound before any memory is taken, and the second call then reads the bytes.
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) return std::nullopt;
  if (length > kMaxSfntTableBytes) return std::nullopt;
  Bytes out(length);
  if (length > 0 && FT_Load_Sfnt_Table(face_, tag, 0, out.data(), &length) != 0) return std::nullopt;
  out.resize(length);
  return out;
}

std::uint32_t FreeTypeFace::unicode_glyph(std::uint32_t code_point) const {
  if (!unicode_charmap_) return 0;
  return FT_Get_Char_Index(face_, code_point);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> FreeTypeFace::unicode_glyph_pairs(std::size_t limit) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  if (!unicode_charmap_) return pairs;
  FT_UInt glyph = 0;
  // FreeType sets glyph to 0 when the charmap has no further character, which ends the loop. Pairs
  // come in rising code order as (glyph, code), so a glyph reached from several codes appears once
  // for each.
  for (FT_ULong code = FT_Get_First_Char(face_, &glyph); glyph != 0 && pairs.size() < limit;
       code = FT_Get_Next_Char(face_, code, &glyph)) {
    pairs.emplace_back(glyph, static_cast<std::uint32_t>(code));
  }
  return pairs;
}

std::optional<double> FreeTypeFace::advance(std::uint32_t glyph) const {
  FT_Fixed advance = 0;
  // FT_LOAD_NO_SCALE makes the advance come back in font units rather than 16.16 pixels, so no
  // size has to be set on the face.
  if (glyph >= glyph_count() || FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return std::nullopt;
  return static_cast<double>(advance);
}

std::optional<std::string> FreeTypeFace::glyph_name(std::uint32_t glyph) const {
  if (!FT_HAS_GLYPH_NAMES(face_) || glyph >= glyph_count()) return std::nullopt;
  char buffer[256];
  if (FT_Get_Glyph_Name(face_, glyph, buffer, sizeof buffer) != 0) return std::nullopt;
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

std::optional<std::uint32_t> FreeTypeFace::glyph_by_name(const std::string& name) const {
  if (!FT_HAS_GLYPH_NAMES(face_) || name.empty()) return std::nullopt;
  // The library compares the name with every glyph's in turn; a face's strings ask for the
  // same few names again and again, so the answers are kept (a bounded number of them).
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  // For ".notdef" the index is 0 and glyph 0 usually bears that name, so the answer is 0. For an
  // unknown name the index is also 0 but the names differ, so found stays empty.
  std::optional<std::uint32_t> found;
  const FT_UInt glyph = FT_Get_Name_Index(face_, name.c_str());
  // Index 0 also means "not found": it counts only when glyph 0 really has that name.
  if (glyph != 0) {
    found = glyph;
  } else if (std::optional<std::string> first = glyph_name(0); first && *first == name) {
    found = 0;
  }
  // Misses are kept too, so a repeated unknown name is not searched for again. Once the map is
  // full, new names are still answered but not stored.
  if (names_.size() < kMaxKeptGlyphNames) names_.emplace(name, found);
  return found;
}

bool FreeTypeFace::type1_standard_encoding() const {
  T1_EncodingType type = T1_ENCODING_TYPE_NONE;
  FT_Long got = FT_Get_PS_Font_Value(face_, PS_DICT_ENCODING_TYPE, 0, &type, sizeof type);
  return got == static_cast<FT_Long>(sizeof type) && type == T1_ENCODING_TYPE_STANDARD;
}

std::optional<std::string> FreeTypeFace::type1_encoding_name(std::uint8_t code) const {
  char buffer[256];
  FT_Long got = FT_Get_PS_Font_Value(face_, PS_DICT_ENCODING_ENTRY, code, buffer, sizeof buffer);
  // The call returns the size the value needs, even when that exceeds the buffer and nothing was
  // copied. Such a result must be refused, since buffer would then be uninitialised.
  if (got <= 0 || static_cast<std::size_t>(got) > sizeof buffer) return std::nullopt;
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

// Loads the glyph unscaled and unhinted, so the recorded points are in font units and serve pens
// of any divisor. A glyph index out of range, a failed load or a glyph that is not an outline
// gives Missing with no commands.
FreeTypeFace::RecordedGlyph FreeTypeFace::record(std::uint32_t glyph) const {
  RecordedGlyph r;
  if (glyph >= glyph_count() ||
      FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    r.status = GlyphDrawStatus::Missing;
    return r;
  }
  FT_Outline_Funcs funcs{};
  funcs.move_to = move_to;
  funcs.line_to = line_to;
  funcs.conic_to = conic_to;
  funcs.cubic_to = cubic_to;
  FT_Outline& outline = face_->glyph->outline;
  // This changes the outline in FreeType's glyph slot, which the next load replaces, so the
  // strength does not build up from glyph to glyph. The recorded points already include it.
  if (embolden_ > 0 &&
      FT_Outline_EmboldenXY(&outline, static_cast<FT_Pos>(embolden_), static_cast<FT_Pos>(embolden_)) != 0) {
    r.status = GlyphDrawStatus::Failed;
    return r;
  }
  // FreeType closes contours implicitly; the pen gets an explicit close after each. The
  // outline is walked one contour at a time for that.
  short first = 0;
  for (short c = 0; c < outline.n_contours; ++c) {
    // Each entry of contours is the index of that contour's last point. With ends 3 and 7 the
    // first contour is points 0 to 3 and the second 4 to 7. An end before first or past the point
    // count is refused, as the pointers below would leave the arrays.
    const short last = outline.contours[c];
    if (last < first || last >= outline.n_points) {
      r.status = GlyphDrawStatus::Failed;
      return r;
    }
    FT_Outline one{};
    one.n_contours = 1;
    one.n_points = static_cast<short>(last - first + 1);
    one.points = outline.points + first;
    one.tags = outline.tags + first;
    // The single-contour outline starts at its own point 0, so the end index is rebased: for
    // points 4 to 7 it is 3. It has to outlive the decompose call, because one.contours points to
    // it.
    short end = static_cast<short>(last - first);
    one.contours = &end;
    one.flags = outline.flags;
    if (FT_Outline_Decompose(&one, &funcs, &r) != 0) {
      r.status = GlyphDrawStatus::Failed;
      return r;
    }
    r.commands.push_back('Z');
    first = static_cast<short>(last + 1);
  }
  return r;
}

// The first draw of a glyph records it, replays it and keeps the record if there is room; later
// draws replay the record without loading the glyph again. Missing and Failed results are kept as
// well, and whatever a failed glyph had recorded is still replayed.
GlyphDrawStatus FreeTypeFace::draw(std::uint32_t glyph, GlyphPathPen& pen) const {
  if (auto it = recorded_.find(glyph); it != recorded_.end()) {
    RecordedGlyph& r = it->second;
    // The prepared texts depend only on y and the divisor, so they serve only a pen that does not
    // move glyphs.
    if (!pen.moves_glyphs() && pen.divisor() > 0) {
      // Texts are made on the second draw at the earliest, so a glyph drawn once never pays for
      // them. When the byte budget is used up, texts already made for this divisor still serve,
      // and other glyphs take the plain replay.
      if (r.y_divisor != pen.divisor() && recorded_y_bytes_ < kMaxRecordedYTextBytes) {
        make_y_texts(r, pen.divisor());
        recorded_y_bytes_ += r.y_texts.size() + sizeof(std::uint16_t) * r.y_lengths.size();
      }
      if (r.y_divisor == pen.divisor()) {
        replay_with_y_texts(r, pen);
        return r.status;
      }
    }
    replay(r, pen);
    return r.status;
  }
  RecordedGlyph r = record(glyph);
  replay(r, pen);
  const GlyphDrawStatus status = r.status;
  // A glyph that would exceed the coordinate budget is not kept and is loaded again at each draw;
  // a smaller one may still fit later.
  if (recorded_coords_ + r.coords.size() <= kMaxRecordedGlyphCoords) {
    recorded_coords_ += r.coords.size();
    recorded_.emplace(glyph, std::move(r));
  }
  return status;
}

}  // namespace lq::fonts
