/*
 * Collects a mesh from OBJ text, a ModelMesh or a list of triangles and draws it as one shaded
 * page. The sources fill the same ShadedMeshGeometry, with vertices already turned Z-up, and
 * draw_mesh takes it from there: it samples the faces, fits a frame to the projected vertices,
 * then paints background, faces, lines and points in that order. Unusable vertices stay in the
 * list with a flag so that later indices keep their meaning, and the drawing steps check index
 * range and flag before reading a vertex. ModelMesh also tracks how long its OBJ text would be.
 * Drawing starts after reading has finished, so a read error leaves the sink untouched.
 */
#include "models/mesh/mesh_render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/number_list_pieces.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

// The mesh the renderer draws (named outside the anonymous namespace: ModelMesh holds one).
struct ShadedMeshGeometry {
  std::vector<std::array<double, 3>> vertices;
  // Runs parallel to `vertices`: whoever pushes a vertex must push its flag too, since both are
  // read with the same index.
  std::vector<bool> usable;                 // finite and within ±1e12
  std::vector<std::uint64_t> face_indices;  // all faces, back to back
  // Starts with a 0 and has one entry more than there are faces, so the face count is size() - 1.
  // An empty list would make that subtraction wrap.
  std::vector<std::size_t> face_starts;     // face k is [starts[k], starts[k + 1])
  // Same layout as the faces: `line_starts` also needs its leading 0 before drawing.
  std::vector<std::uint64_t> line_indices;
  std::vector<std::size_t> line_starts;
  std::vector<std::uint64_t> points;  // drawn as dots
  std::uint64_t unusable = 0;
};

namespace {

constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;
// The light direction has unit length, so face_fill divides by the normal's length alone to get a
// cosine.
constexpr double kLightX = -0.5000377542757255;
constexpr double kLightY = 0.5000377542757255;
constexpr double kLightZ = 0.7070533845458759;
constexpr double kMinNormal = 1e-9;
// Equal to kLightZ, the cosine for a normal straight up: a face too small to have a usable normal
// is shaded like a level one.
constexpr double kFlatDot = 0.7070533845458759;
constexpr double kMaxCoordinate = 1e12;
constexpr double kTargetSide = 1200;
constexpr double kMaxScale = 10000;
constexpr double kMinPageSide = 400;
constexpr std::size_t kReadChunk = 65536;
// Faces read and kept in memory; above kObjFaceLimit an even sample of them is drawn.
constexpr std::uint64_t kObjFaceReadLimit = 4000000;

// The notices name the format converted ("OBJ", "STL", ...): `model` below.
constexpr std::string_view kNoVertices = " file contains no vertex definitions";
constexpr std::string_view kZeroVolume = " model has zero or invalid bounding volume";
constexpr std::string_view kSkippedVertices =
    " vertices with non-finite coordinates or coordinates outside ±1e12 were skipped";

// Turns a vertex stored with `up` as its up axis into the Z-up frame of the view.
std::array<double, 3> turned_to_z_up(const std::array<double, 3>& v, UpAxis up) {
  // Both turns are rotations, one axis negated as two change places, so the model is not mirrored.
  // With Y up, (1, 2, 3) becomes (1, -3, 2): the old y is now the height.
  switch (up) {
    case UpAxis::kY: return {v[0], -v[2], v[1]};
    case UpAxis::kX: return {-v[2], v[1], v[0]};
    case UpAxis::kZ: return v;
  }
  return v;
}

bool usable_vertex(const std::array<double, 3>& v) {
  // NaN and infinities fail isfinite. The magnitude bound keeps the later products and squares in
  // face_fill far from overflow.
  return std::all_of(v.begin(), v.end(), [](double c) { return std::isfinite(c) && std::fabs(c) <= kMaxCoordinate; });
}

// The inverse of turned_to_z_up: the vertex as it was given (a permutation and negations, so
// exact).
std::array<double, 3> turned_back(const std::array<double, 3>& v, UpAxis up) {
  switch (up) {
    case UpAxis::kY: return {v[0], v[2], -v[1]};
    case UpAxis::kX: return {v[2], v[1], -v[0]};
    case UpAxis::kZ: return v;
  }
  return v;
}

// The length of a coordinate's OBJ text (append_shortest_decimal), and a bound at least that
// length found from the binary exponent alone: a sign, at most 17 significant digits, a point,
// and the zeros or the integer digits the exponent calls for.
std::uint64_t obj_number_bytes(double value) {
  // Formats the number just to measure it, which is the cost that obj_number_bytes_bound avoids.
  std::string text;
  append_shortest_decimal(text, value);
  return text.size();
}

std::uint64_t obj_number_bytes_bound(double value) {
  // Room for a sign and three letters; the zero case below leaves room for a sign and one digit.
  if (!std::isfinite(value)) return 4;
  if (value == 0) return 2;
  int exponent = 0;
  // For 1e-9 the exponent is -29, so the result is 22 + 30 * 30103 / 100000 = 31. For 1e12 it is
  // 40, which calls for 13 integer digits; 17 is larger, so the result is 20.
  std::frexp(value, &exponent);  // 2^(exponent - 1) <= |value| < 2^exponent
  // 30103 / 100000 is a little above log10(2), so the digit counts below are not too small.
  if (exponent > 0) return 3 + std::max<std::uint64_t>(static_cast<std::uint64_t>(exponent) * 30103 / 100000 + 1, 17);
  return 22 + static_cast<std::uint64_t>(1 - exponent) * 30103 / 100000;
}

std::uint64_t obj_index_digits(std::uint64_t n) {
  std::uint64_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// "f" or "l", a space and the 1-based index of each corner, a line feed.
std::uint64_t obj_index_line_bytes(std::span<const std::uint64_t> corners) {
  // The 2 stands for the letter and the line feed. Corners 0, 1 and 9 are written "f 1 2 10", so
  // the count is 2 + 2 + 2 + 3 = 9.
  std::uint64_t bytes = 2;
  for (const std::uint64_t c : corners) bytes += 1 + obj_index_digits(c + 1);
  return bytes;
}

// The index rules of "f" and "l": the part before the first '/', a signed decimal; 0 and
// unparseable tokens are skipped; a negative value counts back from the vertices so far.
void read_obj_indices(const std::vector<std::string_view>& tokens, std::uint64_t defined,
                      std::vector<std::uint64_t>& out) {
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    std::string_view token = tokens[i];
    // With no '/' in the token, find returns npos and substr keeps the whole token.
    token = token.substr(0, token.find('/'));
    const std::optional<std::int64_t> value = xml::parse_decimal_i64(token);
    if (!value || *value == 0) continue;
    if (*value > 0) {
      // A positive index is not checked against `defined`, because the vertex may come later in
      // the file; the drawing steps do the range check.
      out.push_back(static_cast<std::uint64_t>(*value) - 1);
    } else {
      // Adding 1 before negating keeps the smallest 64-bit value from overflowing. With 4 vertices
      // defined, -1 gives back = 1 and index 3, the latest vertex; -5 reaches before the first one
      // and is dropped.
      const std::uint64_t back = static_cast<std::uint64_t>(-(*value + 1)) + 1;
      if (back <= defined) out.push_back(defined - back);
    }
  }
}

// Feeds on lines in file order, which matters because negative indices count from the vertices
// read so far. Call add_line for each line, then take() once; after that the reader's mesh has
// been moved out.
class ObjMeshReader {
 public:
  ObjMeshReader(std::uint64_t max_bytes, UpAxis up) : max_bytes_(max_bytes), up_(up) { mesh_.face_starts.push_back(0); }

