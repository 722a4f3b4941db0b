// Radial shadings whose circles do not nest, sampled as a field of small rectangles: each
// rectangle takes nine samples of the colour field (the circle parameter of the point,
// then the function), becomes one cell when they agree, and is cut into quadrants while
// they do not, down to a fixed depth.
#include <cmath>

#include "pdf/shadings/shading_cells.hpp"

namespace lq::pdf {

namespace {

constexpr double kVanishing = 1e-15;
constexpr double kNegativeDiscriminant = -1e-12;
// The 1e-9 of slack at each end keeps a root that rounding pushed just past 0 or 1 usable without
// Extend; tessellate_radial_cell clamps it afterwards.
constexpr double kParameterLow = -1e-9;
constexpr double kParameterHigh = 1.000000001;
constexpr double kRadialSpread = 2.0 / 255.0;

bool usable(const RadialFieldShading& sh, double s) {
  if (s >= kParameterLow && s <= kParameterHigh) return true;
  if (s < 0 && sh.extend.start) return true;
  if (s > 1 && sh.extend.end) return true;
  return false;
}

}  // namespace

// Solves |p - centre(s)| = radius(s), both linear in s, as a s^2 + b s + c = 0. For circles of
// radius 1 at (0, 0) and (4, 0), the point (2, 0) gives a = 16, b = -16, c = 3 and roots 0.25 and
// 0.75, so the result is 0.75.
std::optional<double> radial_circle_parameter(const RadialFieldShading& sh, double px, double py) {
  const double dx = sh.x1 - sh.x0, dy = sh.y1 - sh.y0, dr = sh.r1 - sh.r0;
  const double a = dx * dx + dy * dy - dr * dr;
  const double qx = px - sh.x0, qy = py - sh.y0;
  const double b = -2 * (qx * dx + qy * dy + sh.r0 * dr);
  const double c = qx * qx + qy * qy - sh.r0 * sh.r0;
  double roots[2];
  int count = 0;
  // The quadratic formula would divide by a vanishing a, so the linear equation is solved instead;
  // when b vanishes too, no single s can be named.
  if (std::fabs(a) <= kVanishing) {
    if (std::fabs(b) <= kVanishing) return std::nullopt;
    roots[count++] = -c / b;
  } else {
    const double disc = b * b - 4 * a * c;
    if (disc < kNegativeDiscriminant) return std::nullopt;
    // A discriminant just below 0 is taken as a tangent point with a double root; unclamped, its
    // square root would be NaN.
    const double root = std::sqrt(std::max(disc, 0.0));
    roots[count++] = (-b - root) / (2 * a);
    roots[count++] = (-b + root) / (2 * a);
  }
  std::optional<double> best;
  for (int i = 0; i < count; ++i) {
    // Circles with a larger s paint over earlier ones, so the largest root wins, but a larger root
    // on a side without Extend gives way to a smaller usable one.
    if (usable(sh, roots[i]) && (!best || roots[i] > *best)) best = roots[i];
  }
  return best;
}

void tessellate_radial_cell(const RadialFieldShading& sh, double x, double y, double w, double h, std::uint32_t depth,
                            std::vector<RadialFieldCell>& cells) {
  // Each call adds at most one cell, so this test keeps the vector within the budget and ends the
  // pending recursion quickly.
  if (cells.size() >= kMaxRadialFieldCells) return;
  static constexpr double kFractions[9][2] = {{0, 0},   {0.5, 0}, {1, 0},   {0, 0.5}, {0.5, 0.5},
                                              {1, 0.5}, {0, 1},   {0.5, 1}, {1, 1}};
  std::optional<std::vector<double>> samples[9];
  std::size_t coloured = 0;
  const Matrix& m = sh.to_shading;
  for (int k = 0; k < 9; ++k) {
    const double ox = x + kFractions[k][0] * w, oy = y + kFractions[k][1] * h;
    const double px = m[0] * ox + m[2] * oy + m[4], py = m[1] * ox + m[3] * oy + m[5];
    auto s = radial_circle_parameter(sh, px, py);
    if (!s) continue;
    // Points on an extended side take the colour of the nearer end, because s is clamped before it
    // is mapped to the domain.
    const double t = sh.t0 + std::min(std::max(*s, 0.0), 1.0) * (sh.t1 - sh.t0);
    const double input[1] = {t};
    samples[k] = evaluate_pdf_function(*sh.function, input);
    if (samples[k]) ++coloured;
  }
  if (coloured == 0) return;
  std::size_t n = 0;
  for (const auto& s : samples) {
    if (s) {
      n = s->size();
      break;
    }
  }
  double spread = 0;
  for (std::size_t c = 0; c < n; ++c) {
    double lo = 0, hi = 0;
    bool first = true;
    for (const auto& s : samples) {
      if (!s) continue;
      const double v = c < s->size() ? (*s)[c] : 0.0;
      if (first) {
        lo = hi = v;
        first = false;
      } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    spread = std::max(spread, hi - lo);
  }
  // Depths 0 to 4 may split, so the smallest cells lie at depth 5. A partly coloured rectangle is
  // split down to there, then takes the mean of its coloured samples: 3 of 9 give a coverage of
  // 1/3.
  if (depth > kMaxRadialFieldDepth || (coloured == 9 && spread <= kRadialSpread)) {
    RadialFieldCell cell;
    cell.color.assign(n, 0.0);
    for (const auto& s : samples) {
      if (!s) continue;
      for (std::size_t c = 0; c < n && c < s->size(); ++c) cell.color[c] += (*s)[c];
    }
    for (double& v : cell.color) v /= static_cast<double>(coloured);
    cell.x = x;
    cell.y = y;
    cell.width = w;
    cell.height = h;
    cell.coverage = static_cast<double>(coloured) / 9.0;
    cells.push_back(std::move(cell));
    return;
  }
  const double hw = w / 2, hh = h / 2;
  tessellate_radial_cell(sh, x, y, hw, hh, depth + 1, cells);
  tessellate_radial_cell(sh, x + hw, y, hw, hh, depth + 1, cells);
  tessellate_radial_cell(sh, x, y + hh, hw, hh, depth + 1, cells);
  tessellate_radial_cell(sh, x + hw, y + hh, hw, hh, depth + 1, cells);
}

}  // namespace lq::pdf
