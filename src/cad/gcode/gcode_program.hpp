// The control flow of RS-274/NGC programs: O-word subroutines (sub/endsub, call, return),
// conditionals (if/elseif/else/endif) and loops (while/endwhile, do/while, repeat/endrepeat,
// break, continue), run over the program's normalised lines (lower case, no white space, no
// comments) within a step budget. The blocks are matched once, in one pass with a stack,
// before anything runs; an O-word whose block does not match is skipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/gcode/gcode_expr.hpp"

namespace lq::gcode {

// Lines executed again (loop iterations, subroutine bodies): each line's first run is bounded
// by the input's size, repeats by this budget, a repeated line costing a step and one more for
// each kGcodeRepeatBytesPerStep bytes of it.
inline constexpr std::uint64_t kGcodeMaxSteps = 1000000;
inline constexpr std::size_t kGcodeRepeatBytesPerStep = 4;
inline constexpr std::size_t kGcodeMaxCallDepth = 64;

struct GcodeRunStats {
  bool budget_exhausted = false;  // the budget of repeated steps ended the run
  std::uint64_t unmatched = 0;    // O-words without a matching block, skipped
  std::uint64_t unevaluated = 0;  // O-word conditions or calls that could not be evaluated
};

// Runs the program: every line that is not an O-word goes to `line` in execution order
// with the parameters of that moment; `line` returns false to stop the run.
GcodeRunStats run_gcode_program(const std::vector<std::string>& lines, GcodeParameters& params,
                                const std::function<bool(std::string_view, GcodeParameters&)>& line);

// What a program's O-words declare: the subroutines it defines (sub lines with a matching
// endsub), the call lines it holds, and those of them outside every sub body (the calls the
// program itself makes; a call inside a body runs only when that sub is called).
struct GcodeSubroutineCounts {
  std::uint64_t defined = 0, calls = 0, top_level_calls = 0;
};
GcodeSubroutineCounts count_gcode_subroutines(const std::vector<std::string>& lines);

// A normalised line: lower case, comments ("(...)" and from ";") and white space removed.
std::string normalise_gcode_line(std::string_view raw);

}  // namespace lq::gcode
