#include "cad/cad_path_data.hpp"

#include <cmath>
#include <numbers>

#include "base/text_numbers.hpp"

namespace lq {

namespace {

constexpr FixedForm kCadNumberForm{5, true, NegativeZero::kDrop, NonFiniteText::kZero};

void append_token(std::string& out, std::string_view token) {
  if (!out.empty()) out += ' ';
  out += token;
}

void append_number_token(std::string& out, double value) {
  if (!out.empty()) out += ' ';
  append_cad_number(out, value);
}

void append_point(std::string& out, double x, double y) {
  append_number_token(out, x);
  append_number_token(out, y);
}

void append_arc_to(std::string& out, double r, bool large, bool sweep, double x, double y) {
  append_token(out, "A");
  append_number_token(out, r);
  append_number_token(out, r);
  append_token(out, "0");
  append_token(out, large ? "1" : "0");
  append_token(out, sweep ? "1" : "0");
  append_point(out, x, y);
}

}  // namespace

void append_cad_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // Half away from zero at the fifth decimal, then written exactly: the fixed writer rounds
  // ties to even, so the rounding is done here first.
  const double rounded = std::round(value * 100000.0) / 100000.0;
  if (rounded == 0 || !std::isfinite(rounded)) {
    out += '0';
    return;
  }
  append_fixed_number(out, rounded, kCadNumberForm);
}

std::string format_cad_number(double value) {
  std::string out;
  append_cad_number(out, value);
  return out;
}

std::string circle_path_data(double cx, double cy, double r) {
  std::string out;
  if (!std::isfinite(r) || !(r > 0)) return out;
  append_token(out, "M");
  append_point(out, cx - r, cy);
  append_arc_to(out, r, true, false, cx + r, cy);
  append_arc_to(out, r, true, false, cx - r, cy);
  append_token(out, "Z");
  return out;
}

std::string arc_path_data(bool flip_y, double cx, double cy, double r, double start_degrees, double end_degrees) {
  std::string out;
  if (!(r > 0)) return out;
  double sweep = end_degrees - start_degrees;
  if (!std::isfinite(sweep)) sweep = 360;
  // Brought into (0, 360] by whole turns; fmod keeps this bounded for huge angles.
  sweep = std::fmod(sweep, 360.0);
  if (sweep <= 0) sweep += 360;
  const double sign = flip_y ? -1.0 : 1.0;
  const bool sweep_flag = !flip_y;
  const double a0 = start_degrees * std::numbers::pi / 180.0;
  const double sx = cx + r * std::cos(a0);
  const double sy = cy + sign * r * std::sin(a0);
  append_token(out, "M");
  append_point(out, sx, sy);
  if (sweep >= 360) {
    // A whole turn: two half arcs through the opposite point.
    const double ox = cx - r * std::cos(a0);
    const double oy = cy - sign * r * std::sin(a0);
    append_arc_to(out, r, true, sweep_flag, ox, oy);
    append_arc_to(out, r, true, sweep_flag, sx, sy);
    return out;
  }
  const double a1 = end_degrees * std::numbers::pi / 180.0;
  append_arc_to(out, r, sweep > 180, sweep_flag, cx + r * std::cos(a1), cy + sign * r * std::sin(a1));
  return out;
}

std::string bulge_segment_data(bool flip_y, double x1, double y1, double x2, double y2, double bulge) {
  std::string out;
  if (!std::isfinite(bulge) || std::fabs(bulge) < 1e-9) {
    append_token(out, "L");
    append_point(out, x2, y2);
    return out;
  }
  const double chord = std::hypot(x2 - x1, y2 - y1);
  if (!(chord >= 1e-9)) return out;
  const double r = (bulge * bulge + 1) * chord / (4 * std::fabs(bulge));
  // A positive bulge turns counter-clockwise in its own frame: SVG's positive-angle sweep (1)
  // in an unflipped frame, the other direction (0) once y is flipped.
  const bool sweep = flip_y ? bulge < 0 : bulge > 0;
  append_arc_to(out, r, std::fabs(bulge) > 1, sweep, x2, y2);
  return out;
}

}  // namespace lq
