// The "cloudevents" format: CloudEvents 1.0 events in the structured JSON form, one event or a
// batch, each validated against its required context attributes and shown as one row (type,
// id, and a context of source, time, subject and a payload summary). Payloads are measured,
// never decoded or shown; query values in sources are masked; extension values are counted.
#include "api_config/api_config.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "api_config/internal.hpp"
#include "base/json_reader.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// Bounds the file read in convert_cloudevents and is checked again in cloudevents_summary, so text
// passed in directly meets the same limit. The error text there spells the number out, so change
// both together.
constexpr std::uint64_t kCloudEventsMaxInput = 67108864;
// The comparison is strictly greater, so a batch of exactly 100000 events is accepted. The limit
// applies to arrays only.
constexpr std::size_t kCloudEventsMaxEvents = 100000;

// A CloudEvents event carries the four required context attributes as strings.
bool cloudevents_looks_like_event(const JsonValue& event) {
  // Only presence and string type are tested. An empty value or another specversion passes here
  // and is refused during conversion, where the error can name the item and the reason.
  for (const std::string_view name : {"specversion", "type", "source", "id"}) {
    const JsonValue* v = event.member(name);
    if (v == nullptr || !v->is_string()) return false;
  }
  return true;
}

}  // namespace

// Decides in two stages: a head that parses as JSON is judged by its structure alone, and the
// looser text search runs only when parsing fails.
bool sniff_cloudevents(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[') && !h.rest_starts_with('{')) return false;
  const JsonParseResult parsed = parse_json(h.rest());
  if (parsed.value) {
    const JsonValue& root = *parsed.value;
    if (root.is_object()) return cloudevents_looks_like_event(root);
    if (root.is_array()) {
      // Only the first element of a batch is looked at. The emptiness test must stay in front,
      // because front() on an empty vector is undefined.
      return !root.elements.empty() && root.elements.front().is_object() &&
             cloudevents_looks_like_event(root.elements.front());
    }
    return false;
  }
  // Reached when the head does not parse, for instance because it holds only the start of a longer
  // document. The quoted names may stand anywhere and at any depth, but all four are needed.
  return h.has("\"specversion\"") && h.has("\"type\"") && h.has("\"source\"") && h.has("\"id\"");
}

namespace {

// Here n is the one-based position used in messages, so a lone event object is reported as item 1.
// A missing member and one of the wrong type share a message, while an empty string has its own.
Result<std::string> cloudevents_required_string(const JsonValue& event, std::string_view name, std::size_t n) {
  const JsonValue* v = event.member(name);
  if (v == nullptr || !v->is_string()) {
    return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) + " requires string " +
                                 std::string(name));
  }
  if (v->string.empty()) {
    return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) + " " + std::string(name) +
                                 " must not be empty");
  }
  return v->string;
}

// Absence is a success holding an empty optional. A member that is present must be a non-empty
// string, otherwise the error ends the whole conversion.
Result<std::optional<std::string>> cloudevents_optional_string(const JsonValue& event, std::string_view name,
                                                               std::size_t n) {
  const JsonValue* v = event.member(name);
  if (v == nullptr) return std::optional<std::string>();
  if (!v->is_string()) {
    return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) + " " + std::string(name) +
                                 " must be a string");
  }
  if (v->string.empty()) {
    return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) + " " + std::string(name) +
                                 " must not be empty");
  }
  return std::optional<std::string>(v->string);
}

// The first `count` characters of a text, without any mark of the cut.
std::string first_characters(std::string_view text, std::size_t count) {
  // The position moves by whole decoded characters, so the cut never splits a UTF-8 sequence. The
  // count is in characters, so 512 of them may take up to 2048 bytes.
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) at += decode_utf8_at(text, at).length;
  return std::string(text.substr(0, at));
}

// The name stays and the value goes: "token=abc" and a bare "token" both become
// "token=[redacted]". With "=abc" there is no name to keep, so the result is "[redacted]".
std::string redact_query_piece(std::string_view piece) {
  const std::string_view name = piece.substr(0, piece.find('='));
  return name.empty() ? std::string("[redacted]") : std::string(name) + "=[redacted]";
}

