/*
 * Turns the geometry elements of a parsed document into plain boxes and point lists, and stops at
 * the first value that fails its check. Elements are picked by local name and namespace URI, then
 * each number goes through read_coordinate, with read_extent adding the positive-size rule. The
 * collected shapes and edges are finally handed to fit_diagram as bare geometry.
 */
#include "diagram/bpmn/process_di.hpp"

namespace lq::process {

bool in_namespace(const xml::XmlElement& element, std::string_view local, std::string_view ns) {
  return element.name == local && element.namespace_uri && *element.namespace_uri == ns;
}

// Looks at direct children only and returns the first match in document order, or null. The
// pointer leads into the parent's child list, so the tree must outlive it.
const xml::XmlElement* first_child_in(const xml::XmlElement& element, std::string_view local, std::string_view ns) {
  for (const auto& child : element.children) {
    if (in_namespace(child, local, ns)) return &child;
  }
  return nullptr;
}

std::string reference_after_colon(std::string_view text) {
  // The last colon counts: "a:b:Task_1" gives "Task_1". A text that ends in a colon gives an empty
  // string, since substr accepts a start equal to the length.
  const auto colon = text.rfind(':');
  return std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
}

namespace {

// The label serves error messages: "shape " and "x" make "shape x". A missing attribute is passed
// on as an empty optional for parse_di_number to judge.
Result<double> read_coordinate(const ProcessFormat& format, const xml::XmlElement& element, std::string_view name,
                               std::string_view label_prefix) {
  const std::string label = std::string(label_prefix) + std::string(name);
  return parse_di_number(format, xml::element_attr(element, name), label);
}

Result<double> read_extent(const ProcessFormat& format, const xml::XmlElement& element, std::string_view name,
                           std::string_view label_prefix) {
  LQ_ASSIGN_OR_RETURN(const double value, read_coordinate(format, element, name, label_prefix));
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(value > 0)) {
    return ConvertError::invalid(std::string(format.message_word) + " DI " + std::string(label_prefix) +
                                 std::string(name) + " must be positive");
  }
  return value;
}

}  // namespace

Result<DiShape> read_di_bounds(const ProcessFormat& format, const xml::XmlElement& bounds,
                               std::string_view label_prefix) {
  DiShape box;
  LQ_ASSIGN_OR_RETURN(box.x, read_coordinate(format, bounds, "x", label_prefix));
  LQ_ASSIGN_OR_RETURN(box.y, read_coordinate(format, bounds, "y", label_prefix));
  LQ_ASSIGN_OR_RETURN(box.width, read_extent(format, bounds, "width", label_prefix));
  LQ_ASSIGN_OR_RETURN(box.height, read_extent(format, bounds, "height", label_prefix));
  return box;
}

Result<std::vector<DiPoint>> read_di_waypoints(const ProcessFormat& format, const xml::XmlElement& edge,
                                               std::string_view ns) {
  std::vector<DiPoint> points;
  for (const auto& child : edge.children) {
    // Other children of an edge are skipped, not refused.
    if (!in_namespace(child, "waypoint", ns)) continue;
    LQ_ASSIGN_OR_RETURN(const double x, read_coordinate(format, child, "x", "waypoint "));
    LQ_ASSIGN_OR_RETURN(const double y, read_coordinate(format, child, "y", "waypoint "));
    points.emplace_back(x, y);
  }
  // paint_connector relies on this minimum when it indexes the points. The word is joined to
  // "Edge" without a space so that it reads as the element name, as in "CMMNEdge".
  if (points.size() < 2) {
    return ConvertError::invalid(std::string(format.message_word) + "Edge requires at least two DI waypoints");
  }
  return points;
}

// Copies every box and route in the order given, including those of shapes whose reference finds
// no model element, because references are not looked up here.
Result<DiagramFit> fit_diagram_shapes(const ProcessFormat& format, const std::vector<DiagramShape>& shapes,
                                      const std::vector<DiagramEdge>& edges) {
  std::vector<DiShape> boxes;
  boxes.reserve(shapes.size());
  for (const auto& shape : shapes) boxes.push_back(shape.box);
  std::vector<std::vector<DiPoint>> routes;
  routes.reserve(edges.size());
  for (const auto& edge : edges) routes.push_back(edge.waypoints);
  return fit_diagram(format, boxes, routes);
}

}  // namespace lq::process
