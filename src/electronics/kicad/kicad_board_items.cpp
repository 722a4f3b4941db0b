/*
 * Turns tracks, track arcs, vias, zones and graphic shapes into scene items. The readers take
 * numbers and layer from the S-expression node, flatten arcs into polylines and hand the result to
 * push_board_item, directly or through push_line_item, which applies the limits and grows the
 * extent. Missing points or layers end the read with an error, while a via or circle of unusable
 * radius leaves a notice and is skipped. Footprint shapes are moved to board coordinates first;
 * tracks, vias and zones are taken as being there already.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "cad/cad_path_data.hpp"
#include "electronics/kicad/kicad_board.hpp"

namespace lq {

namespace {

// Reads a child such as (start 1 2) as a point. A missing child and a coordinate that is not a
// number give the same error, which names the child.
Result<KicadPoint> point_child(const SexprTree& tree, SexprIndex node, std::string_view name) {
  const SexprIndex child = sexpr_find_child(tree, node, name);
  const std::optional<double> x = sexpr_arg_number(tree, child, 0);
  const std::optional<double> y = sexpr_arg_number(tree, child, 1);
  if (!x || !y) return ConvertError::invalid("KiCad " + std::string(name) + " point is missing or invalid");
  return KicadPoint{*x, *y};
}

// A track without a readable width is drawn 0.2 wide; the value is not checked here, since
// push_board_item replaces widths it cannot use.
double track_width(const SexprTree& tree, SexprIndex node) {
  return sexpr_arg_number(tree, sexpr_find_child(tree, node, "width"), 0).value_or(0.2);
}

// The thinnest stroke of an outline on the page, in millimetres: KiCad draws hairline and
// zero-width graphics thin but visible, so a board outline of width 0 still shows.
constexpr double kMinGraphicWidth = 0.1;

// The stroke width of a graphic shape as written, raised to the visible minimum unless the
// shape is filled (a filled shape of width 0 is its fill alone). A negative width is kept,
// for the scene to replace with its notice.
double graphic_width(const SexprTree& tree, SexprIndex node, bool filled = false) {
  // The width may stand directly on the shape or inside its stroke child; the direct one wins when
  // both are present.
  std::optional<double> written = sexpr_arg_number(tree, sexpr_find_child(tree, node, "width"), 0);
  if (!written)
    written = sexpr_arg_number(tree, sexpr_find_child(tree, sexpr_find_child(tree, node, "stroke"), "width"), 0);
  // With no width at all 0.12 applies. A written 0.05 becomes 0.1 on an outline but stays 0.05 on
  // a filled shape.
  const double w = written.value_or(0.12);
  if (filled || w < 0) return w;
  return std::max(w, kMinGraphicWidth);
}

KicadPoint place(const std::optional<FootprintPlacement>& placement, KicadPoint p) {
  return placement ? place_footprint_point(*placement, p.x, p.y) : p;
}

}  // namespace

Status read_track_segment(const SexprTree& tree, SexprIndex node, BoardScene& scene) {
  LQ_ASSIGN_OR_RETURN(const KicadPoint start, point_child(tree, node, "start"));
  LQ_ASSIGN_OR_RETURN(const KicadPoint end, point_child(tree, node, "end"));
  LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
  return push_line_item(scene, std::move(layer), "pcb:track", start, end, track_width(tree, node));
}

Status read_track_arc(const SexprTree& tree, SexprIndex node, BoardScene& scene) {
  LQ_ASSIGN_OR_RETURN(const KicadPoint start, point_child(tree, node, "start"));
  LQ_ASSIGN_OR_RETURN(const KicadPoint mid, point_child(tree, node, "mid"));
  LQ_ASSIGN_OR_RETURN(const KicadPoint end, point_child(tree, node, "end"));
  // The flattened points serve both as path data and as extent, so the bulge of the curve is
  // counted and not just its three given points.
  const std::vector<KicadPoint> points = arc_through_points(start, mid, end);
  LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
  return push_board_item(scene, polyline_path_data(points, false), points,
                         {std::move(layer), "nonzero", "pcb:track_arc", track_width(tree, node), false});
}

Status read_via(const SexprTree& tree, SexprIndex node, BoardScene& scene) {
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  const std::optional<double> x = sexpr_arg_number(tree, at, 0), y = sexpr_arg_number(tree, at, 1);
  if (!x || !y) return ConvertError::invalid("KiCad via is missing a valid at position");
  const std::optional<double> size = sexpr_arg_number(tree, sexpr_find_child(tree, node, "size"), 0);
  if (!size) return ConvertError::invalid("KiCad via is missing a valid size");
  // Size and drill are diameters, so both are halved. A missing drill gives 0, which means no
  // hole.
  const double hole = sexpr_arg_number(tree, sexpr_find_child(tree, node, "drill"), 0).value_or(0) / 2;
  // The first copper layer listed decides the colour: F.Cu and B.Cu together give F.Cu. When none
  // is listed, "*.Cu" still ends in ".Cu" and so gets the general copper colour.
  std::string layer = "*.Cu";
  for (const std::string& name : sexpr_atom_args(tree, sexpr_find_child(tree, node, "layers"))) {
    if (name.ends_with(".Cu")) {
      layer = name;
      break;
    }
  }
  const double r = *size / 2;
  // Written as a negated comparison so that a NaN radius is caught too, which r <= 0 would let
  // through.
  if (!(r > 0) || r > 1000000) {
    add_board_notice(scene, "KiCad pad or via ring with an invalid size was omitted");
    return ok_status();
  }
  std::string d = circle_path_data(*x, *y, r);
  // The hole is a second circle in the same path, left open by the even-odd rule. Size 0.8 with
  // drill 0.4 gives radii 0.4 and 0.2. A hole as large as the via is left out, giving a full disc.
  if (hole > 0 && hole < r) d += " " + circle_path_data(*x, *y, hole);
  // Two opposite corners of the bounding square are enough for the extent and the coordinate
  // check; they are not drawn.
  return push_board_item(scene, std::move(d), {{*x - r, *y - r}, {*x + r, *y + r}},
                         {std::move(layer), "evenodd", "pcb:via", 0, true});
}

Status read_zone(const SexprTree& tree, SexprIndex node, BoardScene& scene) {
  std::size_t counted = 0;
  // The callback cannot return from read_zone, so the first error is kept here, later children are
  // passed over, and the error is returned after the walk.
  std::optional<ConvertError> failure;
  for_each_sexpr_arg(tree, node, [&](SexprIndex child) {
    if (failure) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, child);
    if (!head || !(*head == "filled_polygon")) return;
    Result<std::vector<KicadPoint>> points = kicad_polygon_points(tree, child);
    if (!points) {
      failure = std::move(points).error();
      return;
    }
    // Older boards name the layer on the zone only.
    Result<std::string> layer = board_item_layer(tree, child);
    if (!layer) layer = board_item_layer(tree, node);
    if (!layer) {
      failure = std::move(layer).error();
      return;
    }
    // Counted before the size test, so a zone whose polygons all have fewer than three points
    // still gets the notice about cached polygons.
    ++counted;
    if (points->size() < 3) return;
    Status pushed = push_board_item(scene, polyline_path_data(*points, true), *points,
                                    {std::move(*layer), "evenodd", "pcb:zone_fill", 0, true});
    if (!pushed) failure = std::move(pushed).error();
  });
  if (failure) return std::move(*failure);
  add_board_notice(scene, counted > 0 ? "KiCad copper zones use cached filled polygons; zone refill and thermal "
                                        "relief generation are not performed"
                                      : "KiCad PCB contains zones without cached filled polygons; zone copper was "
                                        "omitted");
  if (sexpr_find_child(tree, node, "keepout") != kSexprNone) {
    add_board_notice(scene, "KiCad keepout zones are not evaluated by the PCB preview");
  }
  return ok_status();
}

Status read_graphic_shape(const SexprTree& tree, SexprIndex node, std::string_view kind, BoardScene& scene,
                          const std::optional<FootprintPlacement>& placement) {
  // A placement means the shape belongs to a footprint, and that class wins over the arc class.
  // The class later takes part in the choice of draw rank.
  const char* item_class = placement ? "pcb:footprint_graphic" : kind == "arc" ? "pcb:graphic_arc" : "pcb:graphic";
  if (kind == "line") {
    LQ_ASSIGN_OR_RETURN(const KicadPoint start, point_child(tree, node, "start"));
    LQ_ASSIGN_OR_RETURN(const KicadPoint end, point_child(tree, node, "end"));
    LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
    return push_line_item(scene, std::move(layer), item_class, place(placement, start), place(placement, end),
                          graphic_width(tree, node));
  }
  if (kind == "arc") {
    LQ_ASSIGN_OR_RETURN(const KicadPoint start, point_child(tree, node, "start"));
    std::vector<KicadPoint> points;
    // An arc with a mid point is read in the three-point form even if it also has an angle. With
    // neither child the three-point form is tried, and the error names the missing mid.
    if (sexpr_find_child(tree, node, "mid") == kSexprNone && sexpr_find_child(tree, node, "angle") != kSexprNone) {
      // The older form: start is the centre, end the arc's first point, angle the sweep.
      LQ_ASSIGN_OR_RETURN(const KicadPoint end, point_child(tree, node, "end"));
      const std::optional<double> angle = sexpr_arg_number(tree, sexpr_find_child(tree, node, "angle"), 0);
      if (!angle) return ConvertError::invalid("KiCad arc angle is missing or invalid");
      points = arc_from_center(start, end, *angle);
    } else {
      LQ_ASSIGN_OR_RETURN(const KicadPoint mid, point_child(tree, node, "mid"));
      LQ_ASSIGN_OR_RETURN(const KicadPoint end, point_child(tree, node, "end"));
      points = arc_through_points(start, mid, end);
    }
    // Placing the points after flattening gives the same arc, because a placement rotates and
    // moves but does not scale.
    for (KicadPoint& p : points) p = place(placement, p);
    LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
    return push_board_item(scene, polyline_path_data(points, false), points,
                           {std::move(layer), "nonzero", item_class, graphic_width(tree, node), false});
  }
  if (kind == "rect") {
    LQ_ASSIGN_OR_RETURN(const KicadPoint a, point_child(tree, node, "start"));
    LQ_ASSIGN_OR_RETURN(const KicadPoint b, point_child(tree, node, "end"));
    // All four corners are placed one by one, since a rotated footprint tilts the rectangle and
    // two opposite corners would no longer describe it. With the footprint at the origin and angle
    // 90, corners (0,0) and (2,1) give (0,0), (0,-2), (1,-2) and (1,0).
    const std::vector<KicadPoint> corners = {place(placement, a), place(placement, {b.x, a.y}), place(placement, b),
                                             place(placement, {a.x, b.y})};
    LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
    const bool filled = kicad_is_filled(tree, node);
    return push_board_item(scene, polyline_path_data(corners, true), corners,
                           {std::move(layer), "nonzero", item_class, graphic_width(tree, node, filled), filled});
  }
  if (kind == "poly") {
    LQ_ASSIGN_OR_RETURN(std::vector<KicadPoint> points, kicad_polygon_points(tree, node));
    for (KicadPoint& p : points) p = place(placement, p);
    LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
    const bool filled = kicad_is_filled(tree, node);
    const double width = graphic_width(tree, node, filled);
    // Fewer than three points enclose no area, so the shape is dropped without a notice. The layer
    // has been read by then, so a missing layer is still an error.
    if (points.size() < 3) return ok_status();
    return push_board_item(scene, polyline_path_data(points, true), points,
                           {std::move(layer), "nonzero", item_class, width, filled});
  }
  if (kind == "circle") {
    LQ_ASSIGN_OR_RETURN(const KicadPoint centre_local, point_child(tree, node, "center"));
    LQ_ASSIGN_OR_RETURN(const KicadPoint end, point_child(tree, node, "end"));
    const KicadPoint centre = place(placement, centre_local);
    LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
    const bool filled = kicad_is_filled(tree, node);
    const double width = graphic_width(tree, node, filled);
    // The radius is measured in the shape's own frame, which is valid because placement keeps
    // distances. Centre (1,1) and end (4,5) give 5 wherever the footprint sits.
    const double r = std::hypot(end.x - centre_local.x, end.y - centre_local.y);
    if (!(r > 0) || !std::isfinite(r) || r > 1000000) {
      add_board_notice(scene, "KiCad circle with an invalid radius was omitted");
      return ok_status();
    }
    return push_board_item(scene, circle_path_data(centre.x, centre.y, r),
                           {{centre.x - r, centre.y - r}, {centre.x + r, centre.y + r}},
                           {std::move(layer), "nonzero", item_class, width, filled});
  }
  // An unknown kind is no error: nothing is drawn and the read goes on.
  return ok_status();
}

}  // namespace lq