  // One line with its line feed (the last line may lack it).
  Status add_line(std::string_view line) {
    // The line is counted before it is parsed, comments and unknown statements included, so the
    // limit covers the whole input and not just the geometry kept.
    total_ += line.size();
    if (total_ > max_bytes_) return size_error();
    if (!is_valid_utf8(line)) {
      // A line that is not valid UTF-8 is read as Latin-1, each byte becoming the code point of
      // the same value. The choice is made line by line, so one odd comment does not change how
      // the other lines are read.
      latin1_.clear();
      for (unsigned char c : line) append_utf8(latin1_, c);
      return dispatch(latin1_);
    }
    return dispatch(line);
  }

  // The bytes of a line still open, before its line feed arrived.
  Status check_pending(std::uint64_t pending) const {
    // Adds nothing to total_: the same bytes are counted when the finished line reaches add_line.
    return total_ + pending > max_bytes_ ? Status(size_error()) : Status();
  }

  ShadedMeshGeometry take() {
    // add_polyline records only where lines end, so the leading 0 goes in here. A second call
    // would add another.
    mesh_.line_starts.insert(mesh_.line_starts.begin(), 0);
    return std::move(mesh_);
  }

 private:
  ConvertError size_error() const {
    return ConvertError::limit("OBJ file size exceeds maximum limit of " + std::to_string(max_bytes_));
  }

  Status dispatch(std::string_view line) {
    line = trim_unicode_white_space(line);
    if (line.empty() || line[0] == '#') return {};
    // The tokens are views into `line`, which is the caller's buffer or latin1_, so they must be
    // used up before this call returns.
    split_number_list_into(line, tokens_);
    // Only one-letter statements are read, which passes over "vn", "vt" and the like before the
    // switch looks at the first letter.
    if (tokens_[0].size() != 1) return {};
    switch (tokens_[0][0]) {
      case 'v': add_vertex(); return {};
      case 'f': return add_face();
      case 'l': add_polyline(); return {};
      default: return {};
    }
  }

