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

std::string glass_path(const DrawioStyle& style, const ShapeRect& box) {
  const double i = std::ceil(std::max(style_number_or(style, "strokewidth", 1), 0.0) * 0.5);
  const double x = box.x, y = box.y, w = box.width, h = box.height;
  if (style_flag(style, "rounded")) {
    const double r = rounded_corner_radius(style, w, h);
    const double d = r + 2 * i;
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

double start_size(const DrawioStyle& style) { return std::max(style_number_or(style, "startsize", 23), 0.0); }

// The header box of a swimlane with a positive start size and a non-empty body.
std::optional<ShapeRect> swimlane_header(const DrawioStyle& style, const ShapeRect& box) {
  const double s = start_size(style);
  if (!(s > 0)) return std::nullopt;
  if (style_value(style, "horizontal") == "0") {
    if (!(box.width - s > 0)) return std::nullopt;
    return ShapeRect{box.x, box.y, s, box.height};
  }
  if (!(box.height - s > 0)) return std::nullopt;
  return ShapeRect{box.x, box.y, box.width, s};
}

ShapeRect label_box_for(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  if (kind == "umlFrame") return uml_frame_label_rect(r, style);
  if (kind == "swimlane") {
    const double s = start_size(style);
    if (style_value(style, "horizontal") == "0") return {r.x, r.y, std::min(s, r.width), r.height};
    return {r.x, r.y, r.width, std::min(s, r.height)};
  }
  if (kind == "folder") {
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
  for (const std::string& name : style.names) {
    if (const auto kind = resolve_shape_kind(ascii_lower(name))) {
      result.kind = *kind;
      return result;
    }
  }
  return result;
}

ShapeRect folder_tab_rect(const ShapeRect& r, const DrawioStyle& style) {
  const double tab_w = std::clamp(style_number_or(style, "tabwidth", 60), 0.0, std::max(r.width, 0.0));
  const double tab_h = std::clamp(style_number_or(style, "tabheight", 20), 0.0, std::max(r.height, 0.0));
  const double tab_x = style_value(style, "tabposition") == "left" ? r.x : r.x + r.width - tab_w;
  return {tab_x, r.y, tab_w, tab_h};
}

void render_drawio_vertex(const DrawioCell& cell, const ShapeRect& r, VertexOutput& out, const StencilMap& stencils) {
  const DrawioStyle& style = cell.style;
  const CellShapeKind kind = cell_shape_kind(style);
  const std::string id = "drawio-" + cell.id;

  // Direction and shape box.
  ShapeRect box = r;
  double direction_angle = 0;
  const auto direction = style_value(style, "direction");
  if (direction == "west") {
    direction_angle = 180;
  } else if (direction == "north" || direction == "south") {
    direction_angle = direction == "north" ? -90 : 90;
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    box = {cx - r.height / 2, cy - r.width / 2, r.height, r.width};
  }
  const double rotation = style_number_or(style, "rotation", 0);
  const Transform transform =
      rotation_flip_transform(r, style_flag(style, "fliph"), style_flag(style, "flipv"), direction_angle + rotation);
  auto draw_label = [&](const ShapeRect& label_box) {
    layout_drawio_label(cell, label_box, out.nodes, out.bounds, out.clips, false, rotation);
  };

  const auto shape = style_value(style, "shape");
  if (shape) {
    if (is_library_first(*shape) && paint_library_shape(cell, box, transform, out.nodes)) {
      draw_label(label_position_rect(r, style));
      return;
    }
    if (*shape == "mxgraph.aws3d.flatDoubleEdge") {
      paint_flat_double_edge(cell, box, transform, out.nodes);
      draw_label(label_position_rect(r, style));
      return;
    }
    if (*shape == "mxgraph.networks2.icon") {
      paint_network_icon(cell, box, transform, out.nodes, out.warnings, stencils);
      draw_label(label_position_rect(r, style));
      return;
    }
    if (shape->starts_with("mxgraph.aws3d.") && is_isometric_box(*shape, box)) {
      paint_isometric_box(cell, *shape, box, transform, out.nodes, out.warnings);
      draw_label(label_position_rect(r, style));
      return;
    }
    if (*shape == "mxgraph.bpmn.shape" || *shape == "mxgraph.bpmn.event" || *shape == "mxgraph.bpmn.gateway2") {
      paint_bpmn_shape(cell, box, transform, out.nodes);
      draw_label(label_position_rect(r, style));
      return;
    }
    if (paint_stencil_vertex(cell, ascii_lower(*shape), box, transform, out.nodes, stencils)) {
      paint_stencil_icon(cell, box, transform, out.nodes, stencils);
      embed_drawio_image(cell, r, kind.kind, transform, out.nodes, out.warnings);
      draw_label(label_position_rect(r, style));
      return;
    }
  }
  if (kind.unresolved_shape) {
    const std::string& name = *kind.unresolved_shape;
    if (name.size() >= 8 && name.starts_with("mxgraph.")) {
      out.warnings.add("drawio shape '" + name +
                       "' comes from a shape library; pass that library's stencil file to draw it, or a placeholder "
                       "rectangle with its label is used instead");
    } else {
      out.warnings.add("drawio shape '" + name +
                       "' is not drawn; a placeholder rectangle with its label is used instead");
    }
  }

  NamedShapeOutline outline;
  if (auto named = paint_named_shape(kind.kind, box, style)) {
    outline = std::move(*named);
  } else {
    outline = NamedShapeOutline{drawio_rect_path(box), {}, true};
  }
  std::string_view default_fill = "#FFFFFF", default_stroke = "#000000";
  if (kind.kind == "image" || kind.kind == "text") {
    default_fill = "none";
    default_stroke = "none";
  } else if (kind.kind == "line") {
    default_fill = "none";
  }
  const ShapePaint paint = resolve_shape_paint(style, box, default_fill, default_stroke);
  const Stroke stroke = paint.stroke ? *paint.stroke : no_stroke();
  const std::string role = kind.unresolved_shape ? *kind.unresolved_shape : std::string(kind.kind);
  // A swimlane's fill colour paints its header only: filling the whole lane would cover the
  // edges and shapes that come before it in the drawing order (its body shows the lane fill
  // colour, when the style has one).
  Paint outline_fill = paint.fill;
  const std::optional<ShapeRect> header = kind.kind == "swimlane" ? swimlane_header(style, box) : std::nullopt;
  if (header) outline_fill = PaintNone{};
  if (!outline.outline.empty()) {
    if (paint.shadow) out.nodes.push_back(shadow_path_node(id + "-shadow", outline.outline, paint, transform));
    if (header && !std::holds_alternative<PaintNone>(paint.fill)) {
      out.nodes.push_back(vertex_path_node(id + "-header", drawio_rect_path(*header), paint.fill, no_stroke(),
                                           transform, "drawio-swimlane-header", cell.id));
    }
    out.nodes.push_back(vertex_path_node(id, outline.outline, std::move(outline_fill),
                                         outline.stroked ? stroke : no_stroke(), transform, "drawio-shape", cell.id,
                                         role));
    if (style_flag(style, "glass")) {
      PaintLinearGradient glass{box.x,
                                box.y,
                                box.x,
                                box.y + 0.6 * box.height,
                                {GradientStop{0, "#FFFFFF", 0.9}, GradientStop{1, "#FFFFFF", 0.1}}};
      out.nodes.push_back(
          vertex_path_node(id + "-glass", glass_path(style, box), glass, no_stroke(), transform, "drawio-glass", {}));
    }
  }
  if (kind.kind == "swimlane") {
    const double s = start_size(style);
    if (s > 0) {
      ShapeRect body;
      double x1, y1, x2, y2;
      if (style_value(style, "horizontal") == "0") {
        body = {box.x + s, box.y, std::max(box.width - s, 0.0), box.height};
        x1 = x2 = box.x + s;
        y1 = box.y;
        y2 = box.y + box.height;
      } else {
        body = {box.x, box.y + s, box.width, std::max(box.height - s, 0.0)};
        x1 = box.x;
        x2 = box.x + box.width;
        y1 = y2 = box.y + s;
      }
      if (body.width > 0 && body.height > 0) {
        const auto lane_text = style_value(style, "swimlanefillcolor");
        if (const auto lane = lane_text ? parse_drawio_color(*lane_text) : std::nullopt) {
          out.nodes.push_back(vertex_path_node(id + "-lane", drawio_rect_path(body), PaintSolid{*lane, 1}, no_stroke(),
                                               transform, "drawio-swimlane-body", cell.id));
        }
        out.nodes.push_back(vertex_path_node(id + "-divider", line_path(x1, y1, x2, y2), PaintNone{}, stroke, transform,
                                             "drawio-swimlane-divider", cell.id));
      }
    }
  }
  for (std::size_t n = 0; n < outline.details.size(); ++n) {
    out.nodes.push_back(vertex_path_node(id + "-detail-" + std::to_string(n), std::move(outline.details[n]),
                                         PaintNone{}, stroke, transform, "drawio-shape-detail", cell.id, role));
  }
  paint_stencil_icon(cell, box, transform, out.nodes, stencils);
  embed_drawio_image(cell, r, kind.kind, transform, out.nodes, out.warnings);
  draw_label(label_box_for(kind.kind, r, style));
}

}  // namespace lq::drawio
