// Affine placements of scene-graph formats: a 3 × 4 matrix that maps a point in a node's
// frame to its parent's, built from a Transform node's fields (centre, rotation about an
// axis, scale along turned axes, translation) or given whole, and composed down the graph.
// Pure functions.
#pragma once

#include <array>

namespace lq {

struct SceneTransform {
  // Rows of [x y z 1] → x', y', z'.
  std::array<double, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  bool is_identity() const { return *this == SceneTransform{}; }
  bool operator==(const SceneTransform&) const = default;
};

struct SceneTransformFields {
  std::array<double, 3> translation{0, 0, 0};
  std::array<double, 4> rotation{0, 0, 1, 0};  // axis and angle in radians
  std::array<double, 3> scale{1, 1, 1};
  std::array<double, 4> scale_orientation{0, 0, 1, 0};
  std::array<double, 3> center{0, 0, 0};
};

// The placement T · C · R · SR · S · SR⁻¹ · C⁻¹ of the fields. A rotation whose axis has no
// length turns nothing.
SceneTransform scene_transform(const SceneTransformFields& fields);
// The matrix of 16 numbers written row by row with the translation in the last row, points
// multiplied as rows from the left ([x y z 1] · M), as VRML 1.0's MatrixTransform gives it.
// The last column is not used.
SceneTransform scene_transform_from_rows(const std::array<double, 16>& rows);
// `outer` applied after `inner`: the placement of a node inside `inner`'s frame.
SceneTransform compose(const SceneTransform& outer, const SceneTransform& inner);
std::array<double, 3> place_point(const SceneTransform& t, const std::array<double, 3>& p);

}  // namespace lq
