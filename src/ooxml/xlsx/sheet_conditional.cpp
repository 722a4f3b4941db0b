// Conditional formats on sheet pages: the notices of rules that are not drawn, the numeric
// range of colour scales and data bars, and the fill, text colour and bar of one cell.
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "ooxml/xlsx/internal.hpp"

namespace lq::xlsx {
namespace {

// Each range looked at adds one to `tests`, hit or miss, so the count measures work done and not
// rules matched. A range that holds the cell ends the search, which keeps overlapping ranges from
// applying a rule twice.
bool covers(const ConditionalRule& rule, std::uint64_t row, std::uint64_t col, std::uint64_t& tests) {
  for (const CellRange& r : rule.ranges) {
    ++tests;
    if (r.contains(row, col)) return true;
  }
  return false;
}

// Turns a scale or bar stop into a number on the cell's scale. With min 10 and max 50, a "percent"
// stop of 25 gives 10 + 40 * 25 / 100 = 20. A percent stop without a value counts as 0 and so
// lands on min.
double resolve_cfvo_threshold(const Cfvo* cfvo, double min, double max, double fallback) {
  if (cfvo == nullptr) return fallback;
  const std::string& t = cfvo->type;
  if (t == "min" || t == "autoMin") return min;
  if (t == "max" || t == "autoMax") return max;
  if (t == "percent" || t == "percentile") return min + (max - min) * cfvo->value.value_or(0) / 100;
  // Other types use their own number; `fallback` stands in when there is none, just as it does for
  // a missing stop.
  return cfvo->value.value_or(fallback);
}

std::array<double, 3> color_channels(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Text that is not six characters long after the '#' signs gives black, so an eight-digit colour
  // with alpha is not read here.
  if (text.size() != 6) return {0, 0, 0};
  auto rgb = parse_rgb_hex(text);
  return {static_cast<double>(rgb[0]), static_cast<double>(rgb[1]), static_cast<double>(rgb[2])};
}

// Blends each channel on its own: `t` 0 gives `a`, 1 gives `b`. Halfway from #FF0000 to #00FF00,
// red and green are both 127.5, which rounds to 128, so the result is #808000.
std::string mix_colors(std::string_view a, std::string_view b, double t) {
  const auto ca = color_channels(a);
  const auto cb = color_channels(b);
  char buf[8];
  int ch[3];
  for (int i = 0; i < 3; ++i) {
    const double v = std::round(ca[static_cast<std::size_t>(i)] +
                                t * (cb[static_cast<std::size_t>(i)] - ca[static_cast<std::size_t>(i)]));
    // The clamp keeps each channel to two hex digits; '#', six digits and the terminator then fill
    // `buf` exactly.
    ch[i] = static_cast<int>(std::clamp(v, 0.0, 255.0));
  }
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ch[0], ch[1], ch[2]);
  return buf;
}

// A range with no width gives 1.0 instead of dividing by zero, so a two-colour scale over equal
// values shows its second colour. Infinite bounds can still make this NaN, which the callers test
// for.
double ratio(double v, double lo, double hi) { return std::fabs(hi - lo) <= 1e-15 ? 1.0 : (v - lo) / (hi - lo); }

}  // namespace

void add_conditional_warnings(const XlsxWorksheet& sheet, Page& page) {
  for (const ConditionalRule& rule : sheet.conditional_rules) {
    if (rule.kind == RuleKind::Unsupported) {
      add_warning(page, "XLSX conditional-format rule " + rule.type + " is not yet rendered");
    }
  }
}

