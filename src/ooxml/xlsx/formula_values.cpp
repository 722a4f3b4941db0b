// Formula values: conversions, comparisons, criteria and wildcards, the memoised cell
// evaluation, the fill of formula cells without cached values, expression rules, and the
// reading of the other sheets' cells that a sheet's formulas name.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "xml/xml_attr.hpp"

// GCC 12 with the sanitizers reports the moves of std::variant values that hold a string as
// reads of an uninitialised length (the variant's active member is always set here).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lq::xlsx {
namespace {

// Maps one scalar to one scalar, so a folded text keeps its number of characters and wildcard
// positions stay comparable. Scalars outside the listed ranges return unchanged.
char32_t lower_scalar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // U+00D7, the multiplication sign, sits among the Latin-1 capitals but has no lower case; adding
  // 32 would turn it into the division sign U+00F7.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // U+03A2 is an unassigned gap between the Greek capitals.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // This Cyrillic block lies 80 below its small letters, not 32: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x130 && c != 0x138) return c + 1;
  return c;
}

// The criterion operators, longest first.
std::pair<std::string_view, std::string_view> split_operator(std::string_view text) {
  // Tried before the single characters, or "<=5" would split into "<" and the operand "=5".
  if (text.size() > 1) {
    const std::string_view two = text.substr(0, 2);
    if (two == "<=" || two == ">=" || two == "<>") return {two, text.substr(2)};
  }
  if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>')) return {text.substr(0, 1), text.substr(1)};
  // Text without an operator is an equality test on the whole text, the empty text included.
  return {"=", text};
}

// Turns the sign of a string comparison into the answer for an operator. Any operator not listed
// is treated as "<>", so callers must pass a known one.
bool apply_order(int cmp, std::string_view op) {
  if (op == "<") return cmp < 0;
  if (op == ">") return cmp > 0;
  if (op == "<=") return cmp <= 0;
  if (op == ">=") return cmp >= 0;
  if (op == "=") return cmp == 0;
  return cmp != 0;
}

// Equality allows an absolute difference of 1e-12, so that 0.1 + 0.2 equals 0.3 despite binary
// rounding; the ordering operators compare exactly. An unlisted operator is treated as ">=".
bool compare_numbers(double a, double b, std::string_view op) {
  if (op == "=") return std::fabs(a - b) <= 1e-12;
  if (op == "<>") return std::fabs(a - b) > 1e-12;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  return a >= b;
}

}  // namespace

// Returns a view into the caller's text, which must outlive it. White space is trimmed before the
// signs are dropped, so " ==A1 " gives "A1" but "= A1" keeps the space after the sign.
std::string_view trim_formula(std::string_view formula) {
  std::string_view text = trim_unicode_white_space(formula);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

// Text counts as a number when read_number accepts all of it; a range has no numeric form, even
// with one cell.
std::optional<double> numeric_form(const FormulaValue& value) {
  if (const double* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) return read_number(*s);
  return std::nullopt;
}

// An empty cell gives nothing, not 0, so callers can tell a blank from a stored zero.
std::optional<double> scalar_numeric(const CellScalar& value) {
  if (const double* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) return read_number(*s);
  return std::nullopt;
}

std::optional<std::string> text_form(const FormulaValue& value) {
  if (const double* d = std::get_if<double>(&value)) return number_text(*d);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return std::nullopt;
}

// FormulaValue has no empty alternative, so an empty cell becomes empty text; evaluate_cell_cached
// turns an empty text result back into CellEmpty.
FormulaValue scalar_to_value(CellScalar scalar) {
  if (double* d = std::get_if<double>(&scalar)) return *d;
  if (auto* s = std::get_if<std::string>(&scalar)) return std::move(*s);
  return std::string();
}

// A single number or text becomes a list of one, so callers can loop over any argument in the same
// way. A range's values are copied.
std::vector<CellScalar> scalar_list(const FormulaValue& value) {
  if (const double* d = std::get_if<double>(&value)) return {*d};
  if (const auto* s = std::get_if<std::string>(&value)) return {*s};
  return std::get<RangeValue>(value).values;
}

// Bytes that are not valid UTF-8 are copied as they are, so two texts with the same bad bytes
// still compare equal.
std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (step.valid) {
      append_utf8(out, lower_scalar(step.scalar));
    } else {
      out.append(text, i, step.length);
    }
    i += step.length;
  }
  return out;
}

