/*
 * Draws a PLY model as one page of vector paths. The model is read, each vertex is projected to a
 * plane with a depth, and the projected bounds fix the scale and page size. A model with faces
 * then becomes one shaded path per face, ordered by depth; otherwise the points become round
 * markers grouped into one path per colour. The page reaches the sink only after drawing has
 * succeeded, so a failed read or an exceeded limit emits nothing.
 */
#include "point_clouds/point_cloud_render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "point_clouds/ply_reader.hpp"

namespace lq {

namespace {

constexpr double kCos30 = 0.8660254037844387, kSin30 = 0.49999999999999994;
// Keeps the scale finite when all points coincide along an axis.
constexpr double kMinExtent = 0.0001;
constexpr double kDrawingSize = 1100;
constexpr double kMargin = 50;
constexpr double kMinPageSide = 400;
constexpr std::size_t kColorLimit = 512;
constexpr std::size_t kPointPathLimit = 33554432;
// Has length 1, so its dot product with a unit normal stays within -1 to 1.
constexpr std::array<double, 3> kLight = {0.4472135954999579, -0.7155417527999327, 0.5366563145999494};
constexpr PointColor kFallbackColor = {true, 37, 99, 235};

struct Projected {
  double x, y, depth;
};

// The view of every model page: from (1, 1, 1) towards the origin, z up, +x to the lower
// left and +y to the lower right; the depth grows towards the viewer.
Projected project(const std::array<double, 3>& v) {
  // y grows downwards on the page: (1, 0, 0) gives x -0.866, y 0.5 and depth 1, while (0, 0, 1)
  // gives x 0, y -1 and depth 1.
  return {(v[1] - v[0]) * kCos30, (v[0] + v[1]) * kSin30 - v[2], v[0] + v[1] + v[2]};
}

struct Frame {
  double min_x = 0, min_y = 0, scale = 1, width = 0, height = 0;
};

// Needs at least one point, as the bounds start from the first. One scale serves both axes, so
// proportions hold: extents of 10 by 0 give scale 110, width 1200 and a height raised from about
// 100 to 400. A single point gives a 1200 by 1200 page with the point at (50, 50).
Frame page_frame(const std::vector<Projected>& points) {
  Frame frame;
  double max_x = points[0].x, max_y = points[0].y;
  frame.min_x = points[0].x, frame.min_y = points[0].y;
  for (const Projected& p : points) {
    frame.min_x = std::min(frame.min_x, p.x), max_x = std::max(max_x, p.x);
    frame.min_y = std::min(frame.min_y, p.y), max_y = std::max(max_y, p.y);
  }
  const double extent_x = std::max(max_x - frame.min_x, kMinExtent);
  const double extent_y = std::max(max_y - frame.min_y, kMinExtent);
  frame.scale = kDrawingSize / std::max(extent_x, extent_y);
  frame.width = std::max(extent_x * frame.scale + 2 * kMargin, kMinPageSide);
  frame.height = std::max(extent_y * frame.scale + 2 * kMargin, kMinPageSide);
  return frame;
}

void append_three_decimals(std::string& out, double value) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.3f", value);
  // snprintf returns the length it wanted to write, which for huge values exceeds the buffer; the
  // minimum keeps the append inside it.
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

std::string hex_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r & 0xff, g & 0xff, b & 0xff);
  return buf;
}

