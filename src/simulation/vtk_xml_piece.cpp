// VTK XML piece geometry: the points of the five dataset types, the cells of structured
// extents, poly-data sections and unstructured grids, and the extent helpers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "simulation/vtk_xml.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kPiecePoints = 1000000;
// Cells read per piece, and drawn cells kept per mesh: past those the cell table keeps an
// even sample, of which the renderer draws at most two million.
constexpr std::uint64_t kPieceCells = 4000000;
constexpr std::size_t kPiecePrimitives = 5000000;
// Drawn cells of a structured extent, which a short file declares: they are generated, not read.
constexpr std::uint64_t kStructuredPrimitives = 2000000;
// Cells of up to this many ids are shifted on the stack.
constexpr std::size_t kInlineIds = 16;

std::optional<std::int64_t> parse_i64(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (negative) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - value);
  }
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Appends one cell of the piece's local indices, shifted by the piece offset, as what `kind`
// says it is (a face of a 3-D cell, a 3-D cell held whole or a plain cell).
Status push_vtk_xml_cell(Mesh& mesh, std::uint64_t point_count, std::uint64_t offset,
                         std::span<const std::uint64_t> indices, std::optional<double> scalar,
                         const MeshCellView& kind = {}) {
  // One index is a vertex cell's point; none is no cell.
  if (indices.empty()) return {};
  std::uint64_t ids[kInlineIds];
  std::vector<std::uint64_t> long_ids;
  std::uint64_t* out = ids;
  if (indices.size() > kInlineIds) {
    long_ids.resize(indices.size());
    out = long_ids.data();
  }
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::uint64_t index = indices[i];
    if (index >= point_count) {
      return ConvertError::invalid("VTK XML cell refers to point " + std::to_string(index) + ", but its Piece has " +
                                   std::to_string(point_count) + " points");
    }
    out[i] = offset + index;
  }
  const std::span<const std::uint64_t> shifted(out, indices.size());
  mesh.cells.push_view(MeshCellView{shifted, scalar, kind.solid_face, kind.opens_solid, kind.whole_solid});
  return {};
}

// The drawable cells of one VTK cell, pushed one by one.
Status push_expanded(Mesh& mesh, std::uint64_t point_count, std::uint64_t offset, std::uint64_t type,
                     std::span<const std::uint64_t> ids, std::optional<double> scalar, MeshCells& scratch) {
  scratch.clear();
  append_vtk_cell(scratch, type, ids, scalar);
  for (const MeshCellView cell : scratch) {
    if (Status status = push_vtk_xml_cell(mesh, point_count, offset, cell.node_ids, cell.scalar, cell); !status) {
      return status;
    }
  }
  return {};
}

bool is_structured(std::string_view type) {
  return type == "ImageData" || type == "RectilinearGrid" || type == "StructuredGrid";
}

}  // namespace

Result<std::array<std::uint64_t, 3>> extent_dimensions(const VtkExtent& e) {
  std::array<std::uint64_t, 3> n{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::int64_t lo = e[axis * 2], hi = e[axis * 2 + 1];
    const std::optional<std::int64_t> diff = checked_sub<std::int64_t>(hi, lo);
    if (!diff || *diff < 0 || *diff == std::numeric_limits<std::int64_t>::max()) {
      return ConvertError::invalid("VTK XML ImageData Extent is empty or invalid");
    }
    n[axis] = static_cast<std::uint64_t>(*diff) + 1;
  }
  const std::optional<std::uint64_t> xy = checked_mul(n[0], n[1]);
  const std::optional<std::uint64_t> xyz = xy ? checked_mul(*xy, n[2]) : std::nullopt;
  if (!xyz) return ConvertError::limit("VTK XML ImageData point count overflowed");
  if (*xyz > kPiecePoints) return ConvertError::limit("VTK XML ImageData exceeds 1000000 points");
  return n;
}

