// The apertures and drawing primitives of one Gerber layer, in millimetres with Y up, as
// the command reader produces them and the layer page draws them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/converter.hpp"

namespace lq {

struct GerberCircle {
  double diameter = 0.1;
  std::optional<double> hole;
};
struct GerberRectangle {
  double width = 0.1, height = 0.1;
  std::optional<double> hole;
};
struct GerberObround {
  double width = 0.1, height = 0.1;
  std::optional<double> hole;
};
struct GerberPolygon {
  double diameter = 0.1;
  std::uint64_t vertices = 3;
  std::optional<double> rotation;  // degrees, counter-clockwise in the file's frame
  std::optional<double> hole;
};
// One shape of an aperture macro, evaluated for its aperture's parameters: a circle or a
// polygon in millimetres about the flash point; exposure off clears what lies beneath.
struct GerberMacroShape {
  bool exposure = true;
  bool is_circle = false;
  double cx = 0, cy = 0, r = 0;
  std::vector<std::pair<double, double>> points;
};
struct GerberMacroAperture {
  // Shared by every flash of the aperture.
  std::shared_ptr<const std::vector<GerberMacroShape>> shapes;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // extent about the flash point
};
using GerberAperture = std::variant<GerberCircle, GerberRectangle, GerberObround, GerberPolygon, GerberMacroAperture>;

// The circular part of an arc: its centre and direction, and whether it is a whole turn.
struct GerberArcShape {
  double cx = 0, cy = 0;
  bool clockwise = false;
  bool full_circle = false;
};

struct GerberFlash {
  GerberAperture aperture;
  double x = 0, y = 0;
  bool clear = false;
};
struct GerberLine {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 0.2;
  bool clear = false;
};
struct GerberArc {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 0.2;
  GerberArcShape shape;
  bool clear = false;
};
// One vertex of a region contour, reached from the previous one in a straight line or
// along an arc.
struct GerberRegionVertex {
  double x = 0, y = 0;
  std::optional<GerberArcShape> arc;
};
struct GerberRegion {
  std::vector<std::vector<GerberRegionVertex>> contours;  // each at least 3 vertices
  bool clear = false;
};
using GerberPrimitive = std::variant<GerberFlash, GerberLine, GerberArc, GerberRegion>;

struct GerberBounds {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  void add_x(double v) {
    if (std::isfinite(v)) min_x = std::min(min_x, v), max_x = std::max(max_x, v);
  }
  void add_y(double v) {
    if (std::isfinite(v)) min_y = std::min(min_y, v), max_y = std::max(max_y, v);
  }
};

// Builds the layer's page from the primitives and emits it.
ConvertResult render_gerber_layer(const std::vector<GerberPrimitive>& primitives, GerberBounds bounds,
                                  Warnings warnings, PageSink& sink);

}  // namespace lq