  void add_vertex() {
    std::array<double, 3> xyz{};
    std::size_t got = 0;
    for (std::size_t i = 1; i < tokens_.size() && got < 3; ++i) {
      // A token that does not read as a number is passed over rather than ending the line, so "v 1
      // x 2 3" gives (1, 2, 3). Numbers after the third are ignored.
      if (const std::optional<double> v = parse_cad_number(tokens_[i])) xyz[got++] = *v;
    }
    // With fewer than three numbers no vertex is added and no index is used up.
    if (got < 3) return;
    xyz = turned_to_z_up(xyz, up_);
    const bool usable = usable_vertex(xyz);
    // An unusable vertex is stored all the same: leaving it out would shift the index of each
    // vertex after it.
    mesh_.vertices.push_back(xyz);
    mesh_.usable.push_back(usable);
    if (!usable) ++mesh_.unusable;
  }

  Status add_face() {
    const std::size_t before = mesh_.face_indices.size();
    read_obj_indices(tokens_, mesh_.vertices.size(), mesh_.face_indices);
    // Skipped tokens can leave a face short. Cutting the list back to `before` removes its partial
    // corners, and face_fill can rely on three corners being there.
    if (mesh_.face_indices.size() - before < 3) {
      mesh_.face_indices.resize(before);
      return {};
    }
    mesh_.face_starts.push_back(mesh_.face_indices.size());
    // Counts the faces kept, so the 4000001st is the one that fails. This is an error, unlike the
    // sampling in draw_mesh, because it bounds the memory used while reading.
    if (mesh_.face_starts.size() - 1 > kObjFaceReadLimit) {
      return ConvertError::limit("OBJ face count exceeds limit of " + std::to_string(kObjFaceReadLimit));
    }
    return {};
  }

  void add_polyline() {
    const std::size_t before = mesh_.line_indices.size();
    read_obj_indices(tokens_, mesh_.vertices.size(), mesh_.line_indices);
    // Two corners are the least that make a line; a shorter list is taken back out as in add_face.
    if (mesh_.line_indices.size() - before < 2) {
      mesh_.line_indices.resize(before);
      return;
    }
    mesh_.line_starts.push_back(mesh_.line_indices.size());
  }

  std::uint64_t max_bytes_;
  UpAxis up_;
  std::uint64_t total_ = 0;
  ShadedMeshGeometry mesh_;
  std::vector<std::string_view> tokens_;
  std::string latin1_;
};

// Page frame: projected bounds, margin and scale.
struct MeshFrame {
  double min_x = 0, min_y = 0, margin = 0, scale = 1, width = 0, height = 0;
};

// The view from (1, 1, 1) towards the origin, z up: +x runs to the lower left and +y to the
// lower right (x - y across the page would show the model's mirror image).
std::array<double, 2> project(const std::array<double, 3>& v) {
  // Page y grows downwards, hence the minus before z. (1, 0, 0) lands at about (-0.87, 0.5), (0,
  // 0, 1) at (0, -1), and (1, 1, 1), which lies along the view, at about the origin.
  return {(v[1] - v[0]) * kCos30, (v[0] + v[1]) * kSin30 - v[2]};
}

// Fits the frame to the usable vertices, including those no face refers to, and adds the notices
// about missing, skipped or flat geometry. With no vertices at all, both the missing and the
// zero-volume notices are added.
MeshFrame mesh_frame(const ShadedMeshGeometry& mesh, std::string_view model, Warnings& warnings) {
  double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
  bool any = false;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (!mesh.usable[i]) continue;
    const auto [px, py] = project(mesh.vertices[i]);
    // The first usable vertex sets the bounds; starting from 0 would pull the origin into the
    // frame of a model that lies far from it.
    if (!any) {
      lo_x = hi_x = px;
      lo_y = hi_y = py;
      any = true;
      continue;
    }
    lo_x = std::min(lo_x, px);
    hi_x = std::max(hi_x, px);
    lo_y = std::min(lo_y, py);
    hi_y = std::max(hi_y, py);
  }
  if (mesh.vertices.empty()) add_warning_to_list(warnings, std::string(model) + std::string(kNoVertices));
  if (mesh.unusable > 0) add_warning_to_list(warnings, std::string(model) + std::string(kSkippedVertices));
  if (!any || !(hi_x > lo_x) || !(hi_y > lo_y)) {
    add_warning_to_list(warnings, std::string(model) + std::string(kZeroVolume));
    lo_x = lo_y = 0;
    hi_x = hi_y = 100;
  }
  MeshFrame frame;
  const double ex = std::max(hi_x - lo_x, 1e-9);
  const double ey = std::max(hi_y - lo_y, 1e-9);
  // The margin is a tenth of the longer side. Extents of 2 by 1 give margin 0.2, padded sides 2.4
  // and 1.4, scale 500 and a page of 1200 by 700.
  frame.margin = std::max(0.1 * std::max(ex, ey), 0.01);
  const double w = ex + 2 * frame.margin;
  const double h = ey + 2 * frame.margin;
  // No lower floor: a model of any size within ±1e12 fits the 1200-point side.
  frame.scale = std::min(kTargetSide / std::max(w, h), kMaxScale);
  // Raising a side to the minimum does not recentre the model: append_point measures from the top
  // left, so the added room falls on the right or at the bottom.
  frame.width = std::max(w * frame.scale, kMinPageSide);
  frame.height = std::max(h * frame.scale, kMinPageSide);
  frame.min_x = lo_x;
  frame.min_y = lo_y;
  return frame;
}

