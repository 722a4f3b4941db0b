// The function library of the formula evaluator: argument lists, name normalisation and
// the 24 functions. Arguments are evaluated left to right; IF evaluates only the branch it
// takes (the other is read for its syntax alone).
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "ooxml/xlsx/internal.hpp"

// GCC 12 with the sanitizers reports the moves of std::variant values that hold a string as
// reads of an uninitialised length (the variant's active member is always set here).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lq::xlsx {
namespace {

using Args = std::vector<FormulaValue>;

// Flattens the arguments into numbers in their order. Text counts if it reads as a number, and
// whatever has no number is left out without an error: 3, "x" and 4 give two numbers, so SUM shows
// 7 and COUNT shows 2.
std::vector<double> numbers_of(const Args& args) {
  std::vector<double> out;
  for (const FormulaValue& a : args) {
    if (const double* d = std::get_if<double>(&a)) {
      out.push_back(*d);
    } else if (const auto* s = std::get_if<std::string>(&a)) {
      if (auto v = read_number(*s)) out.push_back(*v);
    } else {
      for (const CellScalar& c : std::get<RangeValue>(a).values) {
        if (auto v = scalar_numeric(c)) out.push_back(*v);
      }
    }
  }
  return out;
}

// An empty cell gives empty text, so it adds nothing to a concatenation.
std::string cell_text(const CellScalar& c) {
  if (const double* d = std::get_if<double>(&c)) return number_text(*d);
  if (const auto* s = std::get_if<std::string>(&c)) return *s;
  return {};
}

double sum_of(const std::vector<double>& numbers) {
  // Sums start from +0 so that a sum of nothing shows 0, not -0.
  double total = 0.0;
  for (double v : numbers) total += v;
  return total;
}

// SUMIF-style pairs: the numbers of the sum cells whose criteria cells all match.
std::optional<std::vector<double>> matched_numbers(
    const std::vector<CellScalar>& sums, const std::vector<std::pair<std::vector<CellScalar>, FormulaValue>>& pairs,
    bool require_equal_lengths) {
  // The lists are walked only as far as the shortest one, which keeps cells[i] and sums[i] within
  // bounds when equal lengths are not required.
  std::size_t n = sums.size();
  for (const auto& [cells, criterion] : pairs) {
    if (require_equal_lengths && cells.size() != sums.size()) return std::nullopt;
    n = std::min(n, cells.size());
  }
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) {
    bool all = true;
    for (const auto& [cells, criterion] : pairs) {
      if (!criteria_matches(cells[i], criterion)) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    // A row that matches but has no number in its sum cell is left out altogether, so it does not
    // count in the divisor of an average either. With sums 10, 20, 30 and a match on the last two
    // rows, the result is 20 and 30: a sum of 50 and an average of 25.
    if (auto v = scalar_numeric(sums[i])) out.push_back(*v);
  }
  return out;
}

// Compares as numbers whenever both sides have a numeric form, then as blanks, then as text. A
// number and a text that is not numeric never match.
bool vlookup_matches(const CellScalar& cell, const CellScalar& lookup) {
  auto a = scalar_numeric(cell);
  auto b = scalar_numeric(lookup);
  // The small absolute tolerance lets values that differ only by floating-point rounding match,
  // such as 0.1+0.2 and 0.3.
  if (a && b) return std::fabs(*a - *b) <= 1e-12;
  const bool cell_empty = std::holds_alternative<CellEmpty>(cell);
  const bool lookup_empty = std::holds_alternative<CellEmpty>(lookup);
  const auto* cs = std::get_if<std::string>(&cell);
  const auto* ls = std::get_if<std::string>(&lookup);
  // A blank cell and an empty text count as equal, whichever side each is on.
  if (cell_empty) return lookup_empty || (ls && ls->empty());
  if (cs && lookup_empty) return cs->empty();
  if (cs && ls) {
    // Upper and lower case are equal for ASCII letters only; other bytes must be identical.
    if (cs->size() != ls->size()) return false;
    for (std::size_t i = 0; i < cs->size(); ++i) {
      char x = (*cs)[i];
      char y = (*ls)[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
      if (x != y) return false;
    }
    return true;
  }
  return false;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double round_half_away(double x) { return std::round(x); }

// All the call_ functions in the table share this signature. Those that serve two worksheet
// functions tell them apart by the name, which arrives in upper case and without prefix.
std::optional<FormulaValue> call_sum(EvalRun&, const std::string&, const Args& args) {
  return FormulaValue(sum_of(numbers_of(args)));
}

// The mean, or a division by zero (nothing) for no numbers.
std::optional<FormulaValue> average_of(EvalRun& run, const std::vector<double>& nums) {
  if (nums.empty()) {
    // The mark tells this case apart from an ordinary failure, so that an average of nothing shows
    // as a division by zero.
    run.div_zero = true;
    return std::nullopt;
  }
  return FormulaValue(sum_of(nums) / static_cast<double>(nums.size()));
}

std::optional<FormulaValue> call_average(EvalRun& run, const std::string&, const Args& args) {
  return average_of(run, numbers_of(args));
}

std::optional<FormulaValue> call_min_max(EvalRun&, const std::string& name, const Args& args) {
  const bool min = name == "MIN";
  // The start value is one that any finite number replaces, so the first number needs no special
  // case. NaN takes no part.
  double best = min ? INFINITY : -INFINITY;
  for (double v : numbers_of(args)) {
    if (std::isnan(v)) continue;
    best = min ? std::min(best, v) : std::max(best, v);
  }
  return FormulaValue(best);
}

std::optional<FormulaValue> call_count(EvalRun&, const std::string&, const Args& args) {
  return FormulaValue(static_cast<double>(numbers_of(args).size()));
}

std::optional<FormulaValue> call_counta(EvalRun&, const std::string&, const Args& args) {
  return FormulaValue(static_cast<double>(count_non_blank(args)));
}

// Works on the numbers alone; arguments without a numeric form have no say. For 1, 0 and 2 AND
// gives 0 and OR gives 1. With no numbers at all AND gives 1 and OR gives 0, as all_of and any_of
// do for an empty list.
std::optional<FormulaValue> call_and_or(EvalRun&, const std::string& name, const Args& args) {
  const auto nums = numbers_of(args);
  const bool any = std::any_of(nums.begin(), nums.end(), [](double v) { return v != 0 || std::isnan(v); });
  const bool all = std::all_of(nums.begin(), nums.end(), [](double v) { return v != 0 || std::isnan(v); });
  return FormulaValue(name == "AND" ? (all ? 1.0 : 0.0) : (any ? 1.0 : 0.0));
}

std::optional<FormulaValue> call_not(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  // The count is tested before args[0] is touched, so a call without arguments gives nothing.
  // call_abs_sqrt does the same.
  auto first_number = [&]() -> std::optional<double> { return n >= 1 ? numeric_form(args[0]) : std::nullopt; };
  auto v = first_number();
  if (!v) return std::nullopt;
  return FormulaValue(*v == 0 ? 1.0 : 0.0);
}

std::optional<FormulaValue> call_abs_sqrt(EvalRun&, const std::string& name, const Args& args) {
  const std::size_t n = args.size();
  auto first_number = [&]() -> std::optional<double> { return n >= 1 ? numeric_form(args[0]) : std::nullopt; };
  auto v = first_number();
  if (!v) return std::nullopt;
  return FormulaValue(name == "ABS" ? std::fabs(*v) : std::sqrt(*v));
}

std::optional<FormulaValue> call_round(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  if (n < 2) return std::nullopt;
  auto x = numeric_form(args[0]);
  auto d = numeric_form(args[1]);
  if (!x || !d) return std::nullopt;
  // The digit count is rounded to a whole number and limited to -12 to 12 before the cast to int,
  // so 1.5 means 2 digits and 40 means 12. NaN is handled first because clamp would let it through
  // and its conversion to int is undefined.
  double digits = std::isnan(*d) ? 0 : std::clamp(round_half_away(*d), -12.0, 12.0);
  return FormulaValue(round_decimal_half_away(*x, static_cast<int>(digits)));
}

std::optional<FormulaValue> call_len(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  if (n < 1) return std::nullopt;
  auto text = text_form(args[0]);
  if (!text) return std::nullopt;
  std::size_t count = 0;
  // Counts decoded characters, not bytes: an "é" stored as two bytes of UTF-8 counts once. The
  // loop ends only because each decoding step has a length above zero.
  for (std::size_t i = 0; i < text->size(); i += decode_utf8_at(*text, i).length) ++count;
  return FormulaValue(static_cast<double>(count));
}

// Collects words and joins them with one space, which removes white space at both ends and shrinks
// runs inside: "  a   b " becomes "a b".
std::optional<FormulaValue> call_trim(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  if (n < 1) return std::nullopt;
  auto text = text_form(args[0]);
  if (!text) return std::nullopt;
  std::string out;
  std::string word;
  for (std::size_t i = 0; i < text->size();) {
    const Utf8Step step = decode_utf8_at(*text, i);
    // Bytes that do not decode are treated as part of a word and copied unchanged.
    if (step.valid && is_unicode_white_space(step.scalar)) {
      if (!word.empty()) {
        if (!out.empty()) out.push_back(' ');
        out += word;
        word.clear();
      }
    } else {
      word.append(*text, i, step.length);
    }
    i += step.length;
  }
  // A word is written out only when white space follows it, so the last one may still be waiting
  // here.
  if (!word.empty()) {
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return FormulaValue(std::move(out));
}

std::optional<FormulaValue> call_concat(EvalRun&, const std::string&, const Args& args) {
  std::string out;
  for (const FormulaValue& a : args) {
    // A range argument adds the text of its cells one after another, with no separator.
    for (const CellScalar& c : scalar_list(a)) out += cell_text(c);
  }
  return FormulaValue(std::move(out));
}

std::optional<FormulaValue> call_countif(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  if (n < 2) return std::nullopt;
  std::uint64_t count = 0;
  // The criterion is passed on as a whole value, and blank cells are offered to it as well.
  // Whether they count is up to criteria_matches.
  for (const CellScalar& c : scalar_list(args[0])) count += criteria_matches(c, args[1]) ? 1 : 0;
  return FormulaValue(static_cast<double>(count));
}

std::optional<FormulaValue> call_countifs(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  // Arguments come in pairs of cells and criterion, so an odd count is refused. At least one pair
  // exists after this test, which is why pairs.front() below is valid.
  if (n < 2 || n % 2 != 0) return std::nullopt;
  std::vector<std::pair<std::vector<CellScalar>, FormulaValue>> pairs;
  for (std::size_t i = 0; i < n; i += 2) pairs.emplace_back(scalar_list(args[i]), args[i + 1]);
  const std::size_t len = pairs.front().first.size();
  // Only the number of cells is compared, not the shape, so 6 cells in one column go together with
  // 6 cells in one row.
  for (const auto& p : pairs) {
    if (p.first.size() != len) return std::nullopt;
  }
  return FormulaValue(static_cast<double>(count_rows_matching_all(len, pairs)));
}

std::optional<FormulaValue> call_sumif(EvalRun& run, const std::string& name, const Args& args) {
  const std::size_t n = args.size();
  if (n < 2) return std::nullopt;
  auto criteria = scalar_list(args[0]);
  // Without a third argument the tested cells are also the ones summed. sums must take its copy
  // here, because criteria is moved away just below.
  auto sums = n >= 3 ? scalar_list(args[2]) : criteria;
  std::vector<std::pair<std::vector<CellScalar>, FormulaValue>> pairs;
  pairs.emplace_back(std::move(criteria), args[1]);
  // Different lengths are allowed here, and the cells beyond the shorter list are ignored.
  // call_sumifs passes true and fails on them instead.
  auto nums = matched_numbers(sums, pairs, false);
  if (!nums) return std::nullopt;
  if (name == "SUMIF") return FormulaValue(sum_of(*nums));
  return average_of(run, *nums);
}

std::optional<FormulaValue> call_sumifs(EvalRun& run, const std::string& name, const Args& args) {
  const std::size_t n = args.size();
  // The sum cells come first and pairs follow, so the count must be odd and at least 3. With 5
  // arguments the pairs start at 1 and 3.
  if (n < 3 || n % 2 != 1) return std::nullopt;
  auto sums = scalar_list(args[0]);
  std::vector<std::pair<std::vector<CellScalar>, FormulaValue>> pairs;
  for (std::size_t i = 1; i + 1 < n; i += 2) pairs.emplace_back(scalar_list(args[i]), args[i + 1]);
  auto nums = matched_numbers(sums, pairs, true);
  if (!nums) return std::nullopt;
  if (name == "SUMIFS") return FormulaValue(sum_of(*nums));
  return average_of(run, *nums);
}

// Finds a row by its first column and returns the cell of the requested column, counted from 1. A
// missing match gives nothing, as do unusable arguments.
std::optional<FormulaValue> call_vlookup(EvalRun&, const std::string&, const Args& args) {
  const std::size_t n = args.size();
  if (n < 4) return std::nullopt;
  const auto* table = std::get_if<RangeValue>(&args[1]);
  if (table == nullptr) return std::nullopt;
  auto flag = numeric_form(args[3]);
  // Only the exact search is done: a fourth argument other than 0 gives nothing.
  if (!flag || *flag != 0) return std::nullopt;
  if (std::holds_alternative<RangeValue>(args[0])) return std::nullopt;
  CellScalar lookup = CellEmpty{};
  if (const double* d = std::get_if<double>(&args[0])) {
    lookup = *d;
  } else if (const auto& s = std::get<std::string>(args[0]); !s.empty()) {
    lookup = s;
  }
  auto col_f = numeric_form(args[2]);
  if (!col_f) return std::nullopt;
  const double rounded = round_half_away(*col_f);
  std::uint64_t col = 0;
  // NaN and negative columns become 0, which the range test below refuses. They must be caught
  // before the cast, where they would be undefined.
  if (std::isnan(rounded) || rounded < 0) {
    col = 0;
  } else if (rounded >= 18446744073709551615.0) {
    col = std::numeric_limits<std::uint64_t>::max();
  } else {
    col = static_cast<std::uint64_t>(rounded);
  }
  if (col < 1 || col > table->columns) return std::nullopt;
  for (std::uint64_t r = 0; r < table->rows; ++r) {
    // Index of the first cell in row r, as the values are stored row by row. In a table of 3
    // columns, row 2 starts at 6 and its second column is at 6 + 1 = 7. The first matching row
    // from the top wins.
    const std::size_t base = static_cast<std::size_t>(r * table->columns);
    if (vlookup_matches(table->values[base], lookup)) {
      return scalar_to_value(table->values[base + static_cast<std::size_t>(col - 1)]);
    }
  }
  return std::nullopt;
}

using NamedFunction = std::optional<FormulaValue> (*)(EvalRun&, const std::string&, const Args&);
// Links an upper-case name to the function that computes it. Two names may share a function, which
// then chooses by the name it is given.
struct NamedEntry {
  std::string_view name;
  NamedFunction call;
};

// The worksheet functions evaluated here, by their upper-case names.
constexpr NamedEntry kNamedFunctions[] = {
    {"SUM", call_sum},         {"AVERAGE", call_average},   {"MIN", call_min_max},     {"MAX", call_min_max},
    {"COUNT", call_count},     {"COUNTA", call_counta},     {"AND", call_and_or},      {"OR", call_and_or},
    {"NOT", call_not},         {"ABS", call_abs_sqrt},      {"SQRT", call_abs_sqrt},   {"ROUND", call_round},
    {"LEN", call_len},         {"TRIM", call_trim},         {"CONCAT", call_concat},   {"CONCATENATE", call_concat},
    {"COUNTIF", call_countif}, {"COUNTIFS", call_countifs}, {"SUMIF", call_sumif},     {"AVERAGEIF", call_sumif},
    {"SUMIFS", call_sumifs},   {"AVERAGEIFS", call_sumifs}, {"VLOOKUP", call_vlookup},
};

// The names are compared exactly, so the name must have passed through normalise_name. IF is not
// in the table because its caller has to steer the reading of its arguments. An unknown name gives
// nothing.
std::optional<FormulaValue> call_named(EvalRun& run, const std::string& name, const Args& args) {
  for (const NamedEntry& entry : kNamedFunctions) {
    if (entry.name == name) return entry.call(run, name, args);
  }
  return std::nullopt;
}

// The prefix is removed before the letters are raised, since it is compared in lower case:
// "_xlfn.concat" becomes "CONCAT". A repeated prefix is removed as well.
std::string normalise_name(std::string_view name) {
  while (name.substr(0, 6) == "_xlfn.") name.remove_prefix(6);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace

// Expects the cursor on the '(' and reads the arguments with evaluate_formula, which may come back
// here for nested calls. The arguments are read and checked before the name is looked up, so in a
// skipped branch even an unknown function passes as long as its syntax holds.
std::optional<FormulaValue> evaluate_function_call(EvalRun& run, FormulaCursor& cur, std::string_view raw_name) {
  const std::string name = normalise_name(raw_name);
  if (name.empty()) return std::nullopt;
  const bool is_if = name == "IF";
  ++cur.pos;  // '('
  Args args;
  skip_formula_space(cur);
  std::optional<bool> if_condition;  // IF: whether the second argument is taken
  if (cur.pos < cur.text.size() && cur.text[cur.pos] == ')') {
    ++cur.pos;
  } else {
    while (true) {
      // Kept so that a nested IF inside a skipped branch cannot switch computing on again, and so
      // that the flag can be put back after each argument.
      const bool outer_skip = cur.skip;
      // IF: the branch not taken is read without computing.
      if (is_if && if_condition && !outer_skip) {
        const std::size_t index = args.size();
        // The index is that of the argument about to be read. With a true condition, argument 1 is
        // computed and 2 is skipped; with a false one it is the other way round. Anything from
        // index 3 on is skipped.
        cur.skip = !((index == 1 && *if_condition) || (index == 2 && !*if_condition));
      }
      auto value = evaluate_formula(run, cur);
      // Restored before the result is tested, so the cursor keeps its outer state on a failure
      // too.
      cur.skip = outer_skip;
      if (!value) return std::nullopt;
      // Skipped arguments are stored as placeholders, which keeps the positions used below and in
      // the index above correct.
      args.push_back(std::move(*value));
      if (is_if && args.size() == 1 && !cur.skip) {
        // The condition must be settled right after the first argument, before the second is read,
        // as it decides which branch is computed. NaN counts as true.
        auto v = numeric_form(args[0]);
        if (!v) return std::nullopt;
        if_condition = *v != 0 || std::isnan(*v);
      }
      skip_formula_space(cur);
      if (cur.pos >= cur.text.size()) return std::nullopt;
      const char c = cur.text[cur.pos];
      if (c == ')') {
        ++cur.pos;
        break;
      }
      // Comma and semicolon both separate arguments and may be mixed.
      if (c != ',' && c != ';') return std::nullopt;
      ++cur.pos;
      skip_formula_space(cur);
      // A separator directly before the ')' adds no argument, so SUM(1,) has one. An empty place
      // between two separators fails, because evaluate_formula finds no operand there.
      if (cur.pos < cur.text.size() && cur.text[cur.pos] == ')') {
        ++cur.pos;
        break;
      }
    }
  }
  // The argument list has been consumed, so the cursor is in the right place, and 0 stands in for
  // the result that nobody uses.
  if (cur.skip) {
    if (is_if) return FormulaValue(0.0);
    return apply_percent(cur, FormulaValue(0.0));
  }
  if (is_if) {
    // No condition was read if the parentheses were empty.
    if (!if_condition) return std::nullopt;
    if (*if_condition) {
      // A missing branch is tested only for the side that is taken, so IF(1,5) gives 5 while
      // IF(0,5) gives nothing.
      if (args.size() < 2) return std::nullopt;
      return std::move(args[1]);
    }
    if (args.size() < 3) return std::nullopt;
    return std::move(args[2]);
  }
  auto result = call_named(run, name, args);
  if (!result) return std::nullopt;
  return apply_percent(cur, std::move(*result));
}

}  // namespace lq::xlsx