std::optional<std::string> value_to_text(const FormulaValue& value) { return text_form(value); }

// Compares as numbers only when both sides have a numeric form, otherwise both as text without
// regard to case. The text "10" > 9 is numeric and True; "10" > "9a" is textual and False, because
// '1' sorts before '9'.
CompareOutcome compare_values(const FormulaValue& left, const FormulaValue& right, std::string_view op) {
  if (std::holds_alternative<RangeValue>(left) || std::holds_alternative<RangeValue>(right)) {
    return CompareOutcome::NotComparable;
  }
  // Needed because the helpers do not reject an unknown operator: compare_numbers would answer as
  // for ">=" and apply_order as for "<>".
  if (op != "<" && op != ">" && op != "=" && op != "<=" && op != ">=" && op != "<>") {
    return CompareOutcome::NotComparable;
  }
  auto a = numeric_form(left);
  auto b = numeric_form(right);
  if (a && b) return compare_numbers(*a, *b, op) ? CompareOutcome::True : CompareOutcome::False;
  auto ta = value_to_text(left);
  auto tb = value_to_text(right);
  if (!ta || !tb) return CompareOutcome::NotComparable;
  // The order is that of the folded UTF-8 bytes, which is code point order and not a language's
  // collation.
  const int cmp = unicode_lower(*ta).compare(unicode_lower(*tb));
  return apply_order(cmp, op) ? CompareOutcome::True : CompareOutcome::False;
}

bool wildcard_match(std::string_view text_in, std::string_view pattern_in) {
  // The two caps bound the matching loop at roughly 256 x 32768, about 8.4 million steps. A
  // pattern or text beyond them counts as no match.
  constexpr std::size_t kMaxTokens = 256;
  constexpr std::size_t kMaxChars = 32768;
  enum class Kind : std::uint8_t { Literal, Any, Star };
  struct Token {
    Kind kind;
    char32_t c;
  };
  auto scalars = [](std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
      const Utf8Step step = decode_utf8_at(s, i);
      // An invalid sequence becomes one replacement character, so '?' can still consume it.
      out.push_back(step.valid ? step.scalar : 0xFFFD);
      i += step.length;
    }
    return out;
  };
  const std::vector<char32_t> pattern = scalars(unicode_lower(pattern_in));
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    // A tilde makes the next character literal: "~*" matches a star and "~?" a question mark. A
    // tilde at the very end stands for itself.
    if (c == '~') {
      if (i + 1 < pattern.size()) {
        tokens.push_back({Kind::Literal, pattern[++i]});
      } else {
        tokens.push_back({Kind::Literal, '~'});
      }
    } else if (c == '*') {
      // A run of stars means the same as one star, so it uses a single token of the limit.
      if (tokens.empty() || tokens.back().kind != Kind::Star) tokens.push_back({Kind::Star, 0});
    } else if (c == '?') {
      tokens.push_back({Kind::Any, 0});
    } else {
      tokens.push_back({Kind::Literal, c});
    }
    if (tokens.size() > kMaxTokens) return false;
  }
  const std::vector<char32_t> text = scalars(unicode_lower(text_in));
  if (text.size() > kMaxChars) return false;
  std::size_t t = 0;
  std::size_t p = 0;
  // Only the latest star is remembered: whatever an earlier star might have taken in addition, the
  // later one can absorb, so no deeper backtracking is needed.
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  while (t < text.size()) {
    // Must come before the character comparison, since a Star token carries no character of its
    // own. The star first matches nothing, and the text position is kept for a retry.
    if (p < tokens.size() && tokens[p].kind == Kind::Star) {
      star = p++;
      star_text = t;
    } else if (p < tokens.size() && (tokens[p].kind == Kind::Any || tokens[p].c == text[t])) {
      ++p;
      ++t;
    } else if (star) {
      // On a mismatch the last star takes one more character and the tokens after it start again.
      // For "abcbd" and "*bd", the first 'b' fails at 'c', so the star grows until it holds "abc"
      // and "bd" fits the rest.
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && tokens[p].kind == Kind::Star) ++p;
  // Stars left over match the empty rest; any other token left over means the text was too short.
  return p == tokens.size();
}

