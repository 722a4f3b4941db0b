// The "iiif" format: IIIF Presentation manifests and collections (API 2 and 3), one row per
// range and canvas (or collection member) with labels, sizes and counts. Identifiers,
// services, image bodies and metadata values are never shown; nothing is fetched.
#include "json_data/json_data.hpp"

#include <string>
#include <string_view>

#include <algorithm>

#include "base/json_reader.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::kEmDash;

// The root sits at depth 0 and the check is "greater than", so a value at depth 100 still passes
// and one at 101 is refused.
constexpr std::size_t kIiifMaxDepth = 100;
constexpr std::uint64_t kIiifMaxValues = 300000;
constexpr std::size_t kIiifMaxRows = 200000;
constexpr std::uint64_t kIiifMaxCanvases = 100000;
constexpr std::uint64_t kIiifMaxAnnotations = 300000;

constexpr json_data::PageStamp kIiifStamp{
    "iiif", "IIIF Presentation manifest",
    "IIIF manifest and Canvas metadata is rendered inertly; IDs, image services and external resources are not "
    "resolved or fetched"};

// Filled by convert_iiif and the row helpers. The counters cover the whole document and saturate
// through bump instead of wrapping. What counts as painted depends on the API version: version 2
// takes each entry of a canvas's images, version 3 the painting annotations whose body is an
// Image.
struct IiifSummary {
  std::string version;
  std::string type;
  std::string label;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t canvases = 0, painted = 0, annotations = 0, ranges = 0, metadata = 0;
};

// One "://" anywhere replaces the whole text, not just the address in it. The search comes before
// the cut, so an address that starts past byte 512 is still noticed.
std::string iiif_cut(std::string text) {
  if (text.find("://") != std::string::npos) return "[URL omitted]";
  return text.size() > 512 ? truncate_text_512(text) : text;
}

// Recursion is bounded by the value check, which held the document to 100 levels.
std::string iiif_label_text(const JsonValue* v, std::string_view fallback) {
  // The fallback stands in for an absent label. A label that is present but empty, such as "" or
  // {}, comes back as an empty string.
  if (v == nullptr) return std::string(fallback);
  switch (v->kind) {
    case JsonValue::Kind::String: return iiif_cut(v->string);
    case JsonValue::Kind::Array: {
      std::string joined;
      // Each part has already been through iiif_cut, so an address in one part leaves its
      // neighbours readable: ["Map", "", "Plan"] gives "Map / Plan", the empty part adding no
      // separator. The joined text is cut once more because many short parts can add up to a long
      // one.
      for (const JsonValue& e : v->elements) {
        const std::string part = iiif_label_text(&e, "");
        if (part.empty()) continue;
        if (!joined.empty()) joined += " / ";
        joined += part;
      }
      return iiif_cut(std::move(joined));
    }
    case JsonValue::Kind::Object:
      // A language map yields its first member, whatever the key: {"en": ["Map"], "fr": ["Carte"]}
      // gives "Map". Other languages are not shown.
      return iiif_cut(v->members.empty() ? std::string() : iiif_label_text(&v->members.front().value, ""));
    // Null, booleans and numbers are shown as JSON text, so a label of 5 reads "5", and an
    // explicit null does not turn into the fallback.
    default: {
      std::string text;
      summary_kit::append_compact_json(text, *v);
      return iiif_cut(std::move(text));
    }
  }
}

// Walks the tree depth first with one counter shared by all branches, so the value limit applies
// to the document as a whole. The caller starts it at depth 0 with a zero counter. The first
// refusal ends the walk, as LQ_TRY passes it up through each level.
Status check_iiif_value(const JsonValue& v, std::size_t depth, std::uint64_t& counter) {
  if (depth > kIiifMaxDepth) return ConvertError::limit("IIIF JSON depth exceeds 100");
  bump(counter);
  if (counter > kIiifMaxValues) return ConvertError::limit("IIIF JSON values exceed 300000");
  for (const JsonValue& e : v.elements) LQ_TRY(check_iiif_value(e, depth + 1, counter));
  for (const JsonMember& m : v.members) LQ_TRY(check_iiif_value(m.value, depth + 1, counter));
  return ok_status();
}

// Range, Canvas and collection rows share this one budget: 150000 ranges leave room for 50000
// canvases. The cell order must match the headings Kind, No., Label, Detail given in convert_iiif.
Status push_iiif_row(IiifSummary& summary, std::string kind, std::string number, std::string label,
                     std::string detail) {
  if (summary.rows.size() >= kIiifMaxRows) return ConvertError::limit("IIIF rendered rows exceed 200000");
  summary.rows.push_back(
      {truncate_text_512(kind), truncate_text_512(number), truncate_text_512(label), truncate_text_512(detail)});
  return ok_status();
}

