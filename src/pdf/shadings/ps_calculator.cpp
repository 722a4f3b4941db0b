// The PostScript calculator of type 4 functions: the tokenizer and the stack machine.
//
// Operator names are looked up once, when the program is tokenized; a name outside the
// table stays an operator token that fails when it runs. Procedures are immutable token
// lists shared by every copy on the stack, so dup and copy cost a pointer, not a list.
// Every failure is local to one evaluation and silent: the run gives none.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "pdf/shadings/pdf_function.hpp"

namespace lq::pdf {

namespace {

// Each value doubles as an index into kOperatorNames, so the two lists must keep the same order:
// kAdd is 1 and "add" sits at index 1. A new operator needs an entry at the same place in both,
// plus a case in Machine::execute.
enum Op : std::uint8_t {
  kAbs,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kIdiv,
  kMod,
  kNeg,
  kExp,
  kSqrt,
  kLn,
  kLog,
  kSin,
  kCos,
  kAtan,
  kFloor,
  kCeiling,
  kTruncate,
  kCvi,
  kRound,
  kCvr,
  kAnd,
  kOr,
  kXor,
  kNot,
  kBitshift,
  kEq,
  kNe,
  kGe,
  kGt,
  kLe,
  kLt,
  kIf,
  kIfelse,
  kPop,
  kDup,
  kExch,
  kCopy,
  kIndex,
  kRoll,
  kOpCount
};

constexpr std::array<std::string_view, kOpCount> kOperatorNames = {
    "abs", "add", "sub", "mul",    "div",  "idiv",     "mod",     "neg",      "exp",   "sqrt",
    "ln",  "log", "sin", "cos",    "atan", "floor",    "ceiling", "truncate", "cvi",   "round",
    "cvr", "and", "or",  "xor",    "not",  "bitshift", "eq",      "ne",       "ge",    "gt",
    "le",  "lt",  "if",  "ifelse", "pop",  "dup",      "exch",    "copy",     "index", "roll"};

// The match is exact and case-sensitive, so "Add" gives kUnknownOperator. The linear scan costs
// little because it runs once per word at tokenizing time, not at each evaluation.
std::uint8_t operator_code(std::string_view name) {
  for (std::size_t i = 0; i < kOperatorNames.size(); ++i) {
    if (kOperatorNames[i] == name) return static_cast<std::uint8_t>(i);
  }
  return kUnknownOperator;
}

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
// 2^63 is exact as a double while the largest 64-bit integer is not, so range checks on doubles
// compare against this value.
constexpr double kTwoTo63 = 9223372036854775808.0;

// These must be exactly the characters that parse_postscript_program handles before its word
// branch. Other punctuation stays inside a word, so "2{" splits in two but "2/3" is one word.
bool ends_word(char c) { return is_ascii_white_space(c) || c == '%' || c == '{' || c == '}'; }

// Only `a` is lowered to ASCII lower case; `b` must already be lower case or nothing with a letter
// will match.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal number as programming languages write it: an optional sign, digits with an
// optional point (at least one digit), an optional exponent; or inf, infinity, nan in
// any case. Overflow gives an infinity, underflow zero.
std::optional<double> parse_decimal(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  // The sign is taken off by hand because std::from_chars accepts no leading plus. A second sign,
  // as in "+-5", is then neither digit nor point, so the word is no number.
  const std::string_view body = word.substr(i);
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // integer_digits counts from the first nonzero digit before the point, so "0012.5" gives 2. It
  // serves only to tell overflow from underflow further down.
  std::size_t digits = 0, integer_digits = 0;
  bool seen_nonzero = false, after_point = false;
  std::size_t j = 0;
  for (; j < body.size(); ++j) {
    const char c = body[j];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (c != '0') seen_nonzero = true;
      if (!after_point && seen_nonzero) ++integer_digits;
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
  }
  // Operator names such as "add", and a lone "-" or ".", leave here, which lets word_token go on
  // to treat them as operators.
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (j < body.size()) {
    if (body[j] != 'e' && body[j] != 'E') return std::nullopt;
    std::size_t k = j + 1;
    bool exp_negative = false;
    if (k < body.size() && (body[k] == '+' || body[k] == '-')) {
      exp_negative = body[k] == '-';
      ++k;
    }
    if (k == body.size()) return std::nullopt;
    for (; k < body.size(); ++k) {
      if (body[k] < '0' || body[k] > '9') return std::nullopt;
      // The cap at 2^30 is applied after each digit, so an exponent of arbitrary length cannot
      // overflow the 64-bit integer while staying far beyond the range of a double.
      exponent = std::min<std::int64_t>(exponent * 10 + (body[k] - '0'), 1 << 30);
    }
    if (exp_negative) exponent = -exponent;
  }
  double value = 0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars leaves `value` unchanged on a range error, so the result is chosen here. "1e400"
  // has 1 integer digit, and 1 + 400 > 0 gives infinity; "1e-400" gives 1 - 400 < 0 and so zero.
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the digits before the point plus the exponent
    // tell which (the leading digit of a fraction only shifts the estimate by one).
    value = seen_nonzero && static_cast<std::int64_t>(integer_digits) + exponent > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (ec != std::errc() || ptr != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Never fails: a word that is neither a bool nor a number becomes an operator, known or not. An
// unknown name inside a branch that is not taken therefore does no harm to the run.
PsToken word_token(std::string_view word) {
  PsToken token;
  if (word == "true" || word == "false") {
    token.kind = PsToken::Kind::Bool;
    token.boolean = word == "true";
    return token;
  }
  if (auto number = parse_decimal(word)) {
    token.kind = PsToken::Kind::Number;
    token.number = *number;
    return token;
  }
  token.kind = PsToken::Kind::Operator;
  token.name = std::string(word);
  token.op = operator_code(word);
  return token;
}

// Integer operands: finite reals of magnitude at most 2^63, truncated toward zero (2^63
// itself becomes the largest 64-bit integer).
std::optional<std::int64_t> integer_operand(const PsValue& v) {
  if (v.kind != PsValue::Kind::Real || !std::isfinite(v.real) || std::fabs(v.real) > kTwoTo63) return std::nullopt;
  const double t = std::trunc(v.real);
  // Only +2^63 can reach this test, since larger magnitudes were refused above. It does not fit a
  // signed 64-bit integer and the cast would be undefined, whereas -2^63 fits exactly.
  if (t >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(t);
}

PsValue real_value(double v) {
  PsValue out;
  out.real = v;
  return out;
}

PsValue bool_value(bool b) {
  PsValue out;
  out.kind = PsValue::Kind::Bool;
  out.boolean = b;
  return out;
}

// Works directly on the caller's stack and step counter through references, so procedures run by
// if and ifelse see the same operands and spend the same budget. An operator that fails may
// already have popped its operands; the stack is then not restored, and the failure passes up
// through every nested run.
class Machine {
 public:
  Machine(std::vector<PsValue>& stack, std::uint64_t& steps) : stack_(stack), steps_(steps) {}

  bool run(const std::vector<PsToken>& tokens, int level) {
    // The brace limit alone does not bound recursion, because a procedure can run a copy of
    // itself. With p = {dup true exch if} on the stack, p leaves p, true, p for its if, which runs
    // p again with p still on the stack.
    if (level > kMaxPostScriptLevel) return false;
    for (const PsToken& token : tokens) {
      // Nested runs add to the same counter. Token 100000 still executes and the next one fails
      // the run.
      if (++steps_ > kMaxPostScriptSteps) return false;
      // Checked before the token, so a push at exactly 4096 values is allowed and leaves 4097; the
      // run fails only if another token follows.
      if (stack_.size() > kMaxPostScriptStack) return false;
      switch (token.kind) {
        case PsToken::Kind::Number: stack_.push_back(real_value(token.number)); break;
        case PsToken::Kind::Bool: stack_.push_back(bool_value(token.boolean)); break;
        case PsToken::Kind::Procedure: {
          PsValue v;
          v.kind = PsValue::Kind::Procedure;
          v.procedure = token.procedure;
          stack_.push_back(std::move(v));
          break;
        }
        case PsToken::Kind::Operator:
          if (!execute(token.op, level)) return false;
          break;
      }
    }
    return true;
  }

 private:
  std::optional<PsValue> pop() {
    if (stack_.empty()) return std::nullopt;
    PsValue v = std::move(stack_.back());
    stack_.pop_back();
    return v;
  }
  // Checks the kind but not the value: infinities and NaN, which number literals can produce, pass
  // through and are left for the callers to refuse.
  std::optional<double> pop_real() {
    auto v = pop();
    if (!v || v->kind != PsValue::Kind::Real) return std::nullopt;
    return v->real;
  }
  std::optional<std::int64_t> pop_integer() {
    auto v = pop();
    if (!v) return std::nullopt;
    return integer_operand(*v);
  }
  bool push_finite(double v) {
    if (!std::isfinite(v)) return false;
    stack_.push_back(real_value(v));
    return true;
  }
  // Unary operators on a finite real.
  template <typename F>
  bool unary_finite_operand(F f) {
    // Only the operand is checked, since the operators using this helper (abs, neg, the rounding
    // ones, cvr) turn a finite value into a finite value.
    auto x = pop_real();
    if (!x || !std::isfinite(*x)) return false;
    stack_.push_back(real_value(f(*x)));
    return true;
  }
  // Unary operators whose result must be finite.
  template <typename F>
  bool unary_finite_result(F f) {
    auto x = pop_real();
    if (!x) return false;
    // This is where domain errors are caught: ln of 0 gives minus infinity and sqrt of -1 gives
    // NaN, and both fail the run.
    return push_finite(f(*x));
  }
  template <typename F>
  bool binary_finite_result(F f) {
    // The second operand is on top, so "7 2 sub" pops b = 2, then a = 7, and pushes 5. When b is
    // missing or not a real, `a` is left empty too, so one test covers both failures.
    auto b = pop_real();
    auto a = b ? pop_real() : std::nullopt;
    if (!a) return false;
    return push_finite(f(*a, *b));
  }
  template <typename F>
  bool compare(F f) {
    auto b = pop_real();
    auto a = b ? pop_real() : std::nullopt;
    if (!a) return false;
    stack_.push_back(bool_value(f(*a, *b)));
    return true;
  }
  // and, or, xor: two bools, or two integer operands.
  template <typename B, typename I>
  bool logical(B on_bools, I on_integers) {
    auto b = pop();
    auto a = b ? pop() : std::nullopt;
    if (!a) return false;
    if (a->kind == PsValue::Kind::Bool && b->kind == PsValue::Kind::Bool) {
      stack_.push_back(bool_value(on_bools(a->boolean, b->boolean)));
      return true;
    }
    // A bool paired with a number arrives here and fails, because integer_operand accepts only
    // reals. Two numbers are truncated and combined bit by bit: "12 10 and" gives 8.
    auto x = integer_operand(*a);
    auto y = integer_operand(*b);
    if (!x || !y) return false;
    stack_.push_back(real_value(static_cast<double>(on_integers(*x, *y))));
    return true;
  }
  bool equal(bool negate) {
    auto b = pop();
    auto a = b ? pop() : std::nullopt;
    if (!a) return false;
    // Values of different kinds count as unequal rather than failing, and so do two procedures,
    // even copies of the same one.
    bool same = false;
    if (a->kind == PsValue::Kind::Real && b->kind == PsValue::Kind::Real) same = a->real == b->real;
    if (a->kind == PsValue::Kind::Bool && b->kind == PsValue::Kind::Bool) same = a->boolean == b->boolean;
    stack_.push_back(bool_value(negate ? !same : same));
    return true;
  }

  // not: of a boolean, or bitwise of an integer.
  bool not_operator() {
    auto v = pop();
    if (!v) return false;
    if (v->kind == PsValue::Kind::Bool) {
      stack_.push_back(bool_value(!v->boolean));
      return true;
    }
    auto x = integer_operand(*v);
    if (!x) return false;
    // Bitwise complement in two's complement, so "5 not" gives -6.
    stack_.push_back(real_value(static_cast<double>(~*x)));
    return true;
  }

  // bitshift: left for a positive shift, right (keeping the sign) for a negative one.
  bool bitshift_operator() {
    auto s = pop_integer();
    auto v = s ? pop_integer() : std::nullopt;
    // C++ leaves shifts of a 64-bit value by 64 or more undefined, so they fail the run.
    if (!v || *s > 63 || *s < -63) return false;
    std::int64_t out = 0;
    if (*s >= 0) {
      // Shifting as unsigned drops the bits that leave the top without undefined behaviour. "7 3
      // bitshift" gives 56, and "-16 -2 bitshift" takes the other branch and gives -4.
      out = static_cast<std::int64_t>(static_cast<std::uint64_t>(*v) << *s);
    } else {
      out = *v >> -*s;  // arithmetic on the targets we build for
    }
    stack_.push_back(real_value(static_cast<double>(out)));
    return true;
  }

  // One dispatch over the calculator operators, each case a few lines on the operand stack.
  bool execute(std::uint8_t op, int level) {
    switch (op) {
      case kAbs: return unary_finite_operand([](double x) { return std::fabs(x); });
      case kAdd: return binary_finite_result([](double a, double b) { return a + b; });
      case kSub: return binary_finite_result([](double a, double b) { return a - b; });
      case kMul: return binary_finite_result([](double a, double b) { return a * b; });
      case kDiv: return binary_finite_result([](double a, double b) { return a / b; });
      case kIdiv:
      case kMod: {
        // Both operands are truncated first, so a divisor of 0.5 counts as zero and fails. The
        // quotient rounds toward zero and the remainder takes the sign of the dividend: -7 and 2
        // give -3 for idiv and -1 for mod.
        auto b = pop_integer();
        auto a = b ? pop_integer() : std::nullopt;
        if (!a || *b == 0) return false;
        // The quotient would be 2^63, which has no signed 64-bit value; C++ leaves both the
        // division and the remainder undefined here.
        if (*a == std::numeric_limits<std::int64_t>::min() && *b == -1) return false;
        stack_.push_back(real_value(static_cast<double>(op == kIdiv ? *a / *b : *a % *b)));
        return true;
      }
      case kNeg: return unary_finite_operand([](double x) { return -x; });
      case kExp: return binary_finite_result([](double a, double b) { return std::pow(a, b); });
      case kSqrt: return unary_finite_result([](double x) { return std::sqrt(x); });
      case kLn: return unary_finite_result([](double x) { return std::log(x); });
      case kLog: return unary_finite_result([](double x) { return std::log10(x); });
      case kSin: return unary_finite_result([](double x) { return std::sin(x * kDegreesToRadians); });
      case kCos: return unary_finite_result([](double x) { return std::cos(x * kDegreesToRadians); });
      case kAtan: {
        // The denominator is on top. atan2 keeps the quadrant, and negative angles are moved up by
        // a full turn: "-1 0 atan" gives -90, then 270.
        auto den = pop_real();
        auto num = den ? pop_real() : std::nullopt;
        if (!num) return false;
        double angle = std::fmod(std::atan2(*num, *den) * kRadiansToDegrees, 360.0);
        if (angle < 0) angle += 360.0;
        stack_.push_back(real_value(angle));
        return true;
      }
      case kFloor: return unary_finite_operand([](double x) { return std::floor(x); });
      case kCeiling: return unary_finite_operand([](double x) { return std::ceil(x); });
      case kTruncate:
      // The stack has no separate integer kind, so cvi is the same as truncate, and cvr below only
      // checks that its operand is a finite real.
      case kCvi: return unary_finite_operand([](double x) { return std::trunc(x); });
      case kRound: return unary_finite_operand([](double x) { return std::round(x); });
      case kCvr: return unary_finite_operand([](double x) { return x; });
      case kAnd:
        return logical([](bool a, bool b) { return a && b; }, [](std::int64_t a, std::int64_t b) { return a & b; });
      case kOr:
        return logical([](bool a, bool b) { return a || b; }, [](std::int64_t a, std::int64_t b) { return a | b; });
      case kXor:
        return logical([](bool a, bool b) { return a != b; }, [](std::int64_t a, std::int64_t b) { return a ^ b; });
      case kNot: return not_operator();
      case kBitshift: return bitshift_operator();
      case kEq: return equal(false);
      case kNe: return equal(true);
      case kGe: return compare([](double a, double b) { return a >= b; });
      case kGt: return compare([](double a, double b) { return a > b; });
      case kLe: return compare([](double a, double b) { return a <= b; });
      case kLt: return compare([](double a, double b) { return a < b; });
      case kIf: {
        auto p = pop();
        if (!p || p->kind != PsValue::Kind::Procedure) return false;
        auto c = pop();
        if (!c || c->kind != PsValue::Kind::Bool) return false;
        // A false condition is a success that runs nothing. The local `p` keeps a share of the
        // token list while its body runs, whatever the body does to the stack.
        return !c->boolean || run(*p->procedure, level + 1);
      }
      case kIfelse: {
        // The procedure written last is on top and is the false branch: "true {1} {2} ifelse" pops
        // {2} into p2 and {1} into p1, then runs p1.
        auto p2 = pop();
        if (!p2 || p2->kind != PsValue::Kind::Procedure) return false;
        auto p1 = pop();
        if (!p1 || p1->kind != PsValue::Kind::Procedure) return false;
        auto c = pop();
        if (!c || c->kind != PsValue::Kind::Bool) return false;
        return run(c->boolean ? *p1->procedure : *p2->procedure, level + 1);
      }
      case kPop: return pop().has_value();
      case kDup:
        if (stack_.empty()) return false;
        stack_.push_back(stack_.back());
        return true;
      case kExch:
        if (stack_.size() < 2) return false;
        std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
        return true;
      case kCopy: {
        auto n = pop_integer();
        if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > stack_.size()) return false;
        const std::size_t count = static_cast<std::size_t>(*n);
        // Checked before copying because a single copy can double the stack, which the check
        // before each token would notice only afterwards.
        if (stack_.size() + count > kMaxPostScriptStack) return false;
        const std::size_t start = stack_.size() - count;
        // Reads by index from a start fixed before the stack grows, because push_back may move the
        // storage and invalidate iterators. With 1 2 3 on the stack, "2 copy" has start 1 and
        // gives 1 2 3 2 3.
        for (std::size_t i = 0; i < count; ++i) stack_.push_back(stack_[start + i]);
        return true;
      }
      case kIndex: {
        auto n = pop_integer();
        // Index n needs n + 1 values below it, hence >= here where copy uses >. With 10 20 30 on
        // the stack, "1 index" pushes 20, and "0 index" acts like dup.
        if (!n || *n < 0 || static_cast<std::uint64_t>(*n) >= stack_.size()) return false;
        stack_.push_back(stack_[stack_.size() - 1 - static_cast<std::size_t>(*n)]);
        return true;
      }
      case kRoll: {
        auto j = pop_integer();
        auto n = j ? pop_integer() : std::nullopt;
        // Requiring at least 1 also keeps the remainders below from dividing by zero.
        if (!n || *n < 1 || static_cast<std::uint64_t>(*n) > stack_.size()) return false;
        const std::int64_t count = *n;
        // Brings any shift, negative ones included, into 0 to count - 1. For 1 2 3, "3 1 roll" has
        // shift 1 and gives 3 1 2; "3 -1 roll" has shift 2 and gives 2 3 1.
        const std::int64_t shift = ((*j % count) + count) % count;
        auto group_end = stack_.end();
        auto group_begin = group_end - count;
        std::rotate(group_begin, group_end - shift, group_end);
        return true;
      }
      default: return false;  // a name outside the table
    }
  }

  std::vector<PsValue>& stack_;
  std::uint64_t& steps_;
};

}  // namespace

// Works without recursion: an opening brace starts a new list on `open`, and a closing brace turns
// the innermost list into one Procedure token appended to the list around it. For "{2 mul}" the
// outer list ends up with a single Procedure token holding 2 and mul.
std::optional<std::vector<PsToken>> parse_postscript_program(std::string_view text) {
  // Open procedures, outermost first; the program's own level is the first entry.
  std::vector<std::vector<PsToken>> open(1);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_ascii_white_space(c)) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '{') {
      // `open` also holds the program's own level, so its size is the brace depth plus one: 256
      // nested braces pass and the 257th fails.
      if (open.size() > static_cast<std::size_t>(kMaxPostScriptBraceDepth)) return std::nullopt;
      open.emplace_back();
      ++i;
    } else if (c == '}') {
      if (open.size() == 1) return std::nullopt;  // unbalanced brace
      PsToken token;
      token.kind = PsToken::Kind::Procedure;
      token.procedure = std::make_shared<const std::vector<PsToken>>(std::move(open.back()));
      open.pop_back();
      open.back().push_back(std::move(token));
      ++i;
    } else {
      // The character here is none that ends a word, so each word has at least one character and
      // the loop moves on. If ends_word gained a character without a branch above for it, `i`
      // would stop advancing.
      const std::size_t start = i;
      while (i < text.size() && !ends_word(text[i])) ++i;
      open.back().push_back(word_token(text.substr(start, i - start)));
    }
  }
  if (open.size() != 1) return std::nullopt;  // unclosed brace
  return std::move(open.front());
}

