// Helpers shared by the files of the SVG page writer: indentation, attribute syntax and the
// clamps of written values. Not for use outside src/svg.
#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>

#include "core/out_buffer.hpp"
#include "core/page.hpp"
#include "svg/svg_escape.hpp"
#include "svg/svg_numbers.hpp"

namespace lq::svgw {

// Two spaces per level.
inline void put_indent(OutBuffer& out, std::size_t level) {
  static constexpr std::string_view kSpaces =
      "                                                                "
      "                                                                ";
  std::size_t n = level * 2;
  while (n > 0) {
    const std::size_t k = n < kSpaces.size() ? n : kSpaces.size();
    out.put(kSpaces.substr(0, k));
    n -= k;
  }
}

// ` name="value"` with a fixed value, written as it is.
inline void put_attr(OutBuffer& out, std::string_view name, std::string_view value) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
  out.put(value);
  out.put('"');
}

// ` name="value"` with a value taken from the page, escaped in attribute mode.
inline void put_attr_text(OutBuffer& out, std::string_view name, std::string_view value) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
  put_xml_escaped(out, value, true);
  out.put('"');
}

inline void put_attr_number(OutBuffer& out, std::string_view name, double value, unsigned precision) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
  put_output_number(out, value, precision);
  out.put('"');
}

inline void put_attr_matrix(OutBuffer& out, std::string_view name, const Transform& t, unsigned precision) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
  put_svg_matrix(out, t, precision);
  out.put('"');
}

// ` name="url(#id)"` with the id escaped.
inline void put_attr_url(OutBuffer& out, std::string_view name, std::string_view id) {
  out.put(' ');
  out.put(name);
  out.put("=\"url(#");
  put_xml_escaped(out, id, true);
  out.put(")\"");
}

// Clamps to lo..hi; NaN is taken as 0 before clamping, so a NaN opacity is written as 0
// and a NaN radius, distance or brightness acts as none.
inline double clamp_value(double v, double lo, double hi) {
  if (std::isnan(v)) v = 0;
  return v < lo ? lo : (v > hi ? hi : v);
}

inline double clamp_unit(double v) { return clamp_value(v, 0, 1); }

}  // namespace lq::svgw
