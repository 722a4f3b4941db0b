// 3MF build expansion and the preview page: every build item is expanded through its
// component tree (an explicit stack; the ids on the current path catch cycles) into one
// world-space triangle list in millimetres, then drawn by the shaded-mesh renderer (Z up, as
// 3MF is), as every other model is drawn.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "models/mesh/mesh_render.hpp"
#include "models/threemf/threemf_reader.hpp"

namespace lq {

namespace {

constexpr std::size_t kThreeMfMaxDepth = 64;
constexpr std::uint64_t kThreeMfVisits = 1000000;
constexpr std::size_t kThreeMfExpandedVertices = 1000000;
constexpr std::size_t kThreeMfExpandedTriangles = 200000;
constexpr double kThreeMfCoordinateBound = 1e12;

struct ThreeMfMeshTriangle {
  std::array<std::size_t, 3> v{};
};

struct ThreeMfExpansion {
  std::vector<std::array<double, 3>> vertices;
  std::vector<ThreeMfMeshTriangle> triangles;
  std::uint64_t visits = 0;
  std::vector<std::uint32_t> path;
};

double threemf_determinant(const ThreeMfTransform& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The component transform C followed by the current transform P.
ThreeMfTransform compose_threemf(const ThreeMfTransform& c, const ThreeMfTransform& p) {
  ThreeMfTransform out{};
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 3; ++col) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += c[r * 3 + k] * p[k * 3 + col];
      if (r == 3) v += p[9 + col];
      out[r * 3 + col] = v;
    }
  }
  return out;
}

// Appends one object under its composed transform (steps 4 to 7 of a visit).
Status append_threemf_object(const ThreeMfObject& object, const ThreeMfTransform& m, double unit_scale,
                             ThreeMfExpansion& out) {
  const double det = threemf_determinant(m);
  if (!std::isfinite(det)) return ConvertError::invalid("3MF composed transform is numerically out of range");
  const std::size_t room_v = kThreeMfExpandedVertices - std::min(out.vertices.size(), kThreeMfExpandedVertices);
  if (room_v < object.vertices.size()) {
    return ConvertError::limit("3MF expanded vertex count exceeds " + std::to_string(kThreeMfExpandedVertices));
  }
  const std::size_t base = out.vertices.size();
  for (const auto& p : object.vertices) {
    std::array<double, 3> q{};
    for (int k = 0; k < 3; ++k) {
      q[k] = (p[0] * m[k] + p[1] * m[3 + k] + p[2] * m[6 + k] + m[9 + k]) * unit_scale;
      if (!std::isfinite(q[k]) || std::fabs(q[k]) > kThreeMfCoordinateBound) {
        return ConvertError::invalid("3MF transformed vertex is non-finite or out of range");
      }
    }
    out.vertices.push_back(q);
  }
  const std::size_t room_t = kThreeMfExpandedTriangles - std::min(out.triangles.size(), kThreeMfExpandedTriangles);
  if (room_t < object.triangles.size()) {
    return ConvertError::limit("3MF expanded triangle count exceeds " + std::to_string(kThreeMfExpandedTriangles));
  }
  for (const auto& t : object.triangles) {
    ThreeMfMeshTriangle tri;
    tri.v = det < 0 ? std::array<std::size_t, 3>{base + t[0], base + t[2], base + t[1]}
                    : std::array<std::size_t, 3>{base + t[0], base + t[1], base + t[2]};
    out.triangles.push_back(tri);
  }
  return {};
}

struct ThreeMfFrame {
  std::uint32_t id;
  ThreeMfTransform transform;
  std::size_t depth;
  std::size_t next_component = 0;
};

// One build item and everything below it, depth first in document order.
Status expand_threemf_item(const ThreeMfBuildItem& item, const ThreeMfModel& model, ThreeMfExpansion& out) {
  std::vector<ThreeMfFrame> stack;
  const auto visit = [&](std::uint32_t id, const ThreeMfTransform& m, std::size_t depth) -> Status {
    if (depth > kThreeMfMaxDepth) {
      return ConvertError::limit("3MF component nesting exceeds " + std::to_string(kThreeMfMaxDepth));
    }
    if (++out.visits > kThreeMfVisits) {
      return ConvertError::limit("3MF object expansion exceeds " + std::to_string(kThreeMfVisits) + " visits");
    }
    if (std::find(out.path.begin(), out.path.end(), id) != out.path.end()) {
      return ConvertError::invalid("3MF component reference cycle includes object " + std::to_string(id));
    }
    out.path.push_back(id);
    const auto found = model.resources.find(id);
    if (found == model.resources.end()) {
      return ConvertError::invalid("3MF object reference " + std::to_string(id) + " is not defined");
    }
    if (found->second.type == "other") {
      return ConvertError::invalid("3MF build or component reference must not target object type 'other' (id " +
                                   std::to_string(id) + ")");
    }
    LQ_TRY(append_threemf_object(found->second, m, model.unit_scale, out));
    stack.push_back({id, m, depth});
    return {};
  };
  LQ_TRY(visit(item.object_id, item.transform, 0));
  while (!stack.empty()) {
    ThreeMfFrame& top = stack.back();
    const ThreeMfObject& object = model.resources.at(top.id);
    if (top.next_component == object.components.size()) {
      out.path.pop_back();
      stack.pop_back();
      continue;
    }
    const ThreeMfComponent& c = object.components[top.next_component++];
    const ThreeMfTransform child = compose_threemf(c.transform, top.transform);
    LQ_TRY(visit(c.object_id, child, top.depth + 1));
  }
  return {};
}

// The expanded triangles as a mesh of the shaded-mesh renderer, Z up as 3MF is, so that the
// page is seen from the viewpoint of every other model page.
ModelMesh threemf_mesh(const ThreeMfExpansion& x) {
  ModelMesh mesh(UpAxis::kZ);
  for (const std::array<double, 3>& v : x.vertices) mesh.add_vertex(v[0], v[1], v[2]);
  for (const ThreeMfMeshTriangle& t : x.triangles) {
    const std::array<std::uint64_t, 3> corners{t.v[0], t.v[1], t.v[2]};
    mesh.add_face(corners);
  }
  return mesh;
}

}  // namespace

ConvertResult draw_threemf_model(ThreeMfModel model, PageSink& sink) {
  ThreeMfExpansion expansion;
  for (const ThreeMfBuildItem& item : model.build_items) LQ_TRY(expand_threemf_item(item, model, expansion));
  if (expansion.vertices.empty() || expansion.triangles.empty()) {
    return ConvertError::invalid("3MF model contains no vertices or faces");
  }
  Warnings warnings = std::move(model.warnings);
  { ThreeMfModel released = std::move(model); }
  ModelMesh mesh = threemf_mesh(expansion);
  { ThreeMfExpansion released = std::move(expansion); }
  // The model's notices are the converter's, not the page's.
  const Warnings page_notices;
  FormatNotice stamp(sink, "3mf-model", "3MF 3D Model", LabelRule::Always, std::nullopt, page_notices);
  LQ_ASSIGN_OR_RETURN(Warnings drawn, render_model_mesh(std::move(mesh), stamp, "3MF"));
  for (std::string& warning : drawn) {
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(std::move(warning));
  }
  return warnings;
}

}  // namespace lq
