// BPMN 2.0 process diagrams: the model elements and the Diagram Interchange geometry of a
// definitions document, drawn as one page per diagram, sized to the diagram's extent.
// Sequence flows, message flows and associations are drawn, text annotations as an open
// bracket beside their text; nothing is laid out or executed.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/converter.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "diagram/bpmn/bpmn.hpp"
#include "diagram/bpmn/process_di.hpp"
#include "diagram/bpmn/process_draw.hpp"
#include "diagram/diagram_entries.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

using process::DiagramFit;
using process::DiPoint;

// Elements are matched by namespace URI, so the prefixes a document chooses play no part. Model
// elements, diagram elements, bounds and waypoints each come from a different one of these four
// namespaces.
constexpr std::string_view kModelNs = "http://www.omg.org/spec/BPMN/20100524/MODEL";
constexpr std::string_view kBpmnDiNs = "http://www.omg.org/spec/BPMN/20100524/DI";
constexpr std::string_view kDcNs = "http://www.omg.org/spec/DD/20100524/DC";
constexpr std::string_view kDdDiNs = "http://www.omg.org/spec/DD/20100524/DI";

// 32 MiB. Only the path entry applies this cap, as the smaller of it and max_input_bytes; a caller
// that hands over bytes directly is not held to it here.
constexpr std::uint64_t kMaxInputBytes = 33554432;
constexpr std::uint64_t kMaxDiagrams = 100;
// The XML budgets of one document. Events and elements grow with `max_xml_events` when the
// caller raises it past the default (one tenth and one twenty-fifth of it), never below
// these floors; the depth and the text bytes are fixed.
constexpr std::uint64_t kMinXmlEvents = 500000;
constexpr std::uint64_t kMinXmlElements = 200000;
constexpr std::uint64_t kEventsPerOption = 10;
constexpr std::uint64_t kOptionPerElement = 25;
constexpr std::uint64_t kMaxXmlDepth = 80;
constexpr std::uint64_t kMaxXmlTextBytes = 16777216;

constexpr process::ProcessFormat kBpmn{"BPMN", "bpmn", 519, 766, 38, "x"};

// One entry for each element in the model namespace that has an id, whatever its kind, so flows
// and elements that are not drawn are kept too. The kind is the XML element's name and selects how
// the painters treat it.
struct BpmnElement {
  std::string id;
  std::string name;
  std::string kind;
  // The text a text annotation holds (its "text" child); empty for every other kind.
  std::string text;
};
using ModelMap = std::unordered_map<std::string, BpmnElement>;

using BpmnShape = process::DiagramShape;
using BpmnEdge = process::DiagramEdge;

// One page's worth of geometry. Shapes and edges keep their document order, which is also the
// painting order within each pass of render_bpmn_diagram.
struct BpmnDiagram {
  std::string name;
  std::vector<BpmnShape> shapes;
  std::vector<BpmnEdge> edges;
};

// This list has two uses: a shape of a kind outside it draws a warning, and a model element of a
// kind inside it is reported when the diagram has no shape for it. Adding a kind changes both.
// Text annotations are absent because they are painted before the list is consulted.
constexpr std::string_view kKnownKinds[] = {
    "task",
    "lane",
    "endEvent",
    "userTask",
    "sendTask",
    "startEvent",
    "manualTask",
    "scriptTask",
    "subProcess",
    "serviceTask",
    "receiveTask",
    "transaction",
    "participant",
    "callActivity",
    "boundaryEvent",
    "complexGateway",
    "parallelGateway",
    "businessRuleTask",
    "exclusiveGateway",
    "inclusiveGateway",
    "eventBasedGateway",
    "intermediateCatchEvent",
    "intermediateThrowEvent",
};

bool is_known_bpmn_kind(std::string_view kind) {
  return std::find(std::begin(kKnownKinds), std::end(kKnownKinds), kind) != std::end(kKnownKinds);
}

bool is_event_kind(std::string_view kind) {
  return kind == "startEvent" || kind == "endEvent" || kind == "boundaryEvent" || kind == "intermediateCatchEvent" ||
         kind == "intermediateThrowEvent";
}

bool is_gateway_kind(std::string_view kind) { return kind.size() >= 7 && kind.ends_with("Gateway"); }

