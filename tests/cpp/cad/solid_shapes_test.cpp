// Extrusions along bent and closed spines: at every spine point the cross-section lies in the
// plane through that point across the spine's direction there (the mitre at a bend), keeps its
// size, and the sides join the sections in order; the counts match what callers are told.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "models/mesh/solid_shapes.hpp"

namespace lq {
namespace {

using V = std::array<double, 3>;

V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V& a) { return std::sqrt(dot(a, a)); }
V unit(const V& a) {
  const double n = norm(a);
  return {a[0] / n, a[1] / n, a[2] / n};
}

// The spine direction at point i as the mitre between its segments.
V direction(const std::vector<V>& spine, std::size_t i, bool closed) {
  const std::size_t n = spine.size();
  if (closed && (i == 0 || i == n - 1)) return unit(sub(spine[1], spine[n - 2]));
  const V& a = spine[i == 0 ? 0 : i - 1];
  const V& b = spine[i + 1 == n ? n - 1 : i + 1];
  return unit(sub(b, a));
}

void expect_sections_across_the_spine(const ExtrusionSpec& spec, bool closed) {
  const SolidMesh mesh = extrusion_mesh(spec);
  const SolidSize size = extrusion_size(spec);
  ASSERT_EQ(mesh.points.size(), size.points);
  ASSERT_EQ(mesh.face_count(), size.faces);
  const std::size_t m = spec.cross_section.size();
  for (std::size_t i = 0; i < spec.spine.size(); ++i) {
    const V d = direction(spec.spine, i, closed);
    for (std::size_t j = 0; j < m; ++j) {
      const V offset = sub(mesh.points[i * m + j], spec.spine[i]);
      const auto& c = spec.cross_section[j];
      EXPECT_NEAR(dot(offset, d), 0, 1e-9) << "spine point " << i << ", section point " << j;
      EXPECT_NEAR(norm(offset), std::hypot(c[0], c[1]), 1e-9) << "spine point " << i << ", section point " << j;
    }
  }
  // Each side face joins section i to section i + 1.
  for (std::size_t k = 0; k < (spec.spine.size() - 1) * (m - 1); ++k) {
    const std::size_t first = mesh.corners[mesh.starts[k]] / m;
    for (std::size_t c = mesh.starts[k]; c < mesh.starts[k + 1]; ++c) {
      const std::size_t section = mesh.corners[c] / m;
      EXPECT_TRUE(section == first || section == first + 1);
    }
  }
}

const std::vector<std::array<double, 2>> kSquare{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};

TEST(SolidShapes, BentSpineKeepsEachSectionAcrossItsMitre) {
  ExtrusionSpec spec;
  spec.cross_section = kSquare;
  spec.spine = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 3}};
  expect_sections_across_the_spine(spec, false);
}

TEST(SolidShapes, ClosedSpineMeetsItselfAtTheJoin) {
  ExtrusionSpec spec;
  spec.cross_section = {{0.2, 0}, {0, 0.2}, {-0.2, 0}};
  for (int k = 0; k <= 8; ++k) {
    const double a = k * 2 * 3.141592653589793 / 8;
    spec.spine.push_back({std::cos(a), 0, std::sin(a)});
  }
  spec.spine.back() = spec.spine.front();
  expect_sections_across_the_spine(spec, true);
  // The first and the last section coincide.
  const SolidMesh mesh = extrusion_mesh(spec);
  const std::size_t m = spec.cross_section.size(), last = (spec.spine.size() - 1) * m;
  for (std::size_t j = 0; j < m; ++j) EXPECT_NEAR(norm(sub(mesh.points[j], mesh.points[last + j])), 0, 1e-9);
}

TEST(SolidShapes, RepeatedSpinePointsAndStraightRunsStayFinite) {
  ExtrusionSpec spec;
  spec.cross_section = kSquare;
  spec.spine = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 2}, {1, 0, 2}};
  const SolidMesh mesh = extrusion_mesh(spec);
  for (const V& p : mesh.points) {
    for (double c : p) EXPECT_TRUE(std::isfinite(c));
  }
  spec.spine = {{1, 1, 1}, {1, 1, 1}};  // no direction at all
  for (const V& p : extrusion_mesh(spec).points) {
    for (double c : p) EXPECT_TRUE(std::isfinite(c));
  }
}

TEST(SolidShapes, TooShortSpinesOrSectionsBuildNothing) {
  ExtrusionSpec spec;
  spec.cross_section = kSquare;
  spec.spine = {{0, 0, 0}};
  EXPECT_EQ(extrusion_size(spec).faces, 0U);
  EXPECT_EQ(extrusion_mesh(spec).face_count(), 0U);
  spec.spine = {{0, 0, 0}, {0, 1, 0}};
  spec.cross_section = {{0, 0}};
  EXPECT_EQ(extrusion_mesh(spec).face_count(), 0U);
}

TEST(SolidShapes, RoundSolidsHaveTheirRadius) {
  for (const V& p : sphere_mesh(2.5).points) EXPECT_NEAR(norm(p), 2.5, 1e-12);
  for (const V& p : cylinder_mesh(2, 6, true, true, true).points) {
    EXPECT_NEAR(std::hypot(p[0], p[2]), 2, 1e-12);
    EXPECT_NEAR(std::fabs(p[1]), 3, 1e-12);
  }
}

}  // namespace
}  // namespace lq