Result<VtkExtent> parse_vtk_extent(std::string_view text, std::string_view label) {
  std::vector<std::int64_t> values;
  for (const std::string_view token : split_number_list(text)) {
    const std::optional<std::int64_t> v = parse_i64(token);
    if (!v) {
      return ConvertError::invalid("invalid VTK XML " + std::string(label) + " value '" + std::string(token) + "'");
    }
    values.push_back(*v);
  }
  if (values.size() != 6) return ConvertError::invalid("VTK XML " + std::string(label) + " must contain six integers");
  VtkExtent extent{};
  for (std::size_t i = 0; i < 6; ++i) extent[i] = values[i];
  Result<std::array<std::uint64_t, 3>> dims = extent_dimensions(extent);
  if (!dims) return std::move(dims).error();
  return extent;
}

Result<std::vector<double>> image_data_points(const VtkExtent& extent, const VtkImageGeometry& g) {
  Result<std::array<std::uint64_t, 3>> dims = extent_dimensions(extent);
  if (!dims) return std::move(dims).error();
  const auto [nx, ny, nz] = *dims;
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(nx * ny * nz * 3));
  const auto& d = g.direction;
  for (std::uint64_t k = 0; k < nz; ++k) {
    for (std::uint64_t j = 0; j < ny; ++j) {
      for (std::uint64_t i = 0; i < nx; ++i) {
        const double u = (static_cast<double>(i) + static_cast<double>(extent[0])) * g.spacing[0];
        const double v = (static_cast<double>(j) + static_cast<double>(extent[2])) * g.spacing[1];
        const double w = (static_cast<double>(k) + static_cast<double>(extent[4])) * g.spacing[2];
        for (std::size_t row = 0; row < 3; ++row) {
          const double c = ((d[row * 3] * u + d[row * 3 + 1] * v) + d[row * 3 + 2] * w) + g.origin[row];
          if (!std::isfinite(c)) {
            return ConvertError::invalid("VTK XML ImageData coordinate is outside the supported range");
          }
          out.push_back(c);
        }
      }
    }
  }
  return out;
}

namespace {

// The point counts of a structured piece along each axis, after its Extent is checked
// against the WholeExtent (the image geometry's when there is one).
Result<std::array<std::uint64_t, 3>> structured_dimensions(const VtkXmlPiece& piece, const std::string& type,
                                                           const std::optional<VtkImageGeometry>& geometry,
                                                           std::optional<VtkExtent> whole_extent) {
  if (!piece.extent) return ConvertError::invalid("VTK XML " + type + " Piece is missing Extent");
  if (geometry) whole_extent = geometry->whole_extent;
  if (!whole_extent) return ConvertError::invalid("VTK XML " + type + " is missing WholeExtent");
  const VtkExtent& e = *piece.extent;
  const VtkExtent& w = *whole_extent;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (w[axis * 2] > e[axis * 2] || e[axis * 2 + 1] > w[axis * 2 + 1]) {
      return ConvertError::invalid("VTK XML " + type + " Piece Extent exceeds WholeExtent");
    }
  }
  return extent_dimensions(e);
}

// The x, y, z triples of a piece's points: computed from the image geometry, crossed from
// the rectilinear coordinates, or the Points array as read.
Result<std::vector<double>> piece_coordinates(VtkXmlPiece& piece, const std::string& type,
                                              const std::array<std::uint64_t, 3>& dims,
                                              const std::optional<VtkImageGeometry>& geometry) {
  if (type == "ImageData") {
    if (!geometry) return ConvertError::invalid("VTK XML ImageData has no image geometry");
    return image_data_points(*piece.extent, *geometry);
  }
  if (type == "RectilinearGrid") {
    if (piece.coordinates.size() != 3 || piece.coordinates[0].size() != dims[0] ||
        piece.coordinates[1].size() != dims[1] || piece.coordinates[2].size() != dims[2]) {
      return ConvertError::invalid("VTK XML RectilinearGrid Coordinates do not match its Piece Extent");
    }
    std::vector<double> flat;
    flat.reserve(static_cast<std::size_t>(dims[0] * dims[1] * dims[2] * 3));
    for (std::uint64_t k = 0; k < dims[2]; ++k) {
      for (std::uint64_t j = 0; j < dims[1]; ++j) {
        for (std::uint64_t i = 0; i < dims[0]; ++i) {
          flat.push_back(piece.coordinates[0][i]);
          flat.push_back(piece.coordinates[1][j]);
          flat.push_back(piece.coordinates[2][k]);
        }
      }
    }
    return flat;
  }
  if (!piece.points) return ConvertError::invalid("VTK XML Piece is missing Points");
  return std::move(*piece.points);
}

