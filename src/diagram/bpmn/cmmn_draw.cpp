// Drawing one CMMN diagram: containers, then connectors, then every other shape, each shape
// by the kind of the definition its plan item stands for.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/text_utf8.hpp"
#include "diagram/bpmn/cmmn_model.hpp"

namespace lq::cmmn {
namespace {

using process::DiagramFit;
using process::DiPoint;
using process::PageBox;

// Where paint_cmmn_shape puts the label: handed to the wrapping helper with the whole box, centred
// near the top edge, or centred under the bottom edge.
enum class LabelPlace { Wrapped, Top, Below };

// The colours are views of string literals in look_of, so they outlive any ShapeLook. A look built
// from anything shorter-lived would leave them dangling.
struct ShapeLook {
  enum Outline { Rounded, Diamond, Tab, Document, Ellipse } outline;
  std::string_view fill;
  std::string_view stroke;
  LabelPlace label;
  bool generic = false;
};

// Expects the kind after a plan item has been resolved to its definition. A kind not listed gets
// the grey rounded look with generic set, which makes paint_cmmn_shape add a warning, so
// supporting a new kind means adding it here.
ShapeLook look_of(std::string_view kind) {
  if (kind == "task" || kind == "caseTask" || kind == "humanTask" || kind == "processTask" || kind == "decisionTask") {
    return {ShapeLook::Rounded, "#DAE8FC", "#6C8EBF", LabelPlace::Wrapped};
  }
  if (kind == "milestone") return {ShapeLook::Diamond, "#D5E8D4", "#82B366", LabelPlace::Below};
  if (kind == "stage" || kind == "casePlanModel") return {ShapeLook::Tab, "#FFF7DB", "#C9A227", LabelPlace::Top};
  if (kind == "caseFileItem") return {ShapeLook::Document, "#E1D5E7", "#9673A6", LabelPlace::Wrapped};
  if (kind == "eventListener" || kind == "userEventListener" || kind == "timerEventListener") {
    return {ShapeLook::Ellipse, "#FFFFFF", "#6C8EBF", LabelPlace::Below};
  }
  return {ShapeLook::Rounded, "#F1F5F9", "#64748B", LabelPlace::Wrapped, true};
}

// A folder outline: the top edge steps down over its left part (the tab), the bottom
// corners and the top-right corner are rounded.
std::string tab_outline_path(const PageBox& b) {
  using process::put_command;
  using process::put_number;
  using process::put_point;
  // The tab takes a third of the width up to 30 and a quarter of the height up to 14, so it
  // shrinks with small boxes: 60 by 40 gives 20 by 10, while 120 by 80 gives the full 30 by 14.
  const double tw = std::min(b.w / 3, 30.0);
  const double th = std::min(b.h / 4, 14.0);
  const double x = b.x, y = b.y, w = b.w, h = b.h;
  std::string d;
  // For a 120 by 80 box at the origin the path starts at (0, 14), runs to (30, 14), slopes up to
  // (42, 0) and follows the top edge to x = 120.
  put_command(d, 'M');
  put_point(d, x, y + th);
  put_command(d, 'H');
  put_number(d, x + tw);
  put_command(d, 'L');
  put_point(d, x + tw + 12, y);
  put_command(d, 'H');
  put_number(d, x + w);
  put_command(d, 'Q');
  put_point(d, x + w, y + th);
  put_point(d, x + w, y + th + 5);
  put_command(d, 'V');
  put_number(d, y + h - 5);
  // The bottom corners use the box corner as the control point of a quadratic curve, which starts
  // and ends 5 units away from it along the two edges.
  put_command(d, 'Q');
  put_point(d, x + w, y + h);
  put_point(d, x + w - 5, y + h);
  put_command(d, 'H');
  put_number(d, x + 5);
  put_command(d, 'Q');
  put_point(d, x, y + h);
  put_point(d, x, y + h - 5);
  put_command(d, 'V');
  put_number(d, y + th + 5);
  put_command(d, 'Q');
  put_point(d, x, y + th);
  put_point(d, x + 5, y + th);
  put_command(d, 'Z');
  return d;
}

// A sheet with its top-right corner folded: the cut outline, then the fold as an open line.
std::string document_outline_path(const PageBox& b) {
  using process::put_command;
  using process::put_number;
  using process::put_point;
  // The fold is at most 10 units and never more than a quarter of either side: a 100 by 80 box
  // gets 10, a 24 by 80 box gets 6.
  const double f = std::min({b.w / 4, 10.0, b.h / 4});
  const double x = b.x, y = b.y, w = b.w, h = b.h;
  std::string d;
  // Goes clockwise from the top-left corner and replaces the top-right one with a slanted cut from
  // (x + w - f, y) to (x + w, y + f).
  put_command(d, 'M');
  put_point(d, x, y);
  put_command(d, 'H');
  put_number(d, x + w - f);
  put_command(d, 'L');
  put_point(d, x + w, y + f);
  put_command(d, 'V');
  put_number(d, y + h);
  put_command(d, 'H');
  put_number(d, x);
  put_command(d, 'Z');
  put_command(d, 'M');
  put_point(d, x, y + f);
  put_command(d, 'L');
  put_point(d, x + w - f, y + f);
  put_command(d, 'L');
  put_point(d, x + w - f, y);
  return d;
}

// Rounded leaves the switch for the return after it, so every path yields an outline, and an
// enumerator added without its own case would also be drawn rounded.
std::string outline_of(ShapeLook::Outline outline, const PageBox& b) {
  switch (outline) {
    case ShapeLook::Diamond: return process::diamond_outline_path(b.x, b.y, b.w, b.h);
    case ShapeLook::Tab: return tab_outline_path(b);
    case ShapeLook::Document: return document_outline_path(b);
    case ShapeLook::Ellipse: return process::ellipse_outline_path(b.x, b.y, b.w, b.h);
    case ShapeLook::Rounded: break;
  }
  return process::rounded_outline_path(b.x, b.y, b.w, b.h, 8);
}

// The node count at the time of the call keeps ids apart when one element is drawn twice: with 3
// and later 5 nodes on the page the ids end in -3 and -5. This holds only if a node is added
// between two calls with the same prefix and element.
std::string node_id(std::string_view prefix, std::string_view element_id, const Page& page) {
  return std::string(prefix) + process::diagram_id_fragment(kCmmn, element_id) + "-" +
         std::to_string(page.nodes.size());
}

// Unlike a shape, an edge whose reference finds no model element is still drawn, only without a
// label. Waypoints arrive in diagram units and are mapped to page units before anything is built
// from them.
Status paint_connector(Page& page, const CmmnEdge& edge, const ModelMap& model, const DiagramFit& fit) {
  std::vector<DiPoint> points;
  points.reserve(edge.waypoints.size());
  for (const auto& [x, y] : edge.waypoints) points.push_back(fit.map(x, y));

  const CmmnElement* element = find_cmmn_element(edge.element, model);
  // An association joins a text annotation to what it annotates: dotted, without a label.
  if (element != nullptr && element->kind == "association") {
    return process::push_diagram_node(
        kCmmn, page, process::association_line(kCmmn, node_id("cmmn-edge-", edge.element, page), edge.element, points));
  }
  PathNode line;
  line.id = node_id("cmmn-edge-", edge.element, page);
  line.d = process::waypoint_path(points);
  line.fill = PaintNone{};
  line.stroke = process::diagram_stroke("#64748B", 1.2);
  line.stroke.dash_array = {3.5, 2.5};
  line.meta = process::diagram_node_meta(kCmmn, edge.element, "cmmn:connector");
  LQ_TRY(process::push_diagram_node(kCmmn, page, std::move(line)));

  if (element == nullptr || element->name.empty()) return ok_status();
  // Picks a waypoint, not the middle of the line's length: index 1 of three points, index 2 of
  // four. The index is in range because read_di_waypoints refuses fewer than two points. The label
  // sits 5 units above it.
  const auto& [lx, ly] = points[points.size() / 2];
  return process::push_diagram_text(kCmmn, page, edge.element, element->name, lx, ly - 5, 8, "cmmn:connector-label");
}

}  // namespace

// Expects a bare id, with any '#' and prefix already cut off. The result points into the map, so
// it holds only while that entry stays there; null means no such id.
const CmmnElement* find_cmmn_element(std::string_view reference, const ModelMap& model) {
  const auto found = model.find(std::string(reference));
  return found == model.end() ? nullptr : &found->second;
}

// Resolves the kind and label first, then adds outline, collapsed marker and label in that order,
// stopping at the first failure. The kind and label are views into the model's strings, so the
// model must not change during the call.
Status paint_cmmn_shape(Page& page, const CmmnShape& shape, const CmmnElement& element, const ModelMap& model,
                        const DiagramFit& fit, std::vector<std::string>& warnings) {
  // A plan item is drawn as what its definition is; so is a discretionary item, the plan
  // item a case worker may add, which the discretionary connections join.
  if (element.kind == "textAnnotation") {
    return process::paint_text_annotation(kCmmn, page, process::map_box(fit, shape.box), fit.scale,
                                          {element.id, "cmmn:textAnnotation", element.text,
                                           node_id("cmmn-shape-", element.id, page), "cmmn:annotation-text"});
  }
  std::string_view kind = element.kind;
  std::string_view label = element.name;
  const CmmnElement* definition = nullptr;
  // definition_ref holds the raw attribute text, so it gets the same trimming as a shape
  // reference: "#cm:Task_1" looks up "Task_1". Only one step is followed; a definition's own
  // definition_ref is not looked at.
  if ((element.kind == "planItem" || element.kind == "discretionaryItem") && element.definition_ref) {
    std::string_view key = *element.definition_ref;
    if (!key.empty() && key.front() == '#') key.remove_prefix(1);
    definition = find_cmmn_element(process::reference_after_colon(key), model);
    if (definition != nullptr) {
      kind = definition->kind;
      // The plan item's own name wins, and the definition's name fills in only when it is empty.
      if (label.empty()) label = definition->name;
    }
  }
  const ShapeLook look = look_of(kind);
  if (look.generic) warnings.push_back(process::fill_message("CMMN {} shape uses a generic outline", kind));

  const PageBox box = process::map_box(fit, shape.box);
  PathNode outline;
  // The id and metadata name the plan item, while the "cmmn:" role carries the resolved kind: a
  // plan item P1 for a human task is tagged with P1 and "cmmn:humanTask".
  outline.id = node_id("cmmn-shape-", element.id, page);
  outline.d = outline_of(look.outline, box);
  outline.fill = solid_paint(std::string(look.fill));
  outline.stroke = process::diagram_stroke(look.stroke, shape.collapsed ? 2 : 1.3);
  outline.meta = process::diagram_node_meta(kCmmn, element.id, "cmmn:" + std::string(kind));
  LQ_TRY(process::push_diagram_node(kCmmn, page, std::move(outline)));

  // The marker goes inside the top-right corner: a box at (100, 50) that is 80 wide gets its "+"
  // at (170, 63). The outline above is also drawn heavier, 2 instead of 1.3.
  if (shape.collapsed) {
    LQ_TRY(
        process::push_diagram_text(kCmmn, page, element.id, "+", box.x + box.w - 10, box.y + 13, 10, "cmmn:collapsed"));
  }
  if (!label.empty()) {
    switch (look.label) {
      // 21 units down clears the folder tab, which is at most 14 high.
      case LabelPlace::Top:
        LQ_TRY(
            process::push_diagram_text(kCmmn, page, element.id, label, box.x + box.w / 2, box.y + 21, 9, "cmmn:label"));
        break;
      case LabelPlace::Below:
        LQ_TRY(process::push_diagram_text(kCmmn, page, element.id, label, box.x + box.w / 2, box.y + box.h + 13, 8.5,
                                          "cmmn:label"));
        break;
      case LabelPlace::Wrapped:
        LQ_TRY(process::push_wrapped_label(kCmmn, page, element.id, label, box, "cmmn:label"));
        break;
    }
  }
  // The kind is still planItem when the reference is absent, names nothing or names another plan
  // item. The shape has been drawn by now with the generic look, so it also has that warning.
  if (kind == "planItem" || (definition != nullptr && definition->kind == "planItemDefinition")) {
    warnings.push_back(process::fill_message("CMMN shape {} has an unresolved plan-item definition", element.id));
  }
  return ok_status();
}

// Fits the geometry, sizes the page, then paints in three passes whose order sets the order of the
// page's nodes: containers have to come first so that their fill does not cover the connectors and
// shapes inside them.
Result<RenderedPage> render_cmmn_diagram(std::uint64_t number, const CmmnDiagram& diagram, const ModelMap& model,
                                         const std::vector<std::string_view>& plan_elements) {
  LQ_ASSIGN_OR_RETURN(const DiagramFit diagram_fit, process::fit_diagram_shapes(kCmmn, diagram.shapes, diagram.edges));
  // The page takes the diagram's proportions, as a BPMN page does: a wide case on A4
  // portrait would shrink to a strip.
  const process::ExtentPage extent = process::fit_page_to_extent(diagram_fit);
  // Painting has to use the fit that belongs to the resized page, not diagram_fit, which was only
  // the input for choosing the size.
  const DiagramFit& fit = extent.fit;

  RenderedPage out{new_page(number, "cmmn", extent.width, extent.height), {}};
  Page& page = out.page;
  auto& warnings = out.warnings;
  // A name made of white space counts as empty, so the second diagram becomes "CMMN case diagram
  // 2". The title is therefore set before finish_cmmn_page applies its own default for empty
  // titles.
  page.title =
      trim_unicode_white_space(diagram.name).empty() ? "CMMN case diagram " + std::to_string(number) : diagram.name;

  // Counted in one go so that the page gets a single warning with a total; the painting passes
  // below skip the same shapes silently.
  std::size_t missing = 0;
  for (const auto& shape : diagram.shapes) missing += find_cmmn_element(shape.element, model) == nullptr ? 1 : 0;
  if (missing > 0) {
    warnings.push_back(std::to_string(missing) + " CMMNShape reference(s) have no model element and were omitted");
  }

  // Only a stage or case plan model referenced directly is a container; a stage reached
  // through its plan item is drawn with the other shapes.
  const auto is_container = [](const CmmnElement& e) { return e.kind == "stage" || e.kind == "casePlanModel"; };
  // Containers keep their document order, so a nested stage listed after its parent is added after
  // it.
  for (const auto& shape : diagram.shapes) {
    const CmmnElement* element = find_cmmn_element(shape.element, model);
    if (element != nullptr && is_container(*element)) {
      LQ_TRY(paint_cmmn_shape(page, shape, *element, model, fit, warnings));
    }
  }
  for (const auto& edge : diagram.edges) LQ_TRY(paint_connector(page, edge, model, fit));
  // Uses the exact opposite of the container test, so each shape with a model element is painted
  // in one pass and not in both.
  for (const auto& shape : diagram.shapes) {
    const CmmnElement* element = find_cmmn_element(shape.element, model);
    if (element != nullptr && !is_container(*element)) {
      LQ_TRY(paint_cmmn_shape(page, shape, *element, model, fit, warnings));
    }
  }

  // The set holds views into diagram.shapes and compares ids for this diagram alone. With 5 plan
  // elements of which 3 are referenced by shapes, the warning says 2, even if another diagram
  // shows those two.
  std::unordered_set<std::string_view> shown;
  for (const auto& shape : diagram.shapes) shown.insert(shape.element);
  const auto unshaped = std::count_if(plan_elements.begin(), plan_elements.end(),
                                      [&](std::string_view id) { return shown.count(id) == 0; });
  if (unshaped > 0) {
    warnings.push_back(std::to_string(unshaped) + " CMMN plan element(s) have no CMMNShape and were omitted");
  }
  return out;
}

}  // namespace lq::cmmn