// A number criterion is an equality test. A text criterion is split into operator and operand, and
// the operand decides whether the test is numeric or textual.
bool criteria_matches(const CellScalar& value, const FormulaValue& criterion) {
  if (const double* c = std::get_if<double>(&criterion)) {
    auto v = scalar_numeric(value);
    return v && std::fabs(*v - *c) <= 1e-12;
  }
  if (std::holds_alternative<RangeValue>(criterion)) return false;
  const std::string& text = std::get<std::string>(criterion);
  auto [op, operand] = split_operator(text);
  if (auto number = read_number(operand)) {
    auto v = scalar_numeric(value);
    // A blank or non-numeric cell differs from every number, so it satisfies only "<>".
    if (!v) return op == "<>";
    return compare_numbers(*v, *number, op);
  }
  // The operand is text here, so a number cell satisfies only "<>": the criterion "*" does not
  // match 5.
  if (std::holds_alternative<double>(value)) return op == "<>";
  // An empty cell is compared as empty text, so "=" with no operand matches it and "<>" with no
  // operand does not.
  const std::string cell = std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
  if (op == "=") return wildcard_match(cell, operand);
  if (op == "<>") return !wildcard_match(cell, operand);
  // The ordering operators take '*' and '?' as plain characters.
  return apply_order(unicode_lower(cell).compare(unicode_lower(operand)), op);
}

// Row i takes the i-th cell of each list. A list shorter than n fails the rows beyond its end, and
// with no pairs at all every one of the n rows counts.
std::uint64_t count_rows_matching_all(std::uint64_t n,
                                      const std::vector<std::pair<std::vector<CellScalar>, FormulaValue>>& pairs) {
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    bool all = true;
    for (const auto& [cells, criterion] : pairs) {
      if (i >= cells.size() || !criteria_matches(cells[static_cast<std::size_t>(i)], criterion)) {
        all = false;
        break;
      }
    }
    count += all ? 1 : 0;
  }
  return count;
}

std::uint64_t count_non_blank(const std::vector<FormulaValue>& args) {
  std::uint64_t count = 0;
  for (const FormulaValue& a : args) {
    // Only CellEmpty is blank, and it can occur only inside a range; empty text counts as a value.
    for (const CellScalar& c : scalar_list(a)) count += std::holds_alternative<CellEmpty>(c) ? 0 : 1;
  }
  return count;
}

