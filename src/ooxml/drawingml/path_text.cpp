#include "ooxml/drawingml/path_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace lq::dml {

void append_path_number(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (std::fabs(value) < 5e-6) value = 0;
  // The largest double has 309 integer digits; with the sign, point and five decimals this
  // buffer always suffices.
  char buf[330];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 5);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  while (!s.empty() && s.back() == '0') s.remove_suffix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  // A tiny negative value that rounds to zero is written without its sign.
  if (s == "-0" || s.empty()) s = "0";
  out += s;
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
  out.reserve(pattern.size() + values.size() * 6);
  auto it = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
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
