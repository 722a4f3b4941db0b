// The "sarif" format: SARIF 2.1.0 logs, aggregated into one row per tool and rule with the
// number of results at each severity. Messages, locations, artifacts, snippets and fixes are
// never shown; rule metadata is not evaluated.
#include "json_data/json_data.hpp"

#include <map>
#include <string>

#include "base/ascii.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;

// Counts the results of a SARIF log under a key of tool and rule and renders one table row per
// key. sniff_sarif recognises the input by text search; convert_sarif checks version and runs,
// then reads each run's tool and rules through read_sarif_run before its results, because the rule
// list supplies ids and default levels. The groups and the rule count live across runs, so the
// same tool and rule in two runs share a row and the rule limit holds for the whole document.
// sarif_group_rows finally flattens the groups.
constexpr std::size_t kSarifMaxRuns = 100000;
constexpr std::uint64_t kSarifMaxRules = 100000;

const JsonWalkLimits kSarifLimits{"SARIF JSON nesting exceeds 100 levels",
                                  "SARIF JSON contains more than 300000 values",
                                  "SARIF JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kSarifStamp{
    "sarif", "SARIF static analysis",
    "SARIF tools, rules and result severities are rendered as inert metadata; messages, locations and upload "
    "operations are omitted"};

struct SarifRule {
  std::string id;
  // The level for a result that points at this rule by index and states none itself.
  std::string default_level;
};

struct SarifRun {
  std::string tool_name;
  // Kept in document order with one element for each array entry, even one without an id, because
  // `ruleIndex` is a position in this list.
  std::vector<SarifRule> rules;
};

struct SeverityCounts {
  // `other` takes whatever is not one of the three named levels, such as "none".
  std::uint64_t error = 0, warning = 0, note = 0, other = 0;
};

// Folds null, non-object and empty object into nullptr, so a caller needs a single test before
// going deeper.
const JsonValue* nonempty_object(const JsonValue* v) {
  return v != nullptr && v->is_object() && !v->members.empty() ? v : nullptr;
}

// Lenient about shape: without a usable tool or driver the run is still returned, as "(unknown
// tool)" with no rules. The errors raised here are for too many rules.
Result<SarifRun> read_sarif_run(const JsonValue& run, std::uint64_t& rules_count) {
  SarifRun out;
  out.tool_name = "(unknown tool)";
  const JsonValue* tool = nonempty_object(run.member("tool"));
  const JsonValue* driver = tool != nullptr ? nonempty_object(tool->member("driver")) : nullptr;
  if (driver == nullptr) return out;
  if (const JsonValue* name = driver->member("name"); name != nullptr && name->is_string())
    out.tool_name = name->string;
  const JsonValue* rules = driver->member("rules");
  if (rules == nullptr || !rules->is_array()) return out;
  if (rules->elements.size() > kSarifMaxRules) return ConvertError::limit("SARIF rules exceed 100000");
  bump(rules_count, rules->elements.size());
  // The check above looks at this run alone, this one at the total so far. Two runs of 60000 rules
  // each pass the first check, and the second run fails here at 120000.
  if (rules_count > kSarifMaxRules) return ConvertError::limit("SARIF rules exceed 100000");
  out.rules.reserve(rules->elements.size());
  for (std::size_t i = 0; i < rules->elements.size(); ++i) {
    const JsonValue& entry = rules->elements[i];
    SarifRule rule;
    const JsonValue* id = entry.member("id");
    // The fallback uses the position from zero, so a third rule without a string id becomes
    // "rule-2".
    rule.id = id != nullptr && id->is_string() ? id->string : "rule-" + std::to_string(i);
    rule.default_level = "warning";
    if (const JsonValue* config = nonempty_object(entry.member("defaultConfiguration"))) {
      if (const JsonValue* level = config->member("level"); level != nullptr && level->is_string()) {
        rule.default_level = level->string;
      }
    }
    out.rules.push_back(std::move(rule));
  }
  return out;
}

// The rule a result's `ruleIndex` names: a non-negative integer literal below the number of
// the run's rules.
const SarifRule* indexed_rule(const JsonValue& result, const SarifRun& run) {
  const JsonValue* index = result.member("ruleIndex");
  if (index == nullptr || !index->is_number() || index->number_kind != JsonValue::NumberKind::Unsigned) {
    return nullptr;
  }
  // The bound is tested on the 64-bit value before the cast to size_t, so the cast cannot lose
  // bits. With 3 rules, index 2 gives the last rule and index 3 gives nullptr.
  return index->unsigned_number < run.rules.size() ? &run.rules[static_cast<std::size_t>(index->unsigned_number)]
                                                   : nullptr;
}

// A string `ruleId` wins over the index. With neither, the caller chooses the label.
std::optional<std::string> resolve_rule_text(const JsonValue& result, const SarifRun& run) {
  if (const JsonValue* id = result.member("ruleId"); id != nullptr && id->is_string()) return id->string;
  if (const SarifRule* rule = indexed_rule(result, run)) return rule->id;
  return std::nullopt;
}

