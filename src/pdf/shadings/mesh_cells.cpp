// Mesh patches evaluated and subdivided into triangles, and mesh triangles subdivided into
// flat-coloured cells (see mesh_shading.hpp).
#include <algorithm>

#include "pdf/internal.hpp"
#include "pdf/shadings/mesh_shading.hpp"

namespace lq::pdf {

namespace {

struct Bernstein {
  double w[4];
};

// The four weights sum to 1. At t = 0 they are 1, 0, 0, 0 and at t = 1 they are 0, 0, 0, 1, so a
// curve starts and ends on its outer control points; t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
Bernstein bernstein(double t) {
  const double s = 1 - t;
  return {{s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t}};
}

using Point = MeshPatch::Point;

Point cubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
  const Bernstein b = bernstein(t);
  return {b.w[0] * p0.x + b.w[1] * p1.x + b.w[2] * p2.x + b.w[3] * p3.x,
          b.w[0] * p0.y + b.w[1] * p1.y + b.w[2] * p2.y + b.w[3] * p3.y};
}

// Blends the two pairs of opposite boundary curves. Their sum counts the corners twice, so the
// bilinear surface through corners 0, 3, 6 and 9 is subtracted: at (0, 0) that is p[0] + p[0] -
// p[0]. Too few points give a default point instead of reading past the end.
Point coons_point(const std::vector<Point>& p, double u, double v) {
  if (p.size() < 12) return {};
  const Point c0 = cubic(p[0], p[11], p[10], p[9], u);  // C(u, 0)
  const Point c1 = cubic(p[3], p[4], p[5], p[6], u);    // C(u, 1)
  const Point d0 = cubic(p[0], p[1], p[2], p[3], v);    // D(0, v)
  const Point d1 = cubic(p[9], p[8], p[7], p[6], v);    // D(1, v)
  const double w00 = (1 - u) * (1 - v), w01 = (1 - u) * v, w11 = u * v, w10 = u * (1 - v);
  return {(1 - v) * c0.x + v * c1.x + (1 - u) * d0.x + u * d1.x -
              (w00 * p[0].x + w01 * p[3].x + w11 * p[6].x + w10 * p[9].x),
          (1 - v) * c0.y + v * c1.y + (1 - u) * d0.y + u * d1.y -
              (w00 * p[0].y + w01 * p[3].y + w11 * p[6].y + w10 * p[9].y)};
}

Point tensor_point(const std::vector<Point>& p, double u, double v) {
  if (p.size() < 16) return {};
  // Stream position of grid point P(i, j): P00 P01 P02 P03 P13 P23 P33 P32 P31 P30 P20 P10
  // P11 P12 P22 P21.
  static constexpr std::size_t kGrid[4][4] = {{0, 1, 2, 3}, {11, 12, 13, 4}, {10, 15, 14, 5}, {9, 8, 7, 6}};
  // Row i follows u and column j follows v, so (1, 0) lands on kGrid[3][0], stream point 9. That
  // is the same corner as in coons_point, which lets both patch types share one colour rule.
  const Bernstein bu = bernstein(u), bv = bernstein(v);
  Point out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double w = bu.w[i] * bv.w[j];
      const Point& q = p[kGrid[i][j]];
      out.x += w * q.x;
      out.y += w * q.y;
    }
  }
  return out;
}

// A corner with fewer components than the first contributes 0 for the missing ones, so colours of
// unequal length can be blended.
double component(const std::vector<double>& c, std::size_t i) { return i < c.size() ? c[i] : 0.0; }

// The colour at barycentric weights (w0, w1, w2) over the components of c0.
std::vector<double> blend3(const std::vector<double>& c0, const std::vector<double>& c1, const std::vector<double>& c2,
                           double w0, double w1, double w2) {
  std::vector<double> out(c0.size());
  for (std::size_t i = 0; i < c0.size(); ++i) out[i] = w0 * c0[i] + w1 * component(c1, i) + w2 * component(c2, i);
  return out;
}

