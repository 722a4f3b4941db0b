// The formula evaluator: a one-pass recursive-descent reader that computes while it reads.
// Levels, loosest first: comparison, additive, multiplicative, power (left to right, so
// 2^3^2 is 64), operand. Failure has no value; a division by zero marks the run so that the
// cell shows #DIV/0!. The nesting of the levels is bounded over the whole run.
#include <cmath>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "ooxml/xlsx/internal.hpp"

// GCC 12 with the sanitizers reports the moves of std::variant values that hold a string as
// reads of an uninitialised length (the variant's active member is always set here).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lq::xlsx {
namespace {

// Counts one level of recursion for as long as it lives. The constructor raises the count before
// testing it and the destructor lowers it in either case, so a refused level leaves the count
// balanced. It must be a named local that stays in scope for the whole recursive call. Both
// parse_operand and evaluate_formula hold one, so a plain "1" uses two levels and each pair of
// parentheses around it adds two more.
struct NestingGuard {
  EvalRun& run;
  bool ok;
  explicit NestingGuard(EvalRun& r) : run(r), ok(++r.nesting <= kMaxFormulaNesting) {}
  ~NestingGuard() { --run.nesting; }
};

bool at_end(const FormulaCursor& cur) { return cur.pos >= cur.text.size(); }
// The '\0' at the end matches no operator, digit or bracket, so callers can test the next
// character without a bounds check of their own.
char peek(const FormulaCursor& cur) { return at_end(cur) ? '\0' : cur.text[cur.pos]; }

// Bytes from 0x80 up are accepted so that names in UTF-8 are read whole. '.' lets prefixed
// function names through and '$' absolute references. ':' and '!' are left out, so "A1:B2" stops
// after "A1" and parse_operand can choose by what follows.
bool is_ident_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '.' ||
         c == '_' || u >= 0x80;
}

// Narrower than is_ident_byte: no '.', '_' or non-ASCII bytes, as this run is handed straight to
// parse_cell_reference.
bool is_ref_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$';
}

// Folds ASCII letters only; other bytes must be equal as they stand. With equal lengths required
// first, b[i] stays within bounds.
bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The numeric form of an operand of arithmetic; an error text marks the run.
std::optional<double> need_number(EvalRun& run, const FormulaValue& value) {
  if (const auto* s = std::get_if<std::string>(&value); s && *s == kDivZeroText) run.div_zero = true;
  return numeric_form(value);
}

// Counts the step and tells whether the run is still within its budget. The counter belongs to the
// run and is not reset here, so callers must stop with no value once this returns false.
bool count_step(EvalRun& run) { return ++run.steps <= kMaxFormulaSteps; }

std::optional<FormulaValue> parse_additive(EvalRun& run, FormulaCursor& cur);
std::optional<FormulaValue> parse_operand(EvalRun& run, FormulaCursor& cur);

// Yields 1 or 0 for two single values, and a range of 1s and 0s as soon as either side is a range.
// Comparing the range {1, 5, 9} with 4 by ">" gives {0, 1, 1}. One pair that cannot be compared
// fails the whole comparison, so a result range has no gaps.
std::optional<FormulaValue> compare(EvalRun& run, const FormulaValue& left, const FormulaValue& right,
                                    std::string_view op) {
  (void)run;
  auto one = [&](const FormulaValue& a, const FormulaValue& b) -> std::optional<double> {
    switch (compare_values(a, b, op)) {
      case CompareOutcome::True: return 1.0;
      case CompareOutcome::False: return 0.0;
      default: return std::nullopt;
    }
  };
  const auto* lr = std::get_if<RangeValue>(&left);
  const auto* rr = std::get_if<RangeValue>(&right);
  if (!lr && !rr) {
    auto v = one(left, right);
    if (!v) return std::nullopt;
    return FormulaValue(*v);
  }
  RangeValue out;
  // Only the right side is a range here, since the case of no range has already returned. The
  // single left value stays the left operand of each pair, which matters for "<" and ">".
  if (!lr) {
    out.rows = rr->rows;
    out.columns = rr->columns;
    for (const CellScalar& s : rr->values) {
      auto v = one(left, scalar_to_value(s));
      if (!v) return std::nullopt;
      out.values.emplace_back(*v);
    }
  } else if (!rr || lr->rows != rr->rows || lr->columns != rr->columns) {
    // Reached when the right side is a single value, and also when both are ranges of different
    // shapes. The result takes the shape of the left range, and the right side goes into each pair
    // whole.
    out.rows = lr->rows;
    out.columns = lr->columns;
    for (const CellScalar& s : lr->values) {
      auto v = one(scalar_to_value(s), right);
      if (!v) return std::nullopt;
      out.values.emplace_back(*v);
    }
  } else {
    // Equal shapes are paired cell by cell. The same index means the same position because
    // read_range stores both sides row by row.
    out.rows = lr->rows;
    out.columns = lr->columns;
    for (std::size_t i = 0; i < lr->values.size(); ++i) {
      auto v = one(scalar_to_value(lr->values[i]), scalar_to_value(rr->values[i]));
      if (!v) return std::nullopt;
      out.values.emplace_back(*v);
    }
  }
  return FormulaValue(std::move(out));
}

