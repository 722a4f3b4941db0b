// The path elements of the schematic readers (KiCad, KiCad legacy, EAGLE, LTspice): wire
// and graphic lines, symbol outline boxes and junction dots, in model units under the
// page transform. Each reader gives its own sizes, colours and kinds.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page.hpp"

namespace lq {

// A stroke of one colour (miter limit 4).
Stroke schematic_stroke(std::string colour, double width, LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter);

// "x y" in path data.
void append_schematic_point(std::string& d, double x, double y);

// The line "M x1 y1 L x2 y2", unfilled.
PathNode schematic_line(std::string id, double x1, double y1, double x2, double y2, Stroke stroke,
                        std::string_view kind, const Transform& transform);

// The outline of a symbol: the box of half-width `hx` and half-height `hy` about (x, y),
// "M x-hx y-hy h 2hx v 2hy h -2hx Z", filled light grey; `source_id` names the symbol.
PathNode schematic_box(std::string id, double x, double y, double hx, double hy, Stroke stroke, std::string_view kind,
                       std::string source_id, const Transform& transform);

// A polyline through (x, y) pairs in model units, closed with Z when asked, unfilled.
PathNode schematic_polyline(std::string id, const std::vector<std::pair<double, double>>& points, bool closed,
                            Stroke stroke, std::string_view kind, const Transform& transform);

// A junction: the dot of radius `r` about (x, y) as two arcs, filled red.
PathNode schematic_dot(std::string id, double x, double y, double r, Stroke stroke, std::string_view kind,
                       const Transform& transform);

}  // namespace lq
