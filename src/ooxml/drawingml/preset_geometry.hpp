// DrawingML preset geometry: the outline of a named preset shape (prstGeom) in its frame,
// tuned by its adjust values, as SVG path data in page points. Sixty-nine names and the
// empty name are recognised; any other name gives the frame rectangle with the recognised
// flag false, so that the caller can report the approximation.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "ooxml/drawingml/custom_geometry.hpp"

namespace lq::dml {

// Adjust name (adj, adj1, ...) -> number as written in the file.
using AdjustValues = std::unordered_map<std::string, double>;

struct PresetPath {
  std::string d;
  bool recognised = true;
};

PresetPath preset_shape_path(std::string_view preset, const GeometryBox& box, const AdjustValues& adjust);

// The polygon of a block arrow: direction 0 right, 1 down, 2 left, 3 up.
std::string block_arrow_path(double x, double y, double w, double h, int direction);
// The open path of a brace.
std::string brace_path(const GeometryBox& box, const AdjustValues& adjust, bool left);
// The n vertices of an ellipse polygon from `start_degrees`.
std::string regular_polygon_path(const GeometryBox& box, int n, double start_degrees);
// The number stored under "adj1", or nothing.
std::optional<double> adjust_value_adj1(const AdjustValues& adjust);

// The builders of the preset shape families (preset_builders.cpp).
std::string bent_arrow_path(const GeometryBox& b);
std::string home_plate_path(const GeometryBox& b);
std::string uturn_arrow_path(const GeometryBox& b);
std::string up_down_arrow_path(const GeometryBox& b);
std::string left_right_arrow_path(const GeometryBox& b);
std::string curved_up_arrow_path(const GeometryBox& b);
std::string curved_down_arrow_path(const GeometryBox& b);
std::string circular_arrow_path(const GeometryBox& b);
std::string left_bracket_path(const GeometryBox& b);
std::string bracket_pair_path(const GeometryBox& b, const AdjustValues& adjust);
std::string flowchart_delay_path(const GeometryBox& b);
std::string wedge_rect_callout_path(const GeometryBox& b, const AdjustValues& adjust);
std::string wedge_round_rect_callout_path(const GeometryBox& b, const AdjustValues& adjust);
std::string can_path(const GeometryBox& b, const AdjustValues& adjust);
std::string cube_path(const GeometryBox& b, const AdjustValues& adjust);
std::string moon_path(const GeometryBox& b, const AdjustValues& adjust);
std::string wave_path(const GeometryBox& b, const AdjustValues& adjust);
std::string plus_path(const GeometryBox& b);
std::string star5_path(const GeometryBox& b);
std::string round_corners_path(const GeometryBox& b, bool top_left, bool top_right, bool bottom_right);
std::string irregular_seal_path(const GeometryBox& b, int variant);

}  // namespace lq::dml
