/*
 * Writes one SVG page as a mesh in five text formats. VTK and Gmsh start from svg_to_line_mesh,
 * which keeps open lines; OBJ, STL and PLY start from extrusion_contours, which keeps outlines
 * that can be given depth, and build walls and two caps from each. Apart from STL, which repeats
 * its coordinates, the formats refer to points by position, so the loops that write points and
 * those that write faces must visit the contours in the same order. VTK and PLY count from 0, Gmsh
 * and OBJ from 1.
 */
#include "reverse/cad/mesh_writers.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

namespace lq {

namespace {

CadContour default_square() { return {{0, 0}, {100, 0}, {100, 100}, {0, 100}}; }

CadContour rect_points(const SvgRect& r) {
  return {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
}

// VTK, Gmsh and PLY state their counts before the data, so the points are added up ahead of
// writing.
std::size_t point_count(const std::vector<CadContour>& lines) {
  std::size_t n = 0;
  for (const CadContour& line : lines) n += line.size();
  return n;
}

void put_point(OutBuffer& out, const CadPoint& p) {
  put_fixed(out, p.first, 4);
  out.put(' ');
  put_fixed(out, p.second, 4);
  out.put(" 0.0\n");
}

}  // namespace

Result<LineMesh> svg_to_line_mesh(std::string_view svg) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  LineMesh mesh;
  // Texts add nothing to the mesh. Outlines are stored without repeating their first point, and a
  // polyline's closed flag is not carried over.
  for (const SvgShape& shape : geometry.entities) {
    if (const auto* line = std::get_if<SvgLine>(&shape)) {
      mesh.polylines.push_back({{line->x1, line->y1}, {line->x2, line->y2}});
    } else if (const auto* rect = std::get_if<SvgRect>(&shape)) {
      mesh.polylines.push_back(rect_points(*rect));
    } else if (const auto* circle = std::get_if<SvgCircle>(&shape)) {
      mesh.polylines.push_back(circle_points(circle->cx, circle->cy, circle->r));
    } else if (const auto* poly = std::get_if<SvgPolyline>(&shape)) {
      if (poly->points.size() >= 2) mesh.polylines.push_back(poly->points);
    }
  }
  if (mesh.polylines.empty()) mesh.polylines.push_back(default_square());
  return mesh;
}

Status write_vtk(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const LineMesh mesh, svg_to_line_mesh(svg));
  const std::size_t points = point_count(mesh.polylines);
  out.put("# vtk DataFile Version 3.0\nlanternquill exported polygonal dataset\nASCII\nDATASET POLYDATA\nPOINTS ");
  out.put_u64(points);
  out.put(" float\n");
  for (const CadContour& line : mesh.polylines) {
    for (const CadPoint& p : line) put_point(out, p);
  }
  out.put("POLYGONS ");
  out.put_u64(mesh.polylines.size());
  out.put(' ');
  // This is the total of integers in the list below, one length per polygon plus its indices. The
  // default square gives "POLYGONS 1 5" and then "4 0 1 2 3".
  out.put_u64(points + mesh.polylines.size());
  out.put('\n');
  // Runs on across the contours, because the indices refer to the single point list above.
  std::size_t index = 0;
  for (const CadContour& line : mesh.polylines) {
    out.put_u64(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
      out.put(' ');
      out.put_u64(index++);
    }
    out.put('\n');
  }
  out.put("POINT_DATA ");
  out.put_u64(points);
  out.put("\nSCALARS elevation float 1\nLOOKUP_TABLE default\n");
  for (const CadContour& line : mesh.polylines) {
    for (const CadPoint& p : line) {
      // The mean of x and y, with negatives raised to 0: (30, 50) gives 40.0000 and (-10, 4) gives
      // 0.0000. The order must match POINTS, as values are matched to points by position.
      const double elevation = 0.5 * p.first + 0.5 * p.second;
      put_fixed(out, std::isnan(elevation) || elevation < 0 ? 0.0 : elevation, 4);
      out.put('\n');
    }
  }
  return out.status();
}

