// The "ocel-json" format: OCEL 2.0 object-centric event logs in JSON, checked for their
// structure and listed as event types, object types, events and objects with their counts.
// Attribute values, qualifiers and related object ids are never shown.
#include "json_data/json_data.hpp"

#include <string>
#include <utility>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::is_array;
using json_data::kEmDash;
using json_data::parse_rest;

// Bounds the sum of the four top-level arrays; attributes and relationships nested in their items
// are not part of it.
constexpr std::uint64_t kOcelMaxNodes = 100000;

// The messages repeat the numeric limits that follow them, so the two must be changed together.
const JsonWalkLimits kOcelLimits{"OCEL JSON nesting exceeds 100 levels", "OCEL JSON contains more than 300000 values",
                                 "OCEL JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kOcelStamp{
    "ocel-json", "OCEL 2.0 JSON",
    "OCEL 2.0 event and object metadata is rendered inertly; attribute values, qualifiers and external references "
    "are not displayed or resolved"};

// Filled by the row functions in the order they are called. Each row has five cells to match the
// table header, and the counters feed the summary lines above the table.
struct OcelTally {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t event_types = 0, object_types = 0, events = 0, objects = 0, event_attributes = 0, object_attributes = 0,
                event_relations = 0, object_relations = 0;
};

// The pointer returned leads into `root`, which must outlive it. A missing member and one of
// another kind get the same message; an empty array is accepted.
Result<const JsonValue*> ocel_required_array(const JsonValue& root, std::string_view name) {
  const JsonValue* v = root.member(name);
  if (v == nullptr || !v->is_array())
    return ConvertError::invalid("OCEL JSON requires " + std::string(name) + " array");
  return v;
}

// The view returned borrows the string inside `object`, so the parsed document must stay alive
// while it is used. `p` is a position counted from 1 for the message, as in "OCEL event 3 requires
// string time".
Result<std::string_view> ocel_required_string(const JsonValue& object, std::string_view name, std::string_view kind,
                                              std::size_t p) {
  const JsonValue* v = object.member(name);
  const std::string where = std::string(kind) + " " + std::to_string(p) + " ";
  if (v == nullptr || !v->is_string())
    return ConvertError::invalid("OCEL " + where + "requires string " + std::string(name));
  if (v->string.empty()) return ConvertError::invalid("OCEL " + where + std::string(name) + " must not be empty");
  return std::string_view(v->string);
}

// Treats the member as optional: when it is absent the count is 0 and `*out` is an empty list, so
// callers can loop without a null check. Only the array itself is checked here, not its elements.
Result<std::size_t> ocel_list_member(const JsonValue& object, std::string_view name, std::string_view kind,
                                     std::size_t p, const std::vector<JsonValue>** out) {
  // Static because `*out` may still point to it after the function returns.
  static const std::vector<JsonValue> kNone;
  *out = &kNone;
  const JsonValue* v = object.member(name);
  if (v == nullptr) return std::size_t{0};
  if (!v->is_array()) {
    return ConvertError::invalid("OCEL " + std::string(kind) + " " + std::to_string(p) + " " + std::string(name) +
                                 " must be an array");
  }
  *out = &v->elements;
  return v->elements.size();
}

// `p` is the position of the type, not of the attribute, so in a message about a bad attribute the
// number tells which type holds it.
Result<std::size_t> ocel_type_attributes(const JsonValue& type, std::string_view kind, std::size_t p) {
  const JsonValue* list = type.member("attributes");
  if (list == nullptr) return std::size_t{0};
  const std::string where = std::string(kind) + " " + std::to_string(p);
  if (!list->is_array()) return ConvertError::invalid("OCEL " + where + " attributes must be an array");
  for (const JsonValue& a : list->elements) {
    if (!a.is_object()) return ConvertError::invalid("OCEL " + where + " attribute must be an object");
    LQ_TRY(ocel_required_string(a, "name", "attribute", p));
    LQ_ASSIGN_OR_RETURN(const std::string_view t, ocel_required_string(a, "type", "attribute", p));
    // These five names are matched exactly, case included. Another name, such as "Integer", ends
    // the conversion as unsupported rather than invalid.
    if (t != "string" && t != "time" && t != "integer" && t != "float" && t != "boolean") {
      return ConvertError::unsupported("OCEL attribute type '" + std::string(t) + "' is unsupported");
    }
  }
  return list->elements.size();
}

