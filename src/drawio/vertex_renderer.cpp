// The vertex renderer: one vertex cell to scene nodes. It tries, in a fixed order, the
// library painter, the reader's own isometric, network-icon and BPMN shapes, a loaded
// stencil, and finally the named painter's outline for the cell's shape kind (the plain
// rectangle when nothing resolves), then adds the decorations and the label.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

// Names are matched exactly, case included, so another spelling misses the list and takes the
// ordinary route. The array size is written out: a name added without raising it does not compile,
// and a size larger than the list would leave empty names at the end, which an empty shape value
// would then match.
constexpr std::array<std::string_view, 50> kLibraryFirst = {
    "smileyFace",
    "mxgraph.ios.iPin",
    "mxgraph.c4.person",
    "mxgraph.ios.iBgMap",
    "mxgraph.ios7ui.icon",
    "mxgraph.gmdl.player",
    "mxgraph.ios.iLocBar",
    "mxgraph.networks.bus",
    "mxgraph.ios7ui.appBar",
    "mxgraph.ios7ui.slider",
    "mxgraph.sysml.actFinal",
    "mxgraph.ios.iBgStriped",
    "mxgraph.archimate3.tech",
    "mxgraph.bootstrap.image",
    "mxgraph.mockup.misc.pin",
    "mxgraph.archimate3.actor",
    "mxgraph.bootstrap.rating",
    "mxgraph.rackGeneral.plate",
    "mxgraph.android.statusBar",
    "mxgraph.infographic.banner",
    "mxgraph.ios7ui.pageControl",
    "mxgraph.ios7ui.downloadBar",
    "mxgraph.ios7ui.onOffButton",
    "mxgraph.archimate3.service",
    "mxgraph.eip.messageChannel",
    "mxgraph.mockup.misc.rating",
    "mxgraph.ios7ui.actionDialog",
    "mxgraph.mockup.forms.spinner",
    "mxgraph.bootstrap.radioButton",
    "mxgraph.rackGeneral.neatPatch",
    "mxgraph.eip.deadLetterChannel",
    "mxgraph.infographic.shadedCube",
    "mxgraph.archimate3.application",
    "mxgraph.infographic.pyramidStep",
    "mxgraph.rackGeneral.rackCabinet3",
    "mxgraph.mockup.containers.window",
    "mxgraph.mockup.graphics.pieChart",
    "mxgraph.infographic.shadedPyramid",
    "mxgraph.infographic.shadedTriangle",
    "mxgraph.mockup.forms.checkboxGroup",
    "mxgraph.mockup.containers.userMale",
    "mxgraph.lean_mapping.truck_shipment",
    "mxgraph.mockup.graphics.columnChart",
    "mxgraph.mockup.navigation.scrollBar",
    "mxgraph.bootstrap.leftButtonStriped",
    "mxgraph.infographic.bannerSingleFold",
    "mxgraph.infographic.circularCallout2",
    "mxgraph.mockup.containers.videoPlayer",
    "mxgraph.mockup.containers.browserWindow",
    "mxgraph.electrical.logic_gates.logic_gate",
};

bool is_library_first(std::string_view shape) {
  return std::find(kLibraryFirst.begin(), kLibraryFirst.end(), shape) != kLibraryFirst.end();
}

// The highlight covers the top of the box down to 0.4 of its height at the sides, and sags in the
// middle towards a control point at 0.7. The curve itself gets only halfway to that point, so on a
// box 100 high it bottoms out at 55.
std::string glass_path(const DrawioStyle& style, const ShapeRect& box) {
  // Half the stroke width, rounded up, pushes the highlight out over the stroke: a width of 1
  // gives 1 and a width of 3 gives 2. A negative width counts as 0.
  const double i = std::ceil(std::max(style_number_or(style, "strokewidth", 1), 0.0) * 0.5);
  const double x = box.x, y = box.y, w = box.width, h = box.height;
  if (style_flag(style, "rounded")) {
    const double r = rounded_corner_radius(style, w, h);
    const double d = r + 2 * i;
    // With no corner radius and no stroke width the corner curves would have no size, so such a
    // box takes the square path below.
    if (d > 0) {
      return path_template(
          "M {} {} Q {} {} {} {} L {} {} Q {} {} {} {} L {} {} Q {} {} {} {} Z",
          {x - i + d, y - i, x - i, y - i, x - i, y - i + d, x - i, y + 0.4 * h, x + 0.5 * w, y + 0.7 * h, x + w + i,
           y + 0.4 * h, x + w + i, y - i + d, x + w + i, y - i, x + w + i - d, y - i});
    }
  }
  return path_template(
      "M {} {} L {} {} Q {} {} {} {} L {} {} Z",
      {x - i, y - i, x - i, y + 0.4 * h, x + 0.5 * w, y + 0.7 * h, x + w + i, y + 0.4 * h, x + w + i, y - i});
}

