// The "terraform-plan" format: Terraform JSON plans, one row per planned resource change with
// its address, type, actions, module and reason. Before and after values, sensitive values,
// state, variables, outputs and configuration are never read into a cell, so nothing
// sensitive reaches a page; outputs and variables appear only as counts.
#include "json_data/json_data.hpp"

#include <charconv>
#include <string>

#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::kEmDash;

const JsonWalkLimits kPlanLimits{"Terraform plan JSON nesting exceeds 100 levels",
                                 "Terraform plan JSON contains more than 300000 values",
                                 "Terraform plan JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kPlanStamp{
    "terraform-plan", "Terraform plan",
    "Terraform JSON plan resource actions are rendered as inert metadata; values and provider operations are "
    "omitted"};

// The major version: the text before the first "." as an unsigned decimal with an optional
// "+".
bool is_major_version_one(std::string_view version) {
  // Without a "." the find gives npos and the whole text is the major version, so "1" works like
  // "1.2". Later parts are not examined, and "1.x" passes as well.
  std::string_view major = version.substr(0, version.find('.'));
  if (major.starts_with('+')) major.remove_prefix(1);
  if (major.empty()) return false;
  // The digits are checked first because from_chars stops quietly at the first other character and
  // would read "1x" as 1.
  for (const char c : major) {
    if (c < '0' || c > '9') return false;
  }
  std::uint64_t value = 0;
  const auto r = std::from_chars(major.data(), major.data() + major.size(), value);
  // A number too large for 64 bits sets ec and is rejected. Leading zeros do no harm: "+01.0" is
  // read as 1 and accepted.
  return r.ec == std::errc() && value == 1;
}

// Only the number of members is taken, so names and values of outputs and variables stay out of
// the page. Missing members and those of another type count as 0.
std::uint64_t object_size(const JsonValue& root, std::string_view name) {
  const JsonValue* v = root.member(name);
  return v != nullptr && v->is_object() ? v->members.size() : 0;
}

// These totals count actions, not resources, so one resource can add to two of them.
struct ActionCounts {
  std::uint64_t create = 0, update = 0, remove = 0, read = 0;
};

// This returns the cell text and updates the shared counts in the same pass, so it must run
// exactly once per entry. For ["delete", "create"] it returns "delete/create" and adds 1 to both
// remove and create.
std::string change_actions(const JsonValue& entry, ActionCounts& counts) {
  const JsonValue* change = entry.member("change");
  const JsonValue* actions = change != nullptr ? change->member("actions") : nullptr;
  if (actions == nullptr || !actions->is_array()) return "unknown";
  std::string text;
  bool any = false;
  for (const JsonValue& a : actions->elements) {
    // Entries that are not strings are skipped without leaving an empty slot between slashes. An
    // array with no string at all ends as "unknown", like a missing one.
    if (!a.is_string()) continue;
    if (any) text += '/';
    any = true;
    text += a.string;
    // Other actions, such as "no-op", appear in the cell text but enter no total.
    if (a.string == "create") bump(counts.create);
    if (a.string == "update") bump(counts.update);
    if (a.string == "delete") bump(counts.remove);
    if (a.string == "read") bump(counts.read);
  }
  return any ? text : "unknown";
}

}  // namespace

// The head is searched as text and never parsed, so a plan longer than the head is judged like a
// short one. The names may stand at any depth, and the version is left for convert_terraform_plan
// to check.
bool sniff_terraform_plan(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"format_version\"") &&
         (h.has("\"resource_changes\"") || h.has("\"planned_values\""));
}

ConvertResult convert_terraform_plan(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      json_data::read_vocabulary_json(input_path, options, "Terraform JSON plan input",
                                                      "Terraform plan must be UTF-8 JSON: ", kPlanLimits,
                                                      "invalid Terraform plan JSON: "));
  if (!root.is_object()) return ConvertError::invalid("Terraform plan root must be an object");
  const JsonValue* version = root.member("format_version");
  if (version == nullptr || !version->is_string())
    return ConvertError::invalid("Terraform plan requires format_version");
  // The version gate comes before any resource is read: "1.2" continues, while "2.0" is reported
  // as unsupported rather than invalid.
  if (!is_major_version_one(version->string)) {
    return ConvertError::unsupported("Terraform JSON format version " + version->string +
                                     " is unsupported; major version 1 is required");
  }
  ActionCounts counts;
  std::vector<std::vector<std::string>> rows;
  const JsonValue* changes = root.member("resource_changes");
  // The count includes every array entry, even those the loop skips for not being objects, so it
  // can exceed the number of rows. It is 0 when the member is missing or not an array, which also
  // guards the dereference of changes below.
  const std::uint64_t change_count = changes != nullptr && changes->is_array() ? changes->elements.size() : 0;
  if (change_count != 0) {
    for (const JsonValue& entry : changes->elements) {
      // A malformed entry is passed over instead of failing the plan, so the other changes still
      // show.
      if (!entry.is_object()) continue;
      const JsonValue* type = entry.member("type");
      // The mode stands in when type is absent or not a string, and the placeholder is used only
      // when both fail.
      const std::string type_text =
          type != nullptr && type->is_string() ? type->string : json_data::string_or(entry, "mode", "(unknown type)");
      std::string actions = change_actions(entry, counts);
      rows.push_back({truncate_text_2mib(json_data::string_or(entry, "address", "(unnamed resource)")),
                      truncate_text_2mib(type_text), std::move(actions),
                      truncate_text_2mib(json_data::string_or(entry, "module_address", kEmDash)),
                      truncate_text_2mib(json_data::string_or(entry, "action_reason", kEmDash))});
    }
  }
  // The placeholder keeps the table from being empty. It also appears when every entry was
  // skipped, in which case the summary still gives the full number of changes.
  if (rows.empty()) {
    rows.push_back(
        {"(no resource changes)", std::string(kEmDash), "no-op", std::string(kEmDash), std::string(kEmDash)});
  }
  // The action totals are complete only after the loop, since change_actions fills them entry by
  // entry. Drift is reported by its array length alone and adds no rows.
  std::vector<std::string> lines = {
      "Format: " + version->string,
      "Resource changes: " + std::to_string(change_count),
      "Create: " + std::to_string(counts.create),
      "Update: " + std::to_string(counts.update),
      "Delete: " + std::to_string(counts.remove),
      "Read: " + std::to_string(counts.read),
      "Drift entries: " + std::to_string(json_data::array_length(root, "resource_drift")),
      "Output changes: " + std::to_string(object_size(root, "output_changes")),
      "Variables: " + std::to_string(object_size(root, "variables")) + " (values omitted)"};
  // The tool version is optional: unlike format_version, a missing or non-string value just leaves
  // this line out.
  if (const JsonValue* tf = root.member("terraform_version"); tf != nullptr && tf->is_string()) {
    lines.push_back("Terraform: " + truncate_text_2mib(tf->string));
  }
  Warnings warnings = {
      "Terraform before/after values, sensitive_values, state, variables, outputs, configuration, provider schemas, "
      "expressions and checks are omitted; plan/apply/refresh, provider, filesystem and network operations are never "
      "performed",
      "Resource action sets and drift are summarized from Terraform's JSON representation without evaluating "
      "expressions or resolving providers"};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "Terraform plan", lines, {"Address", "Type", "Actions", "Module", "Reason"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kPlanStamp, std::move(warnings), sink, options);
}

}  // namespace lq
