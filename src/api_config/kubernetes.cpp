// The "kubernetes" format: manifests in JSON or in YAML (one or several documents) as one row
// per resource object: its kind, namespace and name, API version, the member counts of its
// spec, labels, annotations and status, and for Secrets the number of data keys. No Secret
// value, spec or status content is ever shown; nothing is sent to a cluster. JSON is walked
// as a value with List objects expanded; YAML is loaded as value trees and each document read
// the same way, so a manifest in YAML, in any indentation or flow style, reads as its JSON
// twin.
#include "api_config/api_config.hpp"

#include <string_view>

#include "api_config/internal.hpp"
#include "api_config/yaml_loader.hpp"
#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

using api_config::head_is_utf8;

// The first limit applies to reading the file, the second to YAML text before it is loaded. The
// row limit is shared by both readers, and its number is repeated in their error texts.
constexpr std::uint64_t kKubernetesMaxInput = 67108864;
constexpr std::size_t kKubernetesMaxYaml = 16777216;
constexpr std::size_t kKubernetesMaxRows = 100000;

// Only sizes are carried to the row builder, never the members themselves, which keeps Secret
// values out of the table by construction.
struct KubernetesCounts {
  std::uint64_t labels = 0, annotations = 0, spec = 0, status = 0, secret_keys = 0;
};

// Each row holds five cells in the order of the table header in convert_kubernetes_text. The
// counters feed the warnings: lists is raised only by the JSON reader, and non_resource only by
// the YAML reader.
struct KubernetesSummary {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t secrets = 0, lists = 0, non_resource = 0;
};

// Case is ignored, so "secret" and "SECRET" are also counted and marked as Secrets. The "List"
// test in the JSON walk, by contrast, is exact.
bool is_secret_kind(std::string_view kind) { return ascii_lower(kind) == "secret"; }

Status add_resource_row(KubernetesSummary& summary, std::string_view kind, std::string_view ns, std::string_view name,
                        std::string_view api_version, const KubernetesCounts& c, std::string doc) {
  // Reaching the limit fails the conversion instead of dropping resources silently.
  if (summary.rows.size() >= kKubernetesMaxRows) return ConvertError::limit("Kubernetes resources exceed 100000");
  // The namespace part appears only when there is one: "Deployment/prod/web" with it and
  // "Deployment/web" without.
  std::string resource = std::string(kind) + "/";
  if (!ns.empty()) resource += std::string(ns) + "/";
  resource += name;
  std::string status = "status:" + std::to_string(c.status);
  if (is_secret_kind(kind)) {
    api_config::bump_counter(summary.secrets);
    // Only the number of keys is written, for instance "status:0; secret keys:2 (values omitted)".
    status += "; secret keys:" + std::to_string(c.secret_keys) + " (values omitted)";
  }
  summary.rows.push_back({truncate_text_2mib(resource), truncate_text_2mib(api_version),
                          truncate_text_2mib("spec:" + std::to_string(c.spec) + "; labels:" + std::to_string(c.labels) +
                                             "; annotations:" + std::to_string(c.annotations)),
                          truncate_text_2mib(status), std::move(doc)});
  return ok_status();
}

// A member that is missing, is no object or is empty gives 0 in each case, so callers need no
// checks of their own.
std::uint64_t members_of(const JsonValue& object, std::string_view name) {
  const JsonValue* m = api_config::object_member(object, name);
  return m != nullptr ? m->members.size() : 0;
}

KubernetesCounts resource_counts(const JsonValue& resource, const JsonValue& metadata) {
  KubernetesCounts c;
  c.labels = members_of(metadata, "labels");
  c.annotations = members_of(metadata, "annotations");
  c.spec = members_of(resource, "spec");
  c.status = members_of(resource, "status");
  // The two maps are added without comparing names, so a key present in both counts twice. The sum
  // is made for every kind, such as a ConfigMap with "data", but is shown only for Secrets.
  c.secret_keys = members_of(resource, "data") + members_of(resource, "stringData");
  return c;
}

