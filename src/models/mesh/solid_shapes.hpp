// Solids given by their dimensions (sphere, box, cone, cylinder) and extrusions (a 2-D
// cross-section swept along a 3-D spine, scaled and turned at each spine point), tessellated
// into polygons. The round solids use a fixed number of segments, so each has a bounded
// number of facets; an extrusion has (spine − 1) × (cross-section − 1) side facets and two
// caps, which `extrusion_size` answers before anything is built, so that callers can hold it
// to their budgets. Solids stand on the Y axis, centred at the origin, as scene formats
// with Y up place them. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lq {

// Segments around the axis of a round solid, and the rings of a sphere from pole to pole.
inline constexpr std::uint32_t kSolidSegments = 32;
inline constexpr std::uint32_t kSolidRings = 16;

struct SolidMesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::uint32_t> corners;  // the faces back to back, as indices into `points`
  std::vector<std::size_t> starts{0};  // face k is corners[starts[k], starts[k + 1])

  void add_face(std::initializer_list<std::uint32_t> face);
  std::size_t face_count() const { return starts.size() - 1; }
};

SolidMesh sphere_mesh(double radius);
// Edge lengths along x, y and z.
SolidMesh box_mesh(double x, double y, double z);
// Apex at +height/2, base disc at −height/2.
SolidMesh cone_mesh(double bottom_radius, double height, bool side, bool bottom);
SolidMesh cylinder_mesh(double radius, double height, bool side, bool top, bool bottom);

struct ExtrusionSpec {
  std::vector<std::array<double, 2>> cross_section;  // (x, z) in the cross-section plane
  std::vector<std::array<double, 3>> spine;
  std::vector<std::array<double, 2>> scale;        // (x, z) per spine point; the last one holds on
  std::vector<std::array<double, 4>> orientation;  // axis and angle per spine point; likewise
  bool begin_cap = true;
  bool end_cap = true;
};

// The points and faces `extrusion_mesh` builds (no overflow: each count is at most the
// product of two vector sizes).
struct SolidSize {
  std::uint64_t points = 0;
  std::uint64_t faces = 0;
};
SolidSize extrusion_size(const ExtrusionSpec& spec);
// Nothing when the spine or the cross-section has fewer than two points.
SolidMesh extrusion_mesh(const ExtrusionSpec& spec);

}  // namespace lq