std::optional<FormulaValue> parse_power(EvalRun& run, FormulaCursor& cur) {
  auto base = parse_operand(run, cur);
  if (!base) return std::nullopt;
  while (true) {
    skip_formula_space(cur);
    // Without a '^' the operand goes back unconverted, which is how text and whole ranges pass
    // through the arithmetic levels to a comparison or a function argument.
    if (peek(cur) != '^') return base;
    ++cur.pos;
    auto exponent = parse_operand(run, cur);
    if (!exponent) return std::nullopt;
    // In a branch that is only read, the operator and its operand must still be consumed, but the
    // values are placeholders and must not be computed with. The two levels below do the same.
    if (cur.skip) continue;
    auto b = need_number(run, *base);
    auto e = need_number(run, *exponent);
    if (!b || !e) return std::nullopt;
    base = FormulaValue(std::pow(*b, *e));
  }
}

// Folds from left to right into left: 8/4*2 becomes 2, then 4. The right side comes from
// parse_power, so 2*3^2 multiplies 2 by 9.
std::optional<FormulaValue> parse_multiplicative(EvalRun& run, FormulaCursor& cur) {
  auto left = parse_power(run, cur);
  if (!left) return std::nullopt;
  while (true) {
    skip_formula_space(cur);
    const char op = peek(cur);
    if (op != '*' && op != '/') return left;
    ++cur.pos;
    auto right = parse_power(run, cur);
    if (!right) return std::nullopt;
    if (cur.skip) continue;
    auto a = need_number(run, *left);
    auto b = need_number(run, *right);
    if (!a || !b) return std::nullopt;
    if (op == '/' && *b == 0) {
      // The mark has to be set before returning, because the empty result alone looks like any
      // other failure. 0/0 takes this path too.
      run.div_zero = true;
      return std::nullopt;
    }
    const double r = op == '*' ? *a * *b : *a / *b;
    // A product or quotient too large for a double, such as 1e200*1e200, ends as a failure instead
    // of passing infinity on.
    if (!count_step(run) || !std::isfinite(r)) return std::nullopt;
    left = FormulaValue(r);
  }
}

// Folds from left to right: 8-3-2 becomes 5, then 3. Reading the right side with
// parse_multiplicative is what makes 1+2*3 add 6 and not 2.
std::optional<FormulaValue> parse_additive(EvalRun& run, FormulaCursor& cur) {
  auto left = parse_multiplicative(run, cur);
  if (!left) return std::nullopt;
  while (true) {
    skip_formula_space(cur);
    const char op = peek(cur);
    if (op != '+' && op != '-') return left;
    ++cur.pos;
    auto right = parse_multiplicative(run, cur);
    if (!right) return std::nullopt;
    if (cur.skip) continue;
    auto a = need_number(run, *left);
    auto b = need_number(run, *right);
    if (!a || !b) return std::nullopt;
    left = FormulaValue(op == '+' ? *a + *b : *a - *b);
    if (!count_step(run)) return std::nullopt;
  }
}

// A quoted sheet name from its opening apostrophe; two apostrophes stand for one.
std::optional<std::string> read_quoted_sheet(FormulaCursor& cur) {
  ++cur.pos;
  std::string name;
  while (!at_end(cur)) {
    const char c = cur.text[cur.pos++];
    if (c == '\'') {
      // An apostrophe ends the name only if no second one follows. 'It''s'!A1 gives It's and
      // leaves the cursor on the '!'. A name still open at the end of the text gives nothing.
      if (peek(cur) == '\'') {
        name.push_back('\'');
        ++cur.pos;
        continue;
      }
      return name;
    }
    name.push_back(c);
  }
  return std::nullopt;
}

