// The "har" format: an HTTP archive as one row per recorded entry (method, URL with
// secret-looking query values masked and any userinfo password left out, status and MIME
// type, body sizes, time). Headers, cookies, bodies, timings and every other member are never
// read; nothing is fetched or replayed.
#include "api_config/api_config.hpp"

#include <cmath>
#include <cstdio>

#include "api_config/internal.hpp"
#include "base/ascii.hpp"
#include "base/query_redaction.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// Input cap in bytes (128 MiB), applied twice: to the file read, and again to the text's size, so
// a caller that enters with text directly meets it too. The refusal message spells the number out,
// so the two must change together.
constexpr std::uint64_t kHarMaxInput = 134217728;
// Counts the elements of `entries` as they stand in the JSON, including those that later yield no
// row.
constexpr std::size_t kHarMaxEntries = 200000;

// Two decimals, so 12.5 becomes "12.50". Negative, infinite and NaN values give "-", which serves
// both a single entry's cell and the total line.
std::string format_har_millis(double value) {
  if (!std::isfinite(value) || value < 0) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

// The name decides: without a non-empty name the result is empty even when a version is present,
// and the caller then leaves the Creator line out. Name "X" with version "1.2" gives "X 1.2";
// without a version, just "X".
std::string format_har_creator(const JsonValue* creator) {
  if (creator == nullptr || !creator->is_object()) return {};
  const std::string* name = api_config::string_member(*creator, "name");
  if (name == nullptr || name->empty()) return {};
  const std::string* version = api_config::string_member(*creator, "version");
  return version != nullptr && !version->empty() ? *name + " " + *version : *name;
}

// An integer that fits a signed 64-bit number, in decimal.
std::optional<std::string> har_integer(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  // Negative numbers pass, so a recorded size of -1 is shown as "-1" and counts as a present
  // value, not as a missing one.
  if (v->number_kind == JsonValue::NumberKind::Signed) return std::to_string(v->signed_number);
  if (v->number_kind == JsonValue::NumberKind::Unsigned && v->unsigned_number <= INT64_MAX) {
    return std::to_string(v->unsigned_number);
  }
  // Floats and unsigned values above INT64_MAX end here, and the callers treat them like an absent
  // member.
  return std::nullopt;
}

double har_number(const JsonValue* v) {
  // A missing or non-numeric time counts as 0: the row shows "0.00" and the total is unchanged.
  if (v == nullptr || !v->is_number()) return 0;
  switch (v->number_kind) {
    case JsonValue::NumberKind::Unsigned: return static_cast<double>(v->unsigned_number);
    case JsonValue::NumberKind::Signed: return static_cast<double>(v->signed_number);
    case JsonValue::NumberKind::Float: return v->float_number;
  }
  return 0;
}

}  // namespace

// A text probe and not a parse, since a head may stop in the middle of the document. The three
// quoted names may stand anywhere in it, at any nesting, but all must occur within the head.
bool sniff_har(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"log\"") && h.has("\"entries\"") && h.has("\"version\"");
}

ConvertResult convert_har(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, api_config::read_utf8_input(input_path, options, kHarMaxInput,
                                                                          "HAR input", "HAR input must be UTF-8: "));
  return convert_har_text(text, options, sink);
}