// Requires a non-empty objectId but does not look it up among the objects, so a relationship to an
// id that is not in the log still passes and is counted.
Status check_ocel_relationship(const JsonValue& relation, std::string_view kind, std::size_t p) {
  if (!relation.is_object()) {
    return ConvertError::invalid("OCEL " + std::string(kind) + " " + std::to_string(p) + " must be an object");
  }
  LQ_TRY(ocel_required_string(relation, "objectId", kind, p));
  return ok_status();
}

// Serves both type arrays. `array` names the list when an item is not an object, `kind` names the
// item in the other errors, and `row_kind` is the text of the first column. `counter` is a field
// of `tally`, chosen by the caller.
Status ocel_type_rows(const JsonValue& list, std::string_view kind, std::string_view array, std::string_view row_kind,
                      std::uint64_t& counter, OcelTally& tally) {
  for (std::size_t i = 0; i < list.elements.size(); ++i) {
    const JsonValue& type = list.elements[i];
    const std::size_t p = i + 1;
    if (!type.is_object()) {
      return ConvertError::invalid("OCEL " + std::string(array) + " item " + std::to_string(p) + " must be an object");
    }
    LQ_ASSIGN_OR_RETURN(const std::string_view name, ocel_required_string(type, "name", kind, p));
    LQ_ASSIGN_OR_RETURN(const std::size_t attributes, ocel_type_attributes(type, kind, p));
    // Counted only after the checks, so the counter and the rows stay in step.
    bump(counter);
    // A type has neither a type of its own nor relationships, so dashes fill those two cells.
    tally.rows.push_back({std::string(row_kind), truncate_text_512(name), std::string(kEmDash),
                          std::to_string(attributes) + " attrs", std::string(kEmDash)});
  }
  return ok_status();
}

// The attributes and relationships of one event or object: their numbers, the relationships
// checked.
Result<std::pair<std::size_t, std::size_t>> ocel_members(const JsonValue& item, std::string_view kind,
                                                         std::string_view relation_kind, std::size_t p) {
  const std::vector<JsonValue>* attributes = nullptr;
  const std::vector<JsonValue>* relations = nullptr;
  LQ_ASSIGN_OR_RETURN(const std::size_t a, ocel_list_member(item, "attributes", kind, p, &attributes));
  LQ_ASSIGN_OR_RETURN(const std::size_t r, ocel_list_member(item, "relationships", kind, p, &relations));
  // `relations` is set by ocel_list_member even when the member is absent, so it can be
  // dereferenced here. Attributes get no such loop: they are counted without a look at their
  // contents.
  for (const JsonValue& relation : *relations) LQ_TRY(check_ocel_relationship(relation, relation_kind, p));
  // Callers rely on this order: first the attributes, second the relationships.
  return std::pair<std::size_t, std::size_t>{a, r};
}

// The first bad item ends the whole conversion, so no partial table is produced.
Status ocel_event_rows(const JsonValue& list, OcelTally& tally) {
  for (std::size_t i = 0; i < list.elements.size(); ++i) {
    const JsonValue& e = list.elements[i];
    const std::size_t p = i + 1;
    if (!e.is_object()) return ConvertError::invalid("OCEL events item " + std::to_string(p) + " must be an object");
    LQ_ASSIGN_OR_RETURN(const std::string_view id, ocel_required_string(e, "id", "event", p));
    LQ_ASSIGN_OR_RETURN(const std::string_view type, ocel_required_string(e, "type", "event", p));
    // The time has to be a non-empty string but is not parsed as a date; it goes into the row as
    // written, cut only by length.
    LQ_ASSIGN_OR_RETURN(const std::string_view time, ocel_required_string(e, "time", "event", p));
    LQ_ASSIGN_OR_RETURN(const auto counts, ocel_members(e, "event", "event relationship", p));
    bump(tally.events);
    bump(tally.event_attributes, counts.first);
    bump(tally.event_relations, counts.second);
    tally.rows.push_back(
        {"event", truncate_text_512(id), truncate_text_512(type), truncate_text_512(time),
         "attrs " + std::to_string(counts.first) + " \u00B7 objects " + std::to_string(counts.second)});
  }
  return ok_status();
}

