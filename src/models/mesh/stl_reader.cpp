// STL models, ASCII or binary, drawn as one cross-section: the triangles are cut with the
// horizontal plane at mid-height and the cut segments joined into contours.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kStlTriangleLimit = 1000000;
constexpr std::uint64_t kStlFirstReserve = 100000;
constexpr double kStlMaxCoordinate = 1e12;
constexpr std::size_t kStlFacetSearch = 4096;
constexpr std::string_view kStlNoTriangles = "STL file contains no valid triangles";
constexpr std::string_view kStlSkipped =
    "STL triangles with non-finite coordinates or coordinates outside ±1e12 were skipped";

struct StlPoint {
  double x = 0, y = 0;
};
struct StlSegment {
  StlPoint start, end;
};

bool stl_is_ascii(std::span<const std::uint8_t> data) {
  std::size_t at = 0;
  while (at < data.size() && is_ascii_white_space(static_cast<char>(data[at]))) ++at;
  if (data.size() - at < 5) return false;
  const std::string_view head(reinterpret_cast<const char*>(data.data()) + at, 5);
  if (head != "solid" && head != "SOLID") return false;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (std::size_t start = 0; start < kStlFacetSearch && start + 5 <= text.size(); ++start) {
    if (equals_ascii_ci(text.substr(start, 5), "facet")) return true;
  }
  return false;
}

std::vector<StlTriangle> read_ascii_stl_triangles(std::span<const std::uint8_t> data) {
  std::vector<StlTriangle> triangles;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::array<std::array<double, 3>, 3> pending{};
  int corners = 0;
  std::string latin1;
  std::size_t at = 0;
  while (at < text.size() && triangles.size() < kStlTriangleLimit) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    if (!is_valid_utf8(line)) {
      latin1.clear();
      for (unsigned char c : line) append_utf8(latin1, c);
      line = latin1;
    }
    line = trim_unicode_white_space(line);
    if (line.size() < 6 || line.substr(0, 6) != "vertex") continue;
    const std::vector<std::string_view> words = split_number_list(line);
    if (words.size() < 4 || words[0] != "vertex") continue;
    std::array<double, 3> xyz{};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const std::optional<double> v = parse_cad_number(words[static_cast<std::size_t>(i) + 1]);
      ok = v.has_value();
      if (ok) xyz[static_cast<std::size_t>(i)] = *v;
    }
    if (!ok) continue;
    pending[static_cast<std::size_t>(corners++)] = xyz;
    if (corners == 3) {
      triangles.push_back(pending);
      corners = 0;
    }
  }
  return triangles;
}

bool stl_usable(const StlTriangle& t) {
  for (const auto& v : t) {
    for (double c : v) {
      if (!std::isfinite(c) || std::fabs(c) > kStlMaxCoordinate) return false;
    }
  }
  return true;
}

struct StlBox {
  double min_x = 0, max_x = 100, min_y = 0, max_y = 100, plane = 5;
};

StlBox stl_box(const std::vector<StlTriangle>& triangles) {
  StlBox box;
  if (triangles.empty()) return box;
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = triangles[0][0][static_cast<std::size_t>(a)];
  for (const StlTriangle& t : triangles) {
    for (const auto& v : t) {
      for (std::size_t a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], v[a]);
        hi[a] = std::max(hi[a], v[a]);
      }
    }
  }
  if (hi[0] > lo[0] && hi[1] > lo[1]) box = {lo[0], hi[0], lo[1], hi[1], (lo[2] + hi[2]) / 2};
  return box;
}

std::vector<StlSegment> cut_triangles(const std::vector<StlTriangle>& triangles, double z) {
  std::vector<StlSegment> segments;
  for (const StlTriangle& t : triangles) {
    StlPoint points[3];
    int found = 0;
    for (int e = 0; e < 3; ++e) {
      const auto& a = t[static_cast<std::size_t>(e)];
      const auto& b = t[static_cast<std::size_t>((e + 1) % 3)];
      if (z < std::min(a[2], b[2]) || z > std::max(a[2], b[2]) || !(std::fabs(b[2] - a[2]) > 1e-9)) continue;
      const double s = (z - a[2]) / (b[2] - a[2]);
      if (s < 0 || s > 1) continue;
      points[found++] = {a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1])};
    }
    if (found != 2) continue;
    if (std::fabs(points[0].x - points[1].x) > 1e-7 || std::fabs(points[0].y - points[1].y) > 1e-7) {
      segments.push_back({points[0], points[1]});
    }
  }
  return segments;
}

