// Glyph outlines as SVG path data. Both writers append to one growing text for a whole run
// of glyphs and format every number once, with format_pdf_number's five decimals.
#include <string>

#include "pdf/internal.hpp"

namespace lq::pdf {

// Writes glyph outlines as SVG path text in two ways: pen callbacks that divide raw font
// coordinates by a divisor, and a function that maps stored elements through a matrix. Both put
// one space between a command and earlier text, and both add the horizontal shift last, so it
// counts in output units and is never scaled. Curves write their control points before the end
// point, the order SVG reads them in.
void GlyphPathPen::command(char letter) {
  if (!out_.empty()) out_.push_back(' ');
  out_.push_back(letter);
}

void GlyphPathPen::point(float x, float y) {
  // Room for two numbers of kPdfNumberCapacity characters and their two leading spaces, so a point
  // reaches the text in one append.
  char buffer[2 * kPdfNumberCapacity + 2];
  char* p = buffer;
  *p++ = ' ';
  p = write_pdf_number(p, static_cast<double>(x) / divisor_ + shift_);
  *p++ = ' ';
  p = write_pdf_number(p, static_cast<double>(y) / divisor_);
  out_.append(buffer, p);
}

void GlyphPathPen::move_to(float x, float y) {
  command('M');
  point(x, y);
}

void GlyphPathPen::line_to(float x, float y) {
  command('L');
  point(x, y);
}

void GlyphPathPen::quad_to(float cx, float cy, float x, float y) {
  command('Q');
  point(cx, cy);
  point(x, y);
}

void GlyphPathPen::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  command('C');
  point(c1x, c1y);
  point(c2x, c2y);
  point(x, y);
}

void GlyphPathPen::close() { command('Z'); }

namespace {

void append_mapped(std::string& out, const Matrix& m, double shift, double x, double y) {
  out.push_back(' ');
  // With m = {2, 0, 0, 2, 10, 0}, shift 5 and x = 3 this writes 6 + 0 + 10 + 5 = 21. Only x gets
  // the shift.
  append_pdf_number(out, m[0] * x + m[2] * y + m[4] + shift);
  out.push_back(' ');
  append_pdf_number(out, m[1] * x + m[3] * y + m[5]);
}

}  // namespace

void append_glyph_path(std::string& out, std::span<const GlyphPathElement> elements, const Matrix& m, double shift) {
  for (const GlyphPathElement& e : elements) {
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
        append_mapped(out, m, shift, e.x1, e.y1);
        append_mapped(out, m, shift, e.x2, e.y2);
        append_mapped(out, m, shift, e.x, e.y);
        break;
      case GlyphPathElement::Kind::ClosePath: out.push_back('Z'); break;
    }
  }
}

}  // namespace lq::pdf