// Pools and lanes enclose other shapes, so they are painted in a pass of their own before the
// flows.
bool is_container_kind(std::string_view kind) { return kind == "lane" || kind == "participant"; }

bool is_annotation_kind(std::string_view kind) { return kind == "textAnnotation"; }

bool in_ns(const xml::XmlElement& element, std::string_view local, std::string_view ns) {
  return process::in_namespace(element, local, ns);
}

// The stored reference is the key later looked up among the model ids. Whether that id exists is
// not checked here; a missing one only leads to a warning at rendering, whereas a missing
// attribute or missing bounds refuses the document.
Result<BpmnShape> read_shape(const xml::XmlElement& element) {
  const auto ref = xml::element_attr(element, "bpmnElement");
  if (!ref) return ConvertError::invalid("BPMNShape is missing bpmnElement");
  const auto* bounds = process::first_child_in(element, "Bounds", kDcNs);
  if (!bounds) return ConvertError::invalid("BPMNShape is missing DC Bounds");
  BpmnShape shape;
  shape.element = process::reference_after_colon(*ref);
  LQ_ASSIGN_OR_RETURN(shape.box, process::read_di_bounds(kBpmn, *bounds, ""));
  return shape;
}

Result<BpmnEdge> read_edge(const xml::XmlElement& element) {
  const auto ref = xml::element_attr(element, "bpmnElement");
  if (!ref) return ConvertError::invalid("BPMNEdge is missing bpmnElement");
  BpmnEdge edge;
  edge.element = process::reference_after_colon(*ref);
  LQ_ASSIGN_OR_RETURN(edge.waypoints, process::read_di_waypoints(kBpmn, element, kDdDiNs));
  return edge;
}

// Reads every diagram's geometry before anything is drawn, so one malformed shape or edge fails
// the conversion before a page is emitted. Only direct children of the plane are looked at, and
// children other than shapes and edges are passed over. Finding no diagram is not an error here;
// the caller decides what that means.
Result<std::vector<BpmnDiagram>> read_bpmn_diagrams(const std::vector<const xml::XmlElement*>& elements) {
  std::vector<BpmnDiagram> diagrams;
  for (const auto* element : elements) {
    if (!in_ns(*element, "BPMNDiagram", kBpmnDiNs)) continue;
    BpmnDiagram diagram;
    if (const auto name = xml::element_attr(*element, "name")) diagram.name = *name;
    const auto* plane = process::first_child_in(*element, "BPMNPlane", kBpmnDiNs);
    if (!plane) return ConvertError::invalid("BPMNDiagram has no BPMNPlane");
    for (const auto& child : plane->children) {
      if (in_ns(child, "BPMNShape", kBpmnDiNs)) {
        LQ_ASSIGN_OR_RETURN(auto shape, read_shape(child));
        diagram.shapes.push_back(std::move(shape));
      } else if (in_ns(child, "BPMNEdge", kBpmnDiNs)) {
        LQ_ASSIGN_OR_RETURN(auto edge, read_edge(child));
        diagram.edges.push_back(std::move(edge));
      }
    }
    // A plane that holds only edges is refused as well.
    if (diagram.shapes.empty()) return ConvertError::invalid("BPMN diagram has no BPMNShape geometry");
    diagrams.push_back(std::move(diagram));
  }
  return diagrams;
}

// The colours are views of string literals, so a style can be returned by value without owning
// anything.
struct ShapeStyle {
  double width;
  std::string_view stroke;
  std::string_view fill;
};

// The order of the tests matters: start and end events must be recognised before the general event
// test, which would match them too. Kinds that reach the last line, unknown ones included, get the
// activity style.
ShapeStyle style_of(std::string_view kind) {
  if (kind == "endEvent") return {3, "#B85450", "#F8CECC"};
  if (kind == "startEvent") return {2, "#82B366", "#D5E8D4"};
  // The search is case-sensitive, which keeps "eventBasedGateway" out: its "event" is in lower
  // case, so it falls through to the gateway test below.
  if (kind.find("Event") != std::string_view::npos) return {2, "#6C8EBF", "#FFFFFF"};
  if (is_gateway_kind(kind)) return {1.8, "#D6B656", "#FFF2CC"};
  if (kind == "lane") return {1, "#64748B", "#FFFFFF"};
  if (kind == "participant") return {1.4, "#475569", "#F8FAFC"};
  return {1.4, "#6C8EBF", "#DAE8FC"};
}

