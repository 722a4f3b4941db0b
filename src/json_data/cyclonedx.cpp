// The "cyclonedx" format: CycloneDX bills of materials in JSON or XML, one row per component
// (type, name, version, scope) with the vulnerability, dependency and service counts.
#include "json_data/json_data.hpp"

#include <string>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::kEmDash;
using xml::collect_xml_elements;
using xml::element_attr;
using xml::parse_xml_tree;
using xml::XmlElement;
using xml::XmlLimits;

// Nested components count towards this limit just like top-level ones.
constexpr std::size_t kBomMaxRows = 200000;
// 512 KiB per cell, the same figure as the JSON string limit below.
constexpr std::size_t kBomTextCut = 524288;
constexpr std::size_t kBomMaxXml = 33554432;
constexpr XmlLimits kBomXmlLimits{500000, 300000, 80, 2097152};
// The namespace stem every versioned CycloneDX BOM namespace begins with.
constexpr std::string_view kBomNamespaceStem = "http://cyclonedx.org/schema/bom/";

// The last two numbers are repeated in the messages, so both have to change together.
const JsonWalkLimits kBomLimits{"CycloneDX JSON nesting exceeds 100 levels",
                                "CycloneDX JSON contains more than 300000 values",
                                "CycloneDX JSON string exceeds 524288 bytes", 300000, 524288};

constexpr json_data::PageStamp kBomStamp{
    "cyclonedx", "CycloneDX BOM",
    "CycloneDX components and aggregate counts are rendered as inert metadata; supply-chain payloads and external "
    "resources are omitted"};

using Row = std::vector<std::string>;

// Filled by the JSON and the XML reader alike, so that convert_cyclonedx can render either without
// a distinction.
struct BomSummary {
  std::string spec_version;
  std::vector<Row> rows;
  std::uint64_t vulnerabilities = 0, dependencies = 0, services = 0;
};

std::string bom_cut(std::string_view text) { return truncate_text_bytes(text, kBomTextCut); }

// Called before a row is added: with 199999 rows there is room for one more, with 200000 the
// conversion fails.
Status too_many_components(const std::vector<Row>& rows) {
  if (rows.size() >= kBomMaxRows) return ConvertError::limit("CycloneDX components exceed 200000");
  return ok_status();
}

// Depth-first, parent before children; the value check has held nesting to 100 levels.
Status visit_bom_component(const JsonValue& v, std::vector<Row>& rows) {
  LQ_TRY(too_many_components(rows));
  // An entry that is not an object is skipped without a warning or a row.
  if (!v.is_object()) return ok_status();
  // The order of type, name, version and scope has to match the XML reader and the table headings.
  rows.push_back({bom_cut(json_data::string_or(v, "type", "unknown")),
                  bom_cut(json_data::string_or(v, "name", "(unnamed component)")),
                  bom_cut(json_data::string_or(v, "version", kEmDash)),
                  bom_cut(json_data::string_or(v, "scope", kEmDash))});
  if (const JsonValue* children = v.member("components"); children != nullptr && children->is_array()) {
    // Children become rows of the same flat table, so nothing in the output shows which component
    // contained them.
    for (const JsonValue& child : children->elements) LQ_TRY(visit_bom_component(child, rows));
  }
  return ok_status();
}