// The returned view points into the formula text and is empty when no reference character stands
// at the cursor.
std::string_view take_ref_run(FormulaCursor& cur) {
  const std::size_t start = cur.pos;
  while (!at_end(cur) && is_ref_byte(cur.text[cur.pos])) ++cur.pos;
  return cur.text.substr(start, cur.pos - start);
}

// After "!": one cell of the named sheet.
std::optional<FormulaValue> sheet_reference(EvalRun& run, FormulaCursor& cur, std::string_view sheet) {
  ++cur.pos;  // '!'
  skip_formula_space(cur);
  auto pos = parse_cell_reference(take_ref_run(cur));
  if (!pos) return std::nullopt;
  // The skip test comes after the reference is parsed, so a malformed reference fails even in a
  // branch that is not taken, while no cell is looked up there.
  if (cur.skip) return FormulaValue(0.0);
  auto value = lookup_sheet_cell(run, cur, sheet, pos->row, pos->col);
  if (!value) return std::nullopt;
  return scalar_to_value(std::move(*value));
}

// Takes the two corners in any order: B3:A1 and A1:B3 both give 3 rows, 2 columns and 6 values.
// The first corner is already read and the cursor stands on the ':'.
std::optional<FormulaValue> read_range(EvalRun& run, FormulaCursor& cur, CellPos first) {
  ++cur.pos;  // ':'
  skip_formula_space(cur);
  auto second = parse_cell_reference(take_ref_run(cur));
  if (!second) return std::nullopt;
  const std::uint64_t r0 = std::min(first.row, second->row);
  const std::uint64_t r1 = std::max(first.row, second->row);
  const std::uint64_t c0 = std::min(first.col, second->col);
  const std::uint64_t c1 = std::max(first.col, second->col);
  // The size is multiplied with an overflow check and held against the limit before memory is
  // reserved, so a huge range is refused up front. This also applies in a branch that is only
  // read.
  const auto count = checked_mul(r1 - r0 + 1, c1 - c0 + 1);
  if (!count || *count > kMaxRangeCells) return std::nullopt;
  if (cur.skip) return FormulaValue(0.0);
  RangeValue range;
  range.rows = r1 - r0 + 1;
  range.columns = c1 - c0 + 1;
  range.values.reserve(static_cast<std::size_t>(*count));
  // Values are stored row by row. compare and call_vlookup index into them on that assumption, so
  // the order of the two loops must stay.
  for (std::uint64_t r = r0; r <= r1; ++r) {
    for (std::uint64_t c = c0; c <= c1; ++c) {
      // Each cell costs one step, so large ranges draw on the same budget as arithmetic.
      if (!count_step(run)) return std::nullopt;
      range.values.push_back(lookup_cell_value(run, cur, r, c));
    }
  }
  return FormulaValue(std::move(range));
}

