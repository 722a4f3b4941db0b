// Text along a path (`textPath`): where each word of the text stands on the path, measured
// with the widths of the sans-serif face the page draws text in. A word is set straight
// along the chord of the piece of path it covers, so that its letters keep their order and
// the words follow the curve; a viewer that bends each letter draws nearly the same line.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "svg/reader/path_data.hpp"

namespace lq {

// The straight pieces of a path's subpaths, mapped to the page, one after another along
// the path (the gap between two subpaths is not part of its length).
class PathWalk {
 public:
  PathWalk(const std::vector<SvgSubpath>& subpaths, const std::array<double, 6>& to_page);
  bool empty() const { return segments_.empty(); }
  double length() const { return length_; }
  // The point at distance `s` along the path and the path's direction there, in radians
  // (y down, as in the page); before its start and after its end, on the line of its
  // first or last piece.
  std::pair<double, double> point_at(double s) const;
  double angle_at(double s) const;

 private:
  struct Segment {
    double x0, y0, x1, y1, start, length;
  };
  const Segment& segment_at(double s) const;
  std::vector<Segment> segments_;
  double length_ = 0;
};

struct PathWord {
  std::size_t start = 0, size = 0;  // the word's bytes in the text
  double x = 0, y = 0;              // where its baseline starts
  double angle = 0;                 // its direction, in radians
  double advance = 0;               // its width as measured
};

// The words (runs without spaces) of `text`, set from `offset` along the path (moved back by
// the whole text's width for the anchor middle, half of it, or end, all of it).
// `font_size_at(byte)` gives the size of the character at that byte.
std::vector<PathWord> place_words_on_path(std::string_view text, const PathWalk& walk, double offset,
                                          double anchor_share, const std::function<double(std::size_t)>& font_size_at);

}  // namespace lq