Result<BomSummary> read_cyclonedx_json(std::string_view text) {
  // The input was read as raw bytes, so the encoding is checked here before parsing, with a
  // message of its own.
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("CycloneDX JSON must be UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      json_data::parse_vocabulary_json(text, kBomLimits, "invalid CycloneDX JSON: "));
  if (!root.is_object()) return ConvertError::invalid("CycloneDX JSON root must be an object");
  // The value must be exactly "CycloneDX"; the sniffer, which ignores case for that word, is more
  // lenient.
  if (!json_data::is_string_equal(root.member("bomFormat"), "CycloneDX")) {
    return ConvertError::invalid("CycloneDX JSON bomFormat must be CycloneDX");
  }
  BomSummary out;
  out.spec_version = json_data::string_or(root, "specVersion", "unknown");
  if (const JsonValue* list = root.member("components"); list != nullptr && list->is_array()) {
    for (const JsonValue& c : list->elements) LQ_TRY(visit_bom_component(c, out.rows));
  }
  if (const JsonValue* metadata = root.member("metadata"); metadata != nullptr && metadata->is_object()) {
    // The component described by the metadata is listed after the others and counts as a component
    // too, along with any children it has.
    if (const JsonValue* component = metadata->member("component")) LQ_TRY(visit_bom_component(*component, out.rows));
  }
  // These totals come from the arrays directly under the root; entries nested in components are
  // not added.
  out.vulnerabilities = json_data::array_length(root, "vulnerabilities");
  out.dependencies = json_data::array_length(root, "dependencies");
  out.services = json_data::array_length(root, "services");
  return out;
}

// The first child with the name decides. If its text is blank the fallback is returned, even when
// a later child of the same name has text.
std::string child_text(const XmlElement& e, std::string_view name, std::string_view fallback) {
  for (const XmlElement& child : e.children) {
    if (child.name != name) continue;
    const std::string_view t = trim_xml_white_space(child.text);
    return t.empty() ? std::string(fallback) : bom_cut(t);
  }
  return std::string(fallback);
}

Result<BomSummary> read_cyclonedx_xml(std::string_view text) {
  // XML has its own limit of 32 MiB, tested before any parsing work is done.
  if (text.size() > kBomMaxXml) return ConvertError::limit("CycloneDX XML exceeds 33554432 bytes");
  LQ_ASSIGN_OR_RETURN(const XmlElement root, parse_xml_tree(text, kBomXmlLimits, "CycloneDX"));
  // A root without a namespace becomes an empty view, which then fails the prefix test. The view
  // points into root and depends on it staying alive.
  const std::string_view ns = root.namespace_uri ? std::string_view(*root.namespace_uri) : std::string_view();
  if (root.name != "bom" || !ns.starts_with(kBomNamespaceStem)) {
    return ConvertError::invalid("CycloneDX XML root must use the CycloneDX BOM namespace");
  }
  BomSummary out;
  // The version is whatever follows the last slash, so a namespace ending in "/bom/1.5" gives
  // "1.5". The stem test above guarantees that a slash is found.
  out.spec_version = std::string(ns.substr(ns.rfind('/') + 1));
  // The pointers lead into root, which must neither change nor go away while the list is in use.
  std::vector<const XmlElement*> elements;
  collect_xml_elements(root, elements);
  // The tree has been flattened into one list, so nested components need no recursion and every
  // kind is counted in a single pass.
  for (const XmlElement* e : elements) {
    if (e->name == "component") {
      LQ_TRY(too_many_components(out.rows));
      const std::optional<std::string_view> type = element_attr(*e, "type");
      // A missing type attribute gives "unknown", the same word the JSON reader uses.
      out.rows.push_back({type ? bom_cut(*type) : std::string("unknown"), child_text(*e, "name", "(unnamed component)"),
                          child_text(*e, "version", kEmDash), child_text(*e, "scope", kEmDash)});
    } else if (e->name == "vulnerability") {
      bump(out.vulnerabilities);
    } else if (e->name == "dependency") {
      bump(out.dependencies);
    } else if (e->name == "service") {
      bump(out.services);
    }
  }
  return out;
}

}  // namespace

bool sniff_cyclonedx(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // Key names must match exactly, while the format name is looked for in any letter case.
  return h.rest_starts_with('{') && h.has("\"bomFormat\"") && contains(ascii_lower(h.text), "cyclonedx") &&
         h.has("\"specVersion\"");
}

bool sniff_cyclonedx_xml(HeadBytes head) {
  // The head is lowercased, so the patterns searched for below must be written in lower case.
  const std::string lower = head_lower_text(head);
  return contains(lower, "<bom") && contains(lower, "cyclonedx.org/schema/bom/") &&
         (contains(lower, "<components") || contains(lower, "<metadata") || contains(lower, "<vulnerabilities"));
}

ConvertResult convert_cyclonedx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, json_data::kJsonVocabularyMaxInput),
                         "CycloneDX input"));
  // A view into bytes, without a copy; bytes must outlive every use of it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view first =
      trim_start_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; });
  // The first character after white space picks the reader. Everything that does not start with
  // "{", an empty input included, goes to the XML reader and gets its errors.
  Result<BomSummary> read = first.starts_with('{') ? read_cyclonedx_json(text) : read_cyclonedx_xml(text);
  if (!read.ok()) return std::move(read).error();
  BomSummary& bom = read.value();
  if (bom.rows.empty()) {
    // A document without components is valid, so the table gets one placeholder row instead of
    // failing.
    bom.rows.push_back({"(no components)", std::string(kEmDash), std::string(kEmDash), std::string(kEmDash)});
  }
  // The placeholder must not be counted: a single row with that text in its type cell gives 0, any
  // other table its number of rows.
  const std::size_t components =
      bom.rows.size() == 1 && bom.rows.front().front() == "(no components)" ? 0 : bom.rows.size();
  // Reads the totals before the rows are moved into the table.
  const std::vector<std::string> lines = {
      "Spec version: " + bom.spec_version, "Components: " + std::to_string(components),
      "Vulnerabilities: " + std::to_string(bom.vulnerabilities), "Dependencies: " + std::to_string(bom.dependencies),
      "Services: " + std::to_string(bom.services)};
  Warnings warnings = {
      "CycloneDX serial numbers, bom-ref values, hashes, licenses, package URLs, properties, vulnerability details, "
      "source URLs, services and external references are omitted; no registry, URL, provider or code operation is "
      "performed",
      "Components are summarized by type/name/version/scope and nested relationships are not resolved"};
  std::vector<DocumentBlock> blocks =
      summary_kit::summary_blocks("CycloneDX BOM", lines, {"Type", "Name", "Version", "Scope"}, std::move(bom.rows));
  return json_data::render_stamped(std::move(blocks), kBomStamp, std::move(warnings), sink, options);
}

}  // namespace lq
