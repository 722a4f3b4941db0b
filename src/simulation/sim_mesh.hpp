// The format-free simulation mesh that every mesh reader builds, and its renderer: one page
// of filled and stroked cells on a dark background, coloured from a scalar field through a
// fixed 16-colour map, with a vertical colour bar when the field has a usable range.
// cell_edges turns one cell given as a VTK cell type number into the cells the renderer
// draws: the outline polygon of a 2-D cell, the edges of a 3-D cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/converter.hpp"
#include "core/page_sink.hpp"
#include "simulation/mesh_tables.hpp"

namespace lq {

struct Mesh {
  MeshCells cells;
  std::string name;
  MeshPointTable points;
  std::vector<std::string> warnings;
};

// Draws the mesh as page 1 into the sink; success carries the mesh's warnings followed by
// the renderer's own.
ConvertResult render_mesh(Mesh mesh, PageSink& sink);

// The drawable cells of one VTK cell; every produced cell carries a copy of `scalar`.
MeshCells cell_edges(std::uint64_t cell_type, std::span<const std::uint64_t> ids, std::optional<double> scalar);
// The same, appending to `out`, for readers that build long cell lists.
void append_cell_edges(MeshCells& out, std::uint64_t cell_type, std::span<const std::uint64_t> ids,
                       std::optional<double> scalar);
// When the cell expansion keeps a cell of this type and `id_count` ids as one cell of all its
// ids: 0 when it is kept as a plain cell, its type when it is held whole (only while the table
// holds 3-D cells whole); none when the expansion makes other cells of it, or none at all.
std::optional<std::uint8_t> cell_kept_as_is(std::uint64_t cell_type, std::size_t id_count, bool solids_whole);
// The same for a run of cells of one type without values, `per_cell` ids each: as many
// calls of append_cell_edges, made in bulk where the cells are kept as they are.
void append_cell_run(MeshCells& out, std::uint64_t cell_type, std::span<const std::uint64_t> ids, std::size_t per_cell);
// The number of faces of `corners` corners (3 or 4) of a 3-D cell held whole of the given
// VTK type (0 for other types).
std::size_t solid_face_count(std::uint8_t cell_type, std::size_t corners);
// The number of cells cell_edges makes for a cell, so that readers can test their caps first.
std::size_t cell_edge_count(std::uint64_t cell_type, std::size_t id_count);
// The number of node ids those cells hold together, so that readers can size their tables.
std::size_t cell_edge_id_count(std::uint64_t cell_type, std::size_t id_count);

// The cells of one VTK cell as the VTK readers draw it: a triangle strip of three or more
// ids becomes its triangles (every other one turned back to keep the winding), a poly-line
// of two or more ids its segments, and every other cell goes through cell_edges.
void append_vtk_cell(MeshCells& out, std::uint64_t cell_type, std::span<const std::uint64_t> ids,
                     std::optional<double> scalar);
std::size_t vtk_cell_count(std::uint64_t cell_type, std::size_t id_count);

// The positions of the depths from the smallest up, equal ones in their order: the order a
// stable sort by depth gives, in which the renderer draws faces back to front.
std::vector<std::uint32_t> depth_order(std::span<const double> depth);

// The colour map index (0 to 15) of a value in the range [m0, m1], and the map's colours.
std::size_t scalar_color_index(double value, double m0, double m1);
const char* scalar_map_color(std::size_t index);
// A value as the colour bar labels it: two-decimal mantissa, "e" and the plain exponent.
std::string format_colorbar_value(double value);

}  // namespace lq
