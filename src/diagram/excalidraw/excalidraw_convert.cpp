// The Excalidraw converter: every active element of the scene becomes one node in file
// order (shapes as filled and stroked paths, lines and arrows as open paths, texts as one
// text node), on a page that is the elements' bounding box plus a margin of 40.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text_lines.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/excalidraw/excalidraw_element.hpp"
#include "diagram/internal.hpp"

namespace lq {
namespace {

// Turns the JSON text of a scene into a page of path and text nodes, or into an error.
// convert_excalidraw reads the file and hands its text to render_excalidraw, which gets checked
// records from read_scene. Two passes over the active records follow: the first measures them all,
// the second has draw_element write each one shifted by the same dx and dy. The measuring must
// finish first, because the shift depends on the smallest x and y of the whole scene.
constexpr std::string_view kLabel = "excalidraw file";
// The JSON tree of a scene is about a hundred bytes per value; without a budget a large
// file of tiny values would take many times its size in memory.
constexpr std::uint64_t kMaxExcalidrawJsonValues = 2000000;
// Counts every item of the list, deleted ones included; exactly 200000 still passes.
constexpr std::size_t kMaxExcalidrawElements = 200000;
// Line, arrow and freehand vertices of the whole scene.
constexpr std::size_t kMaxExcalidrawPoints = 500000;
// Used twice for the page size and once for the shift of the drawing, so the left and right
// margins, and the top and bottom ones, stay equal.
constexpr double kMargin = 40;

// Gives syntax errors and record errors the same prefix, as in "failed to parse excalidraw JSON:
// missing field `type`".
ConvertError json_error(const std::string& text) {
  return ConvertError::invalid("failed to parse excalidraw JSON: " + text);
}

// The checks run from cheap to costly: value budget while parsing, shape of the root, element
// count, then each record. Running over a cap is a limit error; everything else is an invalid
// input error.
Result<ExcalidrawDoc> read_scene(std::string_view text) {
  JsonParseResult parsed = parse_json(text, excalidraw_json_options(kMaxExcalidrawJsonValues));
  if (!parsed.value) {
    if (parsed.over_budget) {
      return ConvertError::limit(std::string(kLabel) + " exceeds maximum JSON values (" +
                                 std::to_string(kMaxExcalidrawJsonValues) + ")");
    }
    return json_error(parsed.error);
  }
  const JsonValue& root = *parsed.value;
  // Points into `parsed`, which must therefore outlive the loop below.
  const JsonValue* list = nullptr;
  if (root.is_object()) {
    list = root.member("elements");
  } else if (root.is_array()) {
    // A root array stands for the scene's fields in order, so [[a, b]] is a scene with two
    // elements. An empty array leaves `list` null, like an object without "elements".
    if (root.elements.size() > 1)
      return json_error("invalid length " + std::to_string(root.elements.size()) +
                        ", expected struct ExcalidrawDoc with 1 element");
    if (!root.elements.empty()) list = &root.elements[0];
  } else {
    return json_error(std::string("invalid type: expected struct ExcalidrawDoc"));
  }
  ExcalidrawDoc doc;
  // An absent list is an empty scene here; render_excalidraw then refuses it for having no active
  // elements.
  if (list == nullptr) return doc;
  if (!list->is_array()) return json_error("invalid type: expected a sequence for `elements`");
  if (list->elements.size() > kMaxExcalidrawElements) {
    return ConvertError::limit(std::string(kLabel) + " exceeds maximum elements (" +
                               std::to_string(kMaxExcalidrawElements) + ")");
  }
  doc.elements.reserve(list->elements.size());
  std::size_t points = 0;
  for (const JsonValue& item : list->elements) {
    ExcalidrawElement element;
    std::string error;
    if (!deserialize_excalidraw_element(item, element, error)) return json_error(error);
    // The sum runs across elements, and points count whatever the element's type and even if it is
    // deleted. It is checked after each element, so at most one element's points are read beyond
    // the cap.
    if (element.points && (points += element.points->size()) > kMaxExcalidrawPoints) {
      return ConvertError::limit(std::string(kLabel) + " exceeds maximum points (" +
                                 std::to_string(kMaxExcalidrawPoints) + ")");
    }
    doc.elements.push_back(std::move(element));
  }
  return doc;
}

// std::min and std::max give a result that depends on argument order when one side is NaN. These
// two return the other side, so a single NaN coordinate cannot spoil the bounds; the result is NaN
// only if both are.
double fmin_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double fmax_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

Stroke element_stroke(const ExcalidrawElement& e) {
  Stroke stroke;
  stroke.miter_limit = 0;
  // Returns before a paint is set, leaving the Stroke's default paint.
  if (e.strokeColor.empty() || e.strokeColor == "transparent") return stroke;
  stroke.paint = PaintSolid{e.strokeColor, 1};
  // Thin lines are raised to 0.5. NaN needs its own case, since std::max(NaN, 0.5) returns its
  // first argument, NaN.
  stroke.width = std::isnan(e.strokeWidth) ? 0.5 : std::max(e.strokeWidth, 0.5);
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Round;
  // Any other style, the empty default included, leaves the dash array as it was.
  if (e.strokeStyle == "dashed") stroke.dash_array = {8, 6};
  if (e.strokeStyle == "dotted") stroke.dash_array = {3, 3};
  return stroke;
}

Paint element_fill(const ExcalidrawElement& e) {
  if (e.backgroundColor.empty() || e.backgroundColor == "transparent") return PaintNone{};
  return PaintSolid{e.backgroundColor, 1};
}

PathNode shape_node(std::string id, std::string d, Paint fill, Stroke stroke, const std::string& type) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill_rule = "evenodd";
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  node.meta.kind = "excalidraw:" + type;
  return node;
}

// Scene path data has two decimals.
diagram::PathBuilder PathData() { return diagram::PathBuilder(2); }

// Builds the node for one element in page coordinates, or nothing for an unknown type, a line
// without points or a text element without text. `index` is the place among the active elements,
// used where an id has to be made up.
std::optional<Node> draw_element(const ExcalidrawElement& e, std::size_t index, double dx, double dy) {
  const std::string id_text = e.id.empty() ? "excalidraw_" + std::to_string(index) : e.id;
  const double x = e.x + dx;
  const double y = e.y + dy;
  // Sizes may be negative in the input; the box then still extends right and down from x and y, as
  // in the bounds of render_excalidraw.
  const double w = std::abs(e.width);
  const double h = std::abs(e.height);
  const double right = x + w;
  const double bottom = y + h;
  const double cx = x + w / 2;
  const double cy = y + h / 2;
  if (e.type == "rectangle") {
    // The path closes with a literal minus before the width, which works only because `w` is never
    // negative.
    std::string d =
        PathData().raw("M ").pt(x, y).raw(" h ").num(w).raw(" v ").num(h).raw(" h -").num(w).raw(" Z").take();
    return Node(shape_node(id_text, std::move(d), element_fill(e), element_stroke(e), e.type));
  }
  if (e.type == "ellipse") {
    // Four cubic curves, one per quarter, start at the top and run through right, bottom and left.
    // The handles lie 0.55228475 of the half axis from each extreme point, the usual approximation
    // of a quarter ellipse: a width of 100 gives kx = 27.61.
    const double kx = 0.55228475 * (w / 2);
    const double ky = 0.55228475 * (h / 2);
    std::string d = PathData()
                        .raw("M ")
                        .pt(cx, y)
                        .raw(" C ")
                        .pt(cx + kx, y)
                        .raw(" ")
                        .pt(right, cy - ky)
                        .raw(" ")
                        .pt(right, cy)
                        .raw(" C ")
                        .pt(right, cy + ky)
                        .raw(" ")
                        .pt(cx + kx, bottom)
                        .raw(" ")
                        .pt(cx, bottom)
                        .raw(" C ")
                        .pt(cx - kx, bottom)
                        .raw(" ")
                        .pt(x, cy + ky)
                        .raw(" ")
                        .pt(x, cy)
                        .raw(" C ")
                        .pt(x, cy - ky)
                        .raw(" ")
                        .pt(cx - kx, y)
                        .raw(" ")
                        .pt(cx, y)
                        .raw(" Z")
                        .take();
    return Node(
        shape_node("excalidraw_" + std::to_string(index), std::move(d), element_fill(e), element_stroke(e), e.type));
  }
  if (e.type == "diamond") {
    std::string d = PathData()
                        .raw("M ")
                        .pt(cx, y)
                        .raw(" L ")
                        .pt(right, cy)
                        .raw(" L ")
                        .pt(cx, bottom)
                        .raw(" L ")
                        .pt(x, cy)
                        .raw(" Z")
                        .take();
    return Node(shape_node(id_text, std::move(d), element_fill(e), element_stroke(e), e.type));
  }
  if (e.type == "line" || e.type == "freedraw" || e.type == "arrow") {
    if (!e.points || e.points->empty()) return std::nullopt;
    const auto& points = *e.points;
    diagram::PathBuilder d = PathData();
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Points are relative to the element's origin, so the shifted x and y are added to each.
      d.raw(i == 0 ? "M " : " L ").pt(points[i].first + x, points[i].second + y);
    }
    if (e.type == "arrow" && points.size() >= 2) {
      const double px = points.back().first + x;
      const double py = points.back().second + y;
      const double qx = points[points.size() - 2].first + x;
      const double qy = points[points.size() - 2].second + y;
      // The floor avoids a division by zero when the last two points coincide; the direction is
      // then (0, 0) and the head shrinks to the tip.
      const double length = std::max(std::hypot(px - qx, py - qy), 0.0001);
      const double ux = (px - qx) / length;
      const double uy = (py - qy) / length;
      // The head is an open V, 12 long and 6 to each side, set square to the last segment. With
      // the last segment from (40, 40) to (140, 40), the direction is (1, 0), the base is (128,
      // 40) and the wings start at (128, 46) and (128, 34).
      const double bx = px - 12 * ux;
      const double by = py - 12 * uy;
      d.raw(" M ").pt(bx - 6 * uy, by + 6 * ux).raw(" L ").pt(px, py).raw(" L ").pt(bx + 6 * uy, by - 6 * ux);
    }
    return Node(shape_node(id_text, d.take(), PaintNone{}, element_stroke(e), e.type));
  }
  if (e.type == "text") {
    if (!e.text) return std::nullopt;
    const double size = e.fontSize.value_or(20);
    TextNode node;
    node.id = id_text;
    node.x = x;
    // The element's y is its top while the node's y is the first baseline, so a size of 20 moves
    // it down by 17.
    node.y = y + 0.85 * size;
    node.anchor = TextAnchor::Start;
    node.stroke.miter_limit = 0;
    node.meta.semantic_role = "excalidraw:text";
    for_each_line(*e.text, [&](std::string_view line) {
      TextRun run;
      run.text = std::string(line);
      run.font_family = "sans-serif";
      run.font_size = size;
      run.fill = PaintSolid{e.strokeColor, 1};
      node.runs.push_back(std::move(run));
      return true;
    });
    return Node(std::move(node));
  }
  return std::nullopt;
}

}  // namespace

