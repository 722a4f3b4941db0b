// Reading Diagram Interchange geometry out of a parsed process-model document: element
// tests by local name and namespace, shape bounds and edge waypoints with their coordinate
// checks, and references that name a model element. BPMN and CMMN share these; each passes
// its own ProcessFormat (for the message word) and namespaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "diagram/bpmn/process_draw.hpp"
#include "xml/xml_tree.hpp"

namespace lq::process {

// One shape of a diagram: the model element it references and its DI bounds.
struct DiagramShape {
  std::string element;
  DiShape box;
  bool collapsed = false;
};

// One edge of a diagram: the model element it references and at least two waypoints.
struct DiagramEdge {
  std::string element;
  std::vector<DiPoint> waypoints;
};

bool in_namespace(const xml::XmlElement& element, std::string_view local, std::string_view ns);
const xml::XmlElement* first_child_in(const xml::XmlElement& element, std::string_view local, std::string_view ns);

// The id a reference names: the text after its last ':' (the whole text without one).
std::string reference_after_colon(std::string_view text);

// The "x", "y", "width" and "height" attributes of a Bounds element, read in that order
// with the labels label_prefix + name; a width or height not greater than 0 stops with
// "{WORD} DI {label} must be positive".
Result<DiShape> read_di_bounds(const ProcessFormat& format, const xml::XmlElement& bounds,
                               std::string_view label_prefix);

// The direct "waypoint" children in the DI namespace `ns`, "x" then "y" each; fewer than two
// stop with "{WORD}Edge requires at least two DI waypoints".
Result<std::vector<DiPoint>> read_di_waypoints(const ProcessFormat& format, const xml::XmlElement& edge,
                                               std::string_view ns);

// fit_diagram over the shapes' bounds and the edges' waypoints.
Result<DiagramFit> fit_diagram_shapes(const ProcessFormat& format, const std::vector<DiagramShape>& shapes,
                                      const std::vector<DiagramEdge>& edges);

}  // namespace lq::process
