/*
 * Computes the four page corners of a text's box. It walks the characters piece by piece with a
 * pen in the text's own units, gathers the extents, lets a measured advance or the anchor adjust
 * them, and finally turns and maps the corners to the page.
 */
#include "svg/reader/text_box.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "base/text_utf8.hpp"
#include "fonts/face_advance.hpp"

namespace lq {

std::array<std::pair<double, double>, 4> svg_text_corners(const SvgText& text) {
  const std::string_view all = text.text;
  // The pieces of the text: its spans, or the whole text in its own size.
  SvgTextSpan whole;
  // Stands in as the only piece when there are no spans. `pieces` then points at this local, so it
  // must live as long as the loop below.
  whole.font_size = text.font_size;
  const std::span<const SvgTextSpan> pieces =
      text.spans.empty() ? std::span<const SvgTextSpan>(&whole, 1) : std::span<const SvgTextSpan>(text.spans);
  double pen = 0, left = 0, right = 0, top = 0, bottom = 0;
  bool placed = false, first = true;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const SvgTextSpan& piece = pieces[k];
    // A piece ends where the next one starts, so starts have to ascend; a piece whose successor
    // starts no later measures no characters.
    const std::size_t end = k + 1 < pieces.size() ? std::min(pieces[k + 1].start, all.size()) : all.size();
    const double size = std::isfinite(piece.font_size) ? piece.font_size : 0;
    // Since y grows downwards, a rise is subtracted. A size of 10 without rise gives a top of
    // -9.05 and a bottom of 2.12.
    top = std::min(top, -piece.rise - kSvgTextAscent * size);
    bottom = std::max(bottom, -piece.rise + kSvgTextDescent * size);
    std::size_t glyph = 0;
    for (std::size_t at = std::min(piece.start, all.size()); at < end;) {
      const Utf8Step step = decode_utf8_at(all, at);
      // glyph_x is consumed per decoded character, not per byte; once it runs out, the pen simply
      // goes on from the last position. With text.x 100 and a scale of 2, a glyph at 120 puts the
      // pen at 10.
      if (glyph < piece.glyph_x.size()) {
        // Placed characters stand at page x; the pen walks the text's own units.
        pen = (piece.glyph_x[glyph++] - text.x) / (text.shape[0] != 0 ? text.shape[0] : 1);
        placed = true;
      }
      const double width = fonts::face_char_advance(fonts::MetricFace::sans, step.scalar) * size;
      // The first character sets `left` outright, or a text placed wholly to the right would have
      // its box stretched back to 0. Minimum and maximum are needed because placed characters may
      // step backwards.
      left = first ? pen : std::min(left, pen);
      first = false;
      pen += std::isfinite(width) ? width : 0;
      right = std::max(right, pen);
      at += step.length;
    }
  }
  if (text.advance && std::isfinite(*text.advance)) {
    left = 0;
    right = *text.advance;
  }
  // The anchor moves a text none of whose characters is placed.
  if (!placed && !text.advance) {
    // For a width of 40 starting at 0, Middle gives -20 to 20 and End gives -40 to 0.
    const double share = text.anchor == SvgTextAnchor::Middle ? 0.5 : text.anchor == SvgTextAnchor::End ? 1 : 0;
    const double width = right - left;
    left -= share * width;
    right -= share * width;
  }
  const double c = std::cos(text.angle), s = std::sin(text.angle);
  const double a = text.shape[0], b = text.shape[1], cc = text.shape[2], d = text.shape[3];
  // The turn comes before the shape matrix, and the move to the anchor point last; swapping the
  // first two would give another box whenever the shape scales unevenly or skews.
  const auto corner = [&](double x, double y) {
    const double tx = c * x - s * y, ty = s * x + c * y;
    return std::make_pair(text.x + a * tx + cc * ty, text.y + b * tx + d * ty);
  };
  return {corner(left, top), corner(right, top), corner(right, bottom), corner(left, bottom)};
}

}  // namespace lq
