// The "otlp-json" format: OpenTelemetry exports in their JSON encoding, one row per
// instrumentation scope with its signal count. Attribute values, bodies, identifiers and
// payloads are never read into a cell; nothing is sent anywhere.
#include "json_data/json_data.hpp"

#include <array>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::parse_rest;

using json_data::bump;
using json_data::kEmDash;

// Turns a parsed OpenTelemetry export into a table of scope rows plus document-wide counts.
// sniff_otlp_json recognises the input from its head; convert_otlp_json parses the whole input,
// walks kOtlpSignals in table order and passes each resource item to otlp_resource_rows, which
// appends rows and adds to one shared OtlpTally. Rendering starts only after every signal has been
// walked, so a malformed item ends the conversion before render_stamped is called. A document may
// mix signals, and its rows then follow the table's order rather than the document's.
bool is_non_empty_array(const JsonValue* v) { return is_array(v) && !v->elements.empty(); }

// The two numbers are repeated in the message texts, so a changed limit needs its wording changed
// with it.
const JsonWalkLimits kOtlpLimits{"OTLP JSON nesting exceeds 100 levels", "OTLP JSON contains more than 300000 values",
                                 "OTLP JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kOtlpStamp{
    "otlp-json", "OpenTelemetry OTLP JSON",
    "OTLP JSON signal and scope metadata is rendered inertly; attribute values, log bodies and telemetry links are "
    "not displayed or exported"};

enum class OtlpKind { Traces, Metrics, Logs, Profiles };

// One signal's member names and messages.
struct OtlpSignal {
  OtlpKind kind;
  std::string_view resource_array, scope_array, signal_list, word;
};
// The order here is the order of the output rows. The names are used both to look up members and
// to word the errors. A new signal also needs a case in the switch of otlp_resource_rows and an
// entry in the separate name list of sniff_otlp_json.
constexpr OtlpSignal kOtlpSignals[] = {
    {OtlpKind::Traces, "resourceSpans", "scopeSpans", "spans", "traces"},
    {OtlpKind::Metrics, "resourceMetrics", "scopeMetrics", "metrics", "metrics"},
    {OtlpKind::Logs, "resourceLogs", "scopeLogs", "logRecords", "logs"},
    {OtlpKind::Profiles, "resourceProfiles", "scopeProfiles", "profiles", "profiles"},
};

// Totals for the whole document, passed by reference through every resource item. The rows are
// moved out for rendering at the end, so anything derived from them has to be computed before
// that.
struct OtlpTally {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t resources = 0, spans = 0, metrics = 0, data_points = 0, log_records = 0, profiles = 0, attributes = 0;
};

// A missing or non-object holder counts as zero, which makes `resource` and `scope` optional.
// Entries are counted, not distinct keys.
std::uint64_t attributes_length(const JsonValue* holder) {
  if (holder == nullptr || !holder->is_object()) return 0;
  return json_data::array_length(*holder, "attributes");
}

// The first "service.name" entry decides and the search stops there. A string value is shown, cut
// by truncate_text_256; a value of another type, such as {"intValue": "7"}, gives "(set)", which
// tells it apart from the dash for no such attribute.
std::string otlp_service_label(const JsonValue* resource) {
  if (resource == nullptr || !resource->is_object()) return std::string(kEmDash);
  const JsonValue* attributes = resource->member("attributes");
  if (attributes == nullptr || !attributes->is_array()) return std::string(kEmDash);
  for (const JsonValue& entry : attributes->elements) {
    if (!json_data::is_string_equal(entry.member("key"), "service.name")) continue;
    const JsonValue* value = entry.member("value");
    const JsonValue* text = value != nullptr ? value->member("stringValue") : nullptr;
    return text != nullptr && text->is_string() ? truncate_text_256(text->string) : "(set)";
  }
  return std::string(kEmDash);
}

// Name "http" with version "1.2" gives "http 1.2"; an empty or non-string version adds nothing.
// The cut comes after joining, so it covers both parts together.
std::string otlp_scope_label(const JsonValue* scope) {
  if (scope == nullptr || !scope->is_object()) return std::string(kEmDash);
  std::string label = json_data::string_or(*scope, "name", kEmDash);
  if (const JsonValue* version = scope->member("version");
      version != nullptr && version->is_string() && !version->string.empty()) {
    label += ' ';
    label += version->string;
  }
  return truncate_text_256(label);
}

// Adds up the lengths of the `member` arrays over all entries. An empty `holder` means the array
// sits directly on the entry, otherwise one object deeper: for holder "gauge", an entry {"gauge":
// {"dataPoints": [a, b]}} adds 2. Entries that are not objects add nothing here, although the
// caller's entry count includes them.
std::uint64_t member_list_sum(const JsonValue& list, std::string_view holder, std::string_view member) {
  std::uint64_t sum = 0;
  for (const JsonValue& e : list.elements) {
    if (!e.is_object()) continue;
    if (holder.empty()) {
      bump(sum, json_data::array_length(e, member));
    } else if (const JsonValue* h = e.member(holder); h != nullptr && h->is_object()) {
      bump(sum, json_data::array_length(*h, member));
    }
  }
  return sum;
}