// The source as shown: every query value masked; a URL with an authority is shown as its
// authority alone, without a userinfo password, followed by "?…" when it has a query.
std::string source_display(std::string_view source) {
  std::string masked(source);
  if (const std::size_t q = source.find('?'); q != std::string_view::npos) {
    // A fragment ends the query. It is put back unchanged behind the masked pieces, together with
    // its '#'.
    const std::size_t hash = source.find('#', q + 1);
    const std::size_t end = hash == std::string_view::npos ? source.size() : hash;
    const std::string_view query = source.substr(q + 1, end - q - 1);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The end of the query stands in for a missing '&', so the last piece is handled like the
    // others and start then becomes size + 1, which ends the loop. Empty pieces are dropped:
    // "a=1&&b=2" gives "a=[redacted]&b=[redacted]".
    while (start <= query.size()) {
      const std::size_t amp = std::min(query.find('&', start), query.size());
      if (amp > start) pieces.push_back(redact_query_piece(query.substr(start, amp - start)));
      start = amp + 1;
    }
    masked =
        std::string(source.substr(0, q + 1)) + api_config::join_texts(pieces, "&") + std::string(source.substr(end));
  }
  masked = truncate_text_512(first_characters(masked, 512));
  const std::size_t scheme = masked.find("://");
  // A source without "://", such as "/sensors/1?key=abc", keeps its path and is shown as
  // "/sensors/1?key=[redacted]".
  if (scheme == std::string::npos) return masked;
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(masked.find_first_of("/?#", start), masked.size());
  if (end == start) return masked;
  std::string shown = api_config::url_without_password(masked.substr(0, end));
  shown = shown.substr(shown.find("://") + 3);
  if (masked.find('?', end) != std::string::npos) shown += "?\xE2\x80\xA6";
  return truncate_text_512(shown);
}

// Carries everything the page needs from the validation pass to convert_cloudevents_text, which
// moves the parts out one by one.
struct CloudEventsSummary {
  std::vector<std::vector<std::string>> rows;
  std::string paragraph;
  Warnings notes;
};

