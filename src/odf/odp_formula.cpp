// The formulas of a custom shape's equations and the parameters of its enhanced path:
// numbers, the named values of the shape (pi, left ... logheight), modifiers ($n), other
// equations (?name), + - * /, unary minus, parentheses, and the functions abs, sqrt, sin,
// cos, tan, atan, atan2, min, max and if. Each formula is compiled once into a postfix
// program; equations are evaluated on demand, each once, through an explicit stack.
#include <cmath>
#include <memory>
#include <string>

#include "base/text_numbers.hpp"
#include "odf/odp_internal.hpp"

namespace lq::odf {
// The steps of a compiled formula (named, not anonymous: the equations' class holds them).
namespace formula_detail {

struct Op {
  enum class Kind : std::uint8_t {
    Number,
    Named,
    Modifier,
    Equation,
    Negate,
    Add,
    Subtract,
    Multiply,
    Divide,
    Abs,
    Sqrt,
    Sin,
    Cos,
    Tan,
    Atan,
    Atan2,
    Min,
    Max,
    If,
  };
  Kind kind = Kind::Number;
  double number = 0;
  std::size_t index = 0;  // the named value, modifier or equation
};

struct Function {
  std::string_view name;
  Op::Kind kind;
  std::size_t arguments;
};
constexpr std::array<Function, 10> kFunctions = {{
    {"abs", Op::Kind::Abs, 1},
    {"sqrt", Op::Kind::Sqrt, 1},
    {"sin", Op::Kind::Sin, 1},
    {"cos", Op::Kind::Cos, 1},
    {"tan", Op::Kind::Tan, 1},
    {"atan", Op::Kind::Atan, 1},
    {"atan2", Op::Kind::Atan2, 2},
    {"min", Op::Kind::Min, 2},
    {"max", Op::Kind::Max, 2},
    {"if", Op::Kind::If, 3},
}};

}  // namespace formula_detail

namespace {

using formula_detail::Function;
using formula_detail::kFunctions;
using formula_detail::Op;

// Parentheses and function calls a formula may nest, and the steps of one program.
constexpr std::size_t kMaxFormulaDepth = 64;
constexpr std::size_t kMaxFormulaOps = 4096;

constexpr std::array<std::string_view, static_cast<std::size_t>(OdpNamedValue::Count)> kNamedValues = {
    "pi",        "left",    "top",   "right",  "bottom",   "xstretch",  "ystretch",
    "hasstroke", "hasfill", "width", "height", "logwidth", "logheight",
};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of a decimal number at the start of `text` (sign, digits, fraction, exponent).
std::size_t number_length(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_from = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  if (i == digits_from || (i == digits_from + 1 && text[digits_from] == '.')) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

std::size_t enhanced_path_parameter_length(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t i = 1;
  const char c = text.front();
  if (c == '?') {
    while (i < text.size() && is_name_char(text[i])) ++i;
  } else if (c == '$') {
    while (i < text.size() && is_digit(text[i])) ++i;
  } else if (c >= 'a' && c <= 'z') {
    while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') ++i;
  } else if (const std::size_t number = number_length(text); number > 0) {
    i = number;
  }
  return i;
}

namespace {

// A number text of number_length; a leading point reads as "0.".
std::optional<double> read_number(std::string_view text) {
  std::string owned(text);
  const std::size_t sign = !owned.empty() && (owned[0] == '+' || owned[0] == '-') ? 1 : 0;
  if (owned.size() > sign && owned[sign] == '.') owned.insert(sign, "0");
  const std::optional<double> value = parse_decimal_f64(owned);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A recursive-descent reader of one formula into postfix steps; nesting is bounded, so a
// formula of a thousand parentheses is refused rather than followed.
class FormulaCompiler {
 public:
  FormulaCompiler(std::string_view text, const std::unordered_map<std::string, std::size_t>& names)
      : text_(text), names_(names) {}

  std::optional<std::vector<Op>> compile() {
    if (!additive(0)) return std::nullopt;
    skip_blanks();
    if (pos_ != text_.size()) return std::nullopt;
    return std::move(ops_);
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool take(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool push(Op op) {
    if (ops_.size() >= kMaxFormulaOps) return false;
    ops_.push_back(op);
    return true;
  }
  bool additive(std::size_t depth) {
    if (!multiplicative(depth)) return false;
    while (true) {
      if (take('+')) {
        if (!multiplicative(depth) || !push({Op::Kind::Add})) return false;
      } else if (take('-')) {
        if (!multiplicative(depth) || !push({Op::Kind::Subtract})) return false;
      } else {
        return true;
      }
    }
  }
  bool multiplicative(std::size_t depth) {
    if (!unary(depth)) return false;
    while (true) {
      if (take('*')) {
        if (!unary(depth) || !push({Op::Kind::Multiply})) return false;
      } else if (take('/')) {
        if (!unary(depth) || !push({Op::Kind::Divide})) return false;
      } else {
        return true;
      }
    }
  }
  bool unary(std::size_t depth) {
    if (take('-')) return basic(depth) && push({Op::Kind::Negate});
    take('+');
    return basic(depth);
  }
  std::string_view name_at() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool basic(std::size_t depth) {
    if (depth >= kMaxFormulaDepth) return false;
    skip_blanks();
    if (pos_ >= text_.size()) return false;
    if (take('(')) return additive(depth + 1) && take(')');
    const char c = text_[pos_];
    if (c == '?') {
      ++pos_;
      const auto found = names_.find(std::string(name_at()));
      return found != names_.end() && push({Op::Kind::Equation, 0, found->second});
    }
    if (c == '$') {
      ++pos_;
      const std::optional<std::uint64_t> index = parse_u64_text(std::string(name_at()));
      return index && *index < kMaxOdpEquations && push({Op::Kind::Modifier, 0, static_cast<std::size_t>(*index)});
    }
    if (const std::size_t length = number_length(text_.substr(pos_)); length > 0 && c != '+' && c != '-') {
      const std::optional<double> value = read_number(text_.substr(pos_, length));
      pos_ += length;
      return value && push({Op::Kind::Number, *value});
    }
    const std::string_view word = name_at();
    for (std::size_t i = 0; i < kNamedValues.size(); ++i) {
      if (word == kNamedValues[i]) return push({Op::Kind::Named, 0, i});
    }
    for (const Function& function : kFunctions) {
      if (word != function.name) continue;
      if (!take('(')) return false;
      for (std::size_t i = 0; i < function.arguments; ++i) {
        if (i > 0 && !take(',')) return false;
        if (!additive(depth + 1)) return false;
      }
      return take(')') && push({function.kind});
    }
    return false;
  }

  std::string_view text_;
  const std::unordered_map<std::string, std::size_t>& names_;
  std::size_t pos_ = 0;
  std::vector<Op> ops_;
};

// A result that is not a finite number (a division by zero, the root of a negative) is 0.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

// One compiled program run over a stack; every equation it names is already evaluated.
double run_program(const std::vector<Op>& ops, const OdpGeometryValues& values, const std::vector<double>& equations) {
  std::vector<double> stack;
  stack.reserve(16);
  const auto pop = [&stack]() {
    if (stack.empty()) return 0.0;
    const double v = stack.back();
    stack.pop_back();
    return v;
  };
  for (const Op& op : ops) {
    using K = Op::Kind;
    double result = 0;
    switch (op.kind) {
      case K::Number: result = op.number; break;
      case K::Named: result = values.named[op.index]; break;
      case K::Modifier: result = op.index < values.modifiers.size() ? values.modifiers[op.index] : 0; break;
      case K::Equation: result = equations[op.index]; break;
      case K::Negate: result = -pop(); break;
      case K::Abs: result = std::fabs(pop()); break;
      case K::Sqrt: result = std::sqrt(pop()); break;
      case K::Sin: result = std::sin(pop()); break;
      case K::Cos: result = std::cos(pop()); break;
      case K::Tan: result = std::tan(pop()); break;
      case K::Atan: result = std::atan(pop()); break;
      case K::If: {
        const double otherwise = pop(), then = pop();
        result = pop() > 0 ? then : otherwise;
        break;
      }
      default: {
        const double b = pop(), a = pop();
        // atan2(x, y) is the angle of the vector (x, y).
        result = op.kind == K::Add        ? a + b
                 : op.kind == K::Subtract ? a - b
                 : op.kind == K::Multiply ? a * b
                 : op.kind == K::Divide   ? a / b
                 : op.kind == K::Atan2    ? std::atan2(b, a)
                 : op.kind == K::Min      ? std::min(a, b)
                                          : std::max(a, b);
      }
    }
    stack.push_back(finite_or_zero(result));
  }
  return stack.size() == 1 ? stack.back() : 0;
}

}  // namespace

struct OdpEquations::Program {
  std::optional<std::vector<formula_detail::Op>> ops;
  std::vector<std::size_t> needs;  // the equations it names
};

OdpEquations::OdpEquations(const std::vector<std::pair<std::string, std::string>>& equations, OdpGeometryValues values)
    : values_(std::move(values)) {
  for (std::size_t i = 0; i < equations.size() && i < kMaxOdpEquations; ++i) names_.emplace(equations[i].first, i);
  programs_.resize(std::min(equations.size(), kMaxOdpEquations));
  for (std::size_t i = 0; i < programs_.size(); ++i) {
    programs_[i] = std::make_unique<Program>();
    programs_[i]->ops = FormulaCompiler(equations[i].second, names_).compile();
    if (!programs_[i]->ops) continue;
    for (const Op& op : *programs_[i]->ops) {
      if (op.kind == Op::Kind::Equation) programs_[i]->needs.push_back(op.index);
    }
  }
  values_of_.assign(programs_.size(), 0);
  states_.assign(programs_.size(), State::Unread);
}

OdpEquations::~OdpEquations() = default;

// Depth-first through the equations it needs, on an explicit stack; an equation that names
// itself through others, or one whose formula does not read, has no value, and neither has
// any equation that needs it.
std::optional<double> OdpEquations::equation(std::size_t index) {
  if (index >= programs_.size()) return std::nullopt;
  if (states_[index] == State::Done) return values_of_[index];
  if (states_[index] != State::Unread) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{index, 0}};  // equation, next need
  states_[index] = State::Open;
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    const Program& program = *programs_[at];
    bool failed = !program.ops;
    bool descended = false;
    while (!failed && next < program.needs.size()) {
      const std::size_t need = program.needs[next];
      if (states_[need] == State::Done) {
        ++next;
      } else if (states_[need] == State::Unread) {
        states_[need] = State::Open;
        stack.emplace_back(need, 0);
        descended = true;
        break;
      } else {
        failed = true;  // open (a cycle) or failed
      }
    }
    if (descended) continue;
    if (failed) {
      for (const auto& [open, unused] : stack) states_[open] = State::Failed;
      return std::nullopt;
    }
    values_of_[at] = run_program(*program.ops, values_, values_of_);
    states_[at] = State::Done;
    stack.pop_back();
  }
  return values_of_[index];
}

std::optional<double> OdpEquations::parameter(std::string_view token) {
  if (token.empty()) return std::nullopt;
  if (token.front() == '?') {
    const auto found = names_.find(std::string(token.substr(1)));
    if (found == names_.end()) return std::nullopt;
    return equation(found->second);
  }
  if (token.front() == '$') {
    const std::optional<std::uint64_t> index = parse_u64_text(std::string(token.substr(1)));
    if (!index) return std::nullopt;
    return *index < values_.modifiers.size() ? values_.modifiers[*index] : 0;
  }
  for (std::size_t i = 0; i < kNamedValues.size(); ++i) {
    if (token == kNamedValues[i]) return values_.named[i];
  }
  if (number_length(token) != token.size()) return std::nullopt;
  return read_number(token);
}

}  // namespace lq::odf