// Looks in the memo first, then at the stored number, then evaluates the formula. An absent cell,
// a cell with neither a stored number nor a formula, and a failed evaluation all give nothing, so
// the caller cannot tell them apart from the result.
std::optional<CellScalar> evaluate_cell_cached(EvalRun& run, std::uint64_t row, std::uint64_t col,
                                               std::uint64_t depth) {
  // Checked before the memo, so beyond these limits even a known cell gives nothing.
  if (depth > kMaxCellDepth || run.steps > kMaxFormulaSteps) return std::nullopt;
  // The row is shifted by 16 bits and the column fills the low bits: row 2, column 3 gives 131075.
  // The 16384 columns of the grid fit without overlap.
  const std::uint64_t key = cell_key(row, col);
  if (auto it = run.memo->find(key); it != run.memo->end()) return it->second;
  const XlsxCell* cell = run.cells->find(row, col);
  if (cell == nullptr) return std::nullopt;
  // A stored number wins over the formula, which is then not recalculated.
  if (auto v = read_number(cell->value_text)) {
    run.memo->emplace(key, *v);
    return CellScalar(*v);
  }
  if (cell->formula_text.empty() || cell->formula_text.size() > kMaxFormulaBytes) return std::nullopt;
  // The insertion fails when this cell is already being evaluated further up, as when A1 names B1
  // and B1 names A1. The key is erased after the evaluation, so one formula may use the same cell
  // twice.
  if (!run.cycle_guard.insert(key).second) return std::nullopt;
  // The flag is shared by all nested evaluations of the run; without the reset, an earlier cell's
  // division by zero could label an unrelated failure here.
  run.div_zero = false;
  auto value = evaluate_formula_text(run, cell->formula_text, depth);
  run.cycle_guard.erase(key);
  if (!value) {
    // Other failures are not memoised. They can stem from this run's depth, steps or cycle, and a
    // later run starting at another cell may succeed.
    if (!run.div_zero) return std::nullopt;
    // A division by zero shows as the spreadsheet's error text.
    run.memo->emplace(key, std::string(kDivZeroText));
    return CellScalar(std::string(kDivZeroText));
  }
  CellScalar result;
  if (const double* d = std::get_if<double>(&*value)) {
    // Infinity and NaN count as failures and never reach the memo.
    if (!std::isfinite(*d)) return std::nullopt;
    result = *d;
  } else if (auto* s = std::get_if<std::string>(&*value)) {
    if (s->empty()) {
      result = CellEmpty{};
    } else {
      result = std::move(*s);
    }
  } else {
    return std::nullopt;
  }
  (*run.memo)[key] = result;
  return result;
}

// Fills only cells that have a formula and neither a value nor a display text. Evaluation reads
// the same cells that the loop writes, which works because no cell is added or moved meanwhile.
void fill_formula_cache(XlsxWorksheet& sheet, const XlsxStyles& styles, const FormulaContext& context) {
  // Shared by all cells of the sheet, so a cell that many formulas name is evaluated once.
  std::unordered_map<std::uint64_t, CellScalar> memo;
  std::vector<std::string> failed;
  std::size_t failed_count = 0;
  auto& cells = sheet.cells.cells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    XlsxCell& cell = cells[i];
    if (cell.formula_text.empty() || !cell.value_text.empty() || !cell.display_text.empty()) continue;
    // A fresh run per cell gives each one its own step budget, nesting count and empty cycle
    // guard.
    EvalRun run;
    run.cells = &sheet.cells;
    run.context = &context;
    run.memo = &memo;
    auto value = evaluate_cell_cached(run, cell.row, cell.col, 0);
    if (!value) {
      // Every failure is counted but only eight are named: ten failures give eight references and
      // an ellipsis.
      if (++failed_count <= 8) failed.push_back(cell_reference_text(cell.row, cell.col));
      continue;
    }
    if (const double* d = std::get_if<double>(&*value)) {
      // The plain decimal text goes into value_text, where read_number can read it again; the
      // display text is derived from it by the cell's number format.
      cell.value_text = number_text(*d);
      cell.display_text = format_number(styles, cell.value_text, styles.format_of(cell.style_index).num_fmt_id);
    } else if (auto* s = std::get_if<std::string>(&*value)) {
      // Text, including the division by zero text, sets only the display text. An empty result
      // changes nothing and gives no warning.
      cell.display_text = *s;
    }
  }
  if (failed_count > 0) {
    std::string text = "XLSX formulas without cached values could not be evaluated in ";
    for (std::size_t i = 0; i < failed.size(); ++i) {
      if (i > 0) text += ", ";
      text += failed[i];
    }
    if (failed_count > 8) text += ", \u2026";
    add_warning_to_list(sheet.warnings, text);
  }
}

