#include "models/mesh/solid_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lq {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The unit vector along `v`, or nothing when it has no usable length.
bool normalize(Vec3& v) {
  const double length = std::sqrt(dot(v, v));
  if (!(length > 1e-300) || !std::isfinite(length)) return false;
  for (double& c : v) c /= length;
  return true;
}

// Rodrigues' rotation of `v` about the unit axis `k` by `angle`.
Vec3 rotate(const Vec3& v, const Vec3& k, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const Vec3 kv = cross(k, v);
  const double kd = dot(k, v) * (1 - c);
  return {v[0] * c + kv[0] * s + k[0] * kd, v[1] * c + kv[1] * s + k[1] * kd, v[2] * c + kv[2] * s + k[2] * kd};
}

// The ring of kSolidSegments points of radius `r` around the Y axis at height `y`.
void add_ring(SolidMesh& mesh, double r, double y) {
  for (std::uint32_t s = 0; s < kSolidSegments; ++s) {
    const double phi = 2 * std::numbers::pi * s / kSolidSegments;
    mesh.points.push_back({r * std::sin(phi), y, r * std::cos(phi)});
  }
}

// The disc over a ring that starts at `first`, turned to face up or down.
void add_disc(SolidMesh& mesh, std::uint32_t first, bool up) {
  mesh.starts.push_back(mesh.starts.back());
  for (std::uint32_t s = 0; s < kSolidSegments; ++s) {
    mesh.corners.push_back(first + (up ? s : kSolidSegments - 1 - s));
  }
  mesh.starts.back() = mesh.corners.size();
}

std::uint32_t next_segment(std::uint32_t s) { return (s + 1) % kSolidSegments; }

// The frames of the cross-section planes along a spine: the Y axis along the spine, the Z
// axis perpendicular to the bend at each point (kept on one side of the spine), X = Y × Z.
struct SpineFrame {
  Vec3 x, y, z;
};

std::vector<SpineFrame> spine_frames(const std::vector<Vec3>& spine) {
  const std::size_t n = spine.size();
  const bool closed = n > 2 && spine.front() == spine.back();
  std::vector<Vec3> ys(n), zs(n);
  std::vector<bool> has_y(n), has_z(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool end = i == 0 || i + 1 == n;
    const Vec3& after = closed && end ? spine[1] : spine[std::min(i + 1, n - 1)];
    const Vec3& before = closed && end ? spine[n - 2] : spine[i == 0 ? 0 : i - 1];
    ys[i] = minus(after, before);
    has_y[i] = normalize(ys[i]);
    if (!end || closed) {
      const Vec3& here = spine[i];
      zs[i] = cross(minus(after, here), minus(before, here));
      has_z[i] = normalize(zs[i]);
    }
  }
  // Points without a direction of their own (repeated spine points, straight runs, open
  // ends) take their neighbour's: the last one before them, else the first one after.
  const auto fill = [n](std::vector<Vec3>& v, std::vector<bool>& has) {
    std::size_t first = 0;
    while (first < n && !has[first]) ++first;
    if (first == n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (has[i]) continue;
      v[i] = i < first ? v[first] : v[i - 1];
      has[i] = true;
    }
    return true;
  };
  if (!fill(ys, has_y)) {
    ys.assign(n, Vec3{0, 1, 0});
    has_y.assign(n, true);
  }
  std::vector<SpineFrame> frames(n);
  if (!fill(zs, has_z)) {
    // A straight spine: the plane y = 0 turned so that +Y runs along the spine.
    const Vec3 d = ys[0];
    Vec3 axis = cross(Vec3{0, 1, 0}, d);
    Vec3 x{1, 0, 0}, z{0, 0, 1};
    if (normalize(axis)) {
      const double angle = std::acos(std::clamp(d[1], -1.0, 1.0));
      x = rotate(x, axis, angle);
      z = rotate(z, axis, angle);
    } else if (d[1] < 0) {
      z = {0, 0, -1};
    }
    for (std::size_t i = 0; i < n; ++i) frames[i] = {x, ys[i], z};
    return frames;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (dot(zs[i], zs[i - 1]) < 0) zs[i] = {-zs[i][0], -zs[i][1], -zs[i][2]};
  }
  for (std::size_t i = 0; i < n; ++i) {
    Vec3 x = cross(ys[i], zs[i]);
    if (!normalize(x)) x = {1, 0, 0};
    frames[i] = {x, ys[i], zs[i]};
  }
  return frames;
}

template <typename T>
T held(const std::vector<T>& values, std::size_t i, const T& fallback) {
  if (values.empty()) return fallback;
  return values[std::min(i, values.size() - 1)];
}

}  // namespace

void SolidMesh::add_face(std::initializer_list<std::uint32_t> face) {
  corners.insert(corners.end(), face.begin(), face.end());
  starts.push_back(corners.size());
}

