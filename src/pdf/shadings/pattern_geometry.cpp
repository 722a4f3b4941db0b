// Gradient geometry and pattern ids (see pattern_geometry.hpp).
#include "pdf/shadings/pattern_geometry.hpp"

#include "base/text_numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lq::pdf {

namespace {

// Turns pattern geometry into output numbers and resource names into ids, keeping no state between
// calls. A matrix here is read as x' = a·x + c·y + e and y' = b·x + d·y + f. The size guards are
// written as !(value > limit) rather than value <= limit, so a NaN takes the refusal path too.
constexpr double kSingularDeterminant = 1e-15;
constexpr double kZeroAxis = 1e-18;
constexpr double kZeroDirection = 1e-24;
constexpr double kOverlapDivisorFloor = 1e-12;
constexpr double kStartInset = 0.000001;
constexpr double kEndInset = 0.999999;

}  // namespace

std::optional<Matrix> invert_pdf_matrix(const Matrix& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const double det = a * d - b * c;
  if (!(std::abs(det) > kSingularDeterminant)) return std::nullopt;
  return Matrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

std::optional<std::array<double, 4>> axial_gradient_vector(const Matrix& m, double x0, double y0, double x1,
                                                           double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = dx * dx + dy * dy;
  if (!(length > kZeroAxis)) return std::nullopt;
  const double a = m[0], b = m[1], c = m[2], d = m[3];
  const double det = a * d - b * c;
  if (!(std::abs(det) > kSingularDeterminant)) return std::nullopt;
  // The gradient of the axial parameter t(p) = ((p − p0)·axis) / |axis|² pulled through the
  // inverse of m: (inverse transpose of the linear part) applied to axis / |axis|².
  const double nx = (d * dx - b * dy) / (length * det);
  const double ny = (a * dy - c * dx) / (length * det);
  const double norm = nx * nx + ny * ny;
  if (!(norm > kZeroDirection)) return std::nullopt;
  const double sx = a * x0 + c * y0 + m[4];
  const double sy = b * x0 + d * y0 + m[5];
  // Along n the parameter rises by |n| per unit, so n / |n|² is the step from t = 0 to t = 1.
  // Scaling by 2 with axis (0, 0) → (10, 0) gives n = (0.05, 0) and the end (20, 0). Under a skew
  // the end is not the image of (x1, y1): matrix 1 0 1 1 0 0 with axis (0, 0) → (0, 10) ends at
  // (0, 10), not (10, 10).
  return std::array<double, 4>{sx, sy, sx + nx / norm, sy + ny / norm};
}

void apply_gradient_extend(std::vector<GradientStop>& stops, ExtendFlags extend,
                           const std::optional<std::string>& background, double background_opacity) {
  if (stops.empty()) return;
  if (!extend.start) {
    // The inner stop is copied before the outer one is repainted, and inserted last because the
    // insertion may invalidate the reference to the outer stop.
    GradientStop inner = stops.front();
    inner.offset = kStartInset;
    GradientStop& first = stops.front();
    if (background) {
      first.color = *background;
      first.opacity = background_opacity;
    } else {
      first.opacity = 0;
    }
    stops.insert(stops.begin() + 1, std::move(inner));
  }
  if (!extend.end) {
    GradientStop inner = stops.back();
    inner.offset = kEndInset;
    GradientStop& last = stops.back();
    if (background) {
      last.color = *background;
      last.opacity = background_opacity;
    } else {
      last.opacity = 0;
    }
    stops.insert(stops.end() - 1, std::move(inner));
  }
}

void reverse_gradient_stops(std::vector<GradientStop>& stops) { std::reverse(stops.begin(), stops.end()); }

RgbTriple mix_overlapped_color(const RgbTriple& c, const RgbTriple& below, double alpha, double divisor) {
  const double keep = 1 - alpha;
  return {(c.r + keep * below.r) / divisor, (c.g + keep * below.g) / divisor, (c.b + keep * below.b) / divisor};
}

double overlap_divisor(double alpha) {
  const double divisor = 2 - alpha;
  return divisor > kOverlapDivisorFloor ? divisor : kOverlapDivisorFloor;
}

std::string hex_name_key(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size() * 2);
  for (char ch : name) {
    // Plain char may be signed, and a byte above 127 would then give a negative index into the
    // digits.
    const auto byte = static_cast<unsigned char>(ch);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

std::string pdf_object_key(const std::optional<PdfObjectId>& id, std::string_view name) {
  // Hex text has no "-", so the two forms of key cannot collide.
  if (id) return std::to_string(id->number) + "-" + std::to_string(id->generation);
  return hex_name_key(name);
}

std::string pdf_pattern_id(const std::optional<std::string>& color, std::string_view key) {
  std::string id = "pdf-pattern-";
  id += key;
  if (color) {
    std::string_view text = *color;
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    id += '-';
    id += text;
  }
  return id;
}

bool find_pattern_id(std::span<const Pattern> patterns, std::string_view id) {
  return std::any_of(patterns.begin(), patterns.end(), [id](const Pattern& p) { return p.id == id; });
}

std::string format_matrix_key(const Matrix& m) {
  std::string key;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (i > 0) key += '-';
    // The separator doubles as a minus sign: an f of -5 after an e of 0 ends the key in "0--5".
    append_shortest_decimal(key, m[i], NonFiniteText::kCLibrary);
  }
  return key;
}

}  // namespace lq::pdf
