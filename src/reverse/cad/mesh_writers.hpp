// The mesh writers of the reverse conversion: line meshes as VTK legacy polygon data and
// Gmsh 2.2 meshes, and outlines extruded into prisms as Wavefront OBJ, ASCII PLY and ASCII
// STL. Each takes one page's SVG text and appends one complete file to the stream; a
// geometry error is returned before anything is written.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "reverse/cad/cad_geometry.hpp"

namespace lq {

// Every polyline owns its points; numbered in one run, polyline after polyline.
struct LineMesh {
  std::vector<CadContour> polylines;
};

Result<LineMesh> svg_to_line_mesh(std::string_view svg);
Status write_vtk(std::string_view svg, OutBuffer& out);
Status write_gmsh(std::string_view svg, OutBuffer& out);

// Rects, circles (32 points) and polylines of three or more points, in document order; the
// 100 by 100 square when there are none.
std::vector<CadContour> extrusion_contours(const SvgGeometry& geometry);

using CadVertex = std::array<double, 3>;
void write_stl_facet(OutBuffer& out, const CadVertex& a, const CadVertex& b, const CadVertex& c);

Status write_obj(std::string_view svg, OutBuffer& out);
Status write_ply(std::string_view svg, OutBuffer& out);
Status write_stl(std::string_view svg, OutBuffer& out);

}  // namespace lq