std::uint32_t color_key(const PointColor& c) {
  return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

// Rounds to the nearest of eight levels and back to 0..255: 100 becomes level 3 and then 109,
// while 0 and 255 stay as they are. Three channels of eight levels give at most 512 colours,
// matching kColorLimit.
std::uint32_t quantize_channel(std::uint32_t v) {
  const std::uint32_t level = (7 * v + 127) / 255;
  return (255 * level + 3) / 7;
}

std::uint32_t quantize_point_color(std::uint32_t key) {
  return (quantize_channel(key >> 16) << 16) | (quantize_channel((key >> 8) & 0xff) << 8) |
         quantize_channel(key & 0xff);
}

// Each face must have at least three indices, all within the vertex list. Its normal comes from
// the first three corners alone, even for larger polygons.
Status draw_faces(PlyModel& model, const std::vector<Projected>& projected, const Frame& frame, Page& page) {
  std::vector<std::size_t> order;
  order.reserve(model.faces.size());
  for (std::size_t k = 0; k < model.faces.size(); ++k) {
    PlyFace& face = model.faces[k];
    const auto& a = model.vertices[face.indices[0]];
    const auto& b = model.vertices[face.indices[1]];
    const auto& c = model.vertices[face.indices[2]];
    const std::array<double, 3> e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::array<double, 3> e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const std::array<double, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Corners on one line give a length near zero; the upward normal avoids dividing by it.
    face.normal = length > 1e-9 ? std::array<double, 3>{n[0] / length, n[1] / length, n[2] / length}
                                : std::array<double, 3>{0, 0, 1};
    double sum = 0;
    for (std::uint64_t i : face.indices) sum += projected[i].depth;
    face.mean_depth = sum / static_cast<double>(face.indices.size());
    order.push_back(k);
  }
  if (order.empty()) return ConvertError::invalid("PLY contains no renderable vertex faces");
  // Depth grows towards the viewer, so ascending order puts the farthest face first and nearer
  // ones later in page.nodes. The stable sort keeps file order among equal depths.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t l, std::size_t r) { return model.faces[l].mean_depth < model.faces[r].mean_depth; });
  Stroke outline;
  outline.paint = solid_paint("#334155");
  outline.width = 0.5;
  outline.line_cap = LineCap::Round;
  outline.line_join = LineJoin::Round;
  outline.miter_limit = 4;
  page.nodes.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const PlyFace& face = model.faces[order[k]];
    PathNode path;
    // Numbered after sorting, so face_0 is the farthest face, not the first in the file.
    path.id = "face_" + std::to_string(k);
    for (std::size_t i = 0; i < face.indices.size(); ++i) {
      const Projected& p = projected[face.indices[i]];
      path.d += i == 0 ? "M " : " L ";
      append_three_decimals(path.d, (p.x - frame.min_x) * frame.scale + kMargin);
      path.d += ',';
      append_three_decimals(path.d, (p.y - frame.min_y) * frame.scale + kMargin);
    }
    path.d += " Z";
    const double dot = face.normal[0] * kLight[0] + face.normal[1] * kLight[1] + face.normal[2] * kLight[2];
    // The absolute value makes the winding direction irrelevant, and the 0.25 keeps faces edge-on
    // to the light from turning black. A normal of (0, 0, 1) gives a shade of about 0.652 and the
    // fill #75828F.
    const double shade = std::clamp(std::fabs(dot) * 0.75 + 0.25, 0.0, 1.0);
    auto channel = [&](double full) { return static_cast<std::uint32_t>(std::clamp(shade * full, 0.0, 255.0)); };
    path.fill = solid_paint(hex_color(channel(180), channel(200), channel(220)));
    path.stroke = outline;
    path.meta.kind = "ply-face";
    page.nodes.emplace_back(std::move(path));
  }
  return ok_status();
}