ConvertResult convert_har_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // Checked before parsing, so an oversized text costs no parse work.
  if (text.size() > kHarMaxInput) return ConvertError::limit("HAR input exceeds 134217728 bytes");
  LQ_ASSIGN_OR_RETURN(const JsonValue root, parse_json_under_budget(text, kHarBudget, "invalid HAR JSON: "));
  if (!root.is_object()) return ConvertError::invalid("HAR root must be an object");
  const JsonValue* log = api_config::object_member(root, "log");
  if (log == nullptr) return ConvertError::invalid("HAR root requires a log object");
  const std::string* version = api_config::string_member(*log, "version");
  if (version == nullptr) return ConvertError::invalid("HAR log requires a version string");
  const JsonValue* entries = api_config::array_member(*log, "entries");
  if (entries == nullptr) return ConvertError::invalid("HAR log requires an entries array");
  if (entries->elements.size() > kHarMaxEntries) return ConvertError::limit("HAR entries exceed 200000");
  const std::string creator = format_har_creator(log->member("creator"));
  const JsonValue* pages = api_config::array_member(*log, "pages");
  std::vector<std::vector<std::string>> rows;
  // An upper bound: elements that are not objects get no row.
  rows.reserve(entries->elements.size());
  // Both run across all entries and feed the closing warnings; `masked` is handed to the URL
  // redaction of each entry.
  std::uint64_t masked = 0, omitted = 0;
  double total = 0;
  for (const JsonValue& entry : entries->elements) {
    // A non-object element is skipped silently and is missing from the "Entries" line, whereas an
    // object without a request fails the whole conversion.
    if (!entry.is_object()) continue;
    const JsonValue* request = api_config::object_member(entry, "request");
    if (request == nullptr) return ConvertError::invalid("HAR entry is missing request object");
    const JsonValue* response = api_config::object_member(entry, "response");
    const std::string* method = api_config::string_member(*request, "method");
    const std::string* url = api_config::string_member(*request, "url");
    std::string url_cell = url != nullptr ? redact_url_query(api_config::url_without_password(*url), masked)
                                          : std::string("(missing URL)");
    std::string status = "-";
    std::string mime;
    std::string response_bytes = "-";
    // A response is optional; without one the status and response size keep "-" and the MIME type
    // stays empty.
    if (response != nullptr) {
      if (std::optional<std::string> s = har_integer(response->member("status"))) status = *s;
      const JsonValue* content = api_config::object_member(*response, "content");
      if (content != nullptr) {
        if (const std::string* m = api_config::string_member(*content, "mimeType")) mime = *m;
      }
      // The content's own size wins, and the response's bodySize is used only when that is absent
      // or no fitting integer. With content size 1200 and bodySize 300 the cell shows 1200.
      std::optional<std::string> size = content != nullptr ? har_integer(content->member("size")) : std::nullopt;
      if (!size) size = har_integer(response->member("bodySize"));
      if (size) response_bytes = *size;
    }
    const std::string request_bytes = har_integer(request->member("bodySize")).value_or("-");
    // Counts entries, not bodies: one with both postData and content adds 1. The mere presence of
    // the member is enough, whatever it holds.
    if (request->has_member("postData") || (response != nullptr && response->has_member("content"))) {
      api_config::bump_counter(omitted);
    }
    const double time = har_number(entry.member("time"));
    // One infinite or NaN time would spoil the sum and turn the total line into "-".
    if (std::isfinite(time)) total += time;
    // The cell order must match the column titles passed to `summary_blocks` below. Status 200
    // with "text/html" gives "200 text/html"; an unknown request size with a 1200-byte response
    // gives "- / 1200".
    rows.push_back({method != nullptr ? ascii_upper(*method) : std::string("?"), std::move(url_cell),
                    mime.empty() ? status : status + " " + mime, request_bytes + " / " + response_bytes,
                    format_har_millis(time)});
  }
  // The row count has to be taken here, before `rows` is moved into the blocks.
  std::vector<std::string> lines = {"HAR version: " + *version, "Entries: " + std::to_string(rows.size()),
                                    "Pages: " + std::to_string(pages != nullptr ? pages->elements.size() : 0)};
  if (!creator.empty()) lines.push_back("Creator: " + creator);
  lines.push_back("Total recorded time: " + format_har_millis(total) + " ms");
  Warnings warnings = {
      "HAR may contain privacy/security-sensitive data; headers, cookies, request bodies, response "
      "bodies and query values with secret-like names are omitted or masked",
      "HAR URLs are displayed only and are never fetched or replayed"};
  if (masked > 0) warnings.push_back(std::to_string(masked) + " HAR URL query value(s) were masked");
  if (omitted > 0) {
    warnings.push_back(std::to_string(omitted) + (omitted == 1 ? " HAR entry" : " HAR entries") +
                       " had request or response body data omitted");
  }
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "HAR network archive", lines, {"Method", "URL", "Status / MIME", "Req / resp bytes", "Time ms"}, std::move(rows),
      true);
  // Built once the warnings are complete, because it receives the list here; the same list is the
  // function's result on success.
  FormatNotice notice(sink, std::string("har"), std::string("HAR network archive"), LabelRule::WhenTitleEmpty,
                      std::string("HAR request and response metadata are rendered safely; headers, cookies and bodies "
                                  "are omitted"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