void append_point(std::string& out, const MeshFrame& f, const std::array<double, 3>& v) {
  const auto [px, py] = project(v);
  append_mesh_path_number(out, (px - f.min_x + f.margin) * f.scale);
  out.push_back(' ');
  append_mesh_path_number(out, (py - f.min_y + f.margin) * f.scale);
}

// The flat shade of a face as the colour of its fill, "#rrggbb".
std::string face_fill(const std::array<double, 3>& p, const std::array<double, 3>& q, const std::array<double, 3>& r) {
  // The cross product of two edges gives the face normal; its length is twice the triangle's area,
  // so kMinNormal catches slivers and repeated corners before the division.
  const double ux = q[0] - p[0], uy = q[1] - p[1], uz = q[2] - p[2];
  const double wx = r[0] - p[0], wy = r[1] - p[1], wz = r[2] - p[2];
  const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  const double d = length > kMinNormal ? (nx * kLightX + ny * kLightY + nz * kLightZ) / length : kFlatDot;
  // fabs lights both sides of a face alike, so the order of its corners does not matter. For
  // kFlatDot the shade is about 0.795 and the colour "#236fb6".
  double shade = std::clamp(0.3 + 0.7 * std::fabs(d), 0.15, 1.0);
  // A NaN passes through clamp unchanged, and casting one to an integer is undefined, so it is
  // turned into 0 first.
  if (!std::isfinite(shade)) shade = 0;
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string text = "#";
  for (const double base : {45.0, 140.0, 230.0}) {
    const auto channel = static_cast<unsigned>(std::clamp(base * shade, 0.0, 255.0));
    text += kHex[channel >> 4];
    text += kHex[channel & 15];
  }
  return text;
}

Stroke round_stroke(double width) {
  Stroke stroke;
  stroke.paint = solid_paint("#38bdf8");
  stroke.width = width;
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Round;
  return stroke;
}

struct FaceOrder {
  std::size_t face;
  double key;
};