std::int64_t key_half(double v) {
  if (!std::isfinite(v)) return std::numeric_limits<std::int64_t>::min();
  const double r = std::round(v * 10000);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

struct StlKey {
  std::int64_t x, y;
  bool operator==(const StlKey&) const = default;
};
struct StlKeyHash {
  std::size_t operator()(const StlKey& k) const noexcept {
    return std::hash<std::int64_t>{}(k.x) * 1000003u ^ std::hash<std::int64_t>{}(k.y);
  }
};

StlKey endpoint_key(StlPoint p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
  }
  return {key_half(p.x), key_half(p.y)};
}

struct StlEndpoint {
  std::size_t segment;
  bool at_start;
};

std::vector<std::vector<StlPoint>> join_segments(const std::vector<StlSegment>& segments) {
  std::unordered_map<StlKey, std::vector<StlEndpoint>, StlKeyHash> index;
  index.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    index[endpoint_key(segments[i].start)].push_back({i, true});
    index[endpoint_key(segments[i].end)].push_back({i, false});
  }
  std::vector<std::uint8_t> visited(segments.size(), 0);
  std::vector<std::vector<StlPoint>> contours;
  for (std::size_t first = 0; first < segments.size(); ++first) {
    if (visited[first]) continue;
    visited[first] = 1;
    std::vector<StlPoint> contour{segments[first].start, segments[first].end};
    for (;;) {
      auto found = index.find(endpoint_key(contour.back()));
      if (found == index.end()) break;
      std::vector<StlEndpoint>& list = found->second;
      std::optional<StlEndpoint> next;
      while (!list.empty()) {
        const StlEndpoint entry = list.back();
        list.pop_back();
        if (!visited[entry.segment]) {
          next = entry;
          break;
        }
      }
      if (!next) break;
      const StlSegment& s = segments[next->segment];
      contour.push_back(next->at_start ? s.end : s.start);
      visited[next->segment] = 1;
    }
    contours.push_back(std::move(contour));
  }
  return contours;
}

std::string two_decimals(double v) { return format_fixed_number(v, FixedForm{2, false}); }

Page stl_page(const StlBox& box, const std::vector<std::vector<StlPoint>>& contours, std::size_t triangles) {
  const double ex = std::max(box.max_x - box.min_x, 1.0);
  const double ey = std::max(box.max_y - box.min_y, 1.0);
  const double m = std::max(0.1 * std::max(ex, ey), 10.0);
  const double w = ex + 2 * m, h = ey + 2 * m;
  // No lower floor, so a model of any size within ±1e12 keeps the page within 1200 points.
  const double s = std::min(1200 / std::max(w, h), 100.0);
  const double width = std::max(w * s, 400.0), height = std::max(h * s, 400.0);
  const std::string z = two_decimals(box.plane);
  Page page = new_page(1, "stl", width, height);
  page.title = "STL Cross-Section Slice (Z=" + z + "mm)";
  PathNode background;
  background.id = "slice-background";
  // Path numbers in the one form of every mesh page.
  std::string wt, ht, zero;
  append_mesh_path_number(wt, width);
  append_mesh_path_number(ht, height);
  append_mesh_path_number(zero, 0);
  background.d =
      "M " + zero + " " + zero + " L " + wt + " " + zero + " L " + wt + " " + ht + " L " + zero + " " + ht + " Z";
  background.fill = solid_paint("#0f172a");
  background.stroke = no_stroke();
  background.meta.semantic_role = "stl:background";
  page.nodes.emplace_back(std::move(background));
  if (!contours.empty()) {
    GroupNode group;
    group.id = "slice-contours";
    group.opacity = 0.85;
    group.meta.semantic_role = "stl:slice";
    Stroke stroke;
    stroke.paint = solid_paint("#38bdf8");
    stroke.width = 1.75;
    stroke.line_cap = LineCap::Round;
    stroke.line_join = LineJoin::Round;
    for (const auto& contour : contours) {
      PathNode path;
      for (std::size_t i = 0; i < contour.size(); ++i) {
        path.d += i == 0 ? "M " : " L ";
        append_mesh_path_number(path.d, (contour[i].x - box.min_x + m) * s);
        path.d += ' ';
        append_mesh_path_number(path.d, (box.max_y - contour[i].y + m) * s);
      }
      path.d += " Z";
      path.fill_rule = "evenodd";
      path.fill = solid_paint("#0284c7");
      path.stroke = stroke;
      group.nodes.emplace_back(std::move(path));
    }
    page.nodes.emplace_back(std::move(group));
  }
  TextNode label;
  label.id = "slice-label";
  label.x = 20;
  label.y = height - 20;
  TextRun run;
  run.text = "STL Slicer | Z-Height: " + z + " mm | Triangles: " + std::to_string(triangles);
  run.font_family = "monospace, monospace";
  run.font_size = 14;
  run.bold = true;
  run.fill = solid_paint("#94a3b8");
  label.runs.push_back(std::move(run));
  label.stroke = no_stroke();
  page.nodes.emplace_back(std::move(label));
  return page;
}

}  // namespace