// The caller owns the stack and the counter. `steps` is added to, not reset, so several calls can
// share one budget, and both are left as they stand when a run fails.
bool eval_postscript_function(const std::vector<PsToken>& tokens, std::vector<PsValue>& stack, std::uint64_t& steps,
                              int level) {
  Machine machine(stack, steps);
  return machine.run(tokens, level);
}

std::optional<PsProgram> compile_postscript_program(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The whole text is checked, comments included, so a stray byte in a comment also refuses the
  // program.
  if (!is_valid_utf8(text)) return std::nullopt;
  auto tokens = parse_postscript_program(text);
  if (!tokens) return std::nullopt;
  PsProgram program;
  // The usual outer braces: a program of exactly one procedure runs that procedure.
  if (tokens->size() == 1 && tokens->front().kind == PsToken::Kind::Procedure) {
    // Copied, not moved, because procedure lists are const and shared. Without this unwrapping,
    // running "{2 mul}" would only push a procedure, and run_postscript_program would give none.
    program.tokens = *tokens->front().procedure;
  } else {
    program.tokens = std::move(*tokens);
  }
  return program;
}

std::optional<std::vector<double>> run_postscript_program(const PsProgram& program, std::span<const double> inputs) {
  std::vector<PsValue> stack;
  stack.reserve(inputs.size() + 16);
  // Inputs go on in order, so the last one is on top when the program starts. Those the program
  // never consumes remain and count as outputs.
  for (double v : inputs) stack.push_back(real_value(v));
  std::uint64_t steps = 0;
  if (!eval_postscript_function(program.tokens, stack, steps, 0)) return std::nullopt;
  std::vector<double> out;
  out.reserve(stack.size());
  for (const PsValue& v : stack) {
    // Number literals may be infinite or NaN and are pushed unchecked, so the final values are
    // tested here. An empty stack passes and gives an empty list, not none.
    if (v.kind != PsValue::Kind::Real || !std::isfinite(v.real)) return std::nullopt;
    out.push_back(v.real);
  }
  return out;
}

// Tokenizes the bytes at each call; a caller with many inputs for one program should keep the
// compiled PsProgram, which a run does not change.
std::optional<std::vector<double>> run_postscript_function(std::span<const std::uint8_t> bytes,
                                                           std::span<const double> inputs) {
  auto program = compile_postscript_program(bytes);
  if (!program) return std::nullopt;
  return run_postscript_program(*program, inputs);
}

}  // namespace lq::pdf