Status draw_points(const PlyModel& model, const std::vector<Projected>& projected, const Frame& frame, Page& page) {
  const std::size_t count = model.vertices.size();
  if (count > kPointPageLimit) {
    return ConvertError::limit("PLY point cloud contains " + std::to_string(count) +
                               " points; maximum renderable count is 200000");
  }
  std::vector<std::uint32_t> keys(count);
  bool quantize = false;
  {
    std::map<std::uint32_t, bool> seen;
    // Stops at the 513th distinct colour; exactly 512 are still drawn unchanged. Markers in the
    // fallback colour count as well.
    for (std::size_t i = 0; i < count && !quantize; ++i) {
      keys[i] = color_key(model.colors[i].valid ? model.colors[i] : kFallbackColor);
      seen.emplace(keys[i], true);
      quantize = seen.size() > kColorLimit;
    }
    // Fills every key again, because the loop above may have stopped early, and rounds all of them
    // once the limit was passed, so exact and rounded colours never mix.
    for (std::size_t i = 0; i < count; ++i) {
      keys[i] = color_key(model.colors[i].valid ? model.colors[i] : kFallbackColor);
      if (quantize) keys[i] = quantize_point_color(keys[i]);
    }
  }
  std::map<std::uint32_t, std::string> groups;
  std::size_t total = 0;
  std::string marker;
  for (std::size_t i = 0; i < count; ++i) {
    marker.assign("M ");
    // The path starts at the left edge of the circle, and two half-circle arcs of radius 2.5 run
    // to the right edge and back. A centre of (50, 50) starts at "M 47.500 50.000".
    append_three_decimals(marker, (projected[i].x - frame.min_x) * frame.scale + kMargin - 2.5);
    marker += ' ';
    append_three_decimals(marker, (projected[i].y - frame.min_y) * frame.scale + kMargin);
    marker += " a2.5 2.5 0 1 0 5 0 a2.5 2.5 0 1 0 -5 0 ";
    // Counts the markers of all colours together and is tested before the append, so the stored
    // path text stays within the limit.
    total += marker.size();
    if (total > kPointPathLimit) return ConvertError::limit("PLY point cloud SVG path exceeds 33554432 bytes");
    groups[keys[i]] += marker;
  }
  page.title = "PLY Point Cloud";
  page.description = "PLY point cloud with " + std::to_string(count) + " vertices";
  Stroke none;
  none.width = 0;
  none.miter_limit = 0;
  std::size_t k = 0;
  // The map is sorted by colour key, so path order and ids follow the colour value, not point
  // order or depth.
  for (auto& [key, d] : groups) {
    PathNode path;
    path.id = "point-cloud-" + std::to_string(k++);
    path.d = std::move(d);
    path.fill = solid_paint(hex_color(key >> 16, (key >> 8) & 0xff, key & 0xff));
    path.stroke = none;
    path.meta.kind = "ply-point-cloud";
    path.meta.semantic_role = "ply:point-cloud";
    page.nodes.emplace_back(std::move(path));
  }
  if (model.color_state == ColorPropertyState::Partial) {
    add_warning_str(page, "PLY point-cloud RGB properties were incomplete; blue markers were used");
  }
  if (model.invalid_color_count > 0) {
    add_warning(page, std::to_string(model.invalid_color_count) +
                          " PLY point-cloud RGB value(s) were invalid; blue markers were used");
  }
  if (quantize) add_warning_str(page, "PLY point-cloud colors were quantized to a bounded 512-color palette");
  if (model.omitted_vertex_count > 0) {
    const std::uint64_t n = model.omitted_vertex_count;
    add_warning(page, "PLY omitted " + std::to_string(n) + (n == 1 ? " vertex" : " vertices") +
                          " with a non-finite or out-of-range coordinate");
  }
  return ok_status();
}

}  // namespace

// Projection comes before the frame, and the frame before the page, since each needs the result of
// the one before. Notices go both onto the page and into the returned warnings; those added by
// draw_points go onto the page only.
ConvertResult render_point_cloud(PointByteReader& reader, PageSink& emit) {
  Result<PlyModel> read = read_ply_model(reader);
  if (!read) return std::move(read).error();
  PlyModel& model = *read;
  std::vector<Projected> projected;
  projected.reserve(model.vertices.size());
  for (const auto& v : model.vertices) projected.push_back(project(v));
  const Frame frame = page_frame(projected);
  Page page = new_page(1, "ply-model", frame.width, frame.height);
  Status drawn =
      model.face_count > 0 ? draw_faces(model, projected, frame, page) : draw_points(model, projected, frame, page);
  if (!drawn) return std::move(drawn).error();
  for (const std::string& notice : model.notices) add_warning_str(page, notice);
  if (Status sent = emit.emit_page(std::move(page)); !sent) return std::move(sent).error();
  return Warnings(model.notices.begin(), model.notices.end());
}

ConvertResult render_point_cloud(std::string_view ply_text, PageSink& emit) {
  PointByteReader reader(ply_text);
  return render_point_cloud(reader, emit);
}

ConvertResult render_ply_model(InputFile file, PageSink& sink) {
  // The reader keeps a pointer to the file parameter, which lives until this function returns.
  PointByteReader reader(file);
  return render_point_cloud(reader, sink);
}

}  // namespace lq
