// The CMMN converter's own records: model elements, diagrams read from the CMMNDI section,
// and the drawing of one diagram page. Private to src/diagram/bpmn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"
#include "diagram/bpmn/process_di.hpp"
#include "diagram/bpmn/process_draw.hpp"

namespace lq::cmmn {

inline constexpr process::ProcessFormat kCmmn{"CMMN", "cmmn", 515, 762, 40, ""};

struct CmmnElement {
  std::string id;
  std::string name;
  std::string kind;
  std::optional<std::string> definition_ref;
  std::string text;  // a text annotation's text (its "text" child)
};
using ModelMap = std::unordered_map<std::string, CmmnElement>;

using CmmnShape = process::DiagramShape;
using CmmnEdge = process::DiagramEdge;

struct CmmnDiagram {
  std::string name;
  std::vector<CmmnShape> shapes;
  std::vector<CmmnEdge> edges;
};

const CmmnElement* find_cmmn_element(std::string_view reference, const ModelMap& model);

// Appends the shape's outline, collapsed marker and label, and its warnings.
Status paint_cmmn_shape(Page& page, const CmmnShape& shape, const CmmnElement& element, const ModelMap& model,
                        const process::DiagramFit& fit, std::vector<std::string>& warnings);

struct RenderedPage {
  Page page;
  std::vector<std::string> warnings;
};

// Draws diagram number `number` (from 1). `plan_elements` are the ids of every planItem,
// stage and casePlanModel of the document, counted when no shape of this diagram shows them.
Result<RenderedPage> render_cmmn_diagram(std::uint64_t number, const CmmnDiagram& diagram, const ModelMap& model,
                                         const std::vector<std::string_view>& plan_elements);

}  // namespace lq::cmmn