// The header depth of a swimlane: 23 when the style has none, and 0 for a negative value, which
// the code below takes as "no header".
double start_size(const DrawioStyle& style) { return std::max(style_number_or(style, "startsize", 23), 0.0); }

// The header box of a swimlane with a positive start size and a non-empty body.
std::optional<ShapeRect> swimlane_header(const DrawioStyle& style, const ShapeRect& box) {
  const double s = start_size(style);
  // Written as a negated comparison so that a NaN size is turned away too. Without a header the
  // outline keeps the cell's fill for the whole lane.
  if (!(s > 0)) return std::nullopt;
  // Only the exact value "0" puts the header down the left side; a missing value leaves it across
  // the top. The label box and the lane body test the same value, so all three must change
  // together.
  if (style_value(style, "horizontal") == "0") {
    if (!(box.width - s > 0)) return std::nullopt;
    return ShapeRect{box.x, box.y, s, box.height};
  }
  if (!(box.height - s > 0)) return std::nullopt;
  return ShapeRect{box.x, box.y, box.width, s};
}

// Works on the cell's box before any turn by direction, because the label is laid out without the
// shape's transform.
ShapeRect label_box_for(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  if (kind == "umlFrame") return uml_frame_label_rect(r, style);
  if (kind == "swimlane") {
    // Unlike the drawn header, the label strip needs no body beside it: its depth is cut to the
    // lane's own size, so a lane 15 high with the default start size has a label box 15 high.
    const double s = start_size(style);
    if (style_value(style, "horizontal") == "0") return {r.x, r.y, std::min(s, r.width), r.height};
    return {r.x, r.y, r.width, std::min(s, r.height)};
  }
  if (kind == "folder") {
    // The tab wins when both folder flags are set. With the second flag alone the label gets the
    // part below the tab: a folder 80 high with the default tab of 20 leaves 60. With neither, the
    // general label position applies.
    if (style_flag(style, "labelinheader")) return folder_tab_rect(r, style);
    if (style_flag(style, "boundedlbl")) {
      const ShapeRect tab = folder_tab_rect(r, style);
      const double top = tab.y + tab.height;
      return {r.x, top, r.width, std::max(r.y + r.height - top, 0.0)};
    }
  }
  return label_position_rect(r, style);
}

}  // namespace

// An explicit shape value decides alone: if it does not resolve, the default kind stays, the name
// is kept in its own spelling for the warning, and the style's bare names are not tried.
CellShapeKind cell_shape_kind(const DrawioStyle& style) {
  CellShapeKind result;
  if (const auto shape = style_value(style, "shape")) {
    if (const auto kind = resolve_shape_kind(ascii_lower(*shape))) {
      result.kind = *kind;
    } else {
      result.unresolved_shape = std::string(*shape);
    }
    return result;
  }
  // The first bare name that resolves wins. Names that do not resolve are passed over without a
  // report, since they need not be shapes at all.
  for (const std::string& name : style.names) {
    if (const auto kind = resolve_shape_kind(ascii_lower(name))) {
      result.kind = *kind;
      return result;
    }
  }
  return result;
}

ShapeRect folder_tab_rect(const ShapeRect& r, const DrawioStyle& style) {
  // The tab never grows past the folder: a folder 50 wide cuts the default 60 to 50. The inner
  // maximum keeps the upper bound from falling below 0, as clamp is undefined when its bounds are
  // reversed.
  const double tab_w = std::clamp(style_number_or(style, "tabwidth", 60), 0.0, std::max(r.width, 0.0));
  const double tab_h = std::clamp(style_number_or(style, "tabheight", 20), 0.0, std::max(r.height, 0.0));
  // Any position other than "left", a missing one included, puts the tab at the right: a folder
  // 100 wide with the default tab starts it 40 in.
  const double tab_x = style_value(style, "tabposition") == "left" ? r.x : r.x + r.width - tab_w;
  return {tab_x, r.y, tab_w, tab_h};
}