// Validates and summarizes in one pass. The first bad event returns an error for the whole input,
// so rows collected before it are never shown.
Result<CloudEventsSummary> cloudevents_summary(std::string_view text) {
  if (text.size() > kCloudEventsMaxInput) return ConvertError::limit("CloudEvents JSON exceeds 67108864 bytes");
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      parse_json_under_budget(text, kCloudEventsBudget, "invalid CloudEvents JSON: "));
  // These pointers refer into root, which must stay alive and unchanged until the loop is done.
  // They let a single event and a batch share the same loop.
  std::vector<const JsonValue*> events;
  if (root.is_object()) {
    events.push_back(&root);
  } else if (root.is_array()) {
    if (root.elements.size() > kCloudEventsMaxEvents) {
      return ConvertError::limit("CloudEvents batch exceeds 100000 events");
    }
    if (root.elements.empty()) return ConvertError::invalid("CloudEvents JSON batch must contain at least one event");
    for (const JsonValue& e : root.elements) events.push_back(&e);
  } else {
    return ConvertError::invalid("CloudEvents JSON root must be an event object or batch array");
  }
  // A member whose name is not in this list counts as an extension, so a name added to the
  // validation below belongs here too.
  static constexpr std::string_view kKnown[] = {
      "id", "type", "time", "data", "source", "subject", "dataschema", "specversion", "data_base64", "datacontenttype"};
  CloudEventsSummary out;
  out.rows.reserve(events.size());
  // The sets remove duplicates and give a sorted, stable order in the paragraph. Since other
  // versions return early, "1.0" is the only value that versions can hold.
  std::set<std::string> versions, content_types;
  std::uint64_t with_data = 0, with_base64 = 0, with_schema = 0, extensions = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::size_t n = i + 1;
    const JsonValue& event = *events[i];
    if (!event.is_object()) {
      return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) + " must be an object");
    }
    LQ_ASSIGN_OR_RETURN(const std::string version, cloudevents_required_string(event, "specversion", n));
    if (version != "1.0") {
      return ConvertError::unsupported("CloudEvents specversion '" + version + "' is unsupported (expected 1.0)");
    }
    versions.insert(version);
    LQ_ASSIGN_OR_RETURN(const std::string type, cloudevents_required_string(event, "type", n));
    LQ_ASSIGN_OR_RETURN(const std::string source, cloudevents_required_string(event, "source", n));
    LQ_ASSIGN_OR_RETURN(const std::string id, cloudevents_required_string(event, "id", n));
    std::array<std::string, 3> optional;
    // The order fixes the meaning of the indexes used below: 0 is time, 1 is subject and 2 is
    // datacontenttype. Time is only checked to be a non-empty string, not a valid timestamp.
    const std::array<std::string_view, 3> names = {"time", "subject", "datacontenttype"};
    for (std::size_t k = 0; k < names.size(); ++k) {
      LQ_ASSIGN_OR_RETURN(const std::optional<std::string> v, cloudevents_optional_string(event, names[k], n));
      optional[k] = v ? truncate_text_512(*v) : std::string(api_config::kEmDash);
    }
    // An absent content type has already been replaced by the dash, which must not be listed as if
    // it were a type.
    if (optional[2] != api_config::kEmDash && optional[2] != "(invalid)") content_types.insert(optional[2]);
    const JsonValue* data = event.member("data");
    const JsonValue* base64 = event.member("data_base64");
    std::string payload(api_config::kEmDash);
    if (data != nullptr && base64 != nullptr) {
      return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) +
                                   " cannot contain both data and data_base64");
    }
    if (data != nullptr) {
      api_config::bump_counter(with_data);
      // The size is that of the value written out again in compact form, not of its bytes in the
      // input, so spacing in the source does not change it.
      std::string compact;
      api_config::append_compact_json(compact, *data);
      payload = std::string(api_config::json_type_name(*data)) + "/" + std::to_string(compact.size()) + "B";
    } else if (base64 != nullptr) {
      if (!base64->is_string()) {
        return ConvertError::invalid("CloudEvents batch item " + std::to_string(n) + " data_base64 must be a string");
      }
      api_config::bump_counter(with_base64);
      // This is the length of the encoded text: "AAAA" counts as 4 chars although it stands for 3
      // bytes.
      payload = "base64 (" + std::to_string(base64->string.size()) + " chars)";
    }
    if (event.has_member("dataschema")) {
      // Called only for its error. The value itself is dropped, and the event is counted once it
      // has passed.
      LQ_TRY(cloudevents_optional_string(event, "dataschema", n));
      api_config::bump_counter(with_schema);
    }
    // The total runs over all events, so the same extension name in two events adds 2.
    for (const JsonMember& m : event.members) {
      if (std::find(std::begin(kKnown), std::end(kKnown), m.name) == std::end(kKnown)) {
        api_config::bump_counter(extensions);
      }
    }
    const std::string sep = " \xC2\xB7 ";
    // The order of the third cell must match the header in convert_cloudevents_text: source, time,
    // subject, data. The content type appears only in the paragraph.
    out.rows.push_back({truncate_text_512(type), truncate_text_512(id),
                        source_display(source) + sep + optional[0] + sep + optional[1] + sep + payload});
  }
  const std::vector<std::string> lines = {
      "Events: " + std::to_string(out.rows.size()),
      "Specversion: " + api_config::join_texts(std::vector<std::string>(versions.begin(), versions.end()), ", "),
      "With data: " + std::to_string(with_data),
      "With data_base64: " + std::to_string(with_base64),
      "With dataschema: " + std::to_string(with_schema),
      "Extension attributes: " + std::to_string(extensions),
      "Content types: " +
          (content_types.empty()
               ? std::string(api_config::kEmDash)
               : api_config::join_texts(std::vector<std::string>(content_types.begin(), content_types.end()), ", "))};
  out.paragraph = api_config::join_texts(lines, "\n");
  out.notes = {
      "CloudEvents data/data_base64 payloads are summarized by type and size only; payloads are never decoded, "
      "rendered, executed or sent to a network endpoint",
      "CloudEvents source and dataschema URI values are displayed inertly with query values masked; no URI is "
      "fetched or resolved"};
  if (extensions > 0) {
    out.notes.push_back(std::to_string(extensions) +
                        " CloudEvents extension attribute(s) were counted but their values were omitted");
  }
  return out;
}

}  // namespace

ConvertResult convert_cloudevents(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kCloudEventsMaxInput, "CloudEvents JSON input",
                                                  "CloudEvents JSON must be UTF-8 JSON: "));
  return convert_cloudevents_text(text, options, sink);
}

// Works on text already in memory. Validation finishes before the first block is built, so invalid
// input never reaches the renderer.
ConvertResult convert_cloudevents_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(CloudEventsSummary summary, cloudevents_summary(text));
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"CloudEvents JSON", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(summary.paragraph)}});
  Table table;
  table.header = {"Type", "ID", "Context (source \xC2\xB7 time \xC2\xB7 subject \xC2\xB7 data)"};
  table.alignments.assign(3, ColumnAlignment::Left);
  table.rows = std::move(summary.rows);
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  FormatNotice notice(sink, std::string("cloudevents"), std::string("CloudEvents JSON"), LabelRule::WhenTitleEmpty,
                      std::string("CloudEvents envelope metadata is rendered inertly; data, extension values, and "
                                  "external schemas are not displayed or resolved"),
                      summary.notes);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  // The notes are moved out last because the notice above is built from them. A member of a local
  // is not moved implicitly on return, so without std::move it would be copied.
  return std::move(summary.notes);
}

}  // namespace lq