Status write_gmsh(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const LineMesh mesh, svg_to_line_mesh(svg));
  out.put("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n");
  out.put_u64(point_count(mesh.polylines));
  out.put('\n');
  std::size_t number = 1;
  std::size_t elements = 0;
  for (const CadContour& line : mesh.polylines) {
    for (const CadPoint& p : line) {
      out.put_u64(number++);
      out.put(' ');
      put_point(out, p);
    }
    // Has to agree with the element loop below: one line for two points, one triangle for three, k
    // - 2 triangles for more. A circle's 32 points make 30.
    if (line.size() == 2 || line.size() == 3) elements += 1;
    if (line.size() >= 4) elements += line.size() - 2;
  }
  out.put("$EndNodes\n$Elements\n");
  out.put_u64(elements);
  out.put('\n');
  std::size_t element = 1;
  std::size_t first = 1;
  const auto put_element = [&](int type, std::initializer_list<std::size_t> nodes) {
    out.put_u64(element++);
    // Type 1 is a line of two nodes and type 2 a triangle; the "2 1 1" after it is the tag count
    // and two tags.
    out.put(type == 1 ? " 1 2 1 1" : " 2 2 1 1");
    for (const std::size_t node : nodes) {
      out.put(' ');
      out.put_u64(node);
    }
    out.put('\n');
  };
  for (const CadContour& line : mesh.polylines) {
    const std::size_t k = line.size();
    if (k == 2) put_element(1, {first, first + 1});
    if (k == 3) put_element(2, {first, first + 1, first + 2});
    if (k >= 4) {
      // A fan around the contour's first node. The default square becomes (1, 2, 3) and (1, 3, 4).
      for (std::size_t i = 1; i + 1 < k; ++i) put_element(2, {first, first + i, first + i + 1});
    }
    first += k;
  }
  out.put("$EndElements\n");
  return out.status();
}

std::vector<CadContour> extrusion_contours(const SvgGeometry& geometry) {
  std::vector<CadContour> contours;
  for (const SvgShape& shape : geometry.entities) {
    if (const auto* rect = std::get_if<SvgRect>(&shape)) {
      contours.push_back(rect_points(*rect));
    } else if (const auto* circle = std::get_if<SvgCircle>(&shape)) {
      contours.push_back(circle_points(circle->cx, circle->cy, circle->r));
    } else if (const auto* poly = std::get_if<SvgPolyline>(&shape)) {
      // Fewer than three points enclose no area to extrude.
      if (poly->points.size() >= 3) contours.push_back(poly->points);
    }
  }
  // A page made only of lines also comes here, although svg_to_line_mesh would keep its lines.
  if (contours.empty()) contours.push_back(default_square());
  return contours;
}

namespace {

constexpr double kObjDepth = 10;
constexpr double kPlyDepth = 20;

// The mean of the corner points, not the centre of the area. An empty contour would divide by
// zero; those from extrusion_contours have at least three points.
CadPoint centroid(const CadContour& contour) {
  double sx = 0, sy = 0;
  for (const CadPoint& p : contour) sx += p.first, sy += p.second;
  const double n = static_cast<double>(contour.size());
  return {sx / n, sy / n};
}

void put_vertex(OutBuffer& out, double x, double y, double z) {
  put_fixed(out, x, 4);
  out.put(' ');
  put_fixed(out, y, 4);
  out.put(' ');
  put_fixed(out, z, 4);
}

void put_indices(OutBuffer& out, std::size_t a, std::size_t b, std::size_t c) {
  out.put_u64(a);
  out.put(' ');
  out.put_u64(b);
  out.put(' ');
  out.put_u64(c);
  out.put('\n');
}

}  // namespace

Status write_obj(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  const std::vector<CadContour> contours = extrusion_contours(geometry);
  out.put("# Wavefront OBJ extruded 3D model created by lanternquill\no ExtrudedSVG\n");
  for (const CadContour& contour : contours) {
    // Each contour's vertices go out as n at the bottom, n at the top, then the bottom and top
    // centres. The face loop computes its indices from exactly this layout.
    for (const double z : {0.0, kObjDepth}) {
      for (const CadPoint& p : contour) {
        out.put("v ");
        put_vertex(out, p.first, p.second, z);
        out.put('\n');
      }
    }
    const CadPoint c = centroid(contour);
    for (const double z : {0.0, kObjDepth}) {
      out.put("v ");
      put_vertex(out, c.first, c.second, z);
      out.put('\n');
    }
  }
  std::size_t b = 0;
  for (const CadContour& contour : contours) {
    const std::size_t n = contour.size();
    const auto bottom = [&](std::size_t i) { return b + 1 + i; };
    const auto top = [&](std::size_t i) { return b + 1 + n + i; };
    // For a first contour of four points the bottom is 1 to 4, the top 5 to 8, and the centres are
    // 9 and 10; the next contour then starts from b = 10.
    const std::size_t cb = b + 1 + 2 * n, ct = b + 2 + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      // Two triangles for the wall and one for each cap. With four points, i = 0 gives (1, 2, 6),
      // (1, 6, 5), (2, 1, 9) and (5, 6, 10); the bottom one runs backwards so that it faces away
      // from the top.
      for (const auto& face : {std::array{bottom(i), bottom(j), top(j)}, std::array{bottom(i), top(j), top(i)},
                               std::array{bottom(j), bottom(i), cb}, std::array{top(i), top(j), ct}}) {
        out.put("f ");
        put_indices(out, face[0], face[1], face[2]);
      }
    }
    b += 2 * n + 2;
  }
  return out.status();
}