// The faces, back to front, as one compact set of paths written as the path nodes of a
// group: each vertex's placed text is made once, when a face first reaches it, and the faces
// list the vertices they pass through; the faces of one shade share a palette entry.
Node mesh_faces(const ShadedMeshGeometry& mesh, const MeshFrame& frame) {
  const std::size_t count = mesh.face_starts.size() - 1;
  std::vector<FaceOrder> order;
  order.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t a = mesh.face_starts[k], b = mesh.face_starts[k + 1];
    double sum = 0;
    bool drawable = true;
    for (std::size_t i = a; i < b && drawable; ++i) {
      const std::uint64_t v = mesh.face_indices[i];
      // One corner out of range or unusable drops the whole face. The range test must come first,
      // since it guards the read of `usable`.
      drawable = v < mesh.vertices.size() && mesh.usable[v];
      if (drawable) sum += mesh.vertices[v][0] + mesh.vertices[v][1] + mesh.vertices[v][2];
    }
    // The key is the mean of x + y + z over the corners. The eye looks from (1, 1, 1), so a larger
    // key is nearer: a unit triangle at z = 0 has 2/3, the same one at z = 1 has 5/3 and is
    // painted later, over it.
    if (drawable) order.push_back({k, sum / static_cast<double>(b - a)});
  }
  // Keys are finite (unusable vertices never reach them), so the order is a strict weak one.
  std::stable_sort(order.begin(), order.end(), [](const FaceOrder& l, const FaceOrder& r) { return l.key < r.key; });
  Node node(std::in_place_type<PathSetNode>);
  PathSetNode& faces = std::get<PathSetNode>(node.v);
  faces.id = "obj-mesh";
  faces.meta.semantic_role = "obj:mesh";
  faces.as_path_nodes = true;
  const Stroke edge = round_stroke(0.5);
  faces.line_cap = edge.line_cap;
  faces.line_join = edge.line_join;
  faces.miter_limit = edge.miter_limit;
  faces.items.reserve(order.size());
  PathSetPoints& outlines = faces.points.emplace();
  // Maps a mesh vertex to its entry in `outlines`; UINT32_MAX means not placed yet. Vertices that
  // no drawn face reaches get no text.
  std::vector<std::uint32_t> text_of(mesh.vertices.size(), UINT32_MAX);
  std::unordered_map<std::string, std::uint32_t> style_of;
  const auto& v = mesh.vertices;
  const auto& idx = mesh.face_indices;
  for (const FaceOrder& entry : order) {
    const std::size_t a = mesh.face_starts[entry.face], b = mesh.face_starts[entry.face + 1];
    for (std::size_t i = a; i < b; ++i) {
      std::uint32_t& text = text_of[idx[i]];
      if (text == UINT32_MAX) {
        text = static_cast<std::uint32_t>(outlines.ends.size());
        append_point(outlines.text, frame, v[idx[i]]);
        // `ends` holds where each vertex's text stops in the shared string, so it must grow
        // together with that string, one entry per vertex placed.
        outlines.ends.push_back(outlines.text.size());
      }
      outlines.corners.push_back(text);
    }
    // The first three corners decide the shade of the whole face, also when it has more. Indexing
    // a + 2 relies on the builders keeping faces of three corners or more.
    std::string fill = face_fill(v[idx[a]], v[idx[a + 1]], v[idx[a + 2]]);
    // The candidate style number is the palette size before the push below, so a new colour points
    // at the entry about to be added and a known colour keeps its old number.
    const auto [style, added] = style_of.try_emplace(std::move(fill), static_cast<std::uint32_t>(faces.styles.size()));
    if (added)
      faces.styles.push_back(PathSetStyle{PaintSolid{style->first, 1}, std::get<PaintSolid>(edge.paint), edge.width});
    // An item stores the running corner total, so its corners begin where the previous item's end;
    // items must be added in the order their corners are.
    faces.items.push_back(PathSetItem{outlines.corners.size(), style->second, true});
  }
  return node;
}

GroupNode mesh_lines(const ShadedMeshGeometry& mesh, const MeshFrame& frame) {
  GroupNode group;
  group.id = "obj-lines";
  group.meta.semantic_role = "obj:wireframe";
  const Stroke line = round_stroke(1.25);
  for (std::size_t k = 0; k + 1 < mesh.line_starts.size(); ++k) {
    PathNode path;
    for (std::size_t i = mesh.line_starts[k]; i < mesh.line_starts[k + 1]; ++i) {
      const std::uint64_t v = mesh.line_indices[i];
      // Unlike a face, a line survives a bad corner: the corner is left out and its neighbours are
      // joined, so 0, 1, 2 with vertex 1 unusable is drawn from 0 to 2.
      if (v >= mesh.vertices.size() || !mesh.usable[v]) continue;
      path.d += path.d.empty() ? "M " : " L ";
      append_point(path.d, frame, mesh.vertices[v]);
    }
    // Happens when none of the corners could be drawn.
    if (path.d.empty()) continue;
    path.stroke = line;
    group.nodes.emplace_back(std::move(path));
  }
  return group;
}

GroupNode mesh_points(const ShadedMeshGeometry& mesh, const MeshFrame& frame) {
  GroupNode group;
  group.id = "obj-points";
  group.meta.semantic_role = "obj:points";
  const Stroke dot = round_stroke(5);
  for (const std::uint64_t v : mesh.points) {
    if (v >= mesh.vertices.size() || !mesh.usable[v]) continue;
    PathNode path;
    // The path runs from the vertex to itself; the round cap of the stroke turns this zero-length
    // line into a dot as wide as the stroke.
    path.d = "M ";
    append_point(path.d, frame, mesh.vertices[v]);
    path.d += " L ";
    append_point(path.d, frame, mesh.vertices[v]);
    path.stroke = dot;
    group.nodes.emplace_back(std::move(path));
  }
  return group;
}