namespace {

// The shape's box turned by its direction (north and south swap width and height about
// the centre), and the direction's angle.
ShapeRect directed_shape_box(const ShapeRect& r, const DrawioStyle& style, double& direction_angle) {
  // Set first, so a missing or unknown direction leaves the angle at 0 and the box as it was. A
  // half turn for west needs no new box either.
  direction_angle = 0;
  const auto direction = style_value(style, "direction");
  if (direction == "west") {
    direction_angle = 180;
  } else if (direction == "north" || direction == "south") {
    direction_angle = direction == "north" ? -90 : 90;
    // A box at 0,0 of 100 by 40 becomes one at 30,-30 of 40 by 100 with the same centre at 50,20.
    // Turned a quarter about that centre, it covers the original area again.
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    return {cx - r.height / 2, cy - r.width / 2, r.height, r.width};
  }
  return r;
}

// Serves both a cell's own shape name and the name of an icon that had no stencil. The prefix
// picks the wording, since a stencil file can only help with library names.
void warn_unresolved_shape(const std::string& name, PageWarnings& warnings) {
  if (name.size() >= 8 && name.starts_with("mxgraph.")) {
    warnings.add("drawio shape '" + name +
                 "' comes from a shape library; pass that library's stencil file to draw it, or a placeholder "
                 "rectangle with its label is used instead");
  } else {
    warnings.add("drawio shape '" + name + "' is not drawn; a placeholder rectangle with its label is used instead");
  }
}

// Shapes that a library painter, a built-in painter or a stencil draws whole; true when
// one drew the vertex (its label then sits at the label position).
bool paint_drawn_library_shape(const DrawioCell& cell, std::string_view shape, const ShapeRect& r, const ShapeRect& box,
                               const Transform& transform, VertexOutput& out, const StencilMap& stencils,
                               std::string_view kind) {
  // A listed name that the library painter does not draw is not lost: it goes on through the tests
  // below.
  if (is_library_first(shape) && paint_library_shape(cell, box, transform, out.nodes)) return true;
  // This name also begins with the prefix tested for the isometric boxes, so it has to be handled
  // before them.
  if (shape == "mxgraph.aws3d.flatDoubleEdge") {
    paint_flat_double_edge(cell, box, transform, out.nodes);
    return true;
  }
  if (shape == "mxgraph.networks2.icon") {
    paint_network_icon(cell, box, transform, out.nodes, out.warnings, stencils);
    return true;
  }
  if (shape.starts_with("mxgraph.aws3d.") && is_isometric_box(shape, box)) {
    paint_isometric_box(cell, shape, box, transform, out.nodes, out.warnings);
    return true;
  }
  if (shape == "mxgraph.bpmn.shape" || shape == "mxgraph.bpmn.event" || shape == "mxgraph.bpmn.gateway2") {
    paint_bpmn_shape(cell, box, transform, out.nodes);
    return true;
  }
  // Stencils are looked up by the lower-case name, while the tests above compare the name as
  // written. Only this branch adds the icon and the embedded image itself; the ones above return
  // as soon as their painter is done.
  if (paint_stencil_vertex(cell, ascii_lower(shape), box, transform, out.nodes, stencils)) {
    if (auto missing = paint_stencil_icon(cell, box, transform, out.nodes, stencils)) {
      warn_unresolved_shape(*missing, out.warnings);
    }
    embed_drawio_image(cell, r, kind, transform, out.nodes, out.warnings);
    return true;
  }
  // Nothing took the shape, so render_drawio_vertex goes on to the named outline, which is also
  // where an unresolved name is reported.
  return false;
}

// What a vertex's outline, header and details are drawn with.
struct VertexPaintPlan {
  // The members are references to what render_drawio_vertex holds, so a plan must not be kept
  // beyond that call.
  const DrawioCell& cell;
  const std::string& id;
  const ShapeRect& box;
  const Transform& transform;
  const ShapePaint& paint;
  const Stroke& stroke;
  const std::string& role;
};

// The outline with its shadow, a swimlane's header fill (the lane's fill colour paints
// its header only: filling the whole lane would cover the edges and shapes that come
// before it in the drawing order) and the glass highlight.
void paint_vertex_outline(const VertexPaintPlan& plan, NamedShapeOutline& outline,
                          const std::optional<ShapeRect>& header, std::string_view header_role,
                          std::vector<Node>& nodes) {
  const DrawioStyle& style = plan.cell.style;
  const ShapePaint& paint = plan.paint;
  const Transform& transform = plan.transform;
  Paint outline_fill = paint.fill;
  // The fill moves from the outline to the header rectangle; the outline keeps its stroke and is
  // drawn after the header, so the header's fill cannot cover it.
  if (header) outline_fill = PaintNone{};
  // A kind without an outline gets no shadow, header or glass either; its detail paths are still
  // drawn by render_drawio_vertex.
  if (outline.outline.empty()) return;
  if (paint.shadow) nodes.push_back(shadow_path_node(plan.id + "-shadow", outline.outline, paint, transform));
  if (header && !std::holds_alternative<PaintNone>(paint.fill)) {
    nodes.push_back(vertex_path_node(plan.id + "-header", drawio_rect_path(*header), paint.fill, no_stroke(), transform,
                                     std::string(header_role), plan.cell.id));
  }
  nodes.push_back(vertex_path_node(plan.id, outline.outline, std::move(outline_fill),
                                   outline.stroked ? plan.stroke : no_stroke(), transform, "drawio-shape", plan.cell.id,
                                   plan.role));
  if (style_flag(style, "glass")) {
    const ShapeRect& box = plan.box;
    // The white fades from 0.9 to 0.1 over the top 60 percent of the box. The curve of glass_path
    // bottoms out at 55 percent, so the fade spans the whole highlight.
    PaintLinearGradient glass{box.x,
                              box.y,
                              box.x,
                              box.y + 0.6 * box.height,
                              {GradientStop{0, "#FFFFFF", 0.9}, GradientStop{1, "#FFFFFF", 0.1}}};
    nodes.push_back(vertex_path_node(plan.id + "-glass", glass_path(style, box), glass, no_stroke(), transform,
                                     "drawio-glass", {}));
  }
}

// A swimlane's body fill (its lane colour) and the divider under (or beside) its header.
void paint_swimlane_body(const VertexPaintPlan& plan, std::vector<Node>& nodes) {
  const DrawioStyle& style = plan.cell.style;
  const ShapeRect& box = plan.box;
  const double s = start_size(style);
  // Matches the test in swimlane_header: a lane without a start size has neither header nor
  // divider.
  if (!(s > 0)) return;
  ShapeRect body;
  double x1, y1, x2, y2;
  if (style_value(style, "horizontal") == "0") {
    body = {box.x + s, box.y, std::max(box.width - s, 0.0), box.height};
    x1 = x2 = box.x + s;
    y1 = box.y;
    y2 = box.y + box.height;
  } else {
    // A lane at 0,0 of 200 by 100 with the default start size gets a body from y 23, 77 high, and
    // a divider from 0,23 to 200,23.
    body = {box.x, box.y + s, box.width, std::max(box.height - s, 0.0)};
    x1 = box.x;
    x2 = box.x + box.width;
    y1 = y2 = box.y + s;
  }
  if (!(body.width > 0 && body.height > 0)) return;
  const auto lane_text = style_value(style, "swimlanefillcolor");
  // A missing or unreadable lane colour leaves the body unpainted, so what lies behind shows
  // through. The divider is drawn either way, and after the fill so that it stays visible.
  if (const auto lane = lane_text ? parse_drawio_color(*lane_text) : std::nullopt) {
    nodes.push_back(vertex_path_node(plan.id + "-lane", drawio_rect_path(body), PaintSolid{*lane, 1}, no_stroke(),
                                     plan.transform, "drawio-swimlane-body", plan.cell.id));
  }
  nodes.push_back(vertex_path_node(plan.id + "-divider", line_path(x1, y1, x2, y2), PaintNone{}, plan.stroke,
                                   plan.transform, "drawio-swimlane-divider", plan.cell.id));
}

}  // namespace

