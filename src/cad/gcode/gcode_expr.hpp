// The parameters and expressions of RS-274/NGC programs: numbered parameters (#1), named
// ones (#<depth>, global when the name starts with "_"), bracket expressions with the binary
// operators and the functions of the dialect, read from a line that has been lower-cased and
// stripped of white space. Nothing here fails: a value that cannot be evaluated (an unknown
// name or function, a bad operand, nesting beyond kGcodeMaxExprDepth) is no value, and the
// caller counts what it could not draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lq::gcode {

inline constexpr int kGcodeMaxExprDepth = 32;
// Parameters a program may set: numbered ones 0..kGcodeMaxParameter, and at most
// kGcodeMaxNamedParameters names over all frames.
inline constexpr std::int64_t kGcodeMaxParameter = 99999;
inline constexpr std::size_t kGcodeMaxNamedParameters = 10000;
inline constexpr std::size_t kGcodeLocalParameters = 30;  // #1..#30 are a subroutine's arguments

class GcodeParameters {
 public:
  GcodeParameters();

  std::optional<double> numbered(std::int64_t index) const;
  bool set_numbered(std::int64_t index, double value);
  std::optional<double> named(const std::string& name) const;
  bool set_named(const std::string& name, double value);
  bool exists(const std::string& name) const { return named(name).has_value(); }

  // A subroutine call: #1..#30 take the arguments (the rest 0) and named locals start empty;
  // the caller's are restored by leave_call.
  void enter_call(const std::vector<double>& arguments);
  void leave_call();
  std::size_t call_depth() const { return frames_.size() - 1; }

 private:
  struct Frame {
    double locals[kGcodeLocalParameters] = {};
    std::unordered_map<std::string, double> named;
  };
  std::unordered_map<std::int64_t, double> numbered_;
  std::unordered_map<std::string, double> globals_;
  std::vector<Frame> frames_;
  std::size_t named_count_ = 0;
};

// A real value at `at` of a normalised line: a number, a parameter reference (#1, #<name>,
// #[expr], ##1), a bracket expression, a function call or a signed one of these. `at` is left
// after what was read; nothing is returned for what cannot be evaluated (and `at` is then
// left where reading stopped).
std::optional<double> read_gcode_real(std::string_view text, std::size_t& at, const GcodeParameters& params,
                                      int depth = 0);

// The name of a named parameter reference at `at` ("<name>"), advancing past it.
std::optional<std::string> read_gcode_name(std::string_view text, std::size_t& at);

}  // namespace lq::gcode