// Adds one resource item to the tally. An error can leave the tally partly updated, which does no
// harm because the caller then abandons the whole conversion.
Status otlp_resource_rows(const OtlpSignal& signal, const JsonValue& item, OtlpTally& tally) {
  const std::string a(signal.resource_array), b(signal.scope_array), d(signal.signal_list);
  if (!item.is_object()) return ConvertError::invalid("OTLP " + a + " item must be an object");
  bump(tally.resources);
  const bool profiles = signal.kind == OtlpKind::Profiles;
  // Profiles are left out of the attribute total, both here and for the scope below.
  if (!profiles) bump(tally.attributes, attributes_length(item.member("resource")));
  const std::string service = otlp_service_label(item.member("resource"));
  const JsonValue* scopes = item.member(signal.scope_array);
  // The array must be present but may be empty: "scopeSpans": [] counts the resource and adds no
  // row. An empty signal list further down does add a row, with count 0.
  if (scopes == nullptr || !scopes->is_array()) {
    return ConvertError::invalid("OTLP " + a + " item requires " + b + " array");
  }
  for (const JsonValue& scope_item : scopes->elements) {
    if (!scope_item.is_object()) return ConvertError::invalid("OTLP " + b + " item must be an object");
    const JsonValue* list = scope_item.member(signal.signal_list);
    if (list == nullptr || !list->is_array()) {
      return ConvertError::invalid("OTLP " + b + " item requires " + d + " array");
    }
    const std::uint64_t n = list->elements.size();
    std::string structure;
    switch (signal.kind) {
      case OtlpKind::Traces:
        bump(tally.spans, n);
        // Events and links are arrays on the span itself, hence the empty holder. Two spans with 2
        // and 1 events and no links give "events 3 · links 0 · attrs omitted".
        structure = "events " + std::to_string(member_list_sum(*list, "", "events")) + " \u00B7 links " +
                    std::to_string(member_list_sum(*list, "", "links")) + " \u00B7 attrs omitted";
        break;
      case OtlpKind::Metrics: {
        bump(tally.metrics, n);
        std::uint64_t points = 0;
        // The list is scanned once for each data kind, and a metric adds points only under the
        // kinds it holds. A gauge with 2 points and a sum with 1 give 3.
        for (const std::string_view kind : {"gauge", "sum", "histogram", "exponentialHistogram", "summary"}) {
          bump(points, member_list_sum(*list, kind, "dataPoints"));
        }
        bump(tally.data_points, points);
        structure = "data points " + std::to_string(points) + " \u00B7 attrs omitted";
        break;
      }
      case OtlpKind::Logs:
        bump(tally.log_records, n);
        structure = "body omitted \u00B7 attrs omitted";
        break;
      case OtlpKind::Profiles:
        bump(tally.profiles, n);
        structure = "profile payload omitted";
        break;
    }
    if (!profiles) bump(tally.attributes, attributes_length(scope_item.member("scope")));
    // The service label was worked out once for the resource and is copied into each of its scope
    // rows, while `structure` is new for each scope and can be moved.
    tally.rows.push_back({std::string(signal.word), service, otlp_scope_label(scope_item.member("scope")),
                          std::to_string(n), std::move(structure)});
  }
  return ok_status();
}

}  // namespace

// Works in two stages, because the head may hold a complete document or only the start of one.
bool sniff_otlp_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  static constexpr std::array<std::string_view, 4> kSignals = {"resourceSpans", "resourceMetrics", "resourceLogs",
                                                               "resourceProfiles"};
  // A head that parses gives a final answer: {"resourceSpans": []} is refused here. Falling
  // through to the text search would accept it on the name alone.
  if (const auto v = parse_rest(h)) {
    for (const std::string_view name : kSignals) {
      if (is_non_empty_array(v->member(name))) return true;
    }
    return false;
  }
  for (const std::string_view name : kSignals) {
    // The quotes are part of the search, so the name has to appear as a whole JSON string and not
    // inside a longer word.
    if (h.has("\"" + std::string(name) + "\"")) return true;
  }
  return false;
}

ConvertResult convert_otlp_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "OTLP JSON input",
                                                "OTLP JSON must be UTF-8 JSON: ", kOtlpLimits, "invalid OTLP JSON: "));
  if (!root.is_object()) return ConvertError::invalid("OTLP JSON root must be an object");
  OtlpTally tally;
  // An absent signal is skipped, but one that is present with another type than array is an error.
  for (const OtlpSignal& signal : kOtlpSignals) {
    const JsonValue* items = root.member(signal.resource_array);
    if (items == nullptr) continue;
    if (!items->is_array())
      return ConvertError::invalid("OTLP " + std::string(signal.resource_array) + " must be an array");
    for (const JsonValue& item : items->elements) LQ_TRY(otlp_resource_rows(signal, item, tally));
  }
  // Reached for absent signals, for empty resource arrays and for resources whose scope arrays are
  // all empty.
  if (tally.rows.empty()) {
    return ConvertError::invalid(
        "OTLP JSON requires a non-empty resourceSpans, resourceMetrics, resourceLogs or resourceProfiles array");
  }
  // Has to be built before tally.rows is moved into the table, or the row count would be read from
  // a moved-from vector.
  const std::vector<std::string> lines = {"Rows: " + std::to_string(tally.rows.size()),
                                          "Resources: " + std::to_string(tally.resources),
                                          "Spans: " + std::to_string(tally.spans),
                                          "Metrics: " + std::to_string(tally.metrics),
                                          "Data points: " + std::to_string(tally.data_points),
                                          "Log records: " + std::to_string(tally.log_records),
                                          "Profiles: " + std::to_string(tally.profiles),
                                          "Attribute keys: " + std::to_string(tally.attributes)};
  Warnings warnings = {
      "OTLP attribute values, log bodies, trace/span IDs, exemplars, links, schema URLs and instrumentation "
      "payloads are omitted; no collector, endpoint, exporter or network operation runs",
      "OTLP JSON uses the protobuf JSON camelCase field names and bounded traversal; numeric timestamps and values "
      "are counted but not interpreted"};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "OpenTelemetry OTLP JSON", lines, {"Sig", "Svc", "Scope", "N", "Structure"}, std::move(tally.rows));
  return json_data::render_stamped(std::move(blocks), kOtlpStamp, std::move(warnings), sink, options);
}

}  // namespace lq