// True, False, or Undetermined when the formula is too long or cannot be evaluated. The memo lives
// for one call, so cell values changed between calls are seen.
RuleResult evaluate_rule_formula(std::string_view formula, const CellMap& cells, const FormulaContext& context) {
  if (formula.size() > kMaxFormulaBytes) return RuleResult::Undetermined;
  std::unordered_map<std::uint64_t, CellScalar> memo;
  EvalRun run;
  run.cells = &cells;
  run.context = &context;
  run.memo = &memo;
  auto value = evaluate_formula_text(run, formula, 0);
  if (!value) return RuleResult::Undetermined;
  auto truthy = [](const CellScalar& s) {
    if (const double* d = std::get_if<double>(&s)) return std::isfinite(*d) && *d != 0;
    // Any text that is not empty is true, whatever it says: the text "0" is true while the number
    // 0 is false.
    if (const auto* t = std::get_if<std::string>(&s)) return !t->empty();
    return false;
  };
  if (const double* d = std::get_if<double>(&*value))
    return std::isfinite(*d) && *d != 0 ? RuleResult::True : RuleResult::False;
  if (const auto* s = std::get_if<std::string>(&*value)) return s->empty() ? RuleResult::False : RuleResult::True;
  const auto& range = std::get<RangeValue>(*value);
  // One true item makes the whole range true; a range without items is False.
  return std::any_of(range.values.begin(), range.values.end(), truthy) ? RuleResult::True : RuleResult::False;
}

// A plain substring search that errs towards true: the name "Tax" is also found in "Taxes+1", and
// a '!' inside quoted text counts too.
bool needs_workbook_context(const XlsxWorksheet& sheet, const std::map<std::string, DefinedCell>& defined_names) {
  auto reaches = [&](std::string_view formula) {
    if (formula.find('!') != std::string_view::npos) return true;
    for (const auto& [name, cell] : defined_names) {
      // An empty name would be found in every formula.
      if (!name.empty() && formula.find(name) != std::string_view::npos) return true;
    }
    return false;
  };
  for (const XlsxCell& cell : sheet.cells.cells()) {
    if (!cell.formula_text.empty() && reaches(cell.formula_text)) return true;
  }
  for (const ConditionalRule& rule : sheet.conditional_rules) {
    for (const std::string& f : rule.formulas) {
      if (reaches(f)) return true;
    }
  }
  return false;
}

// Finds each '!' and reads the sheet name to its left and one cell to its right.
// "'It''s'!B2+Data!$C$4" gives (It's, 2, 2) and (Data, 4, 3), row before column. Repeated
// references are kept.
std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> collect_sheet_references(std::string_view f) {
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> out;
  for (std::size_t bang = f.find('!'); bang != std::string_view::npos; bang = f.find('!', bang + 1)) {
    std::string name;
    if (bang > 0 && f[bang - 1] == '\'') {
      // Walk back from the closing quote: a pair of quotes is one quote of the name.
      std::size_t i = bang - 1;
      // Collected backwards byte by byte; the reversal below restores the order, multi-byte
      // characters included.
      std::string reversed;
      bool opened = false;
      while (i > 0) {
        --i;
        if (f[i] == '\'') {
          if (i > 0 && f[i - 1] == '\'') {
            reversed.push_back('\'');
            --i;
            continue;
          }
          opened = true;
          break;
        }
        reversed.push_back(f[i]);
      }
      // Without an opening quote there is no name to take, and the search goes on at the next '!'.
      if (!opened) continue;
      name.assign(reversed.rbegin(), reversed.rend());
    } else {
      // An unquoted name reaches back to the nearest of these delimiters or to the start of the
      // formula.
      std::size_t i = bang;
      while (i > 0) {
        const char c = f[i - 1];
        if (is_ascii_white_space(c) || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' ||
            c == '/' || c == '=') {
          break;
        }
        --i;
      }
      name = std::string(f.substr(i, bang - i));
    }
    std::size_t end = bang + 1;
    while (end < f.size() && (std::isalnum(static_cast<unsigned char>(f[end])) || f[end] == '$')) ++end;
    auto pos = parse_cell_reference(f.substr(bang + 1, end - bang - 1));
    // Drops what is not a cell after the '!', such as a name without digits.
    if (!name.empty() && pos) out.emplace_back(std::move(name), pos->row, pos->col);
  }
  return out;
}