// Reads one operand with its signs, and for most kinds a trailing percent sign. Each branch leaves
// the cursor just after what it consumed, because the levels above look for their operator from
// there.
std::optional<FormulaValue> parse_operand(EvalRun& run, FormulaCursor& cur) {
  NestingGuard guard(run);
  if (!guard.ok) return std::nullopt;
  skip_formula_space(cur);
  // Leading plus signs are dropped in a loop, so they use no nesting, and the operand keeps its
  // type because nothing is converted.
  while (peek(cur) == '+') {
    ++cur.pos;
    skip_formula_space(cur);
  }
  const char c = peek(cur);
  // The sign belongs to the operand and so binds tighter than '^': -2^2 is (-2)^2, which is 4. It
  // also allows 2^-1. Each minus sign recurses and uses one nesting level.
  if (c == '-') {
    ++cur.pos;
    auto inner = parse_operand(run, cur);
    if (!inner) return std::nullopt;
    if (cur.skip) return inner;
    auto v = need_number(run, *inner);
    if (!v) return std::nullopt;
    return FormulaValue(-*v);
  }
  if (c == '"') {
    const std::size_t close = cur.text.find('"', cur.pos + 1);
    // Without a closing quote the text runs to the end of the formula, and the cursor is set to
    // the end instead of one past it.
    const std::size_t end = close == std::string_view::npos ? cur.text.size() : close;
    FormulaValue value(std::string(cur.text.substr(cur.pos + 1, end - cur.pos - 1)));
    cur.pos = close == std::string_view::npos ? cur.text.size() : close + 1;
    return value;
  }
  if (c == '\'') {
    auto sheet = read_quoted_sheet(cur);
    if (!sheet) return std::nullopt;
    skip_formula_space(cur);
    if (peek(cur) != '!') return std::nullopt;
    return sheet_reference(run, cur, *sheet);
  }
  if (c == '(') {
    ++cur.pos;
    // The full evaluator is called, not parse_additive, so a comparison may stand in parentheses
    // and be computed with: (1<2)+1 is 2.
    auto inner = evaluate_formula(run, cur);
    if (!inner) return std::nullopt;
    skip_formula_space(cur);
    if (peek(cur) != ')') return std::nullopt;
    ++cur.pos;
    return apply_percent(cur, std::move(*inner));
  }
  if ((c >= '0' && c <= '9') || c == '.') {
    const std::size_t start = cur.pos;
    while (!at_end(cur)) {
      const char d = cur.text[cur.pos];
      // The scan is loose and leaves it to read_number to accept or refuse the run. A sign belongs
      // to the number only straight after an 'e' or 'E': 1e-3 is one number, while 1-3 stops after
      // the 1 and leaves the minus to parse_additive.
      if ((d >= '0' && d <= '9') || d == '.' || d == 'e' || d == 'E') {
        ++cur.pos;
      } else if ((d == '+' || d == '-') && cur.pos > start &&
                 (cur.text[cur.pos - 1] == 'e' || cur.text[cur.pos - 1] == 'E')) {
        ++cur.pos;
      } else {
        break;
      }
    }
    auto v = read_number(cur.text.substr(start, cur.pos - start));
    if (!v) return std::nullopt;
    return apply_percent(cur, FormulaValue(*v));
  }
  // What follows a word decides its meaning first: '!' makes it a sheet, '(' a function. After
  // that TRUE and FALSE are tried, then defined names, then cell references. A defined name
  // therefore wins over a cell reference of the same spelling.
  const std::size_t start = cur.pos;
  while (!at_end(cur) && is_ident_byte(cur.text[cur.pos])) ++cur.pos;
  const std::string_view ident = cur.text.substr(start, cur.pos - start);
  if (ident.empty()) return std::nullopt;
  skip_formula_space(cur);
  const char next = peek(cur);
  if (next == '!') return sheet_reference(run, cur, ident);
  if (next == '(') return evaluate_function_call(run, cur, ident);
  if (equals_ci(ident, "TRUE")) return FormulaValue(1.0);
  if (equals_ci(ident, "FALSE")) return FormulaValue(0.0);
  if (run.context != nullptr && run.context->defined_names != nullptr) {
    const auto& names = *run.context->defined_names;
    if (auto it = names.find(std::string(ident)); it != names.end()) {
      if (cur.skip) return FormulaValue(0.0);
      auto value = lookup_sheet_cell(run, cur, it->second.sheet, it->second.row, it->second.col);
      if (!value) return std::nullopt;
      return scalar_to_value(std::move(*value));
    }
  }
  auto pos = parse_cell_reference(ident);
  if (!pos) return std::nullopt;
  // The ':' is looked for after the spaces were skipped, so "A1 : B2" is a range as well.
  if (peek(cur) == ':') return read_range(run, cur, *pos);
  if (cur.skip) return apply_percent(cur, FormulaValue(0.0));
  return apply_percent(cur, scalar_to_value(lookup_cell_value(run, cur, pos->row, pos->col)));
}

}  // namespace

void skip_formula_space(FormulaCursor& cur) {
  while (cur.pos < cur.text.size() && is_ascii_white_space(cur.text[cur.pos])) ++cur.pos;
}

