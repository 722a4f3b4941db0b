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

// Consumes and returns the next token of a number list (points, transform arguments,
// viewBox), read by the number grammar of path data: numbers are separated by white space,
// a comma, or nothing where a sign or a second decimal point starts the next one ("1-1" is
// 1 and -1, "0.5.5" is 0.5 and 0.5, "1e1-10" is 10 and -10). A word of letters is one
// token: a Number when it is a word the decimal reader takes ("inf", "-nan"), else Invalid.
// Never a Command.
PathToken next_svg_list_token(std::string_view& cursor);

// The numbers of such a list; whatever is not a number is passed over. At most `limit`
// numbers are read; the rest of the text is not looked at.
std::vector<double> parse_svg_number_list(std::string_view text, std::size_t limit = SIZE_MAX);

struct SvgSubpath {
  std::vector<std::pair<double, double>> points;  // absolute, in drawing order
  bool closed = false;                            // a closed subpath repeats its first point
};

// The subpaths of a `d` attribute in the order in which they were finished.
std::vector<SvgSubpath> parse_svg_path_data(std::string_view text);

// The same, or nothing as soon as the subpaths would hold more than `max_points` points.
std::optional<std::vector<SvgSubpath>> parse_svg_path_data_bounded(std::string_view text, std::uint64_t max_points);

}  // namespace lq