std::string_view gateway_marker(std::string_view kind) {
  if (kind == "complexGateway") return "*";
  if (kind == "parallelGateway") return "+";
  if (kind == "inclusiveGateway") return "\u25CB";
  if (kind == "eventBasedGateway") return "\u25C7";
  // Exclusive gateways and any gateway kind not named above share the multiplication sign.
  return "\u00D7";
}

// The suffix is the number of nodes already on the page: with 12 nodes there, the id ends in
// "-12". One element can yield several nodes, so an id must be built after the preceding node has
// been pushed, or two nodes could carry the same number.
std::string node_id(std::string_view prefix, std::string_view element_id, const Page& page) {
  return std::string(prefix) + process::diagram_id_fragment(kBpmn, element_id) + "-" +
         std::to_string(page.nodes.size());
}

// What is shown is the annotation's text child, not its name attribute.
Status paint_text_annotation(Page& page, const BpmnShape& shape, const BpmnElement& element, const DiagramFit& fit) {
  return process::paint_text_annotation(
      kBpmn, page, process::map_box(fit, shape.box), fit.scale,
      {element.id, element.kind, element.text, node_id("bpmn-shape-", element.id, page), "bpmn:annotation-text"});
}

// Paints the outline first, then an end event's ring or a gateway's marker, then the name, so each
// lies over the one before. A failed push stops the painting and is returned to the caller.
Status paint_bpmn_shape(Page& page, const BpmnShape& shape, const BpmnElement& element, const DiagramFit& fit,
                        std::vector<std::string>& warnings) {
  const std::string_view kind = element.kind;
  // This has to come before the check for known kinds, which would otherwise report annotations as
  // generic activities.
  if (is_annotation_kind(kind)) return paint_text_annotation(page, shape, element, fit);
  if (!is_known_bpmn_kind(kind)) {
    warnings.push_back(process::fill_message("BPMN {} element(s) are displayed as generic activity shapes", kind));
  }
  const auto style = style_of(kind);
  const auto box = process::map_box(fit, shape.box);
  const bool event = is_event_kind(kind);
  const bool gateway = !event && is_gateway_kind(kind);

  PathNode outline;
  outline.id = node_id("bpmn-shape-", element.id, page);
  if (event) {
    outline.d = process::ellipse_outline_path(box.x, box.y, box.w, box.h);
  } else if (gateway) {
    outline.d = process::diamond_outline_path(box.x, box.y, box.w, box.h);
  } else {
    outline.d = process::rounded_outline_path(box.x, box.y, box.w, box.h, is_container_kind(kind) ? 2 : 7);
  }
  outline.fill = solid_paint(std::string(style.fill));
  outline.stroke = process::diagram_stroke(style.stroke, style.width);
  outline.meta = process::diagram_node_meta(kBpmn, element.id, kind);
  LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(outline)));

  if (kind == "endEvent") {
    // The inset follows the scale but not below 0.6, and the ring keeps at least one unit of width
    // and height. At scale 1 a box 36 wide gets an inset of 4 and a ring 28 wide; at scale 0.5 a
    // box 4 wide gets an inset of 2.4, and 4 - 4.8 is raised to 1.
    const double e = std::max(fit.scale, 0.6) * 4;
    PathNode ring;
    ring.id = node_id("bpmn-event-inner-", element.id, page);
    ring.d =
        process::ellipse_outline_path(box.x + e, box.y + e, std::max(box.w - 2 * e, 1.0), std::max(box.h - 2 * e, 1.0));
    ring.fill = PaintNone{};
    ring.stroke = process::diagram_stroke("#B85450", 1);
    ring.meta = process::diagram_node_meta(kBpmn, element.id, "bpmn:end-event-marker");
    LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(ring)));
  }
  if (is_gateway_kind(kind)) {
    // The scale is clamped to 0.65 through 1, so the marker size stays between 10.4 and 16; a
    // scale of 0.8 gives 12.8.
    const double size = std::min(1.0, std::max(0.65, fit.scale)) * 16;
    LQ_TRY(process::push_diagram_text(kBpmn, page, element.id, gateway_marker(kind), box.x + box.w / 2,
                                      box.y + box.h / 2 + 4, size, "bpmn:gateway-marker"));
  }
  // A name of white space alone counts as none. The shape and its marker are already on the page
  // by now, so only the label is left out.
  if (trim_unicode_white_space(element.name).empty()) return ok_status();
  // A gateway's centre is taken by its marker, so its name goes outside the box at one edge; an
  // event's name goes outside at the opposite edge. All other kinds have theirs wrapped within the
  // box.
  if (is_gateway_kind(kind)) {
    return process::push_diagram_text(kBpmn, page, element.id, element.name, box.x + box.w / 2, box.y - 9, 9,
                                      "bpmn:label");
  }
  if (event) {
    return process::push_diagram_text(kBpmn, page, element.id, element.name, box.x + box.w / 2, box.y + box.h + 13, 9,
                                      "bpmn:label");
  }
  return process::push_wrapped_label(kBpmn, page, element.id, element.name, box, "bpmn:label");
}

