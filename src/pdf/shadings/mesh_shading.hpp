// Mesh shadings (ShadingType 4 to 7): the packed bit stream of a free-form or lattice-form
// triangle mesh or of a Coons or tensor-product patch mesh decoded into triangles with
// colours at their corners, and the triangles turned into small flat-coloured path nodes
// ("cells"), each triangle subdivided so that colours vary smoothly across it.
//
// The shading renderer (sh) and the mesh shading patterns call load_mesh_shading, then
// emit_mesh_cells with what it returned. Cells are budgeted per page (the shading-cell
// counter that every nested content of the page shares) and per call, so very large
// meshes come out coarser instead of exhausting the page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"
#include "pdf/objects/pdf_object.hpp"
#include "pdf/render_context.hpp"
#include "pdf/shadings/pdf_function.hpp"

namespace lq::pdf {

// Cells per page (all shadings together) and per call of emit_mesh_cells.
inline constexpr std::uint64_t kMeshCellsPerPage = 50000;
inline constexpr std::uint64_t kMeshCellsPerCall = 3000;
// Subdivision levels of a triangle (cells: level²) and of a patch grid.
inline constexpr std::uint32_t kMaxMeshLevel = 64;
// Colour components of one vertex: the most colorants a PDF colour space may have. More
// would let a crafted space multiply every vertex's memory.
inline constexpr std::size_t kMaxMeshComponents = 32;
// Triangles and patches kept from one stream. No call draws more than kMeshCellsPerCall
// cells, each triangle taking at least one, so triangles past this many could never be
// drawn; the cap bounds memory against a stream of tiny vertices.
inline constexpr std::size_t kMaxMeshTriangles = 50000;
inline constexpr std::size_t kMaxMeshPatches = kMaxMeshTriangles / 2;
inline constexpr std::size_t kMaxMeshVertices = 3 * kMaxMeshTriangles;

// A point of the mesh in shading space with its colour components (or, for a shading
// with a Function, its one parametric value), both mapped through the Decode ranges.
struct MeshVertex {
  double x = 0, y = 0;
  std::vector<double> color;
};

struct MeshTriangle {
  MeshVertex a, b, c;
};

// A Coons (type 6: 12 points) or tensor-product (type 7: 16 points) patch: the control
// points in the order the stream gives them for a patch of flag 0, and the four corner
// colours in stream order.
struct MeshPatch {
  struct Point {
    double x = 0, y = 0;
  };
  std::vector<Point> points;
  std::vector<double> colors[4];
  int type = 6;
};

struct MeshShading {
  std::vector<MeshTriangle> triangles;
  std::uint32_t level = 1;               // subdivision of each triangle (level² cells)
  std::optional<PdfObject> color_space;  // the shading's ColorSpace, when present
  std::optional<PdfObject> function;     // the shading's Function, when present
  PdfFunctionPtr parsed_function;        // its parsed record, read once per shading
};

// What emit_mesh_cells needs for the nodes it builds.
struct ShadingCellContext {
  Matrix transform = kIdentityMatrix;
  std::string blend_mode;
  std::string mask_id;
  bool alpha_is_shape = false;
  std::optional<std::string> clip_id;
  std::uint64_t page_number = 1;
  std::string id_prefix;  // "pdf-mesh" (sh) or "pdf-mesh-pattern-cell" (patterns)
  std::string shading_name;
  std::uint64_t* cell_counter = nullptr;  // the page's shading-cell counter, read and advanced
};

// Reads bits most significant first from a byte span; never reads outside it.
class MeshBitReader {
 public:
  explicit MeshBitReader(std::span<const std::uint8_t> data);
  std::uint64_t remaining() const { return total_ - position_; }
  // n bits (0 to 64) as an unsigned integer; none (and nothing consumed) when fewer remain.
  std::optional<std::uint64_t> read(unsigned n);

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
};

// Bit widths and ranges of one mesh stream. `decode` holds at least 2·components + 4
// numbers: x range, y range, then one range per colour component.
struct MeshLayout {
  unsigned flag_bits = 0;
  unsigned coordinate_bits = 0;
  unsigned component_bits = 0;
  std::size_t components = 0;
  std::vector<double> decode;
};

struct FlaggedVertex {
  std::uint64_t flag = 0;
  MeshVertex vertex;
};
// One vertex: flag (flag_bits wide; 0 bits give 0), x, y, the colour components. None
// when the remaining bits do not hold the whole vertex (nothing is consumed then) or the
// flag is wider than 64 bits.
std::optional<FlaggedVertex> read_mesh_vertex(MeshBitReader& reader, const MeshLayout& layout);

// Types 4 (free-form, flagged vertices) and 5 (lattice of `vertices_per_row` columns).
std::vector<MeshTriangle> decode_triangle_mesh(std::span<const std::uint8_t> data, int type, const MeshLayout& layout,
                                               std::uint64_t vertices_per_row);

struct PatchDecode {
  std::vector<MeshPatch> patches;
  bool unusable_flag = false;  // decoding stopped at a flag above 3 or at a 1..3 without a patch before
};
// Types 6 and 7.
PatchDecode decode_patch_mesh(std::span<const std::uint8_t> data, int type, const MeshLayout& layout);

// The point and colour of a patch at (u, v) in 0..1.
MeshVertex eval_mesh_patch(const MeshPatch& patch, double u, double v);
// Every patch as a grid of n × n cells, two triangles each, patches in order.
std::vector<MeshTriangle> collect_mesh_triangles(std::span<const MeshPatch> patches, std::uint32_t n);

// Reads a mesh shading. Nothing comes back after a page warning, or silently when the
// page's cell budget (`cell_counter`) is spent; a failure of the stream's filters is a Pdf
// error for the caller.
Result<std::optional<MeshShading>> load_mesh_shading(PdfDocument* document, const PdfObject& shading,
                                                     const PdfObject& dict, int type, std::uint64_t byte_limit,
                                                     std::uint64_t cell_counter, std::string_view name, Page& page);

// The cells of a mesh, each a closed triangle path filled with its mean colour at
// `opacity`; at most min(3000, 50000 − counter) cells, the counter advanced by what was
// made. A shading with a Function colours each cell with the function at its mean
// parameter; cells where it gives no value are left out.
std::vector<Node> emit_mesh_cells(PdfDocument* document, const MeshShading& mesh, double opacity,
                                  const ShadingCellContext& context);

}  // namespace lq::pdf
