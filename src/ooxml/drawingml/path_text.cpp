/*
 * Writes numbers and simple outlines as SVG path text, with append_path_number as the one place
 * where a coordinate becomes text. The rectangle and polygon writers add their commands one by
 * one, while fill_path_template copies a pattern and puts numbers into its "{}" slots. No state is
 * kept between calls.
 */
#include "ooxml/drawingml/path_text.hpp"

#include "base/text_numbers.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace lq::dml {

void append_path_number(std::string& out, double value) {
  // A tiny negative value that rounds to zero is written without its sign.
  append_fixed_number(out, value, {5, true, NegativeZero::kDrop, NonFiniteText::kWords});
}

std::string format_path_number(double value) {
  std::string out;
  append_path_number(out, value);
  return out;
}

std::string shape_rect_path(double x, double y, double width, double height) {
  const double right = x + width;
  const double bottom = y + height;
  std::string out = "M ";
  append_path_number(out, x);
  out += ' ';
  append_path_number(out, y);
  out += " H ";
  append_path_number(out, right);
  out += " V ";
  append_path_number(out, bottom);
  out += " H ";
  append_path_number(out, x);
  out += " Z";
  return out;
}

std::string shape_polygon_path(const std::vector<std::pair<double, double>>& points) {
  std::string out;
  if (points.empty()) return out;
  bool first = true;
  for (const auto& [px, py] : points) {
    out += first ? "M " : " L ";
    first = false;
    append_path_number(out, px);
    out += ' ';
    append_path_number(out, py);
  }
  out += " Z";
  return out;
}

std::string fill_path_template(std::string_view pattern, std::initializer_list<double> values) {
  std::string out;
  // Six characters per value is only an estimate; longer numbers just make the string grow.
  out.reserve(pattern.size() + values.size() * 6);
  auto it = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only an adjacent "{}" is a slot, so a lone brace, even at the end of the pattern, is copied
    // as text.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      if (it != values.end()) append_path_number(out, *it++);
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace lq::dml