// Lists are expanded with an explicit stack of pending values, in array order.
Status collect_kubernetes_resources(const JsonValue& root, KubernetesSummary& summary) {
  // The stack holds pointers into the root value, which must stay alive and unchanged during the
  // walk. The reference taken from it below is to the tree, so it survives the pop.
  std::vector<const JsonValue*> stack = {&root};
  while (!stack.empty()) {
    const JsonValue& value = *stack.back();
    stack.pop_back();
    if (summary.rows.size() >= kKubernetesMaxRows) return ConvertError::limit("Kubernetes resources exceed 100000");
    if (!value.is_object()) continue;
    const std::string* kind = api_config::string_member(value, "kind");
    // A List that has an "items" array is replaced by its items and gets no row itself. Without
    // that array it falls through and is judged like any other object.
    if (kind != nullptr && *kind == "List") {
      if (const JsonValue* items = api_config::array_member(value, "items")) {
        api_config::bump_counter(summary.lists);
        // Pushed in reverse so that the first item is popped first. An item that is itself a List
        // is expanded on its turn, before its later siblings.
        for (auto it = items->elements.rbegin(); it != items->elements.rend(); ++it) stack.push_back(&*it);
        continue;
      }
    }
    const std::string* api_version = api_config::string_member(value, "apiVersion");
    const JsonValue* metadata = api_config::object_member(value, "metadata");
    // Objects lacking one of these three are skipped without an error. A missing name is no
    // obstacle here: the row then reads "(unnamed)", as in "Pod/(unnamed)".
    if (api_version == nullptr || kind == nullptr || metadata == nullptr) continue;
    const std::string* name = api_config::string_member(*metadata, "name");
    const std::string* ns = api_config::string_member(*metadata, "namespace");
    const KubernetesCounts c = resource_counts(value, *metadata);
    // JSON input is a single document, so the Doc cell is the same for every row, including those
    // expanded from a List.
    LQ_TRY(add_resource_row(summary, *kind, ns != nullptr ? std::string_view(*ns) : std::string_view(),
                            name != nullptr ? std::string_view(*name) : std::string_view("(unnamed)"), *api_version, c,
                            "1"));
  }
  return ok_status();
}

// The keys that are not counted as omitted when a YAML document is read. The set affects only that
// counter, not which documents become rows.
bool is_resource_section(std::string_view key) {
  return key == "apiVersion" || key == "kind" || key == "spec" || key == "data" || key == "status" ||
         key == "metadata" || key == "stringData";
}

// A YAML stream is loaded as value trees and each document read as its JSON twin is: a
// document is a resource when its apiVersion, kind and metadata name are not empty, and
// every other top-level key is counted as omitted.
Result<KubernetesSummary> read_kubernetes_yaml(std::string_view text, const ConvertOptions& options) {
  const std::uint64_t cap = input_cap(kKubernetesMaxYaml, options);
  // Refused before loading, so the value trees are built only for text within the limit.
  if (text.size() > cap) return ConvertError::limit(input_cap_message("Kubernetes YAML", cap));
  LQ_ASSIGN_OR_RETURN(const std::vector<JsonValue> documents, load_yaml_values(text, options));
  KubernetesSummary summary;
  std::uint64_t resources = 0;
  for (const JsonValue& doc : documents) {
    // A document that holds a scalar, a sequence or nothing has no members to read and is passed
    // over.
    if (!doc.is_object()) continue;
    for (const JsonMember& m : doc.members) {
      // Counted before the resource test below, so a document that yields no row still adds its
      // keys. A Secret with top-level "type" and "immutable" adds 2.
      if (!is_resource_section(m.name)) api_config::bump_counter(summary.non_resource);
    }
    const std::string* api_version = api_config::string_member(doc, "apiVersion");
    const std::string* kind = api_config::string_member(doc, "kind");
    const JsonValue* metadata = api_config::object_member(doc, "metadata");
    // Without metadata the name is null as well, so the test that follows rejects both cases, and
    // metadata can be dereferenced for the namespace after it.
    const std::string* name = metadata != nullptr ? api_config::string_member(*metadata, "name") : nullptr;
    if (api_version == nullptr || api_version->empty() || kind == nullptr || kind->empty() || name == nullptr ||
        name->empty()) {
      continue;
    }
    const std::string* ns = api_config::string_member(*metadata, "namespace");
    const KubernetesCounts c = resource_counts(doc, *metadata);
    // Numbers the accepted resources, not the documents in the stream: if the second of three
    // documents has no name, the other two are shown as 1 and 2.
    ++resources;
    LQ_TRY(add_resource_row(summary, *kind, ns != nullptr ? std::string_view(*ns) : std::string_view(), *name,
                            *api_version, c, std::to_string(resources)));
  }
  // Skipped documents raise no error one by one, so a stream in which none qualified is reported
  // here.
  if (summary.rows.empty())
    return ConvertError::invalid("Kubernetes YAML contains no apiVersion/kind/metadata resource");
  return summary;
}

