// Glyph outlines as SVG path data. Both writers append to one growing text for a whole run
// of glyphs and format every number once, in the five-decimal coordinate text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/coordinate_number.hpp"
#include "fonts/glyph_path.hpp"

namespace lq::fonts {

// Formats the (x, y) pairs of one command behind its letter. The buffer has room for the
// separator, the letter and six numbers with a space before each, so a caller may pass at most
// three points; nothing here checks that. The commands below pass none for Z, one for M and L, two
// for Q and three for C.
void GlyphPathPen::segment(char letter, std::initializer_list<float> xy) {
  // The separator, the letter and every point of the segment go out in one append.
  char buffer[2 + 6 * (kCoordinateNumberCapacity + 1)];
  char* p = buffer;
  if (!out_.empty()) *p++ = ' ';
  *p++ = letter;
  // By index: the points of a close are an empty list, whose start may be null.
  const float* points = xy.begin();
  // Comparing i + 1 with the size avoids subtracting from an unsigned zero, so the empty list of a
  // close skips the loop.
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    *p++ = ' ';
    if (moved_) {
      // The shift is added last, so both scales work about the glyph's own origin. With divisor
      // 1000, scale 2, x scale 0.5 and shift 3, an x of 500 becomes 0.5 * 2 * 0.5 + 3 = 3.5.
      p = write_coordinate_number(p, static_cast<double>(points[i]) / divisor_ * scale_ * x_scale_ + shift_);
      *p++ = ' ';
      // The x scale and the shift leave y alone, and the rise is added unscaled: with the same
      // divisor and scale and a rise of 0.1, a y of 500 gives 1.1.
      p = write_coordinate_number(p, static_cast<double>(points[i + 1]) / divisor_ * scale_ + rise_);
      continue;
    }
    p = write_coordinate_number(p, static_cast<double>(points[i]) / divisor_ + shift_);
    *p++ = ' ';
    p = write_coordinate_number(p, static_cast<double>(points[i + 1]) / divisor_);
  }
  out_.append(buffer, p);
}

// Formats only the x coordinates and copies the y texts as they come. It applies neither scale nor
// rise, so a caller must ask moves_glyphs() first and use this only when the answer is false.
void GlyphPathPen::segment_with_y_texts(char letter, const float* xy, int points, const char*& y_text,
                                        const std::uint16_t*& y_length) {
  char buffer[2 + 6 * (kCoordinateNumberCapacity + 1)];
  char* p = buffer;
  if (!out_.empty()) *p++ = ' ';
  *p++ = letter;
  for (int i = 0; i < points && i < 3; ++i) {
    *p++ = ' ';
    // The array still holds x, y pairs; the y slots are stepped over.
    p = write_coordinate_number(p, static_cast<double>(xy[2 * i]) / divisor_ + shift_);
    *p++ = ' ';
    // The copy is capped to the room the buffer reserves for one number, while the cursor below
    // moves by the full recorded length, so the next point still starts at its own text.
    const std::size_t length = std::min<std::size_t>(*y_length, kCoordinateNumberCapacity);
    std::memcpy(p, y_text, length);
    p += length;
    y_text += *y_length;
    ++y_length;
  }
  out_.append(buffer, p);
}

void GlyphPathPen::move_to(float x, float y) { segment('M', {x, y}); }

void GlyphPathPen::line_to(float x, float y) { segment('L', {x, y}); }

void GlyphPathPen::quad_to(float cx, float cy, float x, float y) { segment('Q', {cx, cy, x, y}); }

void GlyphPathPen::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  segment('C', {c1x, c1y, c2x, c2y, x, y});
}

void GlyphPathPen::close() { segment('Z', {}); }

namespace {

// Applies the matrix as x' = m[0]x + m[2]y + m[4] and y' = m[1]x + m[3]y + m[5]. The shift is
// added after the matrix, so it is in output units: a matrix scaling by 0.001 with shift 2 takes
// (500, 700) to (2.5, 0.7).
void append_mapped(std::string& out, const Transform& m, double shift, double x, double y) {
  out.push_back(' ');
  append_coordinate_number(out, m[0] * x + m[2] * y + m[4] + shift);
  out.push_back(' ');
  append_coordinate_number(out, m[1] * x + m[3] * y + m[5]);
}

}  // namespace