// Consumes a '%' even when skipping, so that the cursor ends at the same place whether or not the
// branch is computed. 50% gives 0.5. Without a '%' the value passes unchanged, but with one a
// value without a numeric form fails.
std::optional<FormulaValue> apply_percent(FormulaCursor& cur, FormulaValue value) {
  skip_formula_space(cur);
  const bool percent = peek(cur) == '%';
  if (percent) ++cur.pos;
  if (!percent || cur.skip) return std::optional<FormulaValue>(std::in_place, std::move(value));
  const std::optional<double> v = numeric_form(value);
  if (!v) return std::nullopt;
  return std::optional<FormulaValue>(std::in_place, *v / 100);
}

// Reads at most one comparison. In "1<2<3" it stops after the 2 and leaves "<3" to the caller; at
// the top level evaluate_formula_text then finds text left over and gives nothing.
std::optional<FormulaValue> evaluate_formula(EvalRun& run, FormulaCursor& cur) {
  NestingGuard guard(run);
  if (!guard.ok) return std::nullopt;
  auto left = parse_additive(run, cur);
  if (!left) return std::nullopt;
  skip_formula_space(cur);
  const std::string_view rest = cur.text.substr(cur.pos);
  std::string_view op;
  // The two-character operators must be tried first; otherwise "<=" would be taken as "<" and the
  // "=" would fail as an operand.
  if (rest.size() >= 2 && (rest.substr(0, 2) == "<=" || rest.substr(0, 2) == ">=" || rest.substr(0, 2) == "<>")) {
    op = rest.substr(0, 2);
  } else if (!rest.empty() && (rest[0] == '=' || rest[0] == '<' || rest[0] == '>')) {
    op = rest.substr(0, 1);
  }
  if (op.empty()) return left;
  cur.pos += op.size();
  auto right = parse_additive(run, cur);
  if (!right) return std::nullopt;
  if (cur.skip) return left;
  return compare(run, *left, *right, op);
}

// Tries the sources of a cell's value in a fixed order: a numeric stored value, its formula, its
// display text, then the stored text. A numeric stored value therefore spares the evaluation of
// the formula. A cell that is absent or has nothing to show reads as empty, not as a failure.
CellScalar lookup_cell_value(EvalRun& run, const FormulaCursor& cur, std::uint64_t row, std::uint64_t col) {
  const XlsxCell* cell = run.cells->find(row, col);
  if (cell == nullptr) return CellEmpty{};
  if (auto v = read_number(cell->value_text)) return *v;
  if (!cell->formula_text.empty()) {
    // The mark is put back after the inner evaluation, so a division by zero in the other cell
    // does not by itself mark this one. If that cell displays the error text, it comes back as
    // text below, and need_number marks the run once it is used in arithmetic.
    const bool outer_div_zero = run.div_zero;
    auto value = evaluate_cell_cached(run, row, col, cur.depth + 1);
    run.div_zero = outer_div_zero;
    if (value) return std::move(*value);
  }
  if (!cell->display_text.empty()) {
    if (auto v = read_number(cell->display_text)) return *v;
    return cell->display_text;
  }
  if (!cell->value_text.empty()) return cell->value_text;
  return CellEmpty{};
}

// The run's own sheet is read through lookup_cell_value, where an absent cell is empty. Another
// sheet is known only by the entries in other_cells, and a cell not listed there fails the
// formula.
std::optional<CellScalar> lookup_sheet_cell(EvalRun& run, const FormulaCursor& cur, std::string_view sheet,
                                            std::uint64_t row, std::uint64_t col) {
  if (run.context == nullptr || sheet == run.context->sheet_name) return lookup_cell_value(run, cur, row, col);
  auto it = run.context->other_cells.find(std::make_tuple(std::string(sheet), row, col));
  if (it != run.context->other_cells.end()) return it->second;
  return std::nullopt;
}

// Evaluates a whole formula and accepts the value only if nothing but white space is left, so "1
// 2" gives nothing although its first operand is valid. The cursor views the caller's text, which
// must stay alive during the call. It carries depth along so that lookup_cell_value can pass on
// one more for each cell it follows.
std::optional<FormulaValue> evaluate_formula_text(EvalRun& run, std::string_view formula, std::uint64_t depth) {
  std::string_view text = trim_formula(formula);
  FormulaCursor cur{text, 0, depth, false};
  auto value = evaluate_formula(run, cur);
  if (!value) return std::nullopt;
  skip_formula_space(cur);
  if (cur.pos != cur.text.size()) return std::nullopt;
  return value;
}

}  // namespace lq::xlsx
