// Affine matrices of the SVG reader and the `transform` attribute. Matrices are
// lq::Transform (a, b, c, d, e, f), mapping (x, y) to (a*x + c*y + e, b*x + d*y + f).
#pragma once

#include <string_view>
#include <utility>

#include "core/page.hpp"

namespace lq {

// M x T: the matrix that applies T first and M second (how SVG composes a parent's
// transform with a child's).
Transform svg_matrix_multiply(const Transform& m, const Transform& t);

std::pair<double, double> svg_matrix_apply(const Transform& m, double x, double y);

// The functions of a `transform` attribute composed left to right (so they apply right to
// left to points). Unreadable functions count as identity; the result is never an error.
Transform parse_svg_transform(std::string_view text);

}  // namespace lq