// Nodes are appended in drawing order, later ones on top: shadow, header, outline, glass, lane
// body and divider, details, icon, image and label. Moving a step changes what covers what.
void render_drawio_vertex(const DrawioCell& cell, const ShapeRect& r, VertexOutput& out, const StencilMap& stencils) {
  const DrawioStyle& style = cell.style;
  const CellShapeKind kind = cell_shape_kind(style);
  const std::string id = "drawio-" + cell.id;

  double direction_angle = 0;
  // From here on, box is the shape's own frame before turning and goes together with transform,
  // while r is the cell's place on the page and serves the label.
  const ShapeRect box = directed_shape_box(r, style, direction_angle);
  const double rotation = style_number_or(style, "rotation", 0);
  // The direction and the cell's rotation add up: north with a rotation of 30 turns the shape by
  // -60.
  const Transform transform =
      rotation_flip_transform(r, style_flag(style, "fliph"), style_flag(style, "flipv"), direction_angle + rotation);
  auto draw_label = [&](const ShapeRect& label_box) {
    // Only the cell's rotation is handed on, without the direction's angle, so a shape that points
    // north keeps its text upright.
    layout_drawio_label(cell, label_box, out.nodes, out.bounds, out.clips, false, rotation);
  };

  const auto shape = style_value(style, "shape");
  if (shape && paint_drawn_library_shape(cell, *shape, r, box, transform, out, stencils, kind.kind)) {
    draw_label(label_position_rect(r, style));
    return;
  }
  // Reported only now, because a name that is no built-in kind may still have been drawn by a
  // library painter or a stencil above.
  if (kind.unresolved_shape) warn_unresolved_shape(*kind.unresolved_shape, out.warnings);

  NamedShapeOutline outline;
  if (auto named = paint_named_shape(kind.kind, box, style)) {
    outline = std::move(*named);
  } else {
    outline = NamedShapeOutline{drawio_rect_path(box), {}, true};
  }
  std::string_view default_fill = "#FFFFFF", default_stroke = "#000000";
  // These defaults apply where the style gives no colour: pictures and plain text get neither fill
  // nor border, and a line keeps its black stroke but has no area to fill.
  if (kind.kind == "image" || kind.kind == "text") {
    default_fill = "none";
    default_stroke = "none";
  } else if (kind.kind == "line") {
    default_fill = "none";
  }
  const ShapePaint paint = resolve_shape_paint(style, box, default_fill, default_stroke);
  const Stroke stroke = paint.stroke ? *paint.stroke : no_stroke();
  const std::string role = kind.unresolved_shape ? *kind.unresolved_shape : std::string(kind.kind);
  const VertexPaintPlan plan{cell, id, box, transform, paint, stroke, role};
  std::optional<ShapeRect> header;
  std::string_view header_role = "drawio-swimlane-header";
  if (kind.kind == "swimlane") {
    // The header is drawn under the transform and so is cut from box, whereas the label further
    // down uses r.
    header = swimlane_header(style, box);
  } else if (kind.kind == "umlFrame" && !style_value(style, "fillcolor")) {
    // A frame is drawn around what it holds, usually after it: a white body would hide
    // every shape under it. Without a fill colour of its own only the title tab is filled.
    header = uml_frame_label_rect(box, style);
    header_role = "drawio-frame-tab";
  }
  paint_vertex_outline(plan, outline, header, header_role, out.nodes);
  if (kind.kind == "swimlane") paint_swimlane_body(plan, out.nodes);
  for (std::size_t n = 0; n < outline.details.size(); ++n) {
    // The paths are moved out of the outline, which must not be used after this loop.
    out.nodes.push_back(vertex_path_node(id + "-detail-" + std::to_string(n), std::move(outline.details[n]),
                                         PaintNone{}, stroke, transform, "drawio-shape-detail", cell.id, role));
  }
  if (auto missing = paint_stencil_icon(cell, box, transform, out.nodes, stencils)) {
    warn_unresolved_shape(*missing, out.warnings);
  }
  embed_drawio_image(cell, r, kind.kind, transform, out.nodes, out.warnings);
  draw_label(label_box_for(kind.kind, r, style));
}

}  // namespace lq::drawio
