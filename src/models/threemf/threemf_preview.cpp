// 3MF build expansion and the preview page: every build item is expanded through its
// component tree (an explicit stack; the ids on the current path catch cycles) into one
// world-space triangle list in millimetres, then drawn isometrically, back to front, with
// flat shading. 3MF is Z-up: the model is turned into the Y-up frame of the view first.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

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
  std::array<double, 3> normal{0, 0, 1};
  double depth = 0;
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

// The flat shade of a face as its fill, "#RRGGBB".
std::string threemf_shade(const std::array<double, 3>& n) {
  static constexpr double kLight[3] = {0.4472135954999579, -0.7155417527999327, 0.5366563145999494};
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  const double shade =
      std::clamp(std::fabs(n[0] * kLight[0] + n[1] * kLight[1] + n[2] * kLight[2]) * 0.75 + 0.25, 0.0, 1.0);
  std::string color(7, '#');
  std::size_t at = 1;
  for (const double channel : {shade * 100, shade * 180, shade * 230}) {
    const auto value = static_cast<unsigned>(std::clamp(channel, 0.0, 255.0));
    color[at++] = kHex[value >> 4];
    color[at++] = kHex[value & 15];
  }
  return color;
}

Page threemf_page(ThreeMfExpansion& x) {
  constexpr double c45 = 0.7071067811865476, s45 = 0.7071067811865475;
  constexpr double ca = 0.8165005076106897, sa = 0.5773447159812637;
  // Z up to Y up: (x, y, z) becomes (x, z, -y), a rotation, so windings keep their sense.
  for (std::array<double, 3>& v : x.vertices) v = {v[0], v[2], -v[1]};
  std::vector<std::array<double, 3>> screen(x.vertices.size());
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (std::size_t i = 0; i < x.vertices.size(); ++i) {
    const auto& [vx, vy, vz] = x.vertices[i];
    const double e = vz * c45 - vx * s45;
    screen[i] = {vx * c45 + vz * s45, e * sa - vy * ca, e * ca + vy * sa};
    if (i == 0) min_x = max_x = screen[i][0], min_y = max_y = screen[i][1];
    min_x = std::min(min_x, screen[i][0]), max_x = std::max(max_x, screen[i][0]);
    min_y = std::min(min_y, screen[i][1]), max_y = std::max(max_y, screen[i][1]);
  }
  const double dx = std::max(max_x - min_x, 0.0001), dy = std::max(max_y - min_y, 0.0001);
  const double s = 1100 / std::max(dx, dy);
  Page page = new_page(1, "3mf-model", std::max(dx * s + 100, 400.0), std::max(dy * s + 100, 400.0));
  page.description = up_axis_sentence(UpAxis::kZ);
  // Each vertex's placed text ("x,y") is made once, when a face first reaches it, and each
  // face's fill is found, in the faces' own order, which keeps to the vertices near the ones
  // before; the faces are then drawn in depth order.
  std::string placed;
  std::vector<std::uint64_t> placed_end(x.vertices.size(), 0);
  std::vector<std::uint64_t> placed_start(x.vertices.size(), 0);
  const auto place = [&](std::size_t v) {
    if (placed_end[v] != 0) return;
    placed_start[v] = placed.size();
    append_mesh_path_number(placed, (screen[v][0] - min_x) * s + 50);
    placed += ',';
    append_mesh_path_number(placed, (screen[v][1] - min_y) * s + 50);
    placed_end[v] = placed.size();
  };
  const auto text_of = [&](std::size_t v) {
    return std::string_view(placed).substr(placed_start[v], placed_end[v] - placed_start[v]);
  };
  // One path node per face, held as one ungrouped set of numbered items: the faces' path
  // nodes differ only in their outlines and fills, so each fill is a palette entry and each
  // outline a piece of one text.
  auto face = std::make_shared<PathNode>();
  face->id = "face_";
  face->stroke.paint = solid_paint("#1e293b");
  face->stroke.width = 0.5;
  face->stroke.line_cap = LineCap::Round;
  face->stroke.line_join = LineJoin::Round;
  face->stroke.miter_limit = 4;
  face->meta.kind = "3mf:triangle";
  Node node(std::in_place_type<PathSetNode>);
  PathSetNode& faces = std::get<PathSetNode>(node.v);
  faces.item_path = std::move(face);
  faces.styled_items = faces.numbered_items = faces.ungrouped = true;
  std::unordered_map<std::string, std::uint32_t> style_of;
  // Back to front, faces of equal depth in their order. Each entry of the order carries what
  // the face's outline needs (its corners' vertices, at most a million, and its fill), so
  // that the faces are not looked up again out of their order.
  struct FaceKey {
    double depth;
    std::array<std::uint32_t, 3> v;
    std::uint32_t style;
  };
  std::vector<FaceKey> order(x.triangles.size());
  std::size_t outline_bytes = 0;
  for (std::size_t k = 0; k < x.triangles.size(); ++k) {
    ThreeMfMeshTriangle& t = x.triangles[k];
    const auto& a = x.vertices[t.v[0]];
    const auto& b = x.vertices[t.v[1]];
    const auto& c = x.vertices[t.v[2]];
    const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::array<double, 3> w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 1e-9) t.normal = {n[0] / len, n[1] / len, n[2] / len};
    t.depth = (screen[t.v[0]][2] + screen[t.v[1]][2] + screen[t.v[2]][2]) / 3;
    for (const std::size_t v : t.v) place(v);
    outline_bytes += 10 + text_of(t.v[0]).size() + text_of(t.v[1]).size() + text_of(t.v[2]).size();
    const auto [style, added] =
        style_of.try_emplace(threemf_shade(t.normal), static_cast<std::uint32_t>(faces.styles.size()));
    if (added) faces.styles.push_back(PathSetStyle{PaintSolid{style->first, 1}, PaintSolid{"#1e293b", 1}, 0.5});
    order[k] = {
        t.depth,
        {static_cast<std::uint32_t>(t.v[0]), static_cast<std::uint32_t>(t.v[1]), static_cast<std::uint32_t>(t.v[2])},
        style->second};
  }
  std::stable_sort(order.begin(), order.end(), [](const FaceKey& l, const FaceKey& r) { return l.depth < r.depth; });
  faces.items.reserve(x.triangles.size());
  faces.d_text.reserve(outline_bytes);
  for (const FaceKey& key : order) {
    faces.d_text += "M ";
    faces.d_text += text_of(key.v[0]);
    faces.d_text += " L ";
    faces.d_text += text_of(key.v[1]);
    faces.d_text += " L ";
    faces.d_text += text_of(key.v[2]);
    faces.d_text += " Z";
    faces.items.push_back(PathSetItem{faces.d_text.size(), key.style});
  }
  page.nodes.push_back(std::move(node));
  return page;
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
  Page page = threemf_page(expansion);
  LQ_TRY(sink.emit_page(std::move(page)));
  return warnings;
}

}  // namespace lq