// Steps i towards b and k towards c, with the rest of the weight on a; i + k must not exceed n or
// the point leaves the triangle. With n = 2, (1, 0) is the midpoint of a and b. Cells that share a
// grid position compute identical coordinates.
MeshVertex grid_vertex(const MeshTriangle& t, std::uint32_t n, std::uint32_t i, std::uint32_t k) {
  const double w1 = static_cast<double>(i) / n, w2 = static_cast<double>(k) / n;
  const double w0 = 1 - w1 - w2;
  MeshVertex v;
  v.x = w0 * t.a.x + w1 * t.b.x + w2 * t.c.x;
  v.y = w0 * t.a.y + w1 * t.b.y + w2 * t.c.y;
  v.color = blend3(t.a.color, t.b.color, t.c.color, w0, w1, w2);
  return v;
}

void append_point(std::string& d, char command, const MeshVertex& v) {
  if (!d.empty()) d += ' ';
  d += command;
  d += ' ';
  append_pdf_number(d, v.x);
  d += ' ';
  append_pdf_number(d, v.y);
}

}  // namespace

// Types other than 7 are evaluated as Coons patches. The first corner decides the number of
// components. At u = 0.25, v = 0.5 the corner weights are 0.375, 0.375, 0.125 and 0.125.
MeshVertex eval_mesh_patch(const MeshPatch& patch, double u, double v) {
  MeshVertex out;
  const Point p = patch.type == 7 ? tensor_point(patch.points, u, v) : coons_point(patch.points, u, v);
  out.x = p.x;
  out.y = p.y;
  // Corner colours c0 (0, 0), c1 (0, 1), c2 (1, 1), c3 (1, 0), bilinear.
  const std::vector<double>& c0 = patch.colors[0];
  const double w0 = (1 - u) * (1 - v), w1 = (1 - u) * v, w2 = u * v, w3 = u * (1 - v);
  out.color.resize(c0.size());
  for (std::size_t i = 0; i < c0.size(); ++i) {
    out.color[i] = w0 * c0[i] + w1 * component(patch.colors[1], i) + w2 * component(patch.colors[2], i) +
                   w3 * component(patch.colors[3], i);
  }
  return out;
}

std::vector<MeshTriangle> collect_mesh_triangles(std::span<const MeshPatch> patches, std::uint32_t n) {
  std::vector<MeshTriangle> triangles;
  // Returning here keeps the division for step from having a zero divisor.
  if (n == 0) return triangles;
  // Each patch yields 2·n·n triangles, so 10 patches at n = 4 need room for 320. The limit bounds
  // only the reservation.
  triangles.reserve(std::min<std::size_t>(patches.size() * 2 * n * n, kMaxMeshTriangles));
  const double step = 1.0 / n;
  for (const MeshPatch& patch : patches) {
    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::uint32_t j = 0; j < n; ++j) {
        // The upper bound of one square and the lower bound of the next are the same expression,
        // so neighbouring squares evaluate to the same points and leave no cracks.
        const double u0 = i * step, u1 = (i + 1) * step, v0 = j * step, v1 = (j + 1) * step;
        MeshVertex p00 = eval_mesh_patch(patch, u0, v0);
        MeshVertex p10 = eval_mesh_patch(patch, u1, v0);
        MeshVertex p01 = eval_mesh_patch(patch, u0, v1);
        MeshVertex p11 = eval_mesh_patch(patch, u1, v1);
        // Both triangles use the diagonal from p10 to p01. This one must copy its vertices because
        // the next line moves them away.
        triangles.push_back({p00, p10, p01});
        triangles.push_back({std::move(p10), std::move(p11), std::move(p01)});
      }
    }
  }
  return triangles;
}