std::vector<RuleStats> conditional_rule_stats(const XlsxWorksheet& sheet) {
  // One entry per rule, in rule order, because apply_conditional_rules looks up `rule_stats` with
  // the rule's own index. Kinds that need no range keep a default entry.
  std::vector<RuleStats> stats(sheet.conditional_rules.size());
  // Cells visited over all rules and ranges; past the budget the remaining rules stay
  // without statistics (and so change no cell).
  std::uint64_t visits = 0;
  for (std::size_t i = 0; i < sheet.conditional_rules.size(); ++i) {
    const ConditionalRule& rule = sheet.conditional_rules[i];
    if (rule.kind != RuleKind::ColorScale && rule.kind != RuleKind::DataBar) continue;
    // Starting from the infinities means that a rule whose ranges hold no number ends with
    // non-finite bounds, and the check below marks it invalid.
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const CellRange& range : rule.ranges) {
      const auto& cells = sheet.cells.cells();
      // The walk relies on the cells being sorted by row and then column: it starts at the range's
      // first corner and stops after its last row. Cells of those rows outside the range's columns
      // are skipped below but still count as visits.
      for (std::size_t k = sheet.cells.lower_bound(range.first_row, range.first_col);
           k < cells.size() && cells[k].row <= range.last_row && visits < kMaxConditionalTests; ++k, ++visits) {
        if (cells[k].col < range.first_col || cells[k].col > range.last_col) continue;
        // A cell inside two ranges of the rule counts once either way for min and max.
        if (auto v = read_number(cells[k].value_text)) {
          // NaN is left out before the comparisons so that it cannot affect the bounds.
          if (std::isnan(*v)) continue;
          lo = std::min(lo, *v);
          hi = std::max(hi, *v);
        }
      }
    }
    // The rule during which the budget runs out is invalid too, since its bounds may cover only
    // part of its cells.
    stats[i] = RuleStats{visits < kMaxConditionalTests && std::isfinite(lo) && std::isfinite(hi), lo, hi};
  }
  return stats;
}

// Reads a rule operand as a literal number or as a single cell reference, with or without a sheet
// name. Anything else gives no value, and cell_value_rule_fires then treats the comparison as not
// met.
std::optional<double> cf_operand_value(std::string_view formula, const CellMap& cells, const FormulaContext* context) {
  std::string_view text = trim_unicode_white_space(formula);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  if (auto v = read_number(text)) return v;
  // The last '!' is the separator, because a quoted sheet name can itself contain one.
  const std::size_t bang = text.rfind('!');
  std::string_view ref = bang == std::string_view::npos ? text : text.substr(bang + 1);
  while (!ref.empty() && ref.front() == '\'') ref.remove_prefix(1);
  while (!ref.empty() && ref.back() == '\'') ref.remove_suffix(1);
  auto pos = parse_cell_reference(ref);
  if (!pos) return std::nullopt;
  if (bang != std::string_view::npos) {
    // A reference to another sheet reads that sheet's value, never the current one's.
    std::string_view sheet = text.substr(0, bang);
    std::string name;
    // Inside a quoted sheet name a doubled quote stands for one, so 'It''s' becomes It's. The name
    // must be unescaped before it is compared or looked up below.
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
      sheet = sheet.substr(1, sheet.size() - 2);
      for (std::size_t i = 0; i < sheet.size(); ++i) {
        name.push_back(sheet[i]);
        if (sheet[i] == '\'' && i + 1 < sheet.size() && sheet[i + 1] == '\'') ++i;
      }
    } else {
      name = std::string(sheet);
    }
    // A prefix naming the current sheet falls through to the local cells. Without a context the
    // current name is unknown, so a prefixed reference gives no value rather than a guess.
    if (context == nullptr || name != context->sheet_name) {
      if (context == nullptr) return std::nullopt;
      auto it = context->other_cells.find(std::make_tuple(name, pos->row, pos->col));
      if (it == context->other_cells.end()) return std::nullopt;
      if (const double* d = std::get_if<double>(&it->second)) return *d;
      // Text from another sheet counts if it parses as a number, which matches how local cells are
      // read from `value_text`.
      if (const std::string* s = std::get_if<std::string>(&it->second)) return read_number(*s);
      return std::nullopt;
    }
  }
  const XlsxCell* cell = cells.find(pos->row, pos->col);
  if (cell == nullptr) return std::nullopt;
  return read_number(cell->value_text);
}

