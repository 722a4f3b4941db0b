// SVG path data: the tokenizer and the flattening reader. Curves become 8 straight
// segments and elliptical arcs 16, whatever their size, so every input token yields at most
// 16 points and the output stays proportional to the input. Neither function fails:
// unreadable pieces are skipped, missing arguments count as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lq {

struct PathToken {
  enum class Kind { Command, Number, Invalid, End };
  Kind kind = Kind::End;
  char command = 0;       // Command: the ASCII letter
  double number = 0;      // Number: the value
  std::string_view text;  // Invalid: the text that was neither
};

// Consumes and returns the next token of `cursor` (the unread rest of the path data).
PathToken next_path_token(std::string_view& cursor);

struct SvgSubpath {
  std::vector<std::pair<double, double>> points;  // absolute, in drawing order
  bool closed = false;                            // a closed subpath repeats its first point
};

// The subpaths of a `d` attribute in the order in which they were finished.
std::vector<SvgSubpath> parse_svg_path_data(std::string_view text);

// The same, or nothing as soon as the subpaths would hold more than `max_points` points.
std::optional<std::vector<SvgSubpath>> parse_svg_path_data_bounded(std::string_view text, std::uint64_t max_points);

}  // namespace lq