SolidMesh sphere_mesh(double radius) {
  SolidMesh mesh;
  mesh.points.push_back({0, radius, 0});
  for (std::uint32_t k = 1; k < kSolidRings; ++k) {
    const double theta = std::numbers::pi * k / kSolidRings;
    add_ring(mesh, radius * std::sin(theta), radius * std::cos(theta));
  }
  const auto south = static_cast<std::uint32_t>(mesh.points.size());
  mesh.points.push_back({0, -radius, 0});
  const auto at = [](std::uint32_t ring, std::uint32_t s) { return 1 + (ring - 1) * kSolidSegments + s; };
  for (std::uint32_t s = 0; s < kSolidSegments; ++s) mesh.add_face({0, at(1, s), at(1, next_segment(s))});
  for (std::uint32_t k = 1; k + 1 < kSolidRings; ++k) {
    for (std::uint32_t s = 0; s < kSolidSegments; ++s) {
      const std::uint32_t t = next_segment(s);
      mesh.add_face({at(k, s), at(k + 1, s), at(k + 1, t), at(k, t)});
    }
  }
  for (std::uint32_t s = 0; s < kSolidSegments; ++s) {
    mesh.add_face({at(kSolidRings - 1, next_segment(s)), at(kSolidRings - 1, s), south});
  }
  return mesh;
}

SolidMesh box_mesh(double x, double y, double z) {
  SolidMesh mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.points.push_back({(i & 1 ? 0.5 : -0.5) * x, (i & 2 ? 0.5 : -0.5) * y, (i & 4 ? 0.5 : -0.5) * z});
  }
  mesh.add_face({0, 2, 3, 1});  // z = −z/2
  mesh.add_face({4, 5, 7, 6});  // z = +z/2
  mesh.add_face({0, 1, 5, 4});  // y = −y/2
  mesh.add_face({2, 6, 7, 3});  // y = +y/2
  mesh.add_face({0, 4, 6, 2});  // x = −x/2
  mesh.add_face({1, 3, 7, 5});  // x = +x/2
  return mesh;
}

SolidMesh cone_mesh(double bottom_radius, double height, bool side, bool bottom) {
  SolidMesh mesh;
  add_ring(mesh, bottom_radius, -height / 2);
  mesh.points.push_back({0, height / 2, 0});
  if (side) {
    for (std::uint32_t s = 0; s < kSolidSegments; ++s) mesh.add_face({s, next_segment(s), kSolidSegments});
  }
  if (bottom) add_disc(mesh, 0, false);
  return mesh;
}

SolidMesh cylinder_mesh(double radius, double height, bool side, bool top, bool bottom) {
  SolidMesh mesh;
  add_ring(mesh, radius, -height / 2);
  add_ring(mesh, radius, height / 2);
  if (side) {
    for (std::uint32_t s = 0; s < kSolidSegments; ++s) {
      const std::uint32_t t = next_segment(s);
      mesh.add_face({s, t, kSolidSegments + t, kSolidSegments + s});
    }
  }
  if (top) add_disc(mesh, kSolidSegments, true);
  if (bottom) add_disc(mesh, 0, false);
  return mesh;
}

namespace {

// The cross-section points a cap runs through: a closed cross-section repeats its first
// point at the end, which the cap leaves out.
std::size_t cap_points(const ExtrusionSpec& spec) {
  const std::size_t m = spec.cross_section.size();
  const bool closed = m > 2 && spec.cross_section.front() == spec.cross_section.back();
  return closed ? m - 1 : m;
}

}  // namespace

SolidSize extrusion_size(const ExtrusionSpec& spec) {
  const std::uint64_t n = spec.spine.size(), m = spec.cross_section.size();
  if (n < 2 || m < 2) return {};
  const std::uint64_t caps = cap_points(spec) >= 3 ? (spec.begin_cap ? 1 : 0) + (spec.end_cap ? 1 : 0) : 0;
  return {n * m, (n - 1) * (m - 1) + caps};
}

SolidMesh extrusion_mesh(const ExtrusionSpec& spec) {
  SolidMesh mesh;
  const std::size_t n = spec.spine.size(), m = spec.cross_section.size();
  if (n < 2 || m < 2) return mesh;
  const std::vector<SpineFrame> frames = spine_frames(spec.spine);
  mesh.points.reserve(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<double, 2> scale = held(spec.scale, i, std::array<double, 2>{1, 1});
    const std::array<double, 4> turn = held(spec.orientation, i, std::array<double, 4>{0, 0, 1, 0});
    Vec3 axis{turn[0], turn[1], turn[2]};
    const bool turned = normalize(axis) && turn[3] != 0;
    const SpineFrame& f = frames[i];
    for (const std::array<double, 2>& c : spec.cross_section) {
      Vec3 local{c[0] * scale[0], 0, c[1] * scale[1]};
      if (turned) local = rotate(local, axis, turn[3]);
      Vec3 p = spec.spine[i];
      for (int k = 0; k < 3; ++k) p[k] += f.x[k] * local[0] + f.y[k] * local[1] + f.z[k] * local[2];
      mesh.points.push_back(p);
    }
  }
  const auto at = [m](std::size_t i, std::size_t j) { return static_cast<std::uint32_t>(i * m + j); };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = 0; j + 1 < m; ++j) mesh.add_face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  }
  const std::size_t cap = cap_points(spec);
  if (cap >= 3) {
    if (spec.begin_cap) {
      for (std::size_t j = 0; j < cap; ++j) mesh.corners.push_back(at(0, cap - 1 - j));
      mesh.starts.push_back(mesh.corners.size());
    }
    if (spec.end_cap) {
      for (std::size_t j = 0; j < cap; ++j) mesh.corners.push_back(at(n - 1, j));
      mesh.starts.push_back(mesh.corners.size());
    }
  }
  return mesh;
}

}  // namespace lq
