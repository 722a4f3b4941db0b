// Conditional-format rules as the worksheet reader collects them: the sqref ranges of a
// section, the attributes and children of each cfRule, and the kind a finished rule takes.
#include <algorithm>

#include <cmath>
#include "ooxml/xlsx/internal.hpp"

#include "base/text_numbers.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {

// A piece that is not a range is dropped and the others are kept in order. A single reference
// counts as a one-cell range.
std::vector<CellRange> parse_sqref(std::string_view text) {
  std::vector<CellRange> ranges;
  for (std::string_view piece : split_number_list(text)) {
    if (auto range = parse_cell_range(piece)) ranges.push_back(*range);
  }
  return ranges;
}

// Takes one tag at a time and keeps its place in state: a section tag sets the ranges, cfRule
// starts a fresh rule, and the child elements add to the rule that is open.
void read_cf_element(const xml::XmlEvent& tag, std::string_view local, CfCollectState& state) {
  if (local == "conditionalFormatting") {
    auto sqref = xml::attr_local(tag, "sqref");
    // Emptied when sqref is absent, so the previous section's ranges do not carry over.
    state.ranges = sqref ? parse_sqref(*sqref) : std::vector<CellRange>{};
  } else if (local == "cfRule") {
    ConditionalRule rule;
    rule.type = xml::attr_local(tag, "type").value_or("");
    rule.op = xml::attr_local(tag, "operator").value_or("");
    rule.text = xml::attr_local(tag, "text").value_or("");
    if (auto dxf = xml::attr_local(tag, "dxfId")) rule.dxf_id = parse_u64_text(*dxf);
    if (auto priority = xml::attr_local(tag, "priority")) {
      // A priority below 1 becomes 0; text that is not a number leaves the default in place.
      if (auto p = xml::parse_decimal_i64(*priority)) rule.priority = *p < 1 ? 0 : *p;
    }
    auto stop = xml::attr_local(tag, "stopIfTrue");
    rule.stop_if_true = stop && parse_bool_text(*stop);
    state.rule = std::move(rule);
    state.collecting_formula = false;
  } else if (!state.rule) {
    // The branches below write to the open rule, so this test has to stay above them.
    return;
  } else if (local == "cfvo") {
    Cfvo cfvo;
    cfvo.type = xml::attr_local(tag, "type").value_or("num");
    if (auto val = xml::attr_local(tag, "val")) cfvo.value = xml::parse_decimal_f64(*val);
    state.rule->cfvos.push_back(std::move(cfvo));
  } else if (local == "color") {
    // A color without an rgb attribute adds nothing, which can leave a scale short of the two
    // colours finish_cf_rule asks for.
    if (auto rgb = xml::attr_local(tag, "rgb")) state.rule->colors.push_back(parse_argb_color(*rgb));
  } else if (local == "dataBar") {
    // Percentages become fractions, so the defaults 10 and 90 give 0.1 and 0.9. They are not
    // bounded until finish_cf_rule clamps them.
    state.rule->min_length = xml::attr_f64(xml::attr_local(tag, "minLength"), 10) / 100;
    state.rule->max_length = xml::attr_f64(xml::attr_local(tag, "maxLength"), 90) / 100;
  } else if (local == "formula") {
    state.formula.clear();
    state.collecting_formula = true;
  }
}

// Needs the rule's children to have been read, because the kind depends on them: a colour scale
// with fewer than two colours, a data bar with none or an expression without a formula becomes
// Unsupported.
ConditionalRule finish_cf_rule(ConditionalRule rule, const std::vector<CellRange>& ranges) {
  rule.ranges = ranges;
  const std::string& t = rule.type;
  // NaN is tested apart because comparisons with it are false, so std::clamp would hand it back
  // unchanged.
  auto clamp01 = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
  if (t == "cellIs") {
    rule.kind = RuleKind::CellValue;
  } else if (t == "colorScale" && rule.colors.size() >= 2) {
    rule.kind = RuleKind::ColorScale;
  } else if (t == "dataBar" && !rule.colors.empty()) {
    rule.kind = RuleKind::DataBar;
    rule.min_length = clamp01(rule.min_length);
    rule.max_length = clamp01(rule.max_length);
  } else if (t == "containsBlanks" || t == "notContainsBlanks") {
    rule.kind = RuleKind::Blanks;
    rule.negated = t == "notContainsBlanks";
  } else if (t == "containsText" || t == "notContainsText") {
    rule.kind = RuleKind::ContainsText;
    rule.negated = t == "notContainsText";
  } else if (t == "expression" && !rule.formulas.empty()) {
    rule.kind = RuleKind::Expression;
  } else {
    rule.kind = RuleKind::Unsupported;
  }
  return rule;
}

}  // namespace lq::xlsx
