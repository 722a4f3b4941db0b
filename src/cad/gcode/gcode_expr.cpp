// RS-274/NGC parameters and bracket expressions. The reader is recursive descent over one
// line; every bracket and function call counts one level of a depth of at most
// kGcodeMaxExprDepth, so a line cannot nest the reader deeper than that.
#include "cad/gcode/gcode_expr.hpp"

#include <charconv>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"

namespace lq::gcode {

// The first frame holds the locals and plain names of the main program. It is never popped, so
// frames_.back() is valid in every accessor.
GcodeParameters::GcodeParameters() { frames_.emplace_back(); }

// Indexes from 1 to kGcodeLocalParameters belong to the current call frame. Index 0 and those
// above the locals live in one map shared by all calls. An index outside 0 to kGcodeMaxParameter
// gives nullopt.
std::optional<double> GcodeParameters::numbered(std::int64_t index) const {
  if (index < 0 || index > kGcodeMaxParameter) return std::nullopt;
  if (index >= 1 && index <= static_cast<std::int64_t>(kGcodeLocalParameters)) {
    return frames_.back().locals[index - 1];
  }
  const auto it = numbered_.find(index);
  // An unset numbered parameter reads as 0, as the dialect defines.
  return it == numbered_.end() ? 0.0 : it->second;
}

bool GcodeParameters::set_numbered(std::int64_t index, double value) {
  // Infinite and NaN values are refused, so an overflowed expression cannot be stored and spread
  // to later lines.
  if (index < 0 || index > kGcodeMaxParameter || !std::isfinite(value)) return false;
  if (index >= 1 && index <= static_cast<std::int64_t>(kGcodeLocalParameters)) {
    frames_.back().locals[index - 1] = value;
    return true;
  }
  numbered_[index] = value;
  return true;
}

// A leading underscore makes a name global. Any other name is looked up in the current frame only,
// so a called routine does not see its caller's plain names. Unlike a numbered parameter, an unset
// name gives nullopt rather than 0.
std::optional<double> GcodeParameters::named(const std::string& name) const {
  const auto& map = !name.empty() && name[0] == '_' ? globals_ : frames_.back().named;
  const auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool GcodeParameters::set_named(const std::string& name, double value) {
  if (name.empty() || !std::isfinite(value)) return false;
  auto& map = name[0] == '_' ? globals_ : frames_.back().named;
  const auto it = map.find(name);
  if (it != map.end()) {
    it->second = value;
    return true;
  }
  // The limit covers globals and the names of all open frames together. It is tested only for a
  // new name, so an existing one can still be updated when the limit is reached.
  if (named_count_ >= kGcodeMaxNamedParameters) return false;
  ++named_count_;
  map.emplace(name, value);
  return true;
}

// The first argument becomes parameter 1 of the new frame, the second parameter 2, and so on.
// Arguments beyond the number of locals are ignored. Each call needs a matching leave_call to
// bring the caller's locals back.
void GcodeParameters::enter_call(const std::vector<double>& arguments) {
  Frame frame;
  for (std::size_t i = 0; i < arguments.size() && i < kGcodeLocalParameters; ++i) frame.locals[i] = arguments[i];
  frames_.push_back(std::move(frame));
}

void GcodeParameters::leave_call() {
  if (frames_.size() <= 1) return;
  // The names that die with the frame are given back to the shared count. This has to happen
  // before the pop, while their number can still be read.
  named_count_ -= std::min(named_count_, frames_.back().named.size());
  frames_.pop_back();
}

namespace {

constexpr double kDegree = std::numbers::pi / 180;

bool starts_with_at(std::string_view text, std::size_t at, std::string_view word) {
  return at <= text.size() && text.substr(at).starts_with(word);
}

// Reads an unsigned decimal such as 5, 5. or .5; a sign is handled by read_gcode_real. There is no
// exponent form, so in 5eq5 the number ends before the e and the operator remains to be read.
// Without a digit, the position goes back to the start.
std::optional<double> read_number(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  bool point = false;
  bool digit = false;
  while (at < text.size()) {
    const char c = text[at];
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++at;
  }
  if (!digit) {
    at = start;
    return std::nullopt;
  }
  double value = 0;
  // Digits beyond the range of a double read as infinite, which no later step accepts.
  if (std::from_chars(text.data() + start, text.data() + at, value).ec == std::errc::result_out_of_range) {
    return HUGE_VAL;
  }
  return value;
}

std::optional<double> read_expression(std::string_view text, std::size_t& at, const GcodeParameters& params, int depth);

// "[" expression "]".
std::optional<double> read_bracketed(std::string_view text, std::size_t& at, const GcodeParameters& params, int depth) {
  if (depth >= kGcodeMaxExprDepth || at >= text.size() || text[at] != '[') return std::nullopt;
  ++at;
  const std::optional<double> value = read_expression(text, at, params, depth + 1);
  if (!value || at >= text.size() || text[at] != ']') return std::nullopt;
  ++at;
  return value;
}

// Names match in lower case only. Angles are in degrees on both sides: sin takes them and asin
// returns them. fix and fup round towards minus and plus infinity, so fix of -2.5 is -3 and fup is
// -2.
std::optional<double> apply_function(std::string_view name, double v) {
  if (name == "abs") return std::fabs(v);
  if (name == "acos") return std::acos(v) / kDegree;
  if (name == "asin") return std::asin(v) / kDegree;
  if (name == "cos") return std::cos(v * kDegree);
  if (name == "sin") return std::sin(v * kDegree);
  if (name == "tan") return std::tan(v * kDegree);
  if (name == "exp") return std::exp(v);
  if (name == "ln") return v > 0 ? std::optional<double>(std::log(v)) : std::nullopt;
  if (name == "sqrt") return v >= 0 ? std::optional<double>(std::sqrt(v)) : std::nullopt;
  if (name == "fix") return std::floor(v);
  if (name == "fup") return std::ceil(v);
  if (name == "round") return std::round(v);
  return std::nullopt;
}

// A function call at `at`: a name of letters, then its bracketed argument (ATAN takes two,
// written ATAN[a]/[b]; EXISTS takes a named parameter).
std::optional<double> read_function(std::string_view text, std::size_t& at, const GcodeParameters& params, int depth) {
  const std::size_t start = at;
  while (at < text.size() && is_ascii_letter(text[at])) ++at;
  const std::string_view name = text.substr(start, at - start);
  // The name is read here without being evaluated, because an unset one would fail the whole
  // expression instead of answering 0.
  if (name == "exists") {
    if (at + 1 >= text.size() || text[at] != '[' || text[at + 1] != '#') return std::nullopt;
    at += 2;
    const std::optional<std::string> param = read_gcode_name(text, at);
    if (!param || at >= text.size() || text[at] != ']') return std::nullopt;
    ++at;
    return params.exists(*param) ? 1.0 : 0.0;
  }
  const std::optional<double> a = read_bracketed(text, at, params, depth);
  if (!a) return std::nullopt;
  if (name == "atan") {
    // This slash belongs to the function and is not a division. Both signs count in choosing the
    // quadrant: atan[1]/[-1] gives 135 degrees.
    if (at >= text.size() || text[at] != '/') return std::nullopt;
    ++at;
    const std::optional<double> b = read_bracketed(text, at, params, depth);
    if (!b) return std::nullopt;
    return std::atan2(*a, *b) / kDegree;
  }
  return apply_function(name, *a);
}

// Binary operators by precedence level, highest last.
struct Operator {
  std::string_view text;
  int level;
};
constexpr Operator kOperators[] = {{"**", 4}, {"*", 3},  {"/", 3},   {"mod", 3}, {"+", 2},
                                   {"-", 2},  {"eq", 1}, {"ne", 1},  {"gt", 1},  {"ge", 1},
                                   {"lt", 1}, {"le", 1}, {"and", 0}, {"or", 0},  {"xor", 0}};

const Operator* operator_at(std::string_view text, std::size_t at) {
  // Most operands end at a bracket or the end of the line: only the letters and signs that
  // begin an operator are compared against the table (the reader asks at every level).
  if (at >= text.size()) return nullptr;
  switch (text[at]) {
    case '*':
    case '/':
    case '+':
    case '-':
    case 'm':
    case 'e':
    case 'n':
    case 'g':
    case 'l':
    case 'a':
    case 'o':
    case 'x': break;
    default: return nullptr;
  }
  // The first match wins, so ** must stand before * in the table; otherwise 2**3 would be read as
  // a product with a missing operand.
  for (const Operator& op : kOperators) {
    if (starts_with_at(text, at, op.text)) return &op;
  }
  return nullptr;
}

std::optional<double> combine(std::string_view op, double a, double b) {
  if (op == "**") return std::pow(a, b);
  if (op == "*") return a * b;
  if (op == "/") return b != 0 ? std::optional<double>(a / b) : std::nullopt;
  if (op == "mod") {
    if (b == 0) return std::nullopt;
    double r = std::fmod(a, b);
    // fmod takes the sign of a, so a negative remainder is moved up by the size of b: -7 mod 3
    // gives -1, then 2.
    if (r < 0) r += std::fabs(b);
    return r;
  }
  if (op == "+") return a + b;
  if (op == "-") return a - b;
  // Comparisons are exact, with no tolerance, and yield 1 or 0. The logical operators take any
  // nonzero value as true.
  if (op == "eq") return a == b ? 1.0 : 0.0;
  if (op == "ne") return a != b ? 1.0 : 0.0;
  if (op == "gt") return a > b ? 1.0 : 0.0;
  if (op == "ge") return a >= b ? 1.0 : 0.0;
  if (op == "lt") return a < b ? 1.0 : 0.0;
  if (op == "le") return a <= b ? 1.0 : 0.0;
  if (op == "and") return a != 0 && b != 0 ? 1.0 : 0.0;
  if (op == "or") return a != 0 || b != 0 ? 1.0 : 0.0;
  if (op == "xor") return (a != 0) != (b != 0) ? 1.0 : 0.0;
  return std::nullopt;
}

// Precedence climbing over the operators of one bracket; operands are real values. Every
// operator is left-associative; the right operand of one of level L takes only operators
// above L, so the recursion is at most five deep per bracket (and brackets are bounded).
std::optional<double> read_level(std::string_view text, std::size_t& at, const GcodeParameters& params, int depth,
                                 int level) {
  std::optional<double> left = read_gcode_real(text, at, params, depth);
  while (left) {
    const Operator* op = operator_at(text, at);
    // An operator below this level stays unread for an outer call to take.
    if (op == nullptr || op->level < level) break;
    at += op->text.size();
    // In 2+3*4, the plus (level 2) reads its right side at level 3, which takes 3*4 first and
    // gives 14. In 10-4-3, the right side stops after 4, so the loop computes 6 and then 3.
    const std::optional<double> right = read_level(text, at, params, depth, op->level + 1);
    if (!right) return std::nullopt;
    left = combine(op->text, *left, *right);
  }
  return left;
}

std::optional<double> read_expression(std::string_view text, std::size_t& at, const GcodeParameters& params,
                                      int depth) {
  return read_level(text, at, params, depth, 0);
}

}  // namespace

// Takes the text between the angle brackets unchanged. An empty or unclosed name fails and leaves
// the position where it was.
std::optional<std::string> read_gcode_name(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '<') return std::nullopt;
  const std::size_t close = text.find('>', at + 1);
  if (close == std::string_view::npos || close == at + 1) return std::nullopt;
  std::string name(text.substr(at + 1, close - at - 1));
  at = close + 1;
  return name;
}

std::optional<double> read_gcode_real(std::string_view text, std::size_t& at, const GcodeParameters& params,
                                      int depth) {
  if (depth >= kGcodeMaxExprDepth || at >= text.size()) return std::nullopt;
  const char c = text[at];
  if (c == '-' || c == '+') {
    ++at;
    // A sign binds tighter than any operator, so -2**2 is 4. Each sign also uses up a level of
    // depth, which bounds a long run of them.
    const std::optional<double> v = read_gcode_real(text, at, params, depth + 1);
    if (!v) return std::nullopt;
    return c == '-' ? -*v : *v;
  }
  if (c == '[') return read_bracketed(text, at, params, depth);
  if (c == '#') {
    ++at;
    if (at < text.size() && text[at] == '<') {
      const std::optional<std::string> name = read_gcode_name(text, at);
      if (!name) return std::nullopt;
      return params.named(*name);
    }
    // The index is a single real value, not an open expression: #2+1 adds 1 to parameter 2, while
    // #[2+1] reads parameter 3. ##2 uses the value of parameter 2 as the index.
    const std::optional<double> index = read_gcode_real(text, at, params, depth + 1);
    // The negated comparison also turns away NaN, and the range is checked before llround, whose
    // result is unspecified for values that do not fit. A computed index is rounded, so 2.6 reads
    // parameter 3.
    if (!index || !(std::fabs(*index) <= static_cast<double>(kGcodeMaxParameter))) return std::nullopt;
    return params.numbered(static_cast<std::int64_t>(std::llround(*index)));
  }
  if (is_ascii_letter(c)) return read_function(text, at, params, depth + 1);
  return read_number(text, at);
}

}  // namespace lq::gcode
