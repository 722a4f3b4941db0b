// The "jsonmergepatch" format: a JSON Merge Patch listed as what it would do, without applying
// it: one row per member of its objects at any depth, with the member's JSON Pointer, its
// action (set, delete for null, merge for an object), its value type and its depth. Values
// are never shown. Pointers keep every segment, the empty key's included ("//c" is the
// member "c" of the object under the empty key, distinct from the root member "/c").
#include "api_config/api_config.hpp"

#include "api_config/internal.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMergePatchMaxInput = 67108864;
constexpr std::size_t kMergePatchMaxRows = 200000;
constexpr std::size_t kMergePatchMaxDepth = 100;
// More than the 2 MiB display cut, so that a kept prefix is cut exactly as the whole pointer.
constexpr std::size_t kMergePatchKeptPath = 2097152 + 4;

struct MergePatchList {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t set = 0, deleted = 0, merged = 0;
};

std::string pointer_segment(std::string_view key) {
  std::string out;
  for (const char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// Objects are listed with an explicit stack of open objects, each with its next member, so a
// member's row comes right before the rows of its own members, all in key order.
Status list_merge_patch_paths(const JsonValue& root, MergePatchList& list) {
  if (!root.is_object()) {
    list.rows.push_back({"/", "set", std::string(api_config::json_type_name(root)), "1"});
    api_config::bump_counter(list.set);
    return ok_status();
  }
  struct Open {
    const JsonValue* object;
    std::string path;  // the object's pointer; "" for the root
    std::size_t next = 0;
  };
  std::vector<Open> stack;
  stack.push_back(Open{&root, std::string()});
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.object->members.size()) {
      stack.pop_back();
      continue;
    }
    const JsonMember& member = top.object->members[top.next++];
    const std::size_t depth = stack.size();  // the member's depth: 1 under the root
    if (depth > kMergePatchMaxDepth) return ConvertError::limit("JSON Merge Patch nesting exceeds 100 levels");
    if (list.rows.size() >= kMergePatchMaxRows) return ConvertError::limit("JSON Merge Patch paths exceed 200000");
    std::string path = top.path + "/" + pointer_segment(member.name);
    // Keys are exempt from the string budget, so a pointer could grow with every level;
    // past the display cut only its shown prefix matters, and that is all that is kept.
    if (path.size() > kMergePatchKeptPath) path.resize(kMergePatchKeptPath);
    const JsonValue& value = member.value;
    std::string_view action = "set";
    if (value.is_null()) {
      action = "delete";
      api_config::bump_counter(list.deleted);
    } else if (value.is_object()) {
      action = "merge";
      api_config::bump_counter(list.merged);
    } else {
      api_config::bump_counter(list.set);
    }
    list.rows.push_back({truncate_text_2mib(path), std::string(action), std::string(api_config::json_type_name(value)),
                         std::to_string(depth)});
    if (value.is_object()) stack.push_back(Open{&value, std::move(path)});
  }
  return ok_status();
}

}  // namespace

ConvertResult convert_jsonmergepatch(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kMergePatchMaxInput, "JSON Merge Patch input",
                                                  "JSON Merge Patch must be UTF-8 JSON: "));
  return convert_jsonmergepatch_text(text, options, sink);
}

ConvertResult convert_jsonmergepatch_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      parse_json_under_budget(text, kMergePatchBudget, "invalid JSON Merge Patch: "));
  MergePatchList list;
  LQ_TRY(list_merge_patch_paths(root, list));
  if (list.rows.empty()) list.rows.push_back({"/", "(empty patch)", "object", "0"});
  const std::vector<std::string> lines = {
      "Paths: " + std::to_string(list.rows.size()), "Set/replace: " + std::to_string(list.set),
      "Delete: " + std::to_string(list.deleted), "Nested merge: " + std::to_string(list.merged)};
  Warnings warnings = {
      "JSON Merge Patch values are omitted; patches are never applied, target documents and JSON "
      "Pointers are not evaluated, and no external resource is opened",
      "RFC 7396 null deletion and object merge semantics remain inert metadata; arrays and scalar "
      "roots are summarized as replacements"};
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "JSON Merge Patch", lines, {"Path", "Action", "Value type", "Depth"}, std::move(list.rows), true);
  FormatNotice notice(sink, std::string("jsonmergepatch"), std::string("JSON Merge Patch"), LabelRule::WhenTitleEmpty,
                      std::string("RFC 7396 JSON Merge Patch paths are rendered as inert metadata; target documents "
                                  "and values are not modified or displayed"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