// Checks the point count of a piece and appends its points from index `offset` on (the
// mesh's point count); returns the piece's point count.
Result<std::uint64_t> add_piece_points(const VtkXmlPiece& piece, const std::string& type, bool structured,
                                       const std::array<std::uint64_t, 3>& dims, const std::vector<double>& flat,
                                       std::uint64_t offset, Mesh& mesh) {
  if (flat.size() % 3 != 0) return ConvertError::invalid("VTK XML Points array length is not divisible by three");
  const std::uint64_t n = flat.size() / 3;
  if (structured && n != dims[0] * dims[1] * dims[2]) {
    return ConvertError::invalid("VTK XML " + type + " point count does not match its Piece Extent");
  }
  if (n > kPiecePoints || (piece.number_of_points && *piece.number_of_points != n)) {
    return ConvertError::limit("VTK XML point count does not match its declaration or exceeds 1000000");
  }
  if (offset + n > kPiecePoints) return ConvertError::limit("VTK XML mesh exceeds 1000000 total points");
  if (piece.point_scalars && piece.point_scalars->size() != n) {
    return ConvertError::invalid("VTK XML point scalar count does not match NumberOfPoints");
  }
  mesh.points.reserve(static_cast<std::size_t>(offset + n));
  for (std::uint64_t i = 0; i < n; ++i) {
    MeshPoint point{flat[i * 3], flat[i * 3 + 1], std::nullopt, flat[i * 3 + 2]};
    if (piece.point_scalars) point.scalar = (*piece.point_scalars)[i];
    mesh.points.emplace(offset + i, point);
  }
  return n;
}

// Where the cells of one piece go: the mesh, the piece's point count and the index of its
// first point in the mesh, and the scratch list of expanded cells.
struct PieceCells {
  VtkXmlPiece& piece;
  Mesh& mesh;
  std::uint64_t points;
  std::uint64_t offset;
  MeshCells scratch;
  bool only_piece = false;

  std::optional<double> scalar(std::uint64_t i) const {
    if (piece.cell_scalars && i < piece.cell_scalars->size()) return (*piece.cell_scalars)[i];
    return std::nullopt;
  }
  Status push(std::span<const std::uint64_t> ids, std::optional<double> value) {
    return push_vtk_xml_cell(mesh, points, offset, ids, value);
  }
  Status expand(std::uint64_t type, std::span<const std::uint64_t> ids, std::optional<double> value) {
    return push_expanded(mesh, points, offset, type, ids, value, scratch);
  }
};

// The lines, quads or hexahedra between neighbouring points of a structured extent, one
// dimension per axis that has two points or more.
Status add_structured_cells(PieceCells& out, const std::string& type, const std::array<std::uint64_t, 3>& dims) {
  const VtkXmlPiece& piece = out.piece;
  std::vector<std::size_t> active;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (dims[axis] >= 2) active.push_back(axis);
  }
  std::uint64_t cells = 0;
  if (!active.empty()) {
    cells = std::max<std::uint64_t>(dims[0] - 1, 1) * std::max<std::uint64_t>(dims[1] - 1, 1) *
            std::max<std::uint64_t>(dims[2] - 1, 1);
  }
  if (active.size() == 3 && 12 * cells > kStructuredPrimitives) {
    return ConvertError::limit("VTK XML ImageData exceeds 2000000 rendered primitives");
  }
  if (piece.cell_scalars && piece.cell_scalars->size() != cells) {
    return ConvertError::invalid("VTK XML " + type + " cell scalar count does not match its Extent");
  }
  if (piece.number_of_cells && *piece.number_of_cells != cells) {
    return ConvertError::invalid("VTK XML " + type + " piece counts do not match its Extent");
  }
  if (active.empty()) return {};
  const auto index = [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) { return i + dims[0] * (j + dims[1] * k); };
  const std::array<std::uint64_t, 3> step = {1, dims[0], dims[0] * dims[1]};
  const std::uint64_t ci = std::max<std::uint64_t>(dims[0] - 1, 1), cj = std::max<std::uint64_t>(dims[1] - 1, 1),
                      ck = std::max<std::uint64_t>(dims[2] - 1, 1);
  std::uint64_t number = 0;
  for (std::uint64_t k = 0; k < ck; ++k) {
    for (std::uint64_t j = 0; j < cj; ++j) {
      for (std::uint64_t i = 0; i < ci; ++i, ++number) {
        const std::uint64_t c = index(i, j, k);
        std::vector<std::uint64_t> ids;
        std::uint64_t cell_type = 3;
        if (active.size() == 1) {
          ids = {c, c + step[active[0]]};
        } else if (active.size() == 2) {
          const std::uint64_t a = step[active[0]], b = step[active[1]];
          ids = {c, c + a, c + a + b, c + b};
          cell_type = 9;
        } else {
          ids = {index(i, j, k),     index(i + 1, j, k),     index(i + 1, j + 1, k),     index(i, j + 1, k),
                 index(i, j, k + 1), index(i + 1, j, k + 1), index(i + 1, j + 1, k + 1), index(i, j + 1, k + 1)};
          cell_type = 12;
        }
        if (Status status = out.expand(cell_type, ids, out.scalar(number)); !status) return status;
      }
    }
  }
  return {};
}