Result<Page> render_excalidraw(std::string_view text) {
  LQ_ASSIGN_OR_RETURN(const ExcalidrawDoc doc, read_scene(text));
  // Holds pointers into `doc`, which stays unchanged until the function returns.
  std::vector<const ExcalidrawElement*> active;
  for (const ExcalidrawElement& e : doc.elements) {
    if (!e.isDeleted && e.type != "selection") active.push_back(&e);
  }
  if (active.empty()) return ConvertError::invalid("excalidraw contains no active elements");
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double min_x = kInf, min_y = kInf, max_x = -kInf, max_y = -kInf;
  for (const ExcalidrawElement* e : active) {
    // The box and the points both count, since points may lie outside the box: x = 100 with a
    // point at -30 moves the left bound to 70.
    double lo_x = e->x, lo_y = e->y;
    double hi_x = e->x + std::abs(e->width), hi_y = e->y + std::abs(e->height);
    if (e->points) {
      for (const auto& [px, py] : *e->points) {
        lo_x = fmin_nan(lo_x, e->x + px);
        lo_y = fmin_nan(lo_y, e->y + py);
        hi_x = fmax_nan(hi_x, e->x + px);
        hi_y = fmax_nan(hi_y, e->y + py);
      }
    }
    min_x = fmin_nan(min_x, lo_x);
    min_y = fmin_nan(min_y, lo_y);
    max_x = fmax_nan(max_x, hi_x);
    max_y = fmax_nan(max_y, hi_y);
  }
  // Small drawings get a page of at least 200 by 150. A drawing 50 wide needs 50 + 80 = 130 and
  // gets 200; it keeps its left margin of 40, and the spare room falls on the right.
  const double width = fmax_nan(max_x - min_x + 2 * kMargin, 200);
  const double height = fmax_nan(max_y - min_y + 2 * kMargin, 150);
  Page page = new_page(1, "excalidraw", width, height);
  const double dx = kMargin - min_x;
  const double dy = kMargin - min_y;
  // Elements that yield no node still use up their index, and they have already counted towards
  // the bounds.
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (auto node = draw_element(*active[i], i, dx, dy)) page.nodes.push_back(std::move(*node));
  }
  return page;
}

// The sink receives the page only after reading and rendering have both succeeded, so a bad scene
// emits nothing.
ConvertResult convert_excalidraw(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, diagram::read_diagram_text(input_path, options, kLabel, kLabel));
  LQ_ASSIGN_OR_RETURN(Page page, render_excalidraw(text));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
