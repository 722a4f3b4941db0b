/*
 * Builds 3 × 4 matrices, stored row by row with a fourth row of 0 0 0 1 implied, and applies them
 * to points. scene_transform chains elementary translations, rotations and scalings through
 * compose; place_point uses the result.
 */
#include "models/mesh/scene_transform.hpp"

#include <cmath>

namespace lq {

namespace {

SceneTransform translation(const std::array<double, 3>& v) {
  SceneTransform t;
  t.m[3] = v[0];
  t.m[7] = v[1];
  t.m[11] = v[2];
  return t;
}

SceneTransform scaling(const std::array<double, 3>& s) {
  SceneTransform t;
  t.m[0] = s[0];
  t.m[5] = s[1];
  t.m[10] = s[2];
  return t;
}

// Rodrigues' formula; `sign` −1 gives the inverse rotation.
SceneTransform rotation(const std::array<double, 4>& r, double sign) {
  const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // The negated test also catches NaN; the identity returned avoids dividing by zero.
  if (!(length > 0) || !std::isfinite(length) || r[3] == 0) return {};
  const double x = r[0] / length, y = r[1] / length, z = r[2] / length;
  // Negating the sine alone inverts the turn, since the cosine is the same for both signs.
  const double c = std::cos(r[3]), s = sign * std::sin(r[3]), k = 1 - c;
  SceneTransform t;
  t.m = {x * x * k + c,     x * y * k - z * s, x * z * k + y * s, 0,  //
         y * x * k + z * s, y * y * k + c,     y * z * k - x * s, 0,  //
         z * x * k - y * s, z * y * k + x * s, z * z * k + c,     0};
  return t;
}

}  // namespace

SceneTransform compose(const SceneTransform& outer, const SceneTransform& inner) {
  const auto& a = outer.m;
  const auto& b = inner.m;
  SceneTransform t;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      double v = a[4 * row] * b[col] + a[4 * row + 1] * b[4 + col] + a[4 * row + 2] * b[8 + col];
      // Only the inner translation column meets the implied 1: scaling by 2 after moving x by 5
      // gives 2 · 5 + 0 = 10.
      if (col == 3) v += a[4 * row + 3];
      t.m[4 * row + col] = v;
    }
  }
  return t;
}

SceneTransform scene_transform(const SceneTransformFields& f) {
  const std::array<double, 3> minus_center{-f.center[0], -f.center[1], -f.center[2]};
  SceneTransform t = translation(f.translation);
  // Each new factor goes on the right and so acts on a point earlier. With centre (1, 0, 0) and
  // scale 2, x = 2 becomes 1, then 2, then 3.
  t = compose(t, translation(f.center));
  t = compose(t, rotation(f.rotation, 1));
  t = compose(t, rotation(f.scale_orientation, 1));
  t = compose(t, scaling(f.scale));
  t = compose(t, rotation(f.scale_orientation, -1));
  return compose(t, translation(minus_center));
}

SceneTransform scene_transform_from_rows(const std::array<double, 16>& r) {
  SceneTransform t;
  // Transposes to column form: r[12] to r[14] land at 3, 7 and 11.
  t.m = {r[0], r[4], r[8], r[12], r[1], r[5], r[9], r[13], r[2], r[6], r[10], r[14]};
  return t;
}

std::array<double, 3> place_point(const SceneTransform& t, const std::array<double, 3>& p) {
  const auto& m = t.m;
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
          m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

}  // namespace lq
