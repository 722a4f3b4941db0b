/*
 * Turns an SVG page into shapes the drawing writers can calculate with, and gives those writers
 * shared number texts, rounding and circle points. read_cad_geometry parses the page, then
 * make_safe decides for each shape whether it stays and limits the values it keeps. No state is
 * kept between calls. The limit holds for single values and not for sums, so the far edge of a
 * rectangle can still reach twice kMaxCadCoordinate.
 */
#include "reverse/cad/cad_geometry.hpp"

#include "base/text_numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace lq {

namespace {

bool finite(double v) { return std::isfinite(v); }

double clamp_coordinate(double v) { return std::clamp(v, -kMaxCadCoordinate, kMaxCadCoordinate); }

// False when the shape holds a value that is not finite (a polyline keeps its finite points
// and is left out only when none remain); otherwise its values are clamped.
bool make_safe(SvgShape& shape) {
  return std::visit(
      [](auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SvgLine>) {
          // The finite test has to come before the clamp: clamping would turn an infinity into an
          // ordinary-looking limit and would pass NaN through.
          if (!finite(s.x1) || !finite(s.y1) || !finite(s.x2) || !finite(s.y2)) return false;
          s.x1 = clamp_coordinate(s.x1), s.y1 = clamp_coordinate(s.y1);
          s.x2 = clamp_coordinate(s.x2), s.y2 = clamp_coordinate(s.y2);
          // A bad stroke width does not cost the line its place, since its end points are still
          // usable.
          if (!finite(s.stroke_width)) s.stroke_width = 1;
          s.stroke_width = clamp_coordinate(s.stroke_width);
        } else if constexpr (std::is_same_v<T, SvgRect>) {
          if (!finite(s.x) || !finite(s.y) || !finite(s.width) || !finite(s.height)) return false;
          s.x = clamp_coordinate(s.x), s.y = clamp_coordinate(s.y);
          // The limits are symmetric, so zero and negative sizes survive; a writer that needs a
          // positive size tests for it itself.
          s.width = clamp_coordinate(s.width), s.height = clamp_coordinate(s.height);
        } else if constexpr (std::is_same_v<T, SvgCircle>) {
          if (!finite(s.cx) || !finite(s.cy) || !finite(s.r)) return false;
          s.cx = clamp_coordinate(s.cx), s.cy = clamp_coordinate(s.cy), s.r = clamp_coordinate(s.r);
        } else if constexpr (std::is_same_v<T, SvgPolyline>) {
          std::erase_if(s.points, [](const auto& p) { return !finite(p.first) || !finite(p.second); });
          if (s.points.empty()) return false;
          for (auto& p : s.points) p = {clamp_coordinate(p.first), clamp_coordinate(p.second)};
        } else {
          if (!finite(s.x) || !finite(s.y) || !finite(s.font_size)) return false;
          s.x = clamp_coordinate(s.x), s.y = clamp_coordinate(s.y), s.font_size = clamp_coordinate(s.font_size);
        }
        return true;
      },
      shape);
}

}  // namespace

Result<SvgGeometry> read_cad_geometry(std::string_view svg) {
  LQ_ASSIGN_OR_RETURN(SvgGeometry geometry, read_svg_geometry(svg));
  std::erase_if(geometry.entities, [](SvgShape& shape) { return !make_safe(shape); });
  // The reader only takes sizes greater than 0, but "1e999" is one.
  geometry.width = std::min(geometry.width, kMaxCadCoordinate);
  geometry.height = std::min(geometry.height, kMaxCadCoordinate);
  return geometry;
}

namespace {

FixedForm cad_fixed_form(int decimals) {
  return {static_cast<unsigned>(decimals), false, NegativeZero::kKeep, NonFiniteText::kWords};
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
  append_fixed_number(out, value, cad_fixed_form(decimals));
}

void put_fixed(OutBuffer& out, double value, int decimals) {
  // The buffer is not terminated text; the view's length comes from the count that
  // fixed_number_chars returns.
  char buf[kFixedDecimalCapacity];
  out.put(std::string_view(buf, fixed_number_chars(buf, value, cad_fixed_form(decimals))));
}

std::int64_t round_to_int64(double value) {
  // NaN must leave first: it fails both range tests below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // 2^63 is exact as a double; every double below it converts without overflow.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Strictly less, because -2^63 is itself a valid result, unlike +2^63 above.
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::uint64_t round_to_uint64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double r = std::round(value);
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

CadContour circle_points(double cx, double cy, double r, int count) {
  CadContour points;
  points.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    // The step is a 32nd of a turn whatever count is: 9 points span a quarter circle, and the
    // default 32 stop one step short of the start, so a caller that needs a closed outline adds
    // the last edge itself.
    const double angle = 2 * std::numbers::pi * k / kCadCircleSegments;
    points.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
  return points;
}

std::optional<SvgColor> shape_color(const SvgShape& shape) {
  return std::visit(
      [](const auto& s) -> std::optional<SvgColor> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SvgLine>) {
          return s.stroke;
        } else if constexpr (std::is_same_v<T, SvgText>) {
          return s.fill;
        } else {
          return s.stroke ? s.stroke : s.fill;
        }
      },
      shape);
}

}  // namespace lq