// The arrowhead at the last waypoint, pointing along the last segment: filled for a
// sequence flow, open (outlined in white) for a message flow.
PathNode flow_arrowhead(const std::vector<DiPoint>& points, const DiagramFit& fit) {
  // Needs at least two points, since the last two give the direction. For a segment from (0,0) to
  // (100,0) at scale 1 the corners are (100,0), (92,3.6) and (92,-3.6).
  const auto [px, py] = points[points.size() - 1];
  const auto [qx, qy] = points[points.size() - 2];
  const double dx = px - qx, dy = py - qy;
  // The lower bound avoids a division by zero when the last two waypoints coincide; the direction
  // is then (0,0) and all three corners fall on the tip.
  const double len = std::max(std::sqrt(dx * dx + dy * dy), 0.001);
  const double ux = dx / len, uy = dy / len;
  // Clamping keeps the head between 4.4 and 8 units long, so it stays visible on a strongly
  // reduced diagram and does not grow on an enlarged one.
  const double s = std::min(1.0, std::max(0.55, fit.scale));
  const double length = 8 * s, half = 3.6 * s;
  const double bx = px - length * ux, by = py - length * uy;
  PathNode arrow;
  // The closing command adds the third side, which the outlined message-flow head needs. Id, paint
  // and metadata are left to the caller because the two flow kinds differ in them.
  arrow.d =
      process::waypoint_path({{px, py}, {bx - half * uy, by + half * ux}, {bx + half * uy, by - half * ux}}) + " Z";
  return arrow;
}

// Uses the same fit as the shapes, so that flow ends still meet the shapes they were drawn to.
std::vector<DiPoint> mapped_waypoints(const BpmnEdge& edge, const DiagramFit& fit) {
  std::vector<DiPoint> points;
  points.reserve(edge.waypoints.size());
  for (const auto& [x, y] : edge.waypoints) points.push_back(fit.map(x, y));
  return points;
}

Status paint_flow_label(Page& page, const BpmnElement& flow, const std::vector<DiPoint>& points) {
  if (trim_unicode_white_space(flow.name).empty()) return ok_status();
  // The label sits at the waypoint with the middle index, not at half the line's length: three
  // points give index 1, four give index 2, and two give index 1, the last point.
  const auto& [lx, ly] = points[points.size() / 2];
  return process::push_diagram_text(kBpmn, page, flow.id, flow.name, lx, ly - 5, 8, "bpmn:flow-label");
}

// The arrowhead is pushed after the line so that it covers the line's end, and the label comes
// last.
Status paint_sequence_flow(Page& page, const BpmnEdge& edge, const BpmnElement& flow, const DiagramFit& fit) {
  const std::vector<DiPoint> points = mapped_waypoints(edge, fit);
  PathNode line;
  line.id = node_id("bpmn-flow-", flow.id, page);
  line.d = process::waypoint_path(points);
  line.fill = PaintNone{};
  line.stroke = process::diagram_stroke("#64748B", 1.4);
  line.meta = process::diagram_node_meta(kBpmn, flow.id, "bpmn:sequence-flow");
  LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(line)));

  PathNode arrow = flow_arrowhead(points, fit);
  arrow.id = node_id("bpmn-flow-arrow-", flow.id, page);
  arrow.fill = solid_paint("#64748B");
  arrow.stroke = no_stroke();
  arrow.meta = process::diagram_node_meta(kBpmn, flow.id, "bpmn:sequence-flow-arrow");
  LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(arrow)));
  return paint_flow_label(page, flow, points);
}

