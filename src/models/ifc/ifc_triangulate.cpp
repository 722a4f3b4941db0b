// Conservative polygon triangulation for IFC faces and profile outlines: only simple,
// planar, non-degenerate polygons are triangulated (a fan when convex, ear clipping up to
// 256 vertices otherwise); every pairwise test is paid from one budget per conversion.
#include <cmath>
#include <numeric>

#include "models/ifc/ifc_model.hpp"

namespace lq {

namespace {

// A polygon of n vertices costs n(n-3)/2 pair tests before anything else. At 4096 vertices that is
// 8382464, so two such faces fit and a third does not.
constexpr std::uint64_t kIfcEdgeChecks = 20000000;
constexpr std::size_t kIfcEarClipVertices = 256;

struct IfcQ {
  double x, y;
};
// Twice the signed area of the triangle spanned by u and v, positive when v lies counterclockwise
// from u.
double cross2(IfcQ u, IfcQ v) { return u.x * v.y - u.y * v.x; }
IfcQ sub2(IfcQ a, IfcQ b) { return {a.x - b.x, a.y - b.y}; }

// h is 1 or -1 and turns either winding into counterclockwise. Points on the border, or outside it
// by no more than t, count as inside.
bool point_in_ifc_triangle(IfcQ p, IfcQ a, IfcQ b, IfcQ c, double h, double t) {
  return h * cross2(sub2(b, a), sub2(p, a)) >= -t && h * cross2(sub2(c, b), sub2(p, b)) >= -t &&
         h * cross2(sub2(a, c), sub2(p, c)) >= -t;
}

bool within_box(IfcQ p, IfcQ a, IfcQ b, double pad) {
  return p.x >= std::min(a.x, b.x) - pad && p.x <= std::max(a.x, b.x) + pad && p.y >= std::min(a.y, b.y) - pad &&
         p.y <= std::max(a.y, b.y) + pad;
}

// t is a tolerance on areas, hence t * t for products and its square root for lengths. For
// (0,0)-(2,2) against (0,2)-(2,0) both products are -16, a proper crossing. The second test
// catches touching and overlapping edges, where an end lies on the other edge's line and within
// its box.
bool edges_meet(IfcQ a, IfcQ b, IfcQ c, IfcQ d, double t) {
  const double d1 = cross2(sub2(b, a), sub2(c, a)), d2 = cross2(sub2(b, a), sub2(d, a));
  const double d3 = cross2(sub2(d, c), sub2(a, c)), d4 = cross2(sub2(d, c), sub2(b, c));
  if (d1 * d2 < -t * t && d3 * d4 < -t * t) return true;
  const double pad = std::sqrt(t);
  return (std::fabs(d1) <= t && within_box(c, a, b, pad)) || (std::fabs(d2) <= t && within_box(d, a, b, pad)) ||
         (std::fabs(d3) <= t && within_box(a, c, d, pad)) || (std::fabs(d4) <= t && within_box(b, c, d, pad));
}

}  // namespace

// The counter runs upward and belongs to the caller, who passes the same one for each face. The
// first test keeps the increment from wrapping to 0.
Status count_ifc_edge_check(std::uint64_t& budget) {
  if (budget == UINT64_MAX) return ConvertError::limit("IFC polygon edge-check count overflowed");
  if (budget++ >= kIfcEdgeChecks) return ConvertError::limit("IFC polygon validation exceeds 20000000 edge checks");
  return {};
}

// An empty optional means the polygon was refused; an error means the budget ran out. Indices are
// one-based and not range-checked here, so they must already be valid, as those from
// map_ifc_pn_index are for its point_count. Triangles carry the given indices and keep the
// polygon's winding.
Result<std::optional<IfcTriangles>> ifc_face_polygons(const std::vector<std::uint64_t>& indices,
                                                      const std::vector<IfcPoint>& points, std::uint64_t& budget) {
  using Out = std::optional<IfcTriangles>;
  const std::size_t n = indices.size();
  if (n < 3) return Out();
  std::vector<IfcPoint> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = points[indices[i] - 1];
  // Sums cross products taken relative to the first vertex, which limits rounding loss far from
  // the origin. The length is twice the area: 2 for a unit square.
  double nx = 0, ny = 0, nz = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const IfcPoint& a = p[i];
    const IfcPoint& b = p[(i + 1) % n];
    const double ax = a[0] - p[0][0], ay = a[1] - p[0][1], az = a[2] - p[0][2];
    const double bx = b[0] - p[0][0], by = b[1] - p[0][1], bz = b[2] - p[0][2];
    nx += ay * bz - az * by, ny += az * bx - ax * bz, nz += ax * by - ay * bx;
  }
  const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!std::isfinite(nl) || nl <= 1e-12) return Out();
  nx /= nl, ny /= nl, nz /= nl;
  // Starting at 1 keeps the tolerances from shrinking with small faces. With s = 10, t is 1e-10
  // and the allowed distance from the plane is 1e-7.
  double s = 1;
  for (const IfcPoint& q : p) {
    const double d = std::sqrt((q[0] - p[0][0]) * (q[0] - p[0][0]) + (q[1] - p[0][1]) * (q[1] - p[0][1]) +
                               (q[2] - p[0][2]) * (q[2] - p[0][2]));
    if (d > s) s = d;
  }
  const double t = 1e-12 * s * s;
  for (const IfcPoint& q : p) {
    if (std::fabs(nx * (q[0] - p[0][0]) + ny * (q[1] - p[0][1]) + nz * (q[2] - p[0][2])) > 1e-8 * s) return Out();
  }
  std::vector<IfcQ> q(n);
  const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  for (std::size_t i = 0; i < n; ++i) {
    // Drops the axis along which the normal is largest, so the projection cannot collapse to a
    // line.
    if (ax >= ay && ax >= az) {
      q[i] = {p[i][1], p[i][2]};
    } else if (ay >= az) {
      q[i] = {p[i][0], p[i][2]};
    } else {
      q[i] = {p[i][0], p[i][1]};
    }
  }
  double area = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) area += cross2(sub2(q[i], q[0]), sub2(q[i + 1], q[0]));
  if (!std::isfinite(area) || std::fabs(area) <= t) return Out();
  // Projection may mirror the polygon: a face with normal +y becomes clockwise in x and z, so h is
  // -1.
  const double h = area > 0 ? 1 : -1;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      // The first and last edges share vertex 0 and would always be reported as meeting.
      if (i == 0 && j == n - 1) continue;
      LQ_TRY(count_ifc_edge_check(budget));
      if (edges_meet(q[i], q[(i + 1) % n], q[j], q[(j + 1) % n], t)) return Out();
    }
  }
  bool concave = false;
  for (std::size_t i = 1; i <= n && !concave; ++i) {
    LQ_TRY(count_ifc_edge_check(budget));
    // Collinear corners pass as convex because only a turn beyond -t counts.
    if (h * cross2(sub2(q[i % n], q[i - 1]), sub2(q[(i + 1) % n], q[i - 1])) < -t) concave = true;
  }
  IfcTriangles out;
  if (!concave) {
    for (std::size_t k = 1; k + 1 < n; ++k) out.push_back({indices[0], indices[k], indices[k + 1]});
    return Out(std::move(out));
  }
  if (n > kIfcEarClipVertices) return Out();
  std::vector<std::size_t> l(n);
  std::iota(l.begin(), l.end(), 0);
  while (l.size() > 3) {
    bool clipped = false;
    for (std::size_t j = 0; j < l.size() && !clipped; ++j) {
      const std::size_t prev = l[(j + l.size() - 1) % l.size()], cur = l[j], next = l[(j + 1) % l.size()];
      // Flat and reflex corners cannot be ears; the negated form also refuses NaN.
      if (!(h * cross2(sub2(q[cur], q[prev]), sub2(q[next], q[prev])) > t)) continue;
      bool ear = true;
      for (std::size_t x : l) {
        if (x == prev || x == cur || x == next) continue;
        LQ_TRY(count_ifc_edge_check(budget));
        if (point_in_ifc_triangle(q[x], q[prev], q[cur], q[next], h, t)) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      out.push_back({indices[prev], indices[cur], indices[next]});
      l.erase(l.begin() + static_cast<std::ptrdiff_t>(j));
      clipped = true;
    }
    // Without an ear the loop would not end, so the triangles gathered so far are discarded.
    if (!clipped) return Out();
  }
  out.push_back({indices[l[0]], indices[l[1]], indices[l[2]]});
  return Out(std::move(out));
}

Result<std::vector<std::uint64_t>> map_ifc_pn_index(const std::vector<std::uint64_t>& indices,
                                                    const std::optional<std::vector<std::uint64_t>>& pn_index,
                                                    std::uint64_t point_count) {
  if (indices.size() > 4096) return ConvertError::limit("IFC polygon face exceeds 4096 vertices");
  std::vector<std::uint64_t> out;
  out.reserve(indices.size());
  for (std::uint64_t i : indices) {
    // Must precede the lookup, where i - 1 would wrap around.
    if (i == 0) return ConvertError::invalid("IFC polygon index uses zero; IFC point indices are one-based");
    if (pn_index) {
      if (i > pn_index->size()) return ConvertError::invalid("IFC PnIndex is shorter than a polygon coordinate index");
      // With a PnIndex of {5, 6, 9}, the face {1, 3} becomes {5, 9}. The range test that follows
      // applies to the mapped value.
      i = (*pn_index)[i - 1];
    }
    if (i < 1 || i > point_count) return ConvertError::invalid("IFC polygon index is outside its Cartesian point list");
    out.push_back(i);
  }
  return out;
}

}  // namespace lq