// Keeps an even sample of `budget` faces, in their order, when there are more, and returns
// the notice that says so.
std::optional<std::string> sample_faces(ShadedMeshGeometry& mesh, std::string_view model, std::uint64_t budget) {
  const std::uint64_t count = mesh.face_starts.size() - 1;
  if (count <= budget) return std::nullopt;
  std::vector<std::uint64_t> indices;
  std::vector<std::size_t> starts{0};
  starts.reserve(static_cast<std::size_t>(budget) + 1);
  for (std::uint64_t k = 0; k < budget; ++k) {
    // count <= 4e6 and budget <= 2e5: the product stays far below 2^64.
    const std::size_t face = static_cast<std::size_t>(k * count / budget);
    indices.insert(indices.end(), mesh.face_indices.begin() + static_cast<std::ptrdiff_t>(mesh.face_starts[face]),
                   mesh.face_indices.begin() + static_cast<std::ptrdiff_t>(mesh.face_starts[face + 1]));
    starts.push_back(indices.size());
  }
  // Only the face lists are replaced. The vertices stay, so the frame, and with it the page size,
  // is the same as for the full mesh.
  mesh.face_indices = std::move(indices);
  mesh.face_starts = std::move(starts);
  return std::string(model) + " mesh was evenly sampled from " + std::to_string(count) + " source faces to " +
         std::to_string(budget) + " drawn faces";
}

ConvertResult draw_mesh(ShadedMeshGeometry mesh, PageSink& sink, std::string_view model, std::optional<UpAxis> up) {
  Warnings warnings;
  // Sampling comes before the sort in mesh_faces, which then handles at most kObjFaceLimit faces.
  // It counts faces as read, including those mesh_faces will drop.
  const std::optional<std::string> sampled = sample_faces(mesh, model, kObjFaceLimit);
  if (sampled) add_warning_to_list(warnings, *sampled);
  const MeshFrame frame = mesh_frame(mesh, model, warnings);
  // The ids, roles and title say OBJ whatever the source format was; `model` appears only in the
  // notices.
  Page page = new_page(1, "obj", frame.width, frame.height);
  page.title = "Wavefront OBJ 3D Model";
  if (up) page.description = up_axis_sentence(*up);
  // The sample is a loss of detail the page itself reports.
  if (sampled) add_warning_str(page, *sampled);
  PathNode background;
  background.id = "obj-background";
  background.d = "M ";
  append_mesh_path_number(background.d, 0);
  background.d += ' ';
  append_mesh_path_number(background.d, 0);
  background.d += " L ";
  append_mesh_path_number(background.d, frame.width);
  background.d += ' ';
  append_mesh_path_number(background.d, 0);
  background.d += " L ";
  append_mesh_path_number(background.d, frame.width);
  background.d += ' ';
  append_mesh_path_number(background.d, frame.height);
  background.d += " L ";
  append_mesh_path_number(background.d, 0);
  background.d += ' ';
  append_mesh_path_number(background.d, frame.height);
  background.d += " Z";
  background.fill = solid_paint("#0f172a");
  background.stroke = no_stroke();
  background.meta.semantic_role = "obj:background";
  page.nodes.emplace_back(std::move(background));
  // Nodes paint in the order added, so lines and points lie over the faces even where a face is
  // nearer to the eye.
  page.nodes.emplace_back(mesh_faces(mesh, frame));
  GroupNode lines = mesh_lines(mesh, frame);
  if (!lines.nodes.empty()) page.nodes.emplace_back(std::move(lines));
  GroupNode points = mesh_points(mesh, frame);
  if (!points.nodes.empty()) page.nodes.emplace_back(std::move(points));
  // If the sink refuses the page, its error is returned and the warnings gathered here are
  // dropped.
  if (Status sent = sink.emit_page(std::move(page)); !sent) return std::move(sent).error();
  return warnings;
}

}  // namespace

// The drawn mesh and the length of its OBJ text are kept side by side but may differ: short faces
// and repeated vertices add to the text and not to the drawing.
struct ModelMesh::Data {
  ShadedMeshGeometry mesh;
  std::optional<UpAxis> up;
  // The OBJ text's length: the index lines exactly; the vertex lines (and the lines written
  // again) as an upper bound, and exactly for the first `exact_vertices` (and
  // `exact_repeats`), counted when a bound passes a limit.
  std::uint64_t index_bytes = 0;
  std::uint64_t vertex_bound = 0;
  std::uint64_t exact_bytes = 0;
  std::size_t exact_vertices = 0;
  std::size_t exact_repeats = 0;
  // Indices of vertices whose line is written a second time; the geometry holds them once.
  std::vector<std::uint64_t> repeats;
};

namespace {

std::uint64_t vertex_line_bound(const std::array<double, 3>& given) {
  // The 5 covers the "v", three spaces and the line feed, as append_obj_vertex writes them. For
  // (1, 0, 0) the bound is 5 + 20 + 2 + 2 = 29, while the exact length is 8.
  return 5 + obj_number_bytes_bound(given[0]) + obj_number_bytes_bound(given[1]) + obj_number_bytes_bound(given[2]);
}

std::uint64_t vertex_line_exact(const std::array<double, 3>& given) {
  return 5 + obj_number_bytes(given[0]) + obj_number_bytes(given[1]) + obj_number_bytes(given[2]);
}

}  // namespace