std::vector<Node> emit_mesh_cells(PdfDocument* document, const MeshShading& mesh, double opacity,
                                  const ShadingCellContext& context) {
  std::vector<Node> nodes;
  if (context.cell_counter == nullptr) return nodes;
  std::uint64_t& counter = *context.cell_counter;
  // Testing the counter first keeps the unsigned subtraction from wrapping to a huge budget.
  const std::uint64_t budget =
      counter > kMeshCellsPerPage ? 0 : std::min(kMeshCellsPerCall, kMeshCellsPerPage - counter);
  const std::uint32_t n = std::clamp<std::uint32_t>(mesh.level, 1, kMaxMeshLevel);
  const PdfObject* space = mesh.color_space ? &*mesh.color_space : nullptr;
  const std::string page_text = std::to_string(context.page_number);
  const std::string source_id = "page:" + page_text + ":shading:" + context.shading_name;
  std::uint64_t emitted = 0;
  nodes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(budget, mesh.triangles.size() * n * n)));

  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const MeshTriangle& triangle = mesh.triangles[t];
    for (std::uint32_t i = 0; i < n; ++i) {
      // A triangle gives n·(n + 1) / 2 upward and n·(n - 1) / 2 downward cells, n·n together: 6 +
      // 3 = 9 for n = 3. Positions on the edge opposite a, where i + k + 1 = n, have no downward
      // cell.
      for (std::uint32_t k = 0; k + i < n; ++k) {
        // The upward sub-triangle of grid position (i, k), then the downward one beside it.
        for (int half = 0; half < 2; ++half) {
          if (half == 1 && i + k + 1 >= n) break;
          if (emitted >= budget || counter > kMeshCellsPerPage - 1) return nodes;
          // Upward cells use (i, k), (i + 1, k), (i, k + 1); downward ones use (i + 1, k), (i + 1,
          // k + 1), (i, k + 1).
          const MeshVertex p0 = grid_vertex(triangle, n, half == 0 ? i : i + 1, k);
          const MeshVertex p1 = grid_vertex(triangle, n, i + 1, half == 0 ? k : k + 1);
          const MeshVertex p2 = grid_vertex(triangle, n, i, k + 1);
          std::vector<double> color = blend3(p0.color, p1.color, p2.color, 1.0 / 3, 1.0 / 3, 1.0 / 3);
          // Counted before the function runs, so a cell whose evaluation fails still uses up
          // budget and a number, and ids may have gaps.
          ++counter;
          ++emitted;
          if (mesh.function) {
            // The vertices carry a parametric value here. It is averaged first and mapped to a
            // colour afterwards, so the cell follows the function rather than a blend of its end
            // colours.
            auto outputs = mesh.parsed_function ? evaluate_pdf_function(*mesh.parsed_function, color) : std::nullopt;
            if (!outputs) continue;
            color = std::move(*outputs);
          }
          PathNode node;
          // The cell number continues the page's count (for the first mesh of a page it is
          // the call's running number), so that two meshes on one page keep unique ids.
          node.id = context.id_prefix + "-" + page_text + "-" + std::to_string(t) + "-" + std::to_string(counter);
          append_point(node.d, 'M', p0);
          append_point(node.d, 'L', p1);
          append_point(node.d, 'L', p2);
          node.d += " Z";
          node.fill = PaintSolid{pdf_color_to_hex(document, space, color), opacity};
          node.stroke.paint = PaintNone{};
          node.stroke.width = 0;
          // The path keeps the mesh's own coordinates; placement on the page is left to this
          // transform.
          node.transform = context.transform;
          node.clip_id = context.clip_id;
          node.meta.kind = "mesh-triangle";
          node.meta.source_id = source_id;
          node.meta.blend_mode = context.blend_mode;
          node.meta.mask_id = context.mask_id;
          node.meta.shape_rendering = "crispEdges";
          node.meta.alpha_is_shape = context.alpha_is_shape;
          nodes.emplace_back(std::move(node));
        }
      }
    }
  }
  return nodes;
}

}  // namespace lq::pdf