std::vector<StlTriangle> read_binary_stl_triangles(std::span<const std::uint8_t> data) {
  std::vector<StlTriangle> triangles;
  if (data.size() < 84) return triangles;
  ByteCursor cursor(data);
  cursor.skip(80);
  const std::uint64_t declared = std::min<std::uint64_t>(cursor.u32le(), kStlTriangleLimit);
  const std::uint64_t present = std::min<std::uint64_t>(declared, (data.size() - 84) / 50);
  triangles.reserve(static_cast<std::size_t>(std::min(present, kStlFirstReserve)));
  for (std::uint64_t i = 0; i < present; ++i) {
    cursor.skip(12);
    StlTriangle t{};
    for (auto& v : t) {
      for (double& c : v) c = static_cast<double>(std::bit_cast<float>(cursor.u32le()));
    }
    cursor.skip(2);
    triangles.push_back(t);
  }
  return triangles;
}

ConvertResult render_stl_model(InputFile file, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = options.max_input_bytes;
  const std::uint64_t read_cap = cap == std::numeric_limits<std::uint64_t>::max() ? cap : cap + 1;
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(read_cap, "STL file");
  { InputFile closing = std::move(file); }
  if (!bytes) {
    if (bytes.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("STL file size exceeds maximum limit of " + std::to_string(cap));
    }
    return std::move(bytes).error();
  }
  if (bytes->size() > cap) return ConvertError::limit("STL file size exceeds maximum limit of " + std::to_string(cap));
  return render_stl_bytes(*bytes, sink);
}

ConvertResult render_stl_bytes(std::span<const std::uint8_t> data, PageSink& sink) {
  if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) data = data.subspan(3);
  bool binary = false;
  if (data.size() >= 84) {
    binary = data.size() == 84 + 50 * static_cast<std::uint64_t>(load_u32le(data, 80));
  }
  if (!binary) binary = !stl_is_ascii(data);
  std::vector<StlTriangle> triangles = binary ? read_binary_stl_triangles(data) : read_ascii_stl_triangles(data);
  Warnings warnings;
  const std::size_t before = triangles.size();
  std::erase_if(triangles, [](const StlTriangle& t) { return !stl_usable(t); });
  if (triangles.empty()) add_warning_to_list(warnings, kStlNoTriangles);
  if (triangles.size() != before) add_warning_to_list(warnings, kStlSkipped);
  const StlBox box = stl_box(triangles);
  const std::vector<std::vector<StlPoint>> contours = join_segments(cut_triangles(triangles, box.plane));
  if (Status sent = sink.emit_page(stl_page(box, contours, triangles.size())); !sent) return std::move(sent).error();
  return warnings;
}

}  // namespace lq
