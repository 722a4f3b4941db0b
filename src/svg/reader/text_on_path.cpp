/*
 * Sets the words of a text along a path. PathWalk flattens the subpaths into page-space segments
 * indexed by distance, and place_words_on_path measures the characters, then asks the walk for the
 * points where each word starts and ends. Distances are in page units throughout, because points
 * are mapped before they are measured.
 */
#include "svg/reader/text_on_path.hpp"

#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "fonts/face_advance.hpp"

namespace lq {

PathWalk::PathWalk(const std::vector<SvgSubpath>& subpaths, const std::array<double, 6>& m) {
  const auto map = [&m](std::pair<double, double> p) {
    return std::pair<double, double>{m[0] * p.first + m[2] * p.second + m[4], m[1] * p.first + m[3] * p.second + m[5]};
  };
  for (const SvgSubpath& subpath : subpaths) {
    // Pairs are formed within one subpath only, so the jump to the next subpath adds no segment
    // and no length.
    for (std::size_t i = 1; i < subpath.points.size(); ++i) {
      const auto [x0, y0] = map(subpath.points[i - 1]);
      const auto [x1, y1] = map(subpath.points[i]);
      const double length = std::hypot(x1 - x0, y1 - y0);
      // Segments without length must stay out because point_at divides by the length. The negated
      // test also drops a NaN.
      if (!(length > 0) || !std::isfinite(length)) continue;
      segments_.push_back({x0, y0, x1, y1, length_, length});
      length_ += length;
    }
  }
}

// Needs at least one segment. It takes the last segment that starts at or before `s`: with starts
// 0, 10 and 25, a distance of 10 gives the second, -5 the first and 40 the third.
const PathWalk::Segment& PathWalk::segment_at(double s) const {
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), s,
                                      [](double at, const Segment& segment) { return at < segment.start; });
  return after == segments_.begin() ? segments_.front() : *(after - 1);
}

std::pair<double, double> PathWalk::point_at(double s) const {
  const Segment& segment = segment_at(s);
  // `t` is not clamped, which is what carries points beyond the path's ends: a last segment
  // starting at 25 with length 10 gives t = 1.5 at distance 40, half a length past its end.
  const double t = (s - segment.start) / segment.length;
  return {segment.x0 + t * (segment.x1 - segment.x0), segment.y0 + t * (segment.y1 - segment.y0)};
}

double PathWalk::angle_at(double s) const {
  const Segment& segment = segment_at(s);
  return std::atan2(segment.y1 - segment.y0, segment.x1 - segment.x0);
}

// Works in two passes, since the anchor shift needs the whole width before any word can be placed.
// A walk without segments gives no words.
std::vector<PathWord> place_words_on_path(std::string_view text, const PathWalk& walk, double offset,
                                          double anchor_share, const std::function<double(std::size_t)>& font_size_at) {
  std::vector<PathWord> words;
  if (walk.empty()) return words;
  // Each character's distance from the text's start, and where the text ends.
  std::vector<double> at;
  at.reserve(text.size() + 1);
  double advance = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    const double width = fonts::face_char_advance(fonts::MetricFace::sans, step.scalar) * font_size_at(i);
    // Every byte of a character gets that character's distance, so `at` can be indexed by byte
    // offset. With the closing entry it holds text.size() + 1 values, which makes at[end] valid
    // for a word that ends the text.
    for (std::size_t k = 0; k < step.length && i + k < text.size(); ++k) at.push_back(advance);
    advance += std::isfinite(width) ? width : 0;
    i += step.length;
  }
  at.push_back(advance);
  // With offset 50, share 0.5 and a width of 40 the text starts at 30. Spaces count towards the
  // width, trailing ones included.
  const double origin = offset - anchor_share * advance;
  for (std::size_t i = 0; i < text.size();) {
    // Only the plain space parts words; its width is already in `at`, so the gap between words
    // remains.
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ') ++end;
    // The word's baseline runs from the path's point at its start towards the one at its
    // end (the chord of the curve it covers); a word of no width takes the path's direction.
    const auto [x, y] = walk.point_at(origin + at[i]);
    const auto [x1, y1] = walk.point_at(origin + at[end]);
    // Both points also coincide when a word exactly covers a closed loop; the direction is then
    // taken at the middle of the word.
    const double angle =
        x1 != x || y1 != y ? std::atan2(y1 - y, x1 - x) : walk.angle_at(origin + (at[i] + at[end]) / 2);
    // The stored advance is the width measured along the path, which on a bend is longer than the
    // chord between the two points.
    words.push_back({i, end - i, x, y, angle, at[end] - at[i]});
    i = end;
  }
  return words;
}

}  // namespace lq