// One of the Verts, Lines, Polys and Strips sections of a PolyData piece; `running` counts
// the piece's cells across its sections.
Status add_poly_section(PieceCells& out, const std::string& section, std::uint64_t& running) {
  const VtkXmlPiece& piece = out.piece;
  const auto conn_it = piece.poly_connectivity.find(section);
  const auto off_it = piece.poly_offsets.find(section);
  const std::vector<std::uint64_t> none;
  const std::vector<std::uint64_t>& conn = conn_it == piece.poly_connectivity.end() ? none : conn_it->second;
  const std::vector<std::uint64_t>& offs = off_it == piece.poly_offsets.end() ? none : off_it->second;
  const auto declared_it = piece.poly_counts.find("NumberOf" + section);
  const bool has_declared = declared_it != piece.poly_counts.end();
  const std::uint64_t declared = has_declared ? declared_it->second : 0;
  if (conn.empty() && offs.empty()) {
    if (has_declared && declared != 0) {
      return ConvertError::invalid("VTK XML " + section + " is missing its connectivity arrays");
    }
    return {};
  }
  if (off_it == piece.poly_offsets.end() && !conn.empty()) {
    return ConvertError::invalid("VTK XML " + section + " arrays do not match the Piece declaration");
  }
  if (offs.size() > kPieceCells) {
    return ConvertError::limit("VTK XML " + section + " cell count exceeds " + std::to_string(kPieceCells));
  }
  if (conn.empty() != offs.empty() || (has_declared && declared != offs.size())) {
    return ConvertError::invalid("VTK XML " + section + " arrays do not match the Piece declaration");
  }
  std::uint64_t previous = 0;
  for (const std::uint64_t end : offs) {
    if (end < previous || end > conn.size()) {
      return ConvertError::invalid("VTK XML " + section + " offsets are invalid");
    }
    const std::span<const std::uint64_t> ids(conn.data() + previous, static_cast<std::size_t>(end - previous));
    const std::optional<double> scalar = out.scalar(running);
    Status status;
    if (section == "Lines") {
      for (std::size_t k = 0; k + 1 < ids.size() && status; ++k) status = out.push(ids.subspan(k, 2), scalar);
    } else if (section == "Strips" && ids.size() >= 3) {
      status = out.expand(6, ids, scalar);
    } else if (section == "Verts") {
      status = out.expand(2, ids, scalar);
    } else {
      status = out.push(ids, scalar);
    }
    if (!status) return status;
    previous = end;
    ++running;
    if (running > kPieceCells) {
      return ConvertError::limit("VTK XML PolyData cell count exceeds " + std::to_string(kPieceCells));
    }
  }
  if (previous != conn.size()) {
    return ConvertError::invalid("VTK XML " + section + " connectivity has trailing indices");
  }
  return {};
}