Result<KubernetesSummary> read_kubernetes_json(std::string_view text) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      parse_json_under_budget(text, kKubernetesJsonBudget, "invalid Kubernetes JSON: "));
  KubernetesSummary summary;
  // A limit error from the walk is returned as it is, before the test for an empty result.
  LQ_TRY(collect_kubernetes_resources(root, summary));
  if (summary.rows.empty())
    return ConvertError::invalid("Kubernetes JSON contains no apiVersion/kind/metadata resource");
  return summary;
}

}  // namespace

bool sniff_kubernetes_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // The three names are looked for with their quotes, anywhere in the head and in any order, so a
  // List whose items carry them matches too.
  return h.rest_starts_with('{') && h.has("\"apiVersion\"") && h.has("\"kind\"") && h.has("\"metadata\"");
}

bool sniff_kubernetes(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  bool api_version = false;
  bool kind = false;
  bool metadata = false;
  // The flags live outside the callback and build up over the lines, so the keys may come in any
  // order. Leading white space is skipped, so indented keys count as well.
  return any_line(head_view(head), [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    api_version = api_version || t.starts_with("apiVersion:");
    kind = kind || t.starts_with("kind:");
    metadata = metadata || t.starts_with("metadata:");
    return api_version && kind && metadata;
  });
}

ConvertResult convert_kubernetes(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, api_config::read_utf8_input_under_option(
                                                  input_path, options, kKubernetesMaxInput, "Kubernetes manifest input",
                                                  "Kubernetes manifest must be UTF-8: "));
  return convert_kubernetes_text(text, options, sink);
}

ConvertResult convert_kubernetes_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  const bool json = api_config::starts_as_json_object(text);
  // The reader is chosen by how the text opens, with no second attempt by the other one if it
  // fails.
  Result<KubernetesSummary> summary = json ? read_kubernetes_json(text) : read_kubernetes_yaml(text, options);
  if (!summary) return std::move(summary).error();
  Warnings warnings = {
      "Kubernetes specs, status payloads, Secret values, scripts, templates, external references and "
      "URLs are summarized inertly; no kubectl, Helm, cluster request or resource fetch is performed"};
  // Each of these warnings appears only when its counter is not zero, so an ordinary manifest
  // carries just the general note.
  if (summary->secrets != 0) {
    warnings.push_back(std::to_string(summary->secrets) + " Kubernetes Secret resource(s) had data values omitted");
  }
  if (summary->lists != 0) {
    warnings.push_back(std::to_string(summary->lists) + " Kubernetes List object(s) were expanded into resource rows");
  }
  if (summary->non_resource != 0) {
    warnings.push_back(std::to_string(summary->non_resource) +
                       " non-resource top-level YAML field/document line(s) were omitted");
  }
  // The count has to be taken before the rows are moved into the blocks below.
  const std::string count = "Resources: " + std::to_string(summary->rows.size());
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "Kubernetes manifests", {count}, {"Resource", "API version", "Spec shape", "Status / Secret", "Doc"},
      std::move(summary->rows), true);
  FormatNotice notice(sink, std::string("kubernetes"), std::string("Kubernetes manifests"), LabelRule::WhenTitleEmpty,
                      std::string("Kubernetes object identities are rendered inertly; cluster operations and Secret "
                                  "values are not accessed"),
                      warnings);
  // A rendering error is returned in place of the warnings, which reach the caller only on
  // success.
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
