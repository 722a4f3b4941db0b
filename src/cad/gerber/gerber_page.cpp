/*
 * Draws a parsed Gerber layer as one page of vector paths and hands that page to the sink.
 * render_gerber_layer derives a scale and a LayerMap from the layer's bounds, lays down a
 * substrate rectangle, then adds the primitives to one copper group in the order they were
 * recorded. That order carries meaning: clear polarity, aperture holes and unexposed macro shapes
 * are not cut out but painted in the substrate colour, so they hide what was drawn before them and
 * can be covered by what follows.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "cad/cad_path_data.hpp"
#include "cad/gerber/gerber_model.hpp"
#include "core/page.hpp"

namespace lq {

namespace {

constexpr const char* kGerberSubstrate = "#143d22";
constexpr const char* kGerberCopper = "#e8be38";

// Maps file coordinates to page coordinates, turning the Y axis over. With min_x 10, margin 5 and
// scale 2, a file x of 10 lands at 10 on the page, and the top edge max_y lands 10 below the
// page's top.
struct LayerMap {
  double min_x = 0, max_y = 0, margin = 0, scale = 1;
  double x(double v) const { return (v - min_x + margin) * scale; }
  double y(double v) const { return (max_y - v + margin) * scale; }
};

void point_to(std::string& d, const char* op, double x, double y) {
  d += op;
  append_cad_number(d, x);
  d += ' ';
  append_cad_number(d, y);
}

// " A r r 0 large sweep x y" of the arc from (x0, y0) to (x1, y1) about its centre, in file
// coordinates; a whole turn is two half arcs through the opposite point. The page shows the
// Y-up file upright, so an arc keeps its turning sense on screen: clockwise is SVG's sweep 1
// (the direction of growing angles in SVG's Y-down frame), counter-clockwise sweep 0.
void append_gerber_arc(std::string& d, const LayerMap& map, double x0, double y0, double x1, double y1,
                       const GerberArcShape& shape) {
  // The path must already stand at (x0, y0), because an SVG arc names just its end point. The
  // floor of 0.1 keeps the radius above zero, which SVG would draw as a straight line.
  const double r = std::max(map.scale * std::hypot(x0 - shape.cx, y0 - shape.cy), 0.1);
  const char* sweep = shape.clockwise ? " 1 " : " 0 ";
  const auto arc_to = [&](bool large, double x, double y) {
    d += " A ";
    append_cad_number(d, r);
    d += ' ';
    append_cad_number(d, r);
    d += large ? " 0 1" : " 0 0";
    d += sweep;
    append_cad_number(d, map.x(x));
    d += ' ';
    append_cad_number(d, map.y(y));
  };
  // SVG drops an arc whose two ends coincide, hence the two halves. With the centre at (5, 0) and
  // the start at (7, 0), the path goes through (3, 0) and back.
  if (shape.full_circle) {
    arc_to(false, 2 * shape.cx - x0, 2 * shape.cy - y0);
    arc_to(false, x0, y0);
    return;
  }
  const double a0 = std::atan2(y0 - shape.cy, x0 - shape.cx), a1 = std::atan2(y1 - shape.cy, x1 - shape.cx);
  // Clockwise from 0 to 90 degrees gives -90, which becomes 270 after one added turn; that is more
  // than half a turn, so the large-arc flag is set.
  double swept = shape.clockwise ? a0 - a1 : a1 - a0;
  while (swept < 0) swept += 2 * std::numbers::pi;
  arc_to(swept > std::numbers::pi, x1, y1);
}

PathNode filled(std::string d, const char* colour) {
  PathNode node;
  node.d = std::move(d);
  node.fill = solid_paint(colour);
  node.stroke = no_stroke();
  return node;
}

// Works in page units. A 6 by 2 obround about the origin has r = 1 and a = 2: straight edges run
// from x = -2 to 2 at y = -1 and y = 1, joined by half circles. Both branches run clockwise on
// screen, which is what the fixed sweep flag 1 in arc needs.
std::string obround_data(double cx, double cy, double w, double h) {
  if (std::fabs(w - h) < 0.0001) return circle_path_data(cx, cy, w / 2);
  std::string d;
  const auto arc = [&](double r, double x, double y) {
    d += " A ";
    append_cad_number(d, r);
    d += ' ';
    append_cad_number(d, r);
    d += " 0 0 1 ";
    append_cad_number(d, x);
    d += ' ';
    append_cad_number(d, y);
  };
  if (w > h) {
    const double r = h / 2, a = (w - h) / 2;
    const double xl = cx - a, xr = cx + a, yt = cy - r, yb = cy + r;
    point_to(d, "M ", xl, yt);
    point_to(d, " L ", xr, yt);
    arc(r, xr, yb);
    point_to(d, " L ", xl, yb);
    arc(r, xl, yt);
  } else {
    const double r = w / 2, a = (h - w) / 2;
    const double xl = cx - r, xr = cx + r, yt = cy - a, yb = cy + a;
    point_to(d, "M ", xr, yt);
    point_to(d, " L ", xr, yb);
    arc(r, xl, yb);
    point_to(d, " L ", xl, yt);
    arc(r, xr, yt);
  }
  d += " Z";
  return d;
}

// Adds one node for a plain aperture and a second for its hole, or one per drawable shape of a
// macro. primitive_page_bytes in the reader charges memory on that footing, so extra nodes here
// need a matching charge there.
void add_flash(GroupNode& group, const GerberFlash& flash, const LayerMap& map) {
  const double cx = map.x(flash.x), cy = map.y(flash.y), s = map.scale;
  const char* paint = flash.clear ? kGerberSubstrate : kGerberCopper;
  std::optional<double> hole;
  std::string d;
  if (const auto* c = std::get_if<GerberCircle>(&flash.aperture)) {
    d = circle_path_data(cx, cy, s * c->diameter / 2);
    hole = c->hole;
  } else if (const auto* r = std::get_if<GerberRectangle>(&flash.aperture)) {
    const double w = s * r->width, h = s * r->height, x0 = cx - w / 2, y0 = cy - h / 2;
    point_to(d, "M ", x0, y0);
    point_to(d, " L ", x0 + w, y0);
    point_to(d, " L ", x0 + w, y0 + h);
    point_to(d, " L ", x0, y0 + h);
    d += " Z";
    hole = r->hole;
  } else if (const auto* o = std::get_if<GerberObround>(&flash.aperture)) {
    d = obround_data(cx, cy, s * o->width, s * o->height);
    hole = o->hole;
  } else if (const auto* p = std::get_if<GerberPolygon>(&flash.aperture)) {
    // At most 360 vertices: more cannot be told from a circle at any page size.
    const std::uint64_t n = std::clamp<std::uint64_t>(p->vertices, 3, 360);
    const double r = s * p->diameter / 2;
    // Rotation is in degrees and puts the first vertex at that angle; without one the first vertex
    // lies on the positive X axis.
    const double a0 = p->rotation ? *p->rotation * std::numbers::pi / 180 : 0;
    for (std::uint64_t k = 0; k < n; ++k) {
      const double a = a0 + 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
      // Counter-clockwise in the file's frame: the page's Y runs down.
      point_to(d, k == 0 ? "M " : " L ", cx + r * std::cos(a), cy - r * std::sin(a));
    }
    d += " Z";
    hole = p->hole;
  } else if (const auto* m = std::get_if<GerberMacroAperture>(&flash.aperture)) {
    for (const GerberMacroShape& shape : *m->shapes) {
      // An unexposed shape takes the substrate colour whatever the flash's polarity, and hides the
      // shapes listed before it, so the list order must be kept.
      const char* shape_paint = shape.exposure ? paint : kGerberSubstrate;
      if (shape.is_circle) {
        group.nodes.emplace_back(
            filled(circle_path_data(map.x(flash.x + shape.cx), map.y(flash.y + shape.cy), s * shape.r), shape_paint));
        continue;
      }
      if (shape.points.size() < 3) continue;
      std::string outline;
      for (std::size_t k = 0; k < shape.points.size(); ++k) {
        point_to(outline, k == 0 ? "M " : " L ", map.x(flash.x + shape.points[k].first),
                 map.y(flash.y + shape.points[k].second));
      }
      outline += " Z";
      group.nodes.emplace_back(filled(std::move(outline), shape_paint));
    }
    return;
  }
  group.nodes.emplace_back(filled(std::move(d), paint));
  // The hole is painted over the finished shape, so it must come after it. It also covers any
  // copper drawn there earlier.
  if (hole) group.nodes.emplace_back(filled(circle_path_data(cx, cy, s * *hole / 2), kGerberSubstrate));
}

PathNode stroked(std::string d, double width, bool clear, double scale) {
  PathNode node;
  node.d = std::move(d);
  node.stroke.paint = solid_paint(clear ? kGerberSubstrate : kGerberCopper);
  // The lower limit keeps thin or zero-width draws visible at small scales. Both limits are in
  // page units, after scaling.
  node.stroke.width = std::clamp(width * scale, 0.75, 200.0);
  node.stroke.line_cap = LineCap::Round;
  node.stroke.line_join = LineJoin::Round;
  node.stroke.miter_limit = 4;
  return node;
}

}  // namespace

ConvertResult render_gerber_layer(const std::vector<GerberPrimitive>& primitives, GerberBounds b, Warnings warnings,
                                  PageSink& sink) {
  // Bounds that are infinite, NaN or inverted would spoil every number derived below, so a 100 by
  // 100 box replaces them and a warning is added.
  const bool usable = std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) &&
                      std::isfinite(b.max_y) && b.max_x >= b.min_x && b.max_y >= b.min_y;
  if (!usable) {
    add_warning_to_list(warnings, "Gerber contains no renderable elements; using default viewport");
    b = {0, 0, 100, 100};
  }
  const double w = std::max(b.max_x - b.min_x, 1.0), h = std::max(b.max_y - b.min_y, 1.0);
  const double margin = std::max(0.05 * std::max(w, h), 5.0);
  const double cw = w + 2 * margin, ch = h + 2 * margin;
  // The longer side is fitted to 1200 page units. A 100 by 50 layer gets a margin of 5, so 110 by
  // 60 with margins, a scale of about 10.9 and a page of about 1200 by 655.
  const double scale = std::clamp(1200.0 / std::max(cw, ch), 0.01, 100.0);
  // The minimum of 400 enlarges the page but not the drawing: the map still starts from the top
  // left, so the spare room falls at the right or the bottom.
  const double page_w = std::max(cw * scale, 400.0), page_h = std::max(ch * scale, 400.0);
  const LayerMap map{b.min_x, b.max_y, margin, scale};
  Page page = new_page(1, "gerber", page_w, page_h);
  page.title = "PCB Layer";
  std::string substrate_d;
  point_to(substrate_d, "M ", 0, 0);
  point_to(substrate_d, " L ", page_w, 0);
  point_to(substrate_d, " L ", page_w, page_h);
  point_to(substrate_d, " L ", 0, page_h);
  substrate_d += " Z";
  PathNode substrate = filled(std::move(substrate_d), kGerberSubstrate);
  substrate.id = "pcb-substrate";
  substrate.meta.semantic_role = "pcb:substrate";
  page.nodes.emplace_back(std::move(substrate));

  GroupNode copper;
  copper.id = "pcb-copper-layer";
  copper.meta.semantic_role = "pcb:copper";
  copper.nodes.reserve(primitives.size());
  for (const GerberPrimitive& primitive : primitives) {
    if (const auto* line = std::get_if<GerberLine>(&primitive)) {
      std::string d;
      point_to(d, "M ", map.x(line->x0), map.y(line->y0));
      point_to(d, " L ", map.x(line->x1), map.y(line->y1));
      copper.nodes.emplace_back(stroked(std::move(d), line->width, line->clear, scale));
    } else if (const auto* arc = std::get_if<GerberArc>(&primitive)) {
      std::string d;
      point_to(d, "M ", map.x(arc->x0), map.y(arc->y0));
      append_gerber_arc(d, map, arc->x0, arc->y0, arc->x1, arc->y1, arc->shape);
      copper.nodes.emplace_back(stroked(std::move(d), arc->width, arc->clear, scale));
    } else if (const auto* region = std::get_if<GerberRegion>(&primitive)) {
      std::string d;
      // All contours go into one path and so one node. A vertex's arc describes the edge that
      // arrives at it, which is why the arc starts from the vertex before; a contour's first
      // vertex just sets the start.
      for (const auto& contour : region->contours) {
        for (std::size_t k = 0; k < contour.size(); ++k) {
          const GerberRegionVertex& v = contour[k];
          if (k == 0) {
            point_to(d, d.empty() ? "M " : " M ", map.x(v.x), map.y(v.y));
          } else if (v.arc) {
            append_gerber_arc(d, map, contour[k - 1].x, contour[k - 1].y, v.x, v.y, *v.arc);
          } else {
            point_to(d, " L ", map.x(v.x), map.y(v.y));
          }
        }
        d += " Z";
      }
      copper.nodes.emplace_back(filled(std::move(d), region->clear ? kGerberSubstrate : kGerberCopper));
    } else if (const auto* flash = std::get_if<GerberFlash>(&primitive)) {
      add_flash(copper, *flash, map);
    }
  }
  page.nodes.emplace_back(std::move(copper));
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return warnings;
}

}  // namespace lq