Status add_poly_data_cells(PieceCells& out) {
  std::uint64_t running = 0;
  for (const char* section_name : {"Verts", "Lines", "Polys", "Strips"}) {
    if (Status status = add_poly_section(out, section_name, running); !status) return status;
  }
  if (out.piece.cell_scalars && out.piece.cell_scalars->size() != running) {
    return ConvertError::invalid("VTK XML PolyData cell scalar count does not match its cells");
  }
  return {};
}

// A piece whose cells are all kept as they are, in runs of one type and size, that is the
// whole table: its connectivity becomes the table's ids, run by run, as the runs would join
// it one after another. False, with nothing done, when a cell is made into other cells or is
// at fault: the cell loop then reads the piece and names the fault.
bool adopt_piece_runs(PieceCells& out) {
  VtkXmlPiece& piece = out.piece;
  const std::vector<std::uint64_t>& conn = *piece.connectivity;
  const std::vector<std::uint64_t>& offs = *piece.offsets;
  const std::vector<std::uint64_t>& types = *piece.types;
  const bool whole = out.scratch.solids_whole();
  // The largest index, when the reader noted it, stands for every run's.
  const std::optional<std::uint64_t> high = piece.connectivity_high;
  if (high && *high >= out.points) return false;
  std::vector<MeshCells::Run> runs;
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < offs.size();) {
    if (offs[i] < previous || offs[i] > conn.size() || offs[i] == previous) return false;
    const std::uint64_t type = types[i];
    const auto n = static_cast<std::size_t>(offs[i] - previous);
    const bool split = (type == 6 && n >= 3) || (type == 4 && n >= 2);
    const std::optional<std::uint8_t> kept = split ? std::nullopt : cell_kept_as_is(type, n, whole);
    if (!kept) return false;
    std::size_t j = i + 1;
    std::uint64_t end = offs[i];
    while (j < offs.size() && types[j] == type && offs[j] >= end && offs[j] <= conn.size() && offs[j] - end == n) {
      end = offs[j];
      ++j;
    }
    if (!high) {
      std::uint64_t highest = 0;
      for (std::size_t k = static_cast<std::size_t>(previous); k < end; ++k) highest = std::max(highest, conn[k]);
      if (highest >= out.points) return false;
    }
    runs.push_back({j - i, n, *kept});
    previous = end;
    i = j;
  }
  if (previous != conn.size()) return false;
  out.mesh.cells.adopt_runs(std::move(*piece.connectivity), runs);
  return true;
}