Status add_iiif_collection_rows(const JsonValue& root, IiifSummary& summary) {
  const JsonValue* items = root.member("items");
  if (items == nullptr || !items->is_array()) return ok_status();
  for (std::size_t i = 0; i < items->elements.size(); ++i) {
    const JsonValue& item = items->elements[i];
    std::string kind = "Resource";
    // "@type" is consulted when "type" is absent. A "type" that is present but not a string leaves
    // "Resource" in place.
    if (const JsonValue* t = item.member("type")) {
      if (t->is_string()) kind = t->string;
    } else if (const JsonValue* at = item.member("@type"); at != nullptr && at->is_string()) {
      kind = at->string;
    }
    LQ_TRY(push_iiif_row(summary, std::move(kind), std::to_string(i + 1),
                         iiif_label_text(item.member("label"), kEmDash), "referenced item omitted"));
  }
  return ok_status();
}

// Zero stands for a missing member as well as for a negative, fractional or non-numeric one, so a
// canvas without dimensions is listed as 0×0.
std::uint64_t unsigned_member(const JsonValue& v, std::string_view name) {
  const JsonValue* m = v.member(name);
  return m != nullptr && m->is_number() && m->number_kind == JsonValue::NumberKind::Unsigned ? m->unsigned_number : 0;
}

// Called before the canvas's members are read, so an entry that is not an object fails the
// conversion instead of being skipped. The count runs on across sequences, and the canvas numbered
// 100001 is the first refused.
Status count_canvas(IiifSummary& summary, const JsonValue& canvas) {
  if (!canvas.is_object()) return ConvertError::invalid("IIIF Canvas must be an object");
  bump(summary.canvases);
  if (summary.canvases > kIiifMaxCanvases) return ConvertError::limit("IIIF canvases exceed 100000");
  return ok_status();
}

std::string canvas_size(const JsonValue& canvas) {
  return std::to_string(unsigned_member(canvas, "width")) + "\u00D7" +
         std::to_string(unsigned_member(canvas, "height"));
}

// Follows sequences, canvases, images. A missing or mistyped list at the first two levels gives no
// rows rather than an error.
Status add_iiif_v2_canvas_rows(const JsonValue& root, IiifSummary& summary) {
  const JsonValue* sequences = root.member("sequences");
  if (sequences == nullptr || !sequences->is_array()) return ok_status();
  for (const JsonValue& sequence : sequences->elements) {
    const JsonValue* canvases = sequence.member("canvases");
    if (canvases == nullptr || !canvases->is_array()) continue;
    // Numbering restarts in each sequence: two sequences of 3 and 2 canvases are listed as 1, 2,
    // 3, 1, 2, while the canvas total is 5.
    for (std::size_t i = 0; i < canvases->elements.size(); ++i) {
      const JsonValue& canvas = canvases->elements[i];
      LQ_TRY(count_canvas(summary, canvas));
      const std::uint64_t images = json_data::array_length(canvas, "images");
      // Each entry of images raises both totals by one; its motivation and resource are not
      // examined.
      bump(summary.painted, images);
      bump(summary.annotations, images);
      if (summary.annotations > kIiifMaxAnnotations) return ConvertError::limit("IIIF annotations exceed 300000");
      LQ_TRY(push_iiif_row(summary, "Canvas", std::to_string(i + 1), iiif_label_text(canvas.member("label"), kEmDash),
                           canvas_size(canvas) + ", images " + std::to_string(images)));
    }
  }
  return ok_status();
}

// Here the path is items of the manifest (canvases), items of a canvas (annotation pages), then
// items of a page (annotations). Counts are gathered per canvas for its row, then added to the
// totals.
Status add_iiif_v3_canvas_rows(const JsonValue& root, IiifSummary& summary) {
  const JsonValue* items = root.member("items");
  if (items == nullptr || !items->is_array()) return ok_status();
  for (std::size_t i = 0; i < items->elements.size(); ++i) {
    const JsonValue& canvas = items->elements[i];
    LQ_TRY(count_canvas(summary, canvas));
    std::uint64_t annotations = 0, painted = 0;
    if (const JsonValue* pages = canvas.member("items"); pages != nullptr && pages->is_array()) {
      for (const JsonValue& page : pages->elements) {
        const JsonValue* list = page.member("items");
        if (list == nullptr || !list->is_array()) continue;
        bump(annotations, list->elements.size());
        for (const JsonValue& a : list->elements) {
          const JsonValue* body = a.member("body");
          // A painting annotation whose body is a video, or an array of bodies, counts as an
          // annotation but not as a painted image. A page with one image and one video, both
          // painting, gives images 1, annotations 2.
          if (json_data::is_string_equal(a.member("motivation"), "painting") && body != nullptr && body->is_object() &&
              json_data::is_string_equal(body->member("type"), "Image")) {
            bump(painted);
          }
        }
      }
    }
    bump(summary.painted, painted);
    bump(summary.annotations, annotations);
    if (summary.annotations > kIiifMaxAnnotations) return ConvertError::limit("IIIF annotations exceed 300000");
    LQ_TRY(push_iiif_row(
        summary, "Canvas", std::to_string(i + 1), iiif_label_text(canvas.member("label"), kEmDash),
        canvas_size(canvas) + ", images " + std::to_string(painted) + ", annotations " + std::to_string(annotations)));
  }
  return ok_status();
}

}  // namespace

