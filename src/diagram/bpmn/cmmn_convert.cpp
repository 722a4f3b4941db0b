// CMMN 1.1 case diagrams: the model elements and the CMMNDI geometry of a definitions
// document, drawn as one A4 page per diagram. Sentries, criteria and rules are never
// evaluated; a document that holds any of them says so on every page.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "diagram/bpmn/cmmn.hpp"
#include "diagram/bpmn/cmmn_model.hpp"
#include "diagram/diagram_entries.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

using cmmn::CmmnDiagram;
using cmmn::CmmnEdge;
using cmmn::CmmnElement;
using cmmn::CmmnShape;
using cmmn::kCmmn;
using cmmn::ModelMap;

// Elements are matched on the full URI, so prefixes don't matter, and a definitions root in any
// other namespace is refused as unsupported by convert_cmmn_bytes. CMMNDI holds the diagrams,
// shapes and edges, DC their Bounds, and DI the waypoints.
constexpr std::string_view kModelNs = "http://www.omg.org/spec/CMMN/20151109/MODEL";
constexpr std::string_view kCmmnDiNs = "http://www.omg.org/spec/CMMN/20151109/CMMNDI";
constexpr std::string_view kDcNs = "http://www.omg.org/spec/CMMN/20151109/DC";
constexpr std::string_view kDiNs = "http://www.omg.org/spec/CMMN/20151109/DI";

// 32 MiB, as a ceiling: convert_cmmn takes the smaller of this and options.max_input_bytes, so the
// option can lower the limit but not raise it.
constexpr std::uint64_t kMaxInputBytes = 33554432;
// Tested before options.max_pages: 150 diagrams stop on this limit even when max_pages is 1000.
constexpr std::uint64_t kMaxDiagrams = 100;
// The event budget is fixed for this reader; max_xml_events does not lower it.
constexpr xml::XmlLimits kXmlLimits{500000, 200000, 80, 16777216};

constexpr std::string_view kSentryNotice =
    "CMMN sentries, criteria, case-file updates and lifecycle rules are shown only as diagram structure; they are "
    "not evaluated";

// Local names, compared exactly and only for elements in the model namespace; one match anywhere
// in the document is enough to put kSentryNotice on every page.
constexpr std::string_view kSentryKinds[] = {
    "sentry",         "requiredRule",   "exitCriterion",      "entryCriterion",
    "planItemOnPart", "repetitionRule", "caseFileItemOnPart", "manualActivationRule",
};

bool in_model_ns(const xml::XmlElement& element) { return element.namespace_uri && *element.namespace_uri == kModelNs; }

bool is_sentry_kind(std::string_view kind) {
  return std::find(std::begin(kSentryKinds), std::end(kSentryKinds), kind) != std::end(kSentryKinds);
}

// A cmmnElementRef names its element after one leading '#' and the last ':'.
std::string cmmn_reference(std::string_view text) {
  // "#cm:Task_1" becomes "cm:Task_1" here and "Task_1" after the colon cut. The result has to
  // equal an id attribute exactly, since the model map is keyed by those.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return process::reference_after_colon(text);
}

// A missing reference or missing Bounds is an error that ends the whole conversion. A reference
// that names no model element passes, and render_cmmn_diagram later counts and omits that shape.
Result<CmmnShape> read_shape(const xml::XmlElement& element) {
  const auto ref = xml::element_attr(element, "cmmnElementRef");
  if (!ref) return ConvertError::invalid("CMMNShape is missing cmmnElementRef");
  const auto* bounds = process::first_child_in(element, "Bounds", kDcNs);
  if (!bounds) return ConvertError::invalid("CMMNShape is missing DC Bounds");
  CmmnShape shape;
  shape.element = cmmn_reference(*ref);
  LQ_ASSIGN_OR_RETURN(shape.box, process::read_di_bounds(kCmmn, *bounds, "shape "));
  // Compared as optionals, so an absent attribute is simply unequal and leaves the shape expanded.
  shape.collapsed = xml::element_attr(element, "isCollapsed") == std::optional<std::string_view>("true");
  return shape;
}

// An edge names its model element; a discretionary connection, which no model element
// stands for, names the two shapes it joins instead and is drawn like any connector.
Result<CmmnEdge> read_edge(const xml::XmlElement& element) {
  const auto ref = xml::element_attr(element, "cmmnElementRef");
  const bool joins_shapes = xml::element_attr(element, "sourceCMMNElementRef").has_value() &&
                            xml::element_attr(element, "targetCMMNElementRef").has_value();
  if (!ref && !joins_shapes) return ConvertError::invalid("CMMNEdge is missing cmmnElementRef");
  CmmnEdge edge;
  // Without a reference the element stays empty; paint_connector still draws the line when its
  // lookup finds nothing.
  if (ref) edge.element = cmmn_reference(*ref);
  LQ_ASSIGN_OR_RETURN(edge.waypoints, process::read_di_waypoints(kCmmn, element, kDiNs));
  return edge;
}