void write_stl_facet(OutBuffer& out, const CadVertex& a, const CadVertex& b, const CadVertex& c) {
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  // The cross product of two edges, so the order of a, b and c decides which way the facet faces.
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length > 1e-9) {
    nx /= length, ny /= length, nz /= length;
  } else {
    // A triangle without area, such as one with repeated points, has no normal; a fixed one avoids
    // dividing by zero.
    nx = 0, ny = 0, nz = 1;
  }
  out.put("  facet normal ");
  put_fixed(out, nx, 6);
  out.put(' ');
  put_fixed(out, ny, 6);
  out.put(' ');
  put_fixed(out, nz, 6);
  out.put("\n    outer loop\n");
  for (const CadVertex* v : {&a, &b, &c}) {
    out.put("      vertex ");
    put_vertex(out, (*v)[0], (*v)[1], (*v)[2]);
    out.put('\n');
  }
  out.put("    endloop\n  endfacet\n");
}

Status write_stl(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  out.put("solid lanternquill_extrusion\n");
  for (const CadContour& contour : extrusion_contours(geometry)) {
    const std::size_t n = contour.size();
    const CadPoint c = centroid(contour);
    const CadVertex cb{c.first, c.second, 0}, ct{c.first, c.second, kObjDepth};
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const CadVertex bi{contour[i].first, contour[i].second, 0}, bj{contour[j].first, contour[j].second, 0};
      const CadVertex ti{bi[0], bi[1], kObjDepth}, tj{bj[0], bj[1], kObjDepth};
      // The same four triangles, in the same corner order, as in write_obj.
      write_stl_facet(out, bi, bj, tj);
      write_stl_facet(out, bi, tj, ti);
      write_stl_facet(out, bj, bi, cb);
      write_stl_facet(out, ti, tj, ct);
    }
    if (out.failed()) return out.status();
  }
  out.put("endsolid lanternquill_extrusion\n");
  return out.status();
}

Status write_ply(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  const std::vector<CadContour> contours = extrusion_contours(geometry);
  const std::size_t vertices = 2 * point_count(contours);
  std::size_t faces = 0;
  // Two caps of n - 2 triangles and n walls of two make 4n - 4, so a square has 12 faces. This
  // must match the loops that write them.
  for (const CadContour& contour : contours) faces += 4 * contour.size() - 4;
  out.put("ply\nformat ascii 1.0\ncomment Generated by lnquil\nelement vertex ");
  out.put_u64(vertices);
  out.put("\nproperty float x\nproperty float y\nproperty float z\nelement face ");
  out.put_u64(faces);
  out.put("\nproperty list uchar int vertex_indices\nend_header\n");
  for (const CadContour& contour : contours) {
    for (const double z : {0.0, kPlyDepth}) {
      for (const CadPoint& p : contour) {
        // Only this format negates y; OBJ and STL keep the SVG's direction.
        put_vertex(out, p.first, -p.second, z);
        out.put('\n');
      }
    }
  }
  std::size_t b = 0;
  for (const CadContour& contour : contours) {
    const std::size_t n = contour.size();
    const auto face = [&](std::size_t x, std::size_t y, std::size_t z) {
      out.put("3 ");
      put_indices(out, x, y, z);
    };
    // The caps are fans from the contour's first point, with no centre vertex. A first square
    // gives (0, 2, 1) and (0, 3, 2) below, and (4, 5, 6) and (4, 6, 7) above.
    for (std::size_t k = 1; k + 1 < n; ++k) face(b, b + k + 1, b + k);
    for (std::size_t k = 1; k + 1 < n; ++k) face(b + n, b + n + k, b + n + k + 1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      face(b + i, b + j, b + n + j);
      face(b + i, b + n + j, b + n + i);
    }
    // Only 2n here, against 2n + 2 in write_obj, because no centres were written.
    b += 2 * n;
  }
  return out.status();
}

}  // namespace lq