// Case is ignored, so "Error" counts as an error.
void count_severity(SeverityCounts& counts, std::string_view level) {
  const std::string folded = ascii_lower(level);
  if (folded == "error") {
    bump(counts.error);
  } else if (folded == "warning") {
    bump(counts.warning);
  } else if (folded == "note") {
    bump(counts.note);
  } else {
    bump(counts.other);
  }
}

// The map is ordered by key, so the rows come out sorted by tool and rule whatever the order of
// the results, and the output is repeatable.
std::vector<std::vector<std::string>> sarif_group_rows(const std::map<std::string, SeverityCounts>& groups) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(groups.size());
  for (const auto& [key, c] : groups) {
    const std::size_t split = key.find('\x1F');
    std::uint64_t total = c.error;
    bump(total, c.warning);
    bump(total, c.note);
    bump(total, c.other);
    // Notes and others share one cell: 2 notes and 1 other read "2 / 1". The last cell is the sum
    // of all four counts.
    rows.push_back({key.substr(0, split), key.substr(split + 1), std::to_string(c.error), std::to_string(c.warning),
                    std::to_string(c.note) + " / " + std::to_string(c.other), std::to_string(total)});
  }
  return rows;
}

}  // namespace

// Searches text without parsing, since the head may stop in the middle of a document. Either the
// version number or the word "sarif" is enough here; convert_sarif insists on the exact version.
bool sniff_sarif(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"runs\"") && h.has("\"tool\"") && h.has("\"version\"") &&
         (h.has("2.1.0") || h.has("sarif"));
}

ConvertResult convert_sarif(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(input_path, options, "SARIF input",
                                                                            "SARIF input must be UTF-8 JSON: ",
                                                                            kSarifLimits, "invalid SARIF JSON: "));
  if (!root.is_object()) return ConvertError::invalid("SARIF root must be an object");
  const JsonValue* version = root.member("version");
  if (version == nullptr || !version->is_string()) return ConvertError::invalid("SARIF requires a version string");
  // A well-formed log of another version is reported as unsupported, apart from the invalid-input
  // errors around it.
  if (version->string != "2.1.0") {
    return ConvertError::unsupported("SARIF version " + version->string + " is unsupported; only 2.1.0 is accepted");
  }
  const JsonValue* runs = root.member("runs");
  if (runs == nullptr || !runs->is_array()) return ConvertError::invalid("SARIF requires a runs array");
  if (runs->elements.empty()) return ConvertError::invalid("SARIF runs array is empty");
  if (runs->elements.size() > kSarifMaxRuns) return ConvertError::limit("SARIF runs exceed 100000");
  std::uint64_t rules_count = 0, results_count = 0;
  std::map<std::string, SeverityCounts> groups;
  for (const JsonValue& run_value : runs->elements) {
    // A run that is not an object is skipped, but the "Runs" line still includes it because that
    // line uses the array's length.
    if (!run_value.is_object()) continue;
    // Comes before the results are looked at, so the rules of a run without results still count
    // towards the total and its limit.
    LQ_ASSIGN_OR_RETURN(const SarifRun run, read_sarif_run(run_value, rules_count));
    const JsonValue* results = run_value.member("results");
    if (results == nullptr || !results->is_array()) continue;
    for (const JsonValue& result : results->elements) {
      // Counted before the type check, so "Results" includes entries that are not objects and
      // reach no group.
      bump(results_count);
      if (!result.is_object()) continue;
      const std::string rule = resolve_rule_text(result, run).value_or("(unassigned rule)");
      // Looked up even when `ruleId` already gave the text, because the default level comes
      // through the index. A result with no level and ruleIndex 0 counts as an error if the first
      // rule's default is "error"; without an indexed rule the level is "warning".
      const SarifRule* indexed = indexed_rule(result, run);
      const std::string level =
          json_data::string_or(result, "level", indexed != nullptr ? indexed->default_level : "warning");
      // The first use of a key creates its counts, all starting at zero.
      count_severity(groups[run.tool_name + '\x1F' + rule], level);
    }
  }
  std::vector<std::vector<std::string>> rows = sarif_group_rows(groups);
  // Keeps the table from being empty when the log is valid but has no results to group.
  if (rows.empty()) rows.push_back({"(no results)", std::string(json_data::kEmDash), "0", "0", "0 / 0", "0"});
  const std::vector<std::string> lines = {
      "Version: " + version->string, "Runs: " + std::to_string(runs->elements.size()),
      "Rules: " + std::to_string(rules_count), "Results: " + std::to_string(results_count),
      "Rule groups: " + std::to_string(rows.size())};
  Warnings warnings = {
      "SARIF messages, descriptions, source locations, artifact URIs, snippets, fingerprints, fixes and invocation "
      "details are omitted; uploads, URL fetches and code execution are never performed",
      "SARIF results are aggregated by tool/rule and severity without evaluating rule metadata or alert content"};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "SARIF static analysis", lines, {"Tool", "Rule", "Err", "Warn", "Note/oth", "N"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kSarifStamp, std::move(warnings), sink, options);
}

}  // namespace lq