ModelMesh::ModelMesh(std::optional<UpAxis> up) : data_(std::make_unique<Data>()) {
  data_->up = up;
  // The leading zeros are set from the start here, unlike in ObjMeshReader, so the mesh can be
  // drawn at any time, even with nothing added.
  data_->mesh.face_starts.push_back(0);
  data_->mesh.line_starts.push_back(0);
}
// Defined here because Data is complete only in this file, and unique_ptr needs the full type to
// delete it. A moved-from ModelMesh has no data and must not be used until it is assigned again.
ModelMesh::~ModelMesh() = default;
ModelMesh::ModelMesh(ModelMesh&&) noexcept = default;
ModelMesh& ModelMesh::operator=(ModelMesh&&) noexcept = default;
ModelMesh::Data& ModelMesh::data() { return *data_; }

void ModelMesh::add_vertex(double x, double y, double z) {
  const std::array<double, 3> given{x, y, z};
  const std::array<double, 3> v = turned_to_z_up(given, data_->up.value_or(UpAxis::kZ));
  const bool usable = usable_vertex(v);
  data_->mesh.vertices.push_back(v);
  data_->mesh.usable.push_back(usable);
  if (!usable) ++data_->mesh.unusable;
  // The length is taken from the coordinates as given, not as turned, since turning changes signs
  // and so the number of characters.
  data_->vertex_bound += vertex_line_bound(given);
}

void ModelMesh::repeat_vertex(std::uint64_t index) {
  // The index must belong to a vertex already added, as it is looked up at once. No new vertex
  // number is created.
  data_->repeats.push_back(index);
  data_->vertex_bound += vertex_line_bound(turned_back(data_->mesh.vertices[index], data_->up.value_or(UpAxis::kZ)));
}

std::uint64_t ModelMesh::add_face(std::span<const std::uint64_t> corners) { return add_face(corners, corners); }

// `corners` are the indices to draw and `written` those counted for the text, for a caller whose
// text numbers vertices differently, for instance after repeating some. The returned length is
// that of this one line.
std::uint64_t ModelMesh::add_face(std::span<const std::uint64_t> corners, std::span<const std::uint64_t> written) {
  const std::uint64_t bytes = obj_index_line_bytes(written);
  data_->index_bytes += bytes;
  // The line still counts towards the text, but a face of fewer than three corners is not stored
  // for drawing.
  if (corners.size() < 3) return bytes;
  ShadedMeshGeometry& mesh = data_->mesh;
  mesh.face_indices.insert(mesh.face_indices.end(), corners.begin(), corners.end());
  mesh.face_starts.push_back(mesh.face_indices.size());
  return bytes;
}

std::uint64_t ModelMesh::add_polyline(std::span<const std::uint64_t> corners) {
  const std::uint64_t bytes = obj_index_line_bytes(corners);
  data_->index_bytes += bytes;
  if (corners.size() < 2) return bytes;
  ShadedMeshGeometry& mesh = data_->mesh;
  mesh.line_indices.insert(mesh.line_indices.end(), corners.begin(), corners.end());
  mesh.line_starts.push_back(mesh.line_indices.size());
  return bytes;
}

std::uint64_t ModelMesh::add_point(std::uint64_t index) {
  // The 3 covers the letter, the space and the line feed; index 9 is written as 10 and gives 5.
  const std::uint64_t bytes = 3 + obj_index_digits(index + 1);
  data_->index_bytes += bytes;
  data_->mesh.points.push_back(index);
  return bytes;
}

std::uint64_t ModelMesh::vertex_count() const { return data_->mesh.vertices.size(); }

std::uint64_t ModelMesh::vertex_line_bytes(std::uint64_t index) const {
  return vertex_line_exact(turned_back(data_->mesh.vertices[index], data_->up.value_or(UpAxis::kZ)));
}

std::uint64_t ModelMesh::text_bytes() {
  Data& d = *data_;
  // The counters live in Data, so a later call formats just the vertices and repeats added since
  // the last one, and repeated calls do not start over.
  for (; d.exact_vertices < d.mesh.vertices.size(); ++d.exact_vertices)
    d.exact_bytes += vertex_line_bytes(d.exact_vertices);
  for (; d.exact_repeats < d.repeats.size(); ++d.exact_repeats)
    d.exact_bytes += vertex_line_bytes(d.repeats[d.exact_repeats]);
  return d.index_bytes + d.exact_bytes;
}

bool ModelMesh::text_exceeds(std::uint64_t limit) {
  // The cheap bound settles most small meshes without formatting a number. Once it passes the
  // limit, the exact count decides, since the bound can be several times too large.
  if (data_->index_bytes + data_->vertex_bound <= limit) return false;
  return text_bytes() > limit;
}

