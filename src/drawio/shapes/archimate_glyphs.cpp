// The ArchiMate 3 type pictograms: a target for a goal, a box for a node, a capsule for a
// service, a stick figure for an actor, and the others, each a short list of path pieces in
// a given box. The library painter turns the pieces into part nodes of the cell.
#include <algorithm>
#include <cmath>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

// The horizontal stadium of the service pictograms: top t, height c.
std::string capsule_path(double x, double w, double t, double c) {
  const double k = c / 2;
  double e = x + std::max(w - k, w / 2);
  double s = x + std::min(w / 2, k);
  if (std::isnan(k)) e = s = x + w / 2;
  return path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} Z",
                       {e, t, k, k, e, t + c, s, t + c, k, k, s, t});
}

}  // namespace

std::vector<GlyphPart> paint_archimate3_shape(std::string_view type, const ShapeRect& box) {
  const double x = box.x, y = box.y, w = box.width, h = box.height;
  const double r = x + w, b = y + h, hh = std::max(h - 6, 0.0);
  std::vector<GlyphPart> parts;
  auto add = [&parts](std::string path, bool filled) { parts.push_back(GlyphPart{std::move(path), filled}); };
  if (type == "goal") {
    add(ellipse_path({x, y, w, h}), true);
    add(ellipse_path({x + (1 - 0.7) * w / 2, y + (1 - 0.7) * h / 2, 0.7 * w, 0.7 * h}), false);
  } else if (type == "node") {
    add(polygon_path({{x, y + h / 4}, {x + w / 4, y}, {r, y}, {r, b - h / 4}, {r - w / 4, b}, {x, b}}) + " " +
            polyline_path({{x, y + h / 4}, {r - w / 4, y + h / 4}, {r - w / 4, b}}),
        true);
  } else if (type == "func") {
    add(polygon_path({{x + w / 2, y}, {r, y + 0.2 * h}, {r, b}, {x + w / 2, b - 0.2 * h}, {x, b}, {x, y + 0.2 * h}}),
        true);
  } else if (type == "proc") {
    add(polygon_path({{x, y + 0.3 * h},
                      {x + 0.6 * w, y + 0.3 * h},
                      {x + 0.6 * w, y},
                      {r, y + h / 2},
                      {x + 0.6 * w, b},
                      {x + 0.6 * w, b - 0.3 * h},
                      {x, b - 0.3 * h}}),
        true);
  } else if (type == "serv") {
    add(capsule_path(x, w, y + 3, hh), true);
  } else if (type == "service") {
    add(capsule_path(x, w, y, h), true);
  } else if (type == "event") {
    add(path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} L {} {} L {} {} Z",
                      {r - hh / 2, y + 3, hh / 2, hh / 2, r - hh / 2, y + 3 + hh, x, y + 3 + hh, x + hh / 2,
                       y + 3 + hh / 2, x, y + 3}),
        true);
  } else if (type == "actor") {
    add(ellipse_path({x + 0.2 * w, y, 0.6 * w, 0.3 * h}), true);
    add(line_path(x + w / 2, y + 0.3 * h, x + w / 2, y + 0.75 * h), false);
    add(line_path(x, y + 0.45 * h, r, y + 0.45 * h), false);
    add(polyline_path({{x, b}, {x + w / 2, y + 0.75 * h}, {r, b}}), false);
  } else if (type == "sysSw") {
    add(ellipse_path({x + 0.3 * w, y, 0.7 * w, 0.7 * h}), true);
    add(ellipse_path({x, y + 0.02 * h, 0.98 * w, 0.98 * h}), true);
  } else if (type == "assess") {
    add(ellipse_path({x + 0.2 * w, y, 0.8 * w, 0.8 * h}), true);
    add(line_path(x, b, x + 0.32 * w, y + 0.68 * h), false);
  } else if (type == "collab") {
    add(ellipse_path({x, y + 3, 0.6 * w, hh}), true);
    add(ellipse_path({x + 0.4 * w, y + 3, 0.6 * w, hh}), true);
  } else if (type == "requirement") {
    add(polygon_path({{x + w / 4, y}, {r, y}, {r - w / 4, b}, {x, b}}), true);
  }
  return parts;
}

}  // namespace lq::drawio
