// The path text of DrawingML geometry: the one number text of all path data, the frame
// rectangle and the closed polygon. Shared by the preset and custom geometry builders of
// every OOXML family. Pure functions; none of them fails.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lq::dml {

// Five decimals, rounded from the exact binary value, magnitudes below 5e-6 written as 0,
// then trailing zeros and a trailing point removed: 12.5 -> "12.5", 100 -> "100",
// 1/3 -> "0.33333". Not-a-number is "NaN", infinities "inf" and "-inf".
std::string format_path_number(double value);
// Appends format_path_number(value) to `out` without a temporary string.
void append_path_number(std::string& out, double value);

// "M x y H x+width V y+height H x Z".
std::string shape_rect_path(double x, double y, double width, double height);

// "M x0 y0 L x1 y1 ... Z"; empty for no points, "M x y Z" for one.
std::string shape_polygon_path(const std::vector<std::pair<double, double>>& points);

// Fills a template whose "{}" placeholders take the values in order, each written by
// format_path_number; surplus placeholders are left empty, surplus values ignored.
std::string fill_path_template(std::string_view pattern, std::initializer_list<double> values);

}  // namespace lq::dml