Status add_unstructured_cells(PieceCells& out) {
  VtkXmlPiece& piece = out.piece;
  if (!piece.connectivity) return ConvertError::invalid("VTK XML UnstructuredGrid is missing connectivity");
  if (!piece.offsets) return ConvertError::invalid("VTK XML UnstructuredGrid is missing offsets");
  if (!piece.types) return ConvertError::invalid("VTK XML UnstructuredGrid is missing cell types");
  const std::vector<std::uint64_t>& conn = *piece.connectivity;
  const std::vector<std::uint64_t>& offs = *piece.offsets;
  const std::vector<std::uint64_t>& types = *piece.types;
  if (offs.size() > kPieceCells) {
    return ConvertError::limit("VTK XML cell count exceeds " + std::to_string(kPieceCells));
  }
  if (types.size() != offs.size() || (piece.number_of_cells && *piece.number_of_cells != offs.size())) {
    return ConvertError::invalid("VTK XML cell arrays do not match NumberOfCells");
  }
  if (piece.cell_scalars && piece.cell_scalars->size() != offs.size()) {
    return ConvertError::invalid("VTK XML cell scalar count does not match NumberOfCells");
  }
  if (out.only_piece && out.mesh.cells.empty()) {
    // Cells that cannot reach the sampling budget: the 3-D ones are held whole.
    // Counted run by run: cells of one type and size draw as many cells each.
    std::uint64_t drawn = 0, previous = 0;
    for (std::size_t i = 0; i < offs.size() && offs[i] >= previous && offs[i] <= conn.size();) {
      const std::uint64_t n = offs[i] - previous;
      std::size_t j = i + 1;
      while (j < offs.size() && types[j] == types[i] && offs[j] >= offs[j - 1] && offs[j] <= conn.size() &&
             offs[j] - offs[j - 1] == n) {
        ++j;
      }
      drawn += vtk_cell_count(types[i], static_cast<std::size_t>(n)) * (j - i);
      previous = offs[j - 1];
      i = j;
    }
    if (drawn < kPiecePrimitives) {
      out.mesh.cells.keep_solids_whole();
      out.scratch.keep_solids_whole();
    }
  }
  if (!piece.cell_scalars && out.offset == 0 && out.mesh.cells.empty() && adopt_piece_runs(out)) return {};
  // Room for one drawn cell per cell and every listed id (exact for surface cells).
  out.mesh.cells.reserve(out.mesh.cells.size() + offs.size(), out.mesh.cells.id_count() + conn.size());
  const bool whole = out.scratch.solids_whole();
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < offs.size();) {
    if (offs[i] < previous || offs[i] > conn.size()) {
      return ConvertError::invalid("VTK XML cell offsets are not monotonic or exceed connectivity");
    }
    const std::uint64_t type = types[i];
    const auto n = static_cast<std::size_t>(offs[i] - previous);
    // Strips and poly-lines are split as the legacy reader splits them.
    const bool split = (type == 6 && n >= 3) || (type == 4 && n >= 2);
    const std::optional<std::uint8_t> kept = split ? std::nullopt : cell_kept_as_is(type, n, whole);
    if (!kept || out.offset != 0) {
      const std::span<const std::uint64_t> ids(conn.data() + previous, n);
      if (Status status = out.expand(type, ids, out.scalar(i)); !status) return status;
      previous = offs[i];
      ++i;
      continue;
    }
    // A run of cells of this type and size, each kept as it is: checked and pushed together,
    // as one by one.
    std::size_t j = i + 1;
    std::uint64_t end = offs[i];
    while (j < offs.size() && types[j] == type && offs[j] >= end && offs[j] <= conn.size() && offs[j] - end == n) {
      end = offs[j];
      ++j;
    }
    const std::span<const std::uint64_t> ids(conn.data() + previous, static_cast<std::size_t>(end - previous));
    for (const std::uint64_t index : ids) {
      if (index >= out.points) {
        return ConvertError::invalid("VTK XML cell refers to point " + std::to_string(index) + ", but its Piece has " +
                                     std::to_string(out.points) + " points");
      }
    }
    if (piece.cell_scalars) {
      for (std::size_t k = i; k < j; ++k) {
        const std::span<const std::uint64_t> cell = ids.subspan((k - i) * n, n);
        if (*kept != 0) {
          out.mesh.cells.push_whole_solid(*kept, cell, out.scalar(k));
        } else {
          out.mesh.cells.push_back(cell, out.scalar(k));
        }
      }
    } else {
      out.mesh.cells.push_run(ids, n, *kept);
    }
    previous = end;
    i = j;
  }
  if (previous != conn.size()) {
    return ConvertError::invalid("VTK XML connectivity has trailing indices past the final offset");
  }
  return {};
}

}  // namespace

Status add_vtk_xml_piece(VtkXmlPiece piece, std::string_view dataset_type,
                         const std::optional<VtkImageGeometry>& geometry, std::optional<VtkExtent> whole_extent,
                         Mesh& mesh, bool only_piece) {
  mesh.cells.thin_past(kPiecePrimitives);
  const std::string type(dataset_type);
  const bool structured = is_structured(type);
  std::array<std::uint64_t, 3> dims{};
  if (structured) {
    Result<std::array<std::uint64_t, 3>> d = structured_dimensions(piece, type, geometry, whole_extent);
    if (!d) return std::move(d).error();
    dims = *d;
  }
  Result<std::vector<double>> flat = piece_coordinates(piece, type, dims, geometry);
  if (!flat) return std::move(flat).error();
  const std::uint64_t offset = mesh.points.size();
  Result<std::uint64_t> n = add_piece_points(piece, type, structured, dims, *flat, offset, mesh);
  if (!n) return std::move(n).error();

  PieceCells out{piece, mesh, *n, offset, {}, only_piece};
  if (structured) return add_structured_cells(out, type, dims);
  if (type == "PolyData") return add_poly_data_cells(out);
  if (type == "UnstructuredGrid") return add_unstructured_cells(out);
  return ConvertError::unsupported("VTK XML dataset type '" + type + "' is unsupported");
}

}  // namespace lq