ConvertResult render_model_mesh(ModelMesh mesh, PageSink& sink, std::string_view model) {
  ModelMesh::Data& d = mesh.data();
  const std::optional<UpAxis> up = d.up;
  // The geometry is moved out of the ModelMesh, which cannot be copied, so the caller gives it up
  // for good.
  return draw_mesh(std::move(d.mesh), sink, model, up);
}

std::string up_axis_sentence(UpAxis up) {
  const char axis = up == UpAxis::kX ? 'X' : up == UpAxis::kY ? 'Y' : 'Z';
  return std::string(1, axis) + " is drawn as the up axis";
}

ConvertResult render_obj_mesh(std::string_view text, const ConvertOptions& options, PageSink& sink,
                              std::string_view model, std::optional<UpAxis> up) {
  ObjMeshReader reader(options.max_input_bytes, up.value_or(UpAxis::kZ));
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    // The line feed stays with its line, so the byte count includes it.
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    if (Status s = reader.add_line(text.substr(at, end - at)); !s) return std::move(s).error();
    at = end;
  }
  return draw_mesh(reader.take(), sink, model, up);
}

ConvertResult render_obj_mesh(InputFile file, const ConvertOptions& options, PageSink& sink, std::string_view model,
                              std::optional<UpAxis> up) {
  ObjMeshReader reader(options.max_input_bytes, up.value_or(UpAxis::kZ));
  std::string line;
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    Result<std::size_t> got = file.read_some(chunk.data(), chunk.size());
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    std::string_view data(chunk.data(), *got);
    while (!data.empty()) {
      const std::size_t lf = data.find('\n');
      if (lf == std::string_view::npos) {
        // Keeps the start of a line that runs past this chunk; the rest is appended when the next
        // chunk arrives. Without the check below, input with no line feed would grow this buffer
        // past the limit.
        line.append(data);
        // A line without its line feed yet is held to the same byte limit.
        if (Status s = reader.check_pending(line.size()); !s) return std::move(s).error();
        break;
      }
      line.append(data.substr(0, lf + 1));
      data.remove_prefix(lf + 1);
      if (Status s = reader.add_line(line); !s) return std::move(s).error();
      line.clear();
    }
  }
  // The last line may end without a line feed and is still waiting here when the input ends.
  if (!line.empty()) {
    if (Status s = reader.add_line(line); !s) return std::move(s).error();
  }
  return draw_mesh(reader.take(), sink, model, up);
}

ConvertResult render_triangle_mesh(std::span<const MeshTriangle> triangles, PageSink& sink, std::string_view model,
                                   std::optional<UpAxis> up) {
  // Too many triangles are an error here, tested before memory is reserved, where the other
  // entries sample instead.
  if (triangles.size() > kObjFaceLimit) {
    return ConvertError::limit(std::string(model) + " face count exceeds limit of " + std::to_string(kObjFaceLimit));
  }
  ShadedMeshGeometry mesh;
  mesh.vertices.reserve(triangles.size() * 3);
  mesh.usable.reserve(triangles.size() * 3);
  mesh.face_indices.reserve(triangles.size() * 3);
  mesh.face_starts.reserve(triangles.size() + 1);
  mesh.face_starts.push_back(0);
  for (const MeshTriangle& t : triangles) {
    for (const std::array<double, 3>& corner : t) {
      const std::array<double, 3> v = turned_to_z_up(corner, up.value_or(UpAxis::kZ));
      const bool usable = usable_vertex(v);
      // Taken before the push, so it is the index the corner is about to get. Corners are not
      // shared: triangle k owns vertices 3k to 3k + 2.
      mesh.face_indices.push_back(mesh.vertices.size());
      mesh.vertices.push_back(v);
      mesh.usable.push_back(usable);
      if (!usable) ++mesh.unusable;
    }
    mesh.face_starts.push_back(mesh.face_indices.size());
  }
  mesh.line_starts.push_back(0);
  return draw_mesh(std::move(mesh), sink, model, up);
}

void append_obj_vertex(std::string& out, double x, double y, double z) {
  out += "v ";
  append_shortest_decimal(out, x);
  out += ' ';
  append_shortest_decimal(out, y);
  out += ' ';
  append_shortest_decimal(out, z);
  out += '\n';
}

void append_obj_index(std::string& out, std::uint64_t one_based) {
  out += ' ';
  out += std::to_string(one_based);
}

// The background and the mesh share this one number form. A negative zero loses its sign, and a
// value that is not finite is written as zero, so the path stays readable.
void append_mesh_path_number(std::string& out, double value) {
  append_fixed_number(out, value, FixedForm{3, false, NegativeZero::kDrop, NonFiniteText::kZero});
}

}  // namespace lq
