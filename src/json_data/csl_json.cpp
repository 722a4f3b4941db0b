// The "csl-json" format: CSL-JSON bibliographies, one row per citation item (id, type, title,
// names, year). No citation style is applied and no link is followed.
#include "json_data/json_data.hpp"

#include <string>

#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::has_any;
using json_data::kEmDash;

// Applied to the length of the item array, so entries that are later omitted as non-objects count
// too.
constexpr std::size_t kCslMaxItems = 100000;
// A limit per name list, not for the whole file.
constexpr std::size_t kCslMaxNames = 512;

// The value and string limits are repeated in the message texts and must be changed in both
// places.
const JsonWalkLimits kCslLimits{"CSL-JSON nesting exceeds 100 levels", "CSL-JSON contains more than 300000 values",
                                "CSL-JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kCslStamp{
    "csl-json", "CSL-JSON bibliography",
    "CSL-JSON citation metadata is rendered inertly; styles, links and external resources are never resolved"};

// The first of literal, family and given that the entry has; "(unnamed)" when that one is
// not a string or none is present.
std::string csl_name(const JsonValue& entry) {
  for (const std::string_view key : {"literal", "family", "given"}) {
    // The first key present settles the name, so an entry with both family and given shows the
    // family name alone.
    if (const JsonValue* v = entry.member(key)) return v->is_string() ? truncate_text_512(v->string) : "(unnamed)";
  }
  return "(unnamed)";
}

// Joins the names with ", ". A missing or non-array list gives a dash, while a list over the limit
// is an error that ends the whole conversion.
Result<std::string> csl_names(const JsonValue* names, Warnings& warnings) {
  if (names == nullptr || !names->is_array()) return std::string(kEmDash);
  if (names->elements.size() > kCslMaxNames) return ConvertError::limit("CSL-JSON authors/editors exceed 512");
  std::string joined;
  for (const JsonValue& entry : names->elements) {
    if (!entry.is_object()) {
      // A bad entry costs only itself; the other names in the list are kept.
      warnings.push_back("CSL-JSON non-object name entry was omitted");
      continue;
    }
    if (!joined.empty()) joined += ", ";
    joined += csl_name(entry);
  }
  // The dash is also a signal: convert_csl_json counts items with names by comparing this cell
  // with it.
  return joined.empty() ? std::string(kEmDash) : joined;
}

// Reads the first number of the first date, so "date-parts" of [[2020, 5, 1]] gives "2020".
// Anything missing or of another shape on the way gives a dash.
std::string csl_year(const JsonValue* issued) {
  const JsonValue* parts = issued != nullptr && issued->is_object() ? issued->member("date-parts") : nullptr;
  if (parts == nullptr || !parts->is_array() || parts->elements.empty() || !parts->elements.front().is_array()) {
    return std::string(kEmDash);
  }
  for (const JsonValue& v : parts->elements.front().elements) {
    // Values that are not numbers are passed over, so a year written as the string "2020" is not
    // used.
    if (!v.is_number()) continue;
    if (v.number_kind == JsonValue::NumberKind::Signed) return std::to_string(v.signed_number);
    // Unsigned values beyond the signed 64-bit range and fractional numbers are skipped, and the
    // search goes on with the next part.
    if (v.number_kind == JsonValue::NumberKind::Unsigned && v.unsigned_number <= INT64_MAX) {
      return std::to_string(v.unsigned_number);
    }
  }
  return std::string(kEmDash);
}

}  // namespace

bool sniff_csl_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[') && !h.rest_starts_with('{')) return false;
  // Three signals are required together, because "type" and "title" alone occur in many kinds of
  // JSON.
  return h.has("\"type\"") && has_any(h, {"\"title\"", "\"author\""}) &&
         has_any(h, {"\"issued\"", "\"container-title\"", "\"DOI\""});
}

ConvertResult convert_csl_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(input_path, options, "CSL-JSON input",
                                                                            "CSL-JSON must be UTF-8 JSON: ", kCslLimits,
                                                                            "invalid CSL-JSON: "));
  // Accepts a bare array of items or an object that carries them under "items".
  const JsonValue* items = root.is_array() ? &root : root.member("items");
  if (items == nullptr || !items->is_array()) {
    return ConvertError::invalid("CSL-JSON root must be an item array or an object containing items");
  }
  if (items->elements.size() > kCslMaxItems) return ConvertError::limit("CSL-JSON items exceed 100000");
  Warnings warnings;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t with_links = 0;
  for (std::size_t i = 0; i < items->elements.size(); ++i) {
    const JsonValue& item = items->elements[i];
    if (!item.is_object()) {
      // Positions in messages count from 1 and refer to the input array, not to the rows that are
      // kept.
      warnings.push_back("CSL-JSON item " + std::to_string(i + 1) + " was not an object and was omitted");
      continue;
    }
    std::string id(kEmDash);
    if (const JsonValue* v = item.member("id")) {
      // An id that is present but not a string leaves the dash in place; citation-key is tried
      // only when there is no id at all.
      if (v->is_string()) id = v->string;
    } else {
      id = json_data::string_or(item, "citation-key", kEmDash);
    }
    const JsonValue* names = item.member("author");
    // Editors stand in only when the author member is absent. An empty author array still counts
    // as present and gives a dash.
    if (names == nullptr) names = item.member("editor");
    LQ_ASSIGN_OR_RETURN(std::string authors, csl_names(names, warnings));
    const JsonValue* doi = item.member("DOI");
    const JsonValue* url = item.member("URL");
    // An item with both a DOI and a URL adds one, since the total counts items and not links.
    if ((doi != nullptr && doi->is_string()) || (url != nullptr && url->is_string())) json_data::bump(with_links);
    // The cells follow the headings given to summary_blocks, and the count below relies on the
    // names being at index 3.
    rows.push_back({truncate_text_512(id), truncate_text_512(json_data::string_or(item, "type", "unknown")),
                    truncate_text_512(json_data::string_or(item, "title", "(untitled)")), truncate_text_512(authors),
                    csl_year(item.member("issued"))});
  }
  // Reached both for an empty array and for one in which no entry was an object.
  if (rows.empty()) return ConvertError::invalid("CSL-JSON contains no usable citation items");
  warnings.push_back(
      "CSL styles/locales, citation formatting, DOI/URL links, abstract markup and external resources remain inert; no "
      "style processor or network request runs");
  std::uint64_t with_names = 0;
  for (const std::vector<std::string>& row : rows) {
    if (row[3] != kEmDash) json_data::bump(with_names);
  }
  // Built before the rows are moved into the table, because the item total is read from them.
  const std::vector<std::string> lines = {"Items: " + std::to_string(rows.size()),
                                          "With authors/editors: " + std::to_string(with_names),
                                          "With DOI/URL: " + std::to_string(with_links)};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "CSL-JSON bibliography", lines, {"ID", "Type", "Title", "Author", "Yr"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kCslStamp, std::move(warnings), sink, options);
}

}  // namespace lq