// Streams through the sheet and keeps only the wanted cells, keyed by row and column. A wanted
// cell that the sheet lacks, or that holds no value, is missing from the map. A malformed text or
// an exhausted event budget fails the whole read.
Result<std::map<std::pair<std::uint64_t, std::uint64_t>, CellScalar>> read_selected_cells(
    std::string_view bytes, const std::set<std::pair<std::uint64_t, std::uint64_t>>& wanted,
    const std::vector<std::string>& shared_strings, const XlsxStyles& styles, std::uint64_t max_events) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, CellScalar> out;
  // Set only between the start and end of a wanted cell; every other branch depends on it, so the
  // rest of the sheet is passed over.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> current;
  std::string type;
  std::uint64_t style = 0;
  std::string buffer;
  std::string inline_text;
  bool collecting = false;
  LQ_TRY(run_xml_pass(
      bytes, max_events, "XLSX selected-cell event limit exceeded", [&](const xml::XmlEvent& ev) -> Status {
        using xml::XmlEventKind;
        if (ev.kind == XmlEventKind::Start || ev.kind == XmlEventKind::Empty) {
          const std::string_view local = ev.tag.local_name();
          if (local == "c") {
            current.reset();
            auto ref = xml::attr_local(ev, "r");
            auto pos = ref ? parse_cell_reference(*ref) : std::nullopt;
            // A self-closed cell has no content, so it never becomes current and stays out of the
            // result.
            if (pos && wanted.count({pos->row, pos->col}) != 0 && ev.kind == XmlEventKind::Start) {
              current = std::make_pair(pos->row, pos->col);
              type = xml::attr_local(ev, "t").value_or("");
              const std::int64_t s = xml::attr_i64(xml::attr_local(ev, "s"), 0);
              style = s < 0 ? 0 : static_cast<std::uint64_t>(s);
              inline_text.clear();
            }
          } else if (current && (local == "v" || local == "t") && ev.kind == XmlEventKind::Start) {
            // Set only for v and t, so the text of other children, such as the formula in f, is
            // not collected.
            collecting = true;
            buffer.clear();
          }
        } else if (ev.kind == XmlEventKind::End) {
          const std::string_view local = ev.tag.local_name();
          if (current && local == "v" && collecting) {
            collecting = false;
            const std::string display = cell_display_text(buffer, type, style, shared_strings, styles);
            auto number = read_number(buffer);
            // The type check matters because a shared string cell stores an index: "7" of type "s"
            // must become the string's text, not the number 7. Booleans are kept as 1 or 0.
            if ((type.empty() || type == "n" || type == "b") && number) {
              out[*current] = *number;
            } else if (display.empty()) {
              out[*current] = CellEmpty{};
            } else {
              out[*current] = display;
            }
          } else if (current && local == "t" && collecting) {
            collecting = false;
            // Inline text may come in several t elements; the runs "Net " and "total" join to "Net
            // total".
            inline_text += buffer;
          } else if (current && local == "c") {
            // Done at the end of the cell, when all runs are known; inline text replaces a value
            // that v has set.
            if (!inline_text.empty()) out[*current] = inline_text;
            current.reset();
          }
        } else if (current && collecting && (ev.kind == XmlEventKind::Text || ev.kind == XmlEventKind::CData)) {
          return append_xml_text(ev.content, "selected cell", buffer);
        } else if (current && collecting && ev.kind == XmlEventKind::Reference) {
          return append_xml_reference(ev.content, "selected cell", buffer);
        }
        return ok_status();
      }));
  return out;
}

}  // namespace lq::xlsx