// A message flow between pools: a dashed line from a small open circle at its source to an
// open arrowhead at its target.
Status paint_message_flow(Page& page, const BpmnEdge& edge, const BpmnElement& flow, const DiagramFit& fit) {
  const std::vector<DiPoint> points = mapped_waypoints(edge, fit);
  PathNode line;
  line.id = node_id("bpmn-message-flow-", flow.id, page);
  line.d = process::waypoint_path(points);
  line.fill = PaintNone{};
  line.stroke = process::diagram_stroke("#64748B", 1.2);
  line.stroke.dash_array = {6, 4};
  line.meta = process::diagram_node_meta(kBpmn, flow.id, "bpmn:message-flow");
  LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(line)));

  // The radius runs from 1.925 to 3.5 with the clamped scale, and the circle is centred on the
  // first waypoint: at scale 1 its box begins 3.5 units before the point and is 7 wide.
  const double r = 3.5 * std::min(1.0, std::max(0.55, fit.scale));
  const auto [sx, sy] = points.front();
  PathNode start;
  start.id = node_id("bpmn-message-flow-start-", flow.id, page);
  start.d = process::ellipse_outline_path(sx - r, sy - r, 2 * r, 2 * r);
  // The white fill hides the dashes that run beneath the circle, as it does for the arrowhead
  // below. Both must therefore be pushed after the line.
  start.fill = solid_paint("#FFFFFF");
  start.stroke = process::diagram_stroke("#64748B", 1);
  start.meta = process::diagram_node_meta(kBpmn, flow.id, "bpmn:message-flow-source");
  LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(start)));

  PathNode arrow = flow_arrowhead(points, fit);
  arrow.id = node_id("bpmn-message-flow-arrow-", flow.id, page);
  arrow.fill = solid_paint("#FFFFFF");
  arrow.stroke = process::diagram_stroke("#64748B", 1);
  arrow.meta = process::diagram_node_meta(kBpmn, flow.id, "bpmn:message-flow-arrow");
  LQ_TRY(process::push_diagram_node(kBpmn, page, std::move(arrow)));
  return paint_flow_label(page, flow, points);
}

// An association (between an annotation and what it annotates): a dotted line without
// arrowheads.
Status paint_association(Page& page, const BpmnEdge& edge, const BpmnElement& link, const DiagramFit& fit) {
  // Unlike the two flow painters, this adds no label, so a name on the association is not shown.
  return process::push_diagram_node(kBpmn, page,
                                    process::association_line(kBpmn, node_id("bpmn-association-", link.id, page),
                                                              link.id, mapped_waypoints(edge, fit)));
}

struct RenderedPage {
  Page page;
  std::vector<std::string> warnings;
};