// Takes the flat list of all elements, so a CMMNDiagram is found at any depth, while its shapes
// and edges must be direct children. The first faulty shape or edge fails the call, and no
// diagrams are returned.
Result<std::vector<CmmnDiagram>> read_cmmn_diagrams(const std::vector<const xml::XmlElement*>& elements) {
  std::vector<CmmnDiagram> diagrams;
  for (const auto* element : elements) {
    if (!process::in_namespace(*element, "CMMNDiagram", kCmmnDiNs)) continue;
    CmmnDiagram diagram;
    if (const auto name = xml::element_attr(*element, "name")) diagram.name = *name;
    // CMMNDI has no plane: the diagram's own children are its shapes and edges.
    for (const auto& child : element->children) {
      if (process::in_namespace(child, "CMMNShape", kCmmnDiNs)) {
        LQ_ASSIGN_OR_RETURN(auto shape, read_shape(child));
        diagram.shapes.push_back(std::move(shape));
      } else if (process::in_namespace(child, "CMMNEdge", kCmmnDiNs)) {
        LQ_ASSIGN_OR_RETURN(auto edge, read_edge(child));
        diagram.edges.push_back(std::move(edge));
      }
    }
    // Edges alone are not enough; a diagram that passes has at least one shape to fit the page
    // around.
    if (diagram.shapes.empty()) return ConvertError::invalid("CMMNDiagram has no CMMNShape geometry");
    diagrams.push_back(std::move(diagram));
  }
  return diagrams;
}

// Whether any element of the document (the root's pre-order walk) is of a sentry kind.
bool has_cmmn_sentries(const std::vector<const xml::XmlElement*>& elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [](const xml::XmlElement* e) { return in_model_ns(*e) && is_sentry_kind(e->name); });
}

}  // namespace

ConvertResult convert_cmmn(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const auto bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxInputBytes), "CMMN input"));
  return convert_cmmn_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, sink);
}

// Builds the id map, reads every diagram and checks the limits before the first page is rendered,
// so a bad reference structure or too many diagrams leaves the sink untouched. A failure inside
// the final loop comes after earlier pages have already gone out.
ConvertResult convert_cmmn_bytes(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const auto root, xml::parse_xml_tree(text, kXmlLimits, "CMMN"));
  if (!process::in_namespace(root, "definitions", kModelNs)) {
    return ConvertError::unsupported("CMMN input must have a CMMN 1.1 definitions root");
  }

  // These pointers lead into root, which therefore has to stay alive and unchanged while the list
  // is in use.
  std::vector<const xml::XmlElement*> elements;
  xml::collect_xml_elements(root, elements);
  ModelMap model;
  std::vector<std::string_view> plan_elements;
  for (const auto* element : elements) {
    // Diagram elements stay out of the map, so a CMMNShape may carry the same id as a model
    // element without counting as a duplicate.
    if (!in_model_ns(*element)) continue;
    const auto id = xml::element_attr(*element, "id");
    if (!id) continue;
    CmmnElement entry{std::string(*id),
                      std::string(xml::element_attr(*element, "name").value_or("")),
                      element->name,
                      std::nullopt,
                      {}};
    if (const auto ref = xml::element_attr(*element, "definitionRef")) entry.definition_ref = std::string(*ref);
    if (element->name == "textAnnotation") {
      if (const auto* note = process::first_child_in(*element, "text", kModelNs)) entry.text = note->text;
    }
    // The key is copied from entry.id before entry is moved into the value, because a pair builds
    // its first member first. After this call entry may be empty, so the message below takes the
    // id from the XML attribute.
    const auto [slot, added] = model.emplace(entry.id, std::move(entry));
    if (!added) return ConvertError::invalid(process::fill_message("CMMN document contains duplicate id {}", *id));
    const std::string_view kind = slot->second.kind;
    // The stored views point at the map's own keys. An unordered_map keeps its nodes in place when
    // it rehashes, so they stay valid as more elements are added, provided none is erased.
    if (kind == "planItem" || kind == "stage" || kind == "casePlanModel") plan_elements.push_back(slot->first);
  }

  LQ_ASSIGN_OR_RETURN(const auto diagrams, read_cmmn_diagrams(elements));
  if (diagrams.empty()) return ConvertError::unsupported("CMMN document has no CMMNDiagram geometry to preview");
  if (diagrams.size() > kMaxDiagrams) {
    return ConvertError::limit(process::fill_message("CMMN input exceeds {} diagrams", std::to_string(kMaxDiagrams)));
  }
  if (diagrams.size() > options.max_pages) {
    return ConvertError::limit("CMMN input contains " + std::to_string(diagrams.size()) + " diagrams; maximum is " +
                               std::to_string(options.max_pages));
  }

  // Scans the element list rather than the map, so a sentry without an id is noticed too.
  const bool sentries = has_cmmn_sentries(elements);
  Warnings all;
  if (sentries) all.emplace_back(kSentryNotice);
  const std::vector<std::string> no_warnings;
  for (std::size_t i = 0; i < diagrams.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(auto rendered, cmmn::render_cmmn_diagram(i + 1, diagrams[i], model, plan_elements));
    process::merge_page_warnings(rendered.page, rendered.warnings, all);
    if (sentries) add_warning(rendered.page, std::string(kSentryNotice));
    // The page already carries the notice, so the finisher gets an empty list and is called for
    // its format stamp and title rule.
    LQ_TRY(finish_cmmn_page(sink, no_warnings, std::move(rendered.page)));
  }
  return all;
}

}  // namespace lq
