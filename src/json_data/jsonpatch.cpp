// The "jsonpatch" format: RFC 6902 JSON Patch documents, each operation checked against the
// standard's member rules and listed with its path and the type of its value. A patch is
// never applied and no pointer is evaluated; value payloads are never shown.
#include "json_data/json_data.hpp"

#include <algorithm>
#include <array>

#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::has_any;
using json_data::kEmDash;

// A patch of exactly this many operations passes. The number is repeated in the error text.
constexpr std::size_t kPatchMaxOperations = 200000;
// The position of a name is its index in the counts array of convert_jsonpatch, whose summary
// lines read fixed positions. Reordering or extending this list means changing those lines and the
// array size as well.
constexpr std::array<std::string_view, 6> kPatchKinds = {"add", "remove", "replace", "move", "copy", "test"};

// The value and string caps appear again in the messages beside them; keep both in step.
const JsonWalkLimits kPatchLimits{"JSON Patch nesting exceeds 100 levels",
                                  "JSON Patch contains more than 300000 values",
                                  "JSON Patch string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kPatchStamp{
    "jsonpatch", "JSON Patch",
    "RFC 6902 JSON Patch operations are rendered as inert metadata; target documents and value payloads are not "
    "modified or displayed"};

}  // namespace

// The input must open with an array and show both keys and at least one quoted operation name
// within the head. An empty array is therefore not recognised here, although the converter accepts
// it.
bool sniff_jsonpatch(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[')) return false;
  return h.has("\"op\"") && h.has("\"path\"") &&
         has_any(h, {"\"add\"", "\"remove\"", "\"replace\"", "\"move\"", "\"copy\"", "\"test\""});
}

ConvertResult convert_jsonpatch(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(input_path, options, "JSON Patch input",
                                                                            "JSON Patch must be UTF-8 JSON: ",
                                                                            kPatchLimits, "invalid JSON Patch: "));
  if (!root.is_array()) return ConvertError::invalid("JSON Patch root must be an array");
  // Checked before the reserve below, so the reservation is bounded by the cap.
  if (root.elements.size() > kPatchMaxOperations) return ConvertError::limit("JSON Patch operations exceed 200000");
  std::array<std::uint64_t, 6> counts{};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(root.elements.size());
  // Each operation is checked in a fixed order: object, op, path, from, value. The first breach
  // ends the conversion with the 1-based number of the operation, so no partial list is rendered.
  for (std::size_t i = 0; i < root.elements.size(); ++i) {
    const JsonValue& op = root.elements[i];
    const std::string n = std::to_string(i + 1);
    if (!op.is_object()) return ConvertError::invalid("JSON Patch operation " + n + " must be an object");
    const JsonValue* kind = op.member("op");
    if (kind == nullptr || !kind->is_string())
      return ConvertError::invalid("JSON Patch operation " + n + " requires op");
    // The comparison is exact, so "Add" is refused as unsupported.
    const auto found = std::find(kPatchKinds.begin(), kPatchKinds.end(), kind->string);
    if (found == kPatchKinds.end()) {
      return ConvertError::invalid("JSON Patch operation " + n + " has unsupported op " + kind->string);
    }
    // The offset of the match picks the counter: "replace" is third in the list and raises
    // counts[2].
    ++counts[static_cast<std::size_t>(found - kPatchKinds.begin())];
    const JsonValue* path = op.member("path");
    // Only the presence of a string is checked. An empty path passes, as it is the JSON Pointer to
    // the whole document.
    if (path == nullptr || !path->is_string()) {
      return ConvertError::invalid("JSON Patch operation " + n + " requires path");
    }
    // A reference into root, which outlives the loop, so no copy is needed.
    const std::string& text = kind->string;
    const JsonValue* from = op.member("from");
    // Only move and copy require a source. Another operation that carries a string "from" is
    // accepted, and the table shows it.
    if ((text == "move" || text == "copy") && (from == nullptr || !from->is_string())) {
      return ConvertError::invalid("JSON Patch " + text + " operation " + n + " requires from");
    }
    // A null pointer means that the member is absent, which differs from a JSON null: {"op":
    // "add", "path": "/a", "value": null} passes and is listed with the type of null.
    const JsonValue* value = op.member("value");
    if ((text == "add" || text == "replace" || text == "test") && value == nullptr) {
      return ConvertError::invalid("JSON Patch " + text + " operation " + n + " requires value");
    }
    // Five cells in header order. Of the value only the type name is taken, so its content does
    // not reach the page.
    rows.push_back({n, text, path->string, from != nullptr && from->is_string() ? from->string : std::string(kEmDash),
                    value != nullptr ? std::string(summary_kit::json_type_name(*value)) : std::string(kEmDash)});
  }
  // An empty patch is valid and gets a placeholder row with the same five cells.
  if (rows.empty())
    rows.push_back(
        {std::string(kEmDash), "(no operations)", std::string(kEmDash), std::string(kEmDash), std::string(kEmDash)});
  // The total comes from the parsed array, since rows holds one placeholder for an empty patch.
  // The six counters add up to this total, because every accepted operation raised exactly one of
  // them.
  const std::vector<std::string> lines = {"Operations: " + std::to_string(root.elements.size()),
                                          "Add: " + std::to_string(counts[0]),
                                          "Remove: " + std::to_string(counts[1]),
                                          "Replace: " + std::to_string(counts[2]),
                                          "Move: " + std::to_string(counts[3]),
                                          "Copy: " + std::to_string(counts[4]),
                                          "Test: " + std::to_string(counts[5])};
  Warnings warnings = {
      "JSON Patch value payloads are omitted; operations are never applied, JSON Pointers are not "
      "evaluated, and no target document or external resource is opened",
      "RFC 6902 operation order and target-document semantics remain inert metadata"};
  std::vector<DocumentBlock> blocks =
      summary_kit::summary_blocks("JSON Patch", lines, {"#", "Op", "Path", "From", "Value type"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kPatchStamp, std::move(warnings), sink, options);
}

}  // namespace lq