namespace {

// Whether a cell-value rule's comparison holds for the cell's number `x`.
bool cell_value_rule_fires(const ConditionalRule& rule, double x, const SheetRenderInput& input) {
  const XlsxWorksheet& sheet = *input.sheet;
  auto f1 = rule.formulas.size() > 0 ? cf_operand_value(rule.formulas[0], sheet.cells, input.context) : std::nullopt;
  auto f2 = rule.formulas.size() > 1 ? cf_operand_value(rule.formulas[1], sheet.cells, input.context) : std::nullopt;
  const std::string& op = rule.op;
  // The flags are needed because a missing operand becomes 0.0 below. Without them "lessThan" with
  // an unreadable operand would fire for negative cells; as it stands, even "notEqual" does not
  // fire.
  const bool h1 = f1.has_value();
  const bool h2 = f2.has_value();
  const double a = f1.value_or(0.0);
  const double b = f2.value_or(0.0);
  // The bounds may come in either order: operands 10 and 5 still mean 5 to 10. "between" includes
  // both ends and "notBetween" excludes them.
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  // The small absolute tolerance lets a computed 0.1 + 0.2 equal 0.3.
  if (op == "equal") return h1 && std::fabs(x - a) <= 1e-12;
  if (op == "notEqual") return h1 && std::fabs(x - a) > 1e-12;
  if (op == "greaterThan") return h1 && x > a;
  if (op == "lessThan") return h1 && x < a;
  if (op == "greaterThanOrEqual") return h1 && x >= a;
  if (op == "lessThanOrEqual") return h1 && x <= a;
  if (op == "between") return h1 && h2 && lo <= x && x <= hi;
  if (op == "notBetween") return h1 && h2 && (x < lo || x > hi);
  return false;
}

// The colour a two- or three-colour scale gives the number `v`.
std::string color_scale_fill(const ConditionalRule& rule, const RuleStats& st, double v) {
  const std::size_t n = rule.colors.size();
  const Cfvo* first = rule.cfvos.empty() ? nullptr : &rule.cfvos[0];
  const Cfvo* last = n - 1 < rule.cfvos.size() ? &rule.cfvos[n - 1] : nullptr;
  const double lo = resolve_cfvo_threshold(first, st.min, st.max, st.min);
  const double hi = resolve_cfvo_threshold(last, st.min, st.max, st.max);
  std::string_view a = rule.colors[0];
  std::string_view b = rule.colors[1];
  double t;
  if (n == 2) {
    t = ratio(v, lo, hi);
  } else {
    const Cfvo* second = rule.cfvos.size() >= 2 ? &rule.cfvos[1] : nullptr;
    // Without a middle stop, the middle colour sits halfway between the resolved ends.
    const double mid = resolve_cfvo_threshold(second, st.min, st.max, (lo + hi) * 0.5);
    // The middle splits the scale into two blends. With stops 0, 50 and 100, the value 75 takes
    // the second and third colours at `t` = 0.5.
    if (v <= mid) {
      t = ratio(v, lo, mid);
    } else {
      a = rule.colors[1];
      b = rule.colors[2];
      t = ratio(v, mid, hi);
    }
  }
  // NaN is tested first because std::clamp would pass it through. Values beyond the stops take the
  // nearest end colour.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  return mix_colors(a, b, t);
}

// Where a data bar for the number `v` starts and ends, as fractions of the cell width; a
// range across zero starts the bar at the zero point, an all-negative one at the right.
std::array<double, 2> data_bar_extent(const ConditionalRule& rule, const RuleStats& st, double v) {
  const Cfvo* first = rule.cfvos.empty() ? nullptr : &rule.cfvos[0];
  const Cfvo* second = rule.cfvos.size() >= 2 ? &rule.cfvos[1] : nullptr;
  const double lo = resolve_cfvo_threshold(first, st.min, st.max, st.min);
  const double hi = resolve_cfvo_threshold(second, st.min, st.max, st.max);
  double t = ratio(v, lo, hi);
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  // With bounds -20 and 80, zero lies at 0.2 and the value 30 ends at 0.5. For -10 the end is 0.1,
  // left of the start, so the second fraction can be the smaller one. The rule's length limits are
  // not used in this case.
  if (lo < 0 && 0 < hi) return {std::clamp(-lo / (hi - lo), 0.0, 1.0), t};
  // The bar grows leftwards as the value falls. With lengths 0.1 to 0.9 and a value midway between
  // the bounds, the length is 0.5, so the bar runs from 1.0 back to 0.5.
  if (hi <= 0) return {1.0, 1 - (rule.min_length + (1 - t) * (rule.max_length - rule.min_length))};
  return {0, rule.min_length + t * (rule.max_length - rule.min_length)};
}

}  // namespace