bool sniff_iiif(HeadBytes head) {
  const std::string lower = head_lower_text(head);
  const std::string_view rest = skip_unicode_white_space(lower);
  if (rest.empty() || rest.front() != '{') return false;
  std::string compact;
  compact.reserve(lower.size());
  // Drops white space everywhere, inside strings too, so that "type" : "Manifest" matches the
  // compact pairs below however the file is indented. Bytes that do not decode are kept.
  for (std::size_t at = 0; at < lower.size();) {
    const Utf8Step step = decode_utf8_at(lower, at);
    if (!step.valid || !is_unicode_white_space(step.scalar)) compact.append(lower, at, step.length);
    at += step.length;
  }
  if (!contains(compact, "iiif.io/api/presentation")) return false;
  // The pairs are in lower case because the head was lowered first. They may match at any nesting
  // level within the head, not just at the root.
  for (const std::string_view pair : {"\"type\":\"manifest\"", "\"type\":\"collection\"", "\"@type\":\"sc:manifest\"",
                                      "\"@type\":\"sc:collection\""}) {
    if (contains(compact, pair)) return true;
  }
  return false;
}

ConvertResult convert_iiif(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, json_data::kJsonVocabularyMaxInput),
                         "IIIF input"));
  JsonParseResult parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed.value) return ConvertError::invalid("invalid IIIF JSON: " + parsed.error);
  // A reference into parsed, which therefore has to outlive all the row building below.
  const JsonValue& root = *parsed.value;
  std::uint64_t counter = 0;
  // Must run before any label is read, since iiif_label_text recurses without a depth check of its
  // own.
  LQ_TRY(check_iiif_value(root, 0, counter));
  if (!root.is_object()) return ConvertError::invalid("IIIF root must be a JSON object");
  IiifSummary summary;
  const JsonValue* type = root.member("type");
  if (type == nullptr) type = root.member("@type");
  // A root with no type, or one that is not a string, is treated as a manifest. The comparisons
  // that follow are case-sensitive, unlike the sniffer's.
  summary.type = type != nullptr && type->is_string() ? type->string : "Manifest";
  const bool collection = summary.type == "Collection" || summary.type == "sc:Collection";
  if (!collection && summary.type != "Manifest" && summary.type != "sc:Manifest") {
    return ConvertError::unsupported("IIIF resource type '" + summary.type + "' is unsupported");
  }
  std::string context;
  // Writing the context out as JSON lets one search serve both a plain string and an array of
  // contexts.
  if (const JsonValue* c = root.member("@context")) summary_kit::append_compact_json(context, *c);
  // A root items array is enough for version 3, even when the context names another version;
  // everything else is read as version 2.
  summary.version =
      context.find("/presentation/3/") != std::string::npos || json_data::is_array(root.member("items")) ? "3" : "2";
  summary.label = iiif_label_text(root.member("label"), kEmDash);
  summary.metadata = json_data::array_length(root, "metadata");
  summary.ranges = json_data::array_length(root, "structures");
  // Ranges are listed ahead of the canvases, and entries nested inside a range get no row of their
  // own.
  if (const JsonValue* structures = root.member("structures"); structures != nullptr && structures->is_array()) {
    for (std::size_t i = 0; i < structures->elements.size(); ++i) {
      LQ_TRY(push_iiif_row(summary, "Range", std::to_string(i + 1),
                           iiif_label_text(structures->elements[i].member("label"), kEmDash), "range structure"));
    }
  }
  if (collection) {
    LQ_TRY(add_iiif_collection_rows(root, summary));
  } else if (summary.version == "3") {
    LQ_TRY(add_iiif_v3_canvas_rows(root, summary));
  } else {
    LQ_TRY(add_iiif_v2_canvas_rows(root, summary));
  }
  const std::string label = summary.label.empty() ? std::string(kEmDash) : summary.label;
  // The placeholder keeps the table from being empty. A manifest with ranges but no canvases does
  // not get it, since its range rows already fill the table.
  if (summary.rows.empty())
    summary.rows.push_back({"Manifest", std::string(kEmDash), label, "no embedded Canvas items"});
  const std::vector<std::string> lines = {"Presentation API: " + summary.version,
                                          "Resource type: " + summary.type,
                                          "Label: " + label,
                                          "Canvases: " + std::to_string(summary.canvases),
                                          "Painted images: " + std::to_string(summary.painted),
                                          "Annotations: " + std::to_string(summary.annotations),
                                          "Ranges: " + std::to_string(summary.ranges),
                                          "Metadata entries: " + std::to_string(summary.metadata)};
  Warnings warnings = {
      "IIIF labels, Canvas dimensions and structural counts are shown; IDs, service URLs, thumbnails, image bodies, "
      "metadata values and external annotations are omitted",
      "IIIF JSON traversal and rendered rows are bounded; no manifest, image service, OCR resource, script or network "
      "operation runs"};
  // The rows are moved out here, so nothing after this may read summary.rows.
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "IIIF Presentation manifest", lines, {"Kind", "No.", "Label", "Detail"}, std::move(summary.rows));
  return json_data::render_stamped(std::move(blocks), kIiifStamp, std::move(warnings), sink, options);
}

}  // namespace lq