// Unlike events, objects need no time, so their fourth column carries the attribute count and the
// fifth only the relationships.
Status ocel_object_rows(const JsonValue& list, OcelTally& tally) {
  for (std::size_t i = 0; i < list.elements.size(); ++i) {
    const JsonValue& o = list.elements[i];
    const std::size_t p = i + 1;
    if (!o.is_object()) return ConvertError::invalid("OCEL objects item " + std::to_string(p) + " must be an object");
    LQ_ASSIGN_OR_RETURN(const std::string_view id, ocel_required_string(o, "id", "object", p));
    LQ_ASSIGN_OR_RETURN(const std::string_view type, ocel_required_string(o, "type", "object", p));
    LQ_ASSIGN_OR_RETURN(const auto counts, ocel_members(o, "object", "object relationship", p));
    bump(tally.objects);
    bump(tally.object_attributes, counts.first);
    bump(tally.object_relations, counts.second);
    tally.rows.push_back({"object", truncate_text_512(id), truncate_text_512(type),
                          std::to_string(counts.first) + " attrs", "objects " + std::to_string(counts.second)});
  }
  return ok_status();
}

}  // namespace

bool sniff_ocel_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // When the head parses, the structure alone decides, and a file with one of the four arrays
  // missing is turned down.
  if (const auto v = parse_rest(h)) {
    return v->is_object() && is_array(v->member("eventTypes")) && is_array(v->member("events")) &&
           is_array(v->member("objectTypes")) && is_array(v->member("objects"));
  }
  // Reached when the head does not parse, for instance because it is cut off. The quotes are part
  // of the search, so "events" does not match inside a longer key.
  return h.has("\"eventTypes\"") && h.has("\"events\"") && h.has("\"objectTypes\"") && h.has("\"objects\"");
}

ConvertResult convert_ocel_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // `root` owns all the values; the four list pointers below and the views taken from them are
  // valid only while it lives.
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "OCEL JSON input",
                                                "OCEL JSON must be UTF-8 JSON: ", kOcelLimits, "invalid OCEL JSON: "));
  if (!root.is_object()) return ConvertError::invalid("OCEL JSON root must be an object");
  LQ_ASSIGN_OR_RETURN(const JsonValue* event_types, ocel_required_array(root, "eventTypes"));
  LQ_ASSIGN_OR_RETURN(const JsonValue* events, ocel_required_array(root, "events"));
  LQ_ASSIGN_OR_RETURN(const JsonValue* object_types, ocel_required_array(root, "objectTypes"));
  LQ_ASSIGN_OR_RETURN(const JsonValue* objects, ocel_required_array(root, "objects"));
  // The sum is checked before any row is built: 60000 events and 40000 objects pass, one more item
  // fails.
  std::uint64_t nodes = 0;
  for (const JsonValue* list : {event_types, events, object_types, objects}) bump(nodes, list->elements.size());
  if (nodes > kOcelMaxNodes) return ConvertError::limit("OCEL nodes exceed 100000");
  OcelTally tally;
  // These calls fix the order of the table: event types, object types, events, objects. They also
  // decide which error is reported when several items are bad.
  LQ_TRY(ocel_type_rows(*event_types, "event type", "eventTypes", "event-type", tally.event_types, tally));
  LQ_TRY(ocel_type_rows(*object_types, "object type", "objectTypes", "object-type", tally.object_types, tally));
  LQ_TRY(ocel_event_rows(*events, tally));
  LQ_TRY(ocel_object_rows(*objects, tally));
  // Four arrays that are present but empty get this far and are refused here.
  if (tally.rows.empty()) return ConvertError::invalid("OCEL JSON contains no event, object or type rows");
  const std::vector<std::string> lines = {
      "Event types: " + std::to_string(tally.event_types),
      "Object types: " + std::to_string(tally.object_types),
      "Events: " + std::to_string(tally.events),
      "Objects: " + std::to_string(tally.objects),
      "Event attributes: " + std::to_string(tally.event_attributes),
      "Object attributes: " + std::to_string(tally.object_attributes),
      "Event\u2192object relationships: " + std::to_string(tally.event_relations),
      "Object\u2192object relationships: " + std::to_string(tally.object_relations)};
  Warnings warnings = {
      "OCEL attribute values, qualifiers, object IDs in relationship payloads, timestamps beyond their inert text, "
      "URLs and external resources are omitted; no process-mining discovery, filtering or execution runs",
      "OCEL 2.0 JSON arrays and relationship counts are bounded; event/object type names are shown as labels without "
      "dereferencing or semantic evaluation"};
  // The rows are moved out of the tally, so the check for empty rows has to come earlier.
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "OCEL 2.0 JSON", lines, {"Kind", "ID / name", "Type", "Time / attrs", "Relations"}, std::move(tally.rows));
  return json_data::render_stamped(std::move(blocks), kOcelStamp, std::move(warnings), sink, options);
}

}  // namespace lq