// Draws one diagram in three passes: pools and lanes, then edges, then all other shapes.
// References that do not resolve and edge kinds that are not drawn become warnings; only a failed
// fit or a failed push ends the page with an error.
Result<RenderedPage> render_bpmn_diagram(std::uint64_t number, const BpmnDiagram& diagram, const ModelMap& model) {
  LQ_ASSIGN_OR_RETURN(const DiagramFit diagram_fit, process::fit_diagram_shapes(kBpmn, diagram.shapes, diagram.edges));
  const process::ExtentPage extent = process::fit_page_to_extent(diagram_fit);
  // All painting must use this fit, which belongs to the page size chosen above, and not the
  // earlier diagram_fit.
  const DiagramFit& fit = extent.fit;

  RenderedPage out{new_page(number, "bpmn", extent.width, extent.height), {}};
  // Both names refer into the result, so what the painters append is what gets returned.
  Page& page = out.page;
  auto& warnings = out.warnings;
  page.title = trim_unicode_white_space(diagram.name).empty() ? "BPMN diagram " + std::to_string(number) : diagram.name;

  // Counted up front to give one warning with a total; the two shape passes below then skip these
  // shapes silently.
  std::size_t missing = 0;
  for (const auto& shape : diagram.shapes) missing += model.count(shape.element) == 0 ? 1 : 0;
  if (missing > 0) {
    warnings.push_back(std::to_string(missing) + " BPMNShape reference(s) have no model element and were omitted");
  }

  // Containers go first because their fills would otherwise cover the flows and the shapes inside
  // them.
  for (const auto& shape : diagram.shapes) {
    const auto found = model.find(shape.element);
    if (found != model.end() && is_container_kind(found->second.kind)) {
      LQ_TRY(paint_bpmn_shape(page, shape, found->second, fit, warnings));
    }
  }
  // Edges lie over the pools and under the remaining shapes, so the part of a line that runs into
  // an activity is hidden by that activity's fill.
  for (const auto& edge : diagram.edges) {
    const auto found = model.find(edge.element);
    if (found == model.end()) {
      warnings.push_back("BPMN DI edge references missing model element " + edge.element);
      continue;
    }
    if (found->second.kind == "messageFlow") {
      LQ_TRY(paint_message_flow(page, edge, found->second, fit));
      continue;
    }
    if (found->second.kind == "association") {
      LQ_TRY(paint_association(page, edge, found->second, fit));
      continue;
    }
    // Any other model element an edge may point to is named by its kind in the warning, and the
    // rest of the diagram is still drawn.
    if (found->second.kind != "sequenceFlow") {
      warnings.push_back(process::fill_message("BPMN {} edges are omitted", found->second.kind));
      continue;
    }
    LQ_TRY(paint_sequence_flow(page, edge, found->second, fit));
  }
  for (const auto& shape : diagram.shapes) {
    const auto found = model.find(shape.element);
    if (found != model.end() && !is_container_kind(found->second.kind)) {
      LQ_TRY(paint_bpmn_shape(page, shape, found->second, fit, warnings));
    }
  }

  // The set holds views into the diagram's own strings, which outlive it. The count concerns this
  // diagram alone: an element shaped only in another diagram is still reported on this page. Flows
  // and annotations are not counted, as they are not among the known kinds.
  std::unordered_set<std::string_view> shown;
  for (const auto& shape : diagram.shapes) shown.insert(shape.element);
  std::size_t unshaped = 0;
  for (const auto& [id, element] : model) {
    if (is_known_bpmn_kind(element.kind) && shown.count(id) == 0) ++unshaped;
  }
  if (unshaped > 0) {
    warnings.push_back(std::to_string(unshaped) + " BPMN model element(s) have no BPMNShape and were omitted");
  }
  return out;
}

// Both quotients reach their floors at an option value of 5,000,000, so only a larger one has an
// effect. 10,000,000 gives 1,000,000 events and 400,000 elements; 1,000,000 would give 100,000 and
// 40,000, so the floors of 500,000 and 200,000 apply.
xml::XmlLimits bpmn_xml_limits(const ConvertOptions& options) {
  return {std::max(kMinXmlEvents, options.max_xml_events / kEventsPerOption),
          std::max(kMinXmlElements, options.max_xml_events / kOptionPerElement), kMaxXmlDepth, kMaxXmlTextBytes};
}

// Whether the document nests deeper than the depth budget, read as a stream (nothing is
// kept), for saying which of the element budgets a refused document hit.
bool nests_too_deep(std::string_view text) {
  xml::XmlReaderOptions reader_options;
  xml::XmlReader reader(text, reader_options);
  std::uint64_t depth = 0;
  for (;;) {
    auto ev = reader.next();
    // A read error also answers no, in which case the caller reports the element budget instead.
    if (!ev.ok() || ev->kind == xml::XmlEventKind::Eof) return false;
    if (ev->kind == xml::XmlEventKind::Start) {
      // Eighty open elements are within the budget; the 81st returns true.
      if (++depth > kMaxXmlDepth) return true;
    } else if (ev->kind == xml::XmlEventKind::Empty) {
      // A self-closing element takes up a level without staying open, so it is tested one level
      // deeper and the counter is left alone.
      if (depth + 1 > kMaxXmlDepth) return true;
    } else if (ev->kind == xml::XmlEventKind::End && depth > 0) {
      // The condition above keeps the unsigned counter from wrapping below zero on a stray end
      // tag.
      --depth;
    }
  }
}