CellConditionalEffect apply_conditional_rules(const SheetRenderInput& input, const XlsxCell& cell,
                                              std::uint64_t& tests) {
  CellConditionalEffect effect;
  const XlsxWorksheet& sheet = *input.sheet;
  // The budget is tested only here, so a cell that starts within it gets all its rules, and later
  // cells get no effect once it is spent.
  if (sheet.conditional_rules.empty() || tests >= kMaxConditionalTests) return effect;
  // Number rules use the stored value, while the blank and text rules below use the displayed
  // text.
  std::optional<double> v = read_number(cell.value_text);
  const auto& dxfs = input.styles->differential_formats;
  // Effects build up in rule order: a later rule that fires replaces a fill or text colour set
  // earlier, and leaves the parts it does not set.
  for (std::size_t i = 0; i < sheet.conditional_rules.size(); ++i) {
    const ConditionalRule& rule = sheet.conditional_rules[i];
    if (!covers(rule, cell.row, cell.col, tests)) continue;
    bool fired = false;
    bool uses_dxf = false;
    switch (rule.kind) {
      case RuleKind::CellValue:
        // This break leaves the switch, not the loop: a cell without a number skips the rule and
        // goes on to the next one.
        if (!v) break;
        fired = cell_value_rule_fires(rule, *v, input);
        uses_dxf = true;
        break;
      case RuleKind::ColorScale: {
        const RuleStats& st = input.rule_stats[i];
        if (!v || !st.valid || rule.colors.size() < 2) break;
        effect.fill_color = color_scale_fill(rule, st, *v);
        fired = true;
        break;
      }
      case RuleKind::DataBar: {
        const RuleStats& st = input.rule_stats[i];
        if (!v || !st.valid) break;
        effect.bar = data_bar_extent(rule, st, *v);
        effect.bar_color = rule.colors.front();
        fired = true;
        break;
      }
      case RuleKind::Blanks: {
        const bool blank = trim_unicode_white_space(cell.display_text).empty();
        // The comparison acts as an exclusive or, so `negated` turns the rule into "not blank".
        fired = blank != rule.negated;
        uses_dxf = true;
        break;
      }
      case RuleKind::ContainsText: {
        const bool contains = unicode_lower(cell.display_text).find(unicode_lower(rule.text)) != std::string::npos;
        fired = contains != rule.negated;
        uses_dxf = true;
        break;
      }
      case RuleKind::Expression:
        // Expression results are worked out beforehand and share the rule index; a list that is
        // too short means the rule does not fire.
        fired = i < input.rule_results.size() && input.rule_results[i] == RuleResult::True;
        uses_dxf = true;
        break;
      case RuleKind::Unsupported: break;
    }
    // An index past the end of the formats changes nothing, but the rule still counts as fired for
    // the stop below.
    if (fired && uses_dxf && rule.dxf_id && *rule.dxf_id < dxfs.size()) {
      const DifferentialFormat& dxf = dxfs[*rule.dxf_id];
      if (dxf.fill_color) effect.fill_color = dxf.fill_color;
      if (dxf.font_color) effect.text_color = dxf.font_color;
    }
    if (fired && rule.stop_if_true) break;
  }
  return effect;
}

}  // namespace lq::xlsx
