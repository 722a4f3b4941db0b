// Glyph outlines as SVG path data: the pen a font program reader drives over one glyph
// after another, and the writer of ready-made outline elements through a matrix. Both
// append to one growing text for a whole run of glyphs, every number in the coordinate text
// of base/coordinate_number.hpp. Nothing here fails or allocates beyond the text it appends
// to.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "core/page.hpp"

namespace lq::fonts {

// Where a string's outlines go in the em units of the run it joins: the pen starts at
// `origin`, and glyphs and advances are scaled by `scale` (the string's font size over the
// run's) and raised by `rise` (em of the run). The default places the string by itself.
struct GlyphPlacement {
  double origin = 0;
  double scale = 1;
  double rise = 0;
  bool moves_glyphs() const { return scale != 1 || rise != 0; }
};

// One element of a ready-made glyph outline, in glyph space.
struct GlyphPathElement {
  enum class Kind : std::uint8_t { MoveTo, LineTo, CurveTo, ClosePath };
  Kind kind = Kind::MoveTo;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // CurveTo control points
  double x = 0, y = 0;                    // end point (not ClosePath)
};
// Appends the elements as path commands ("M", "L", "C", "Z"), one space before each when the
// text is not empty; each point goes through `m` and then `shift` is added to x.
void append_glyph_path(std::string& out, std::span<const GlyphPathElement> elements, const Transform& m, double shift);
// The y texts of the elements' points through `m` (b·x + d·y + f, written as
// append_glyph_path writes them), one after the other with their lengths: a glyph drawn
// many times under one matrix has them written once, as they do not depend on its shift.
struct GlyphYTexts {
  Transform matrix{};
  std::string texts;
  std::vector<std::uint16_t> lengths;
};
void make_glyph_y_texts(GlyphYTexts& out, std::span<const GlyphPathElement> elements, const Transform& m);
// append_glyph_path with the y texts made for the same elements and matrix.
void append_glyph_path(std::string& out, std::span<const GlyphPathElement> elements, const Transform& m, double shift,
                       const GlyphYTexts& y);
inline void append_outline_path(std::string& out, std::span<const GlyphPathElement> elements, const Transform& m,
                                double shift) {
  append_glyph_path(out, elements, m, shift);
}
// The pen a font program reader drives over one glyph after another: every command is
// appended to `out` (one space before it when `out` is not empty), each point divided by
// `divisor` (at least 1 is the caller's business) with `shift` added to x; y is not flipped.
// With a placement that moves glyphs, each point is also scaled and raised by it (the shift
// is then already in the run's units).
class GlyphPathPen {
 public:
  GlyphPathPen(std::string& out, double divisor, double shift) : out_(out), divisor_(divisor), shift_(shift) {}
  GlyphPathPen(std::string& out, double divisor, double shift, const GlyphPlacement& placement)
      : out_(out),
        divisor_(divisor),
        shift_(shift),
        moved_(placement.moves_glyphs()),
        scale_(placement.scale),
        rise_(placement.rise) {}
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
  void set_shift(double shift) { shift_ = shift; }
  // Scales the x of the glyphs drawn next about their own origin (1: as they are).
  void set_x_scale(double x_scale) {
    x_scale_ = x_scale;
    moved_ = scale_ != 1 || rise_ != 0 || x_scale_ != 1;
  }
  bool moves_glyphs() const { return moved_; }
  double divisor() const { return divisor_; }
  // A segment of a pen that does not move glyphs, whose y coordinates come as their texts
  // (of y / divisor, in this pen's number form): the x coordinates of its `points` points
  // are xy[0], xy[2], ...; the y texts are taken from `y_text`, one per point, with their
  // lengths from `y_length`, and both are moved past them.
  void segment_with_y_texts(char letter, const float* xy, int points, const char*& y_text,
                            const std::uint16_t*& y_length);

 private:
  // A segment: its letter and up to three points (x, y pairs).
  void segment(char letter, std::initializer_list<float> xy);
  std::string& out_;
  double divisor_;
  double shift_;
  bool moved_ = false;
  double scale_ = 1;
  double rise_ = 0;
  double x_scale_ = 1;
};
using glyph_path_pen = GlyphPathPen;

}  // namespace lq::fonts