// A parse refused at an element or event budget, told by the budget it hit and by the
// option that raises it; every other error is returned as it is.
ConvertError name_xml_budget(ConvertError error, std::string_view text, const xml::XmlLimits& limits,
                             const ConvertOptions& options) {
  if (error.kind != ErrorKind::LimitExceeded) return error;
  const std::string now = std::to_string(options.max_xml_events);
  // The parser reports too many elements and too much depth with the same message, so the text is
  // read a second time to tell them apart. This happens only after a refusal. The matches depend
  // on the parser's wording: if that changes, the plain error is returned at the end.
  if (error.message.ends_with("XML node/depth limit exceeded")) {
    if (nests_too_deep(text)) {
      return ConvertError::limit("BPMN XML nests elements deeper than " + std::to_string(kMaxXmlDepth) +
                                 " levels; this depth budget is fixed");
    }
    return ConvertError::limit("BPMN XML exceeds its budget of " + std::to_string(limits.max_nodes) +
                               " elements; raise max_xml_events (now " + now + "; the element budget is a " +
                               std::to_string(kOptionPerElement) + "th of it) to read it");
  }
  if (error.message.ends_with("XML events")) {
    return ConvertError::limit("BPMN XML exceeds its budget of " + std::to_string(limits.max_events) +
                               " XML events; raise max_xml_events (now " + now + "; the event budget is a " +
                               std::to_string(kEventsPerOption) + "th of it) to read it");
  }
  return error;
}

}  // namespace

// The buffer stays alive in this function until the conversion returns, which the view passed on
// relies on.
ConvertResult convert_bpmn(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const auto bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxInputBytes), "BPMN input"));
  return convert_bpmn_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, sink);
}

// Parses the text, indexes the model by id, reads all geometry and only then renders. Every check
// on the document as a whole comes before the first page goes to the sink, but a diagram that
// fails later leaves the earlier pages already emitted.
ConvertResult convert_bpmn_bytes(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  const xml::XmlLimits limits = bpmn_xml_limits(options);
  auto parsed = xml::parse_xml_tree(text, limits, "BPMN");
  if (!parsed.ok()) return name_xml_budget(std::move(parsed).error(), text, limits, options);
  const auto root = std::move(parsed).value();
  if (!in_ns(root, "definitions", kModelNs)) {
    return ConvertError::unsupported("BPMN input must have a BPMN 2.0 definitions root");
  }

  // These pointers lead into the tree held by root, which must stay in place for as long as they
  // are used.
  std::vector<const xml::XmlElement*> elements;
  xml::collect_xml_elements(root, elements);
  ModelMap model;
  for (const auto* element : elements) {
    if (!element->namespace_uri || *element->namespace_uri != kModelNs) continue;
    const auto id = xml::element_attr(*element, "id");
    // Without an id no shape or edge can refer to the element, so it is not needed in the model.
    if (!id) continue;
    BpmnElement entry{
        std::string(*id), std::string(xml::element_attr(*element, "name").value_or("")), element->name, {}};
    if (is_annotation_kind(element->name)) {
      if (const auto* text = process::first_child_in(*element, "text", kModelNs)) entry.text = text->text;
    }
    // All kinds share one set of ids, so a task and a flow with the same id clash too. Keeping
    // either one would make a diagram reference ambiguous, hence the refusal.
    if (!model.emplace(entry.id, entry).second) {
      return ConvertError::invalid(process::fill_message("BPMN document contains duplicate model id {}", *id));
    }
  }

  LQ_ASSIGN_OR_RETURN(const auto diagrams, read_bpmn_diagrams(elements));
  if (diagrams.empty()) {
    return ConvertError::unsupported("BPMN document has no BPMN Diagram Interchange geometry to preview");
  }
  // The fixed cap comes first and holds whatever the option says: 120 diagrams are refused even
  // with max_pages at 500. Going over max_pages also refuses the whole document; no shortened set
  // of pages is produced.
  if (diagrams.size() > kMaxDiagrams) {
    return ConvertError::limit(process::fill_message("BPMN input exceeds {} diagrams", std::to_string(kMaxDiagrams)));
  }
  if (diagrams.size() > options.max_pages) {
    return ConvertError::limit("BPMN input contains " + std::to_string(diagrams.size()) + " diagrams; maximum is " +
                               std::to_string(options.max_pages));
  }

  Warnings all;
  for (std::size_t i = 0; i < diagrams.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(auto rendered, render_bpmn_diagram(i + 1, diagrams[i], model));
    // Must run before the page is moved into the sink on the next line, since it works on that
    // page as well as on the overall list.
    process::merge_page_warnings(rendered.page, rendered.warnings, all);
    LQ_TRY(sink.emit_page(std::move(rendered.page)));
  }
  return all;
}

}  // namespace lq
