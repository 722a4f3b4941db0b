// Helpers shared by the files of the SVG page writer: indentation, attribute syntax and the
// clamps of written values. Not for use outside src/svg.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/out_buffer.hpp"
#include "core/page.hpp"
#include "core/writer/svg_escape.hpp"
#include "core/writer/svg_numbers.hpp"

namespace lq::svgw {

// Two spaces per level.
inline void put_indent(OutBuffer& out, std::size_t level) {
  static constexpr std::string_view kSpaces =
      "                                                                "
      "                                                                ";
  // The usual depths as pieces of fixed size.
  switch (level) {
    case 0: return;
    case 1: out.put(kSpaces.substr(0, 2)); return;
    case 2: out.put(kSpaces.substr(0, 4)); return;
    case 3: out.put(kSpaces.substr(0, 6)); return;
    case 4: out.put(kSpaces.substr(0, 8)); return;
    case 5: out.put(kSpaces.substr(0, 10)); return;
    case 6: out.put(kSpaces.substr(0, 12)); return;
    default: break;
  }
  std::size_t n = level * 2;
  while (n > 0) {
    const std::size_t k = n < kSpaces.size() ? n : kSpaces.size();
    out.put(kSpaces.substr(0, k));
    n -= k;
  }
}

// ` name="`. With a literal name the whole prefix is one constant piece.
template <std::size_t N>
inline void put_attr_start(OutBuffer& out, const char (&name)[N]) {
  char prefix[N + 2];
  prefix[0] = ' ';
  std::memcpy(prefix + 1, name, N - 1);
  prefix[N] = '=';
  prefix[N + 1] = '"';
  out.put(std::string_view(prefix, N + 2));
}

inline void put_attr_start(OutBuffer& out, std::string_view name) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
}

// A number as put_output_number writes it. Small whole numbers (counts, sizes, opacities of
// 0 and 1) are their own digits at every precision, and a negative zero writes "0" as
// well, so they skip the general conversion.
inline void put_number(OutBuffer& out, double value, unsigned precision) {
  if (value >= 0 && value < 1000) {
    const auto whole = static_cast<unsigned>(value);
    if (static_cast<double>(whole) == value) {
      if (whole >= 100) out.put(static_cast<char>('0' + whole / 100));
      if (whole >= 10) out.put(static_cast<char>('0' + whole / 10 % 10));
      out.put(static_cast<char>('0' + whole % 10));
      return;
    }
  }
  put_output_number(out, value, precision);
}

// ` name="value"` with a fixed value, written as it is.
template <class Name>
inline void put_attr(OutBuffer& out, const Name& name, std::string_view value) {
  put_attr_start(out, name);
  out.put(value);
  out.put('"');
}

// ` name="value"` with a value taken from the page, escaped in attribute mode.
template <class Name>
inline void put_attr_text(OutBuffer& out, const Name& name, std::string_view value) {
  put_attr_start(out, name);
  put_xml_escaped(out, value, true);
  out.put('"');
}

template <class Name>
inline void put_attr_number(OutBuffer& out, const Name& name, double value, unsigned precision) {
  put_attr_start(out, name);
  put_number(out, value, precision);
  out.put('"');
}

template <class Name>
inline void put_attr_matrix(OutBuffer& out, const Name& name, const Transform& t, unsigned precision) {
  put_attr_start(out, name);
  put_svg_matrix(out, t, precision);
  out.put('"');
}

// ` name="url(#id)"` with the id escaped.
template <class Name>
inline void put_attr_url(OutBuffer& out, const Name& name, std::string_view id) {
  put_attr_start(out, name);
  out.put("url(#");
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