void append_glyph_path(std::string& out, std::span<const GlyphPathElement> elements, const Transform& m, double shift) {
  for (const GlyphPathElement& e : elements) {
    // Tested for each element on the shared text, so only the very first command of a run goes
    // without a space.
    if (!out.empty()) out.push_back(' ');
    switch (e.kind) {
      case GlyphPathElement::Kind::MoveTo:
        out.push_back('M');
        append_mapped(out, m, shift, e.x, e.y);
        break;
      case GlyphPathElement::Kind::LineTo:
        out.push_back('L');
        append_mapped(out, m, shift, e.x, e.y);
        break;
      case GlyphPathElement::Kind::CurveTo:
        out.push_back('C');
        // Both control points go before the end point, the order in which an SVG C command reads
        // them.
        append_mapped(out, m, shift, e.x1, e.y1);
        append_mapped(out, m, shift, e.x2, e.y2);
        append_mapped(out, m, shift, e.x, e.y);
        break;
      case GlyphPathElement::Kind::ClosePath: out.push_back('Z'); break;
    }
  }
}

// Fills a reusable object: earlier texts are dropped and the matrix is stored beside the new ones.
// Points must be visited in the order in which the append_glyph_path overload below takes them. A
// move, a curve and a close give 1 + 3 + 0 = 4 lengths.
void make_glyph_y_texts(GlyphYTexts& out, std::span<const GlyphPathElement> elements, const Transform& m) {
  out.matrix = m;
  out.texts.clear();
  out.lengths.clear();
  char buffer[kCoordinateNumberCapacity];
  auto put = [&](double x, double y) {
    // This must stay the same formula as the y of append_mapped, or the two writers would give
    // different paths for one glyph.
    char* end = write_coordinate_number(buffer, m[1] * x + m[3] * y + m[5]);
    out.lengths.push_back(static_cast<std::uint16_t>(end - buffer));
    out.texts.append(buffer, end);
  };
  for (const GlyphPathElement& e : elements) {
    switch (e.kind) {
      case GlyphPathElement::Kind::MoveTo:
      case GlyphPathElement::Kind::LineTo: put(e.x, e.y); break;
      case GlyphPathElement::Kind::CurveTo:
        put(e.x1, e.y1);
        put(e.x2, e.y2);
        put(e.x, e.y);
        break;
      case GlyphPathElement::Kind::ClosePath: break;
    }
  }
}

// Computes each x afresh, since it depends on the shift, and takes each y from the prepared texts.
// The elements and the matrix must be those given to make_glyph_y_texts; neither is compared here.
void append_glyph_path(std::string& out, std::span<const GlyphPathElement> elements, const Transform& m, double shift,
                       const GlyphYTexts& y) {
  const char* y_text = y.texts.data();
  const std::uint16_t* y_length = y.lengths.data();
  const std::uint16_t* y_end = y_length + y.lengths.size();
  // One element at a time into a buffer of room for its three points, then one append.
  char buffer[2 + 3 * (2 * kCoordinateNumberCapacity + 2)];
  // The write position goes in and comes back by value, but the y cursors are captured by
  // reference and so carry on from one element to the next.
  auto point = [&](char* p, double px, double py) {
    *p++ = ' ';
    p = write_coordinate_number(p, m[0] * px + m[2] * py + m[4] + shift);
    *p++ = ' ';
    if (y_length != y_end) {
      // No cap is needed for lengths from make_glyph_y_texts, which formats each text in a buffer
      // of the same capacity.
      std::memcpy(p, y_text, *y_length);
      p += *y_length;
      y_text += *y_length;
      ++y_length;
    }
    return p;
  };
  for (const GlyphPathElement& e : elements) {
    char* p = buffer;
    if (!out.empty()) *p++ = ' ';
    switch (e.kind) {
      case GlyphPathElement::Kind::MoveTo:
        *p++ = 'M';
        p = point(p, e.x, e.y);
        break;
      case GlyphPathElement::Kind::LineTo:
        *p++ = 'L';
        p = point(p, e.x, e.y);
        break;
      case GlyphPathElement::Kind::CurveTo:
        *p++ = 'C';
        p = point(p, e.x1, e.y1);
        p = point(p, e.x2, e.y2);
        p = point(p, e.x, e.y);
        break;
      // A close takes no y text, just as none was made for it.
      case GlyphPathElement::Kind::ClosePath: *p++ = 'Z'; break;
    }
    out.append(buffer, p);
  }
}

}  // namespace lq::fonts
