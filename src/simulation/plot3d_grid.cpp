// PLOT3D ASCII grids: one number list, a header decided between the single-block forms and
// the multi-block form, then each block's points and quadrilaterals (a 3-D block as its six
// boundary surfaces).
#include <cmath>

#include "base/message_quote.hpp"
#include "base/text_utf8.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/plot3d_grid.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

constexpr std::size_t kPlot3dMaxLines = 5000000;
constexpr std::size_t kPlot3dMaxLineBytes = 1048576;
constexpr std::size_t kPlot3dMaxNumbers = 16000000;
constexpr std::uint64_t kPlot3dMaxBlocks = 1024;
constexpr std::uint64_t kPlot3dMaxDimension = 100000;
constexpr std::uint64_t kPlot3dMaxBlockPoints = 1000000;
constexpr std::size_t kPlot3dMaxCells = 1000000;

// A block with a single k layer is flat and stores two coordinates per point; a deeper one stores
// three. So 3 x 2 x 1 has 6 points and 12 coordinates, and 2 x 2 x 2 has 8 and 24. The products
// rely on the ranges enforced by block_header.
struct Plot3dBlock {
  std::uint64_t ni = 0, nj = 0, nk = 1;
  std::uint64_t points() const { return ni * nj * nk; }
  std::uint64_t coordinates() const { return points() * (nk == 1 ? 2 : 3); }
};

std::optional<std::uint64_t> dimension(double value) {
  // The negated comparison also turns NaN away. The upper bound is 2^64, the first value that no
  // longer fits; converting it or anything larger would be undefined. The floor test refuses
  // fractions such as 2.5.
  if (!(value >= 0) || value >= 18446744073709551616.0 || std::floor(value) != value) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

// The caller must supply at least three numbers when three is set, otherwise two, since they are
// read without a size check.
std::optional<Plot3dBlock> block_header(std::span<const double> numbers, bool three) {
  Plot3dBlock b;
  const std::optional<std::uint64_t> ni = dimension(numbers[0]);
  const std::optional<std::uint64_t> nj = dimension(numbers[1]);
  const std::optional<std::uint64_t> nk = three ? dimension(numbers[2]) : std::optional<std::uint64_t>{1};
  if (!ni || !nj || !nk) return std::nullopt;
  if (*ni < 2 || *nj < 2 || *nk < 1) return std::nullopt;
  // Each dimension is capped before the multiplication below, so the product is at most 1e15 and
  // cannot wrap around 64 bits.
  if (*ni > kPlot3dMaxDimension || *nj > kPlot3dMaxDimension || *nk > kPlot3dMaxDimension) return std::nullopt;
  if (*ni * *nj * *nk > kPlot3dMaxBlockPoints) return std::nullopt;
  b.ni = *ni;
  b.nj = *nj;
  b.nk = *nk;
  return b;
}

struct Plot3dLayout {
  std::vector<Plot3dBlock> blocks;
  std::size_t first = 0;  // position of the first coordinate
};

// The multi-block form with `per_block` header numbers per block, when it holds.
std::optional<Plot3dLayout> multi_block(std::span<const double> numbers, std::size_t per_block) {
  const std::size_t n = numbers.size();
  const std::optional<std::uint64_t> w = dimension(numbers[0]);
  // The block count is capped before it is multiplied. The last test makes sure every header lies
  // inside the numbers, which the subspan calls below need: three per block and one block require
  // at least 4 numbers.
  if (!w || *w < 1 || *w > kPlot3dMaxBlocks || per_block * *w >= n) return std::nullopt;
  Plot3dLayout layout;
  std::uint64_t needed = 1 + per_block * *w;
  for (std::uint64_t b = 0; b < *w; ++b) {
    const std::optional<Plot3dBlock> header =
        block_header(numbers.subspan(1 + per_block * b, per_block), per_block == 3);
    if (!header) return std::nullopt;
    needed += header->coordinates();
    layout.blocks.push_back(*header);
  }
  // Extra numbers are allowed and later reported as trailing values; only a shortage rules this
  // form out.
  if (n < needed) return std::nullopt;
  layout.first = 1 + per_block * *w;
  return layout;
}

// Exact single-block fits come first, then the multi-block forms, and single blocks with values
// left over last. Take two flat 2 x 2 blocks: 2, 2 2, 2 2 and 16 coordinates, 21 numbers. A single
// 2 x 2 block needs 10, so it would match loosely if leftovers were allowed early. The
// three-number multi-block form needs more than 21, and the two-number form needs exactly 1 + 4 +
// 16.
Result<Plot3dLayout> decide_plot3d_header(std::span<const double> numbers) {
  const std::size_t n = numbers.size();
  const std::optional<Plot3dBlock> three = n > 2 ? block_header(numbers, true) : std::nullopt;
  const std::optional<Plot3dBlock> two = n > 1 ? block_header(numbers, false) : std::nullopt;
  if (three && n == 3 + three->coordinates()) return Plot3dLayout{{*three}, 3};
  if (two && n == 2 + two->coordinates()) return Plot3dLayout{{*two}, 2};
  if (std::optional<Plot3dLayout> multi = multi_block(numbers, 3)) return std::move(*multi);
  // The whole-grid 2-D form: the block count, then I J of each block.
  if (std::optional<Plot3dLayout> multi = multi_block(numbers, 2)) return std::move(*multi);
  if (three && n >= 3 + three->coordinates()) return Plot3dLayout{{*three}, 3};
  if (two && n >= 2 + two->coordinates()) return Plot3dLayout{{*two}, 2};
  return ConvertError::invalid("PLOT3D dimensions or coordinate arrays are invalid");
}

void append_plot3d_cells(MeshCells& cells, const Plot3dBlock& b, std::uint64_t offset) {
  // Numbers start at 1 and i runs fastest, matching the order in which the points are stored. With
  // ni 3, nj 2 and offset 0, the point (1, 1, 0) gets 1 + 3 + 1 = 5.
  auto id = [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) { return offset + i + b.ni * (j + b.nj * k) + 1; };
  auto quad = [&](std::uint64_t a, std::uint64_t p, std::uint64_t q, std::uint64_t r) {
    cells.push_back({a, p, q, r}, std::nullopt);
  };
  // A flat block must leave here: its first and last k layers are the same, so the loops below
  // would emit that layer twice.
  if (b.nk == 1) {
    for (std::uint64_t j = 0; j + 1 < b.nj; ++j) {
      for (std::uint64_t i = 0; i + 1 < b.ni; ++i)
        quad(id(i, j, 0), id(i + 1, j, 0), id(i + 1, j + 1, 0), id(i, j + 1, 0));
    }
    return;
  }
  // The two end layers in k. The dimensions are at least 2 here, so both ends differ; the next two
  // loops do the same for j and i.
  for (const std::uint64_t k : {std::uint64_t{0}, b.nk - 1}) {
    for (std::uint64_t j = 0; j + 1 < b.nj; ++j) {
      for (std::uint64_t i = 0; i + 1 < b.ni; ++i)
        quad(id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k));
    }
  }
  for (const std::uint64_t j : {std::uint64_t{0}, b.nj - 1}) {
    for (std::uint64_t k = 0; k + 1 < b.nk; ++k) {
      for (std::uint64_t i = 0; i + 1 < b.ni; ++i)
        quad(id(i, j, k), id(i + 1, j, k), id(i + 1, j, k + 1), id(i, j, k + 1));
    }
  }
  for (const std::uint64_t i : {std::uint64_t{0}, b.ni - 1}) {
    for (std::uint64_t k = 0; k + 1 < b.nk; ++k) {
      for (std::uint64_t j = 0; j + 1 < b.nj; ++j)
        quad(id(i, j, k), id(i, j + 1, k), id(i, j + 1, k + 1), id(i, j, k + 1));
    }
  }
}

// Must agree with what append_plot3d_cells emits, because the cell limit is tested on this figure
// before anything is added. A 3 x 2 x 2 block gives 2 * (2 + 2 + 1) = 10.
std::uint64_t plot3d_cell_count(const Plot3dBlock& b) {
  if (b.nk == 1) return (b.ni - 1) * (b.nj - 1);
  return 2 * ((b.ni - 1) * (b.nj - 1) + (b.nk - 1) * (b.ni - 1) + (b.nk - 1) * (b.nj - 1));
}

}  // namespace

Result<Mesh> parse_plot3d_grid(std::string_view text) {
  if (MeshLines::count(text) > kPlot3dMaxLines) {
    return ConvertError::limit("PLOT3D input exceeds " + std::to_string(kPlot3dMaxLines) + " lines");
  }
  {
    // A pass of its own, so line lengths are all checked before the first number is parsed.
    MeshLines cut(text);
    std::string_view line;
    while (cut.next(line)) {
      if (line.size() > kPlot3dMaxLineBytes) {
        return ConvertError::limit("PLOT3D line exceeds " + std::to_string(kPlot3dMaxLineBytes) + " bytes");
      }
    }
  }
  std::vector<double> numbers;
  {
    MeshLines cut(text);
    std::string_view line;
    while (cut.next(line)) {
      // Text after "#" is ignored; without one, find returns npos and the whole line is kept. Line
      // ends have no meaning beyond that, so a header or an array may wrap anywhere.
      for (const std::string_view token : split_unicode_words(line.substr(0, line.find('#')))) {
        const std::optional<double> value = parse_real_token(token);
        if (!value)
          return ConvertError::invalid("PLOT3D token " + quoted_for_message(token, NulQuote::Short) +
                                       " is not numeric");
        if (!std::isfinite(*value)) return ConvertError::invalid("PLOT3D contains a non-finite value");
        if (numbers.size() >= kPlot3dMaxNumbers) {
          return ConvertError::limit("PLOT3D input exceeds " + std::to_string(kPlot3dMaxNumbers) + " numeric values");
        }
        numbers.push_back(*value);
      }
    }
  }
  // The header tests read the first number without looking at the size, so an empty list has to
  // stop here.
  if (numbers.empty()) return ConvertError::invalid("PLOT3D input is empty");
  LQ_ASSIGN_OR_RETURN(const Plot3dLayout layout, decide_plot3d_header(numbers));

  Mesh mesh;
  std::size_t at = layout.first;
  std::uint64_t offset = 0;
  for (std::size_t index = 0; index < layout.blocks.size(); ++index) {
    const Plot3dBlock& b = layout.blocks[index];
    const std::uint64_t count = b.points();
    // Coordinates are stored as whole arrays, every x of the block, then every y, then every z. In
    // a 2 x 2 flat block y starts 4 numbers after x and the next block 8 after. The chosen layout
    // has already shown that the numbers reach this far.
    const double* xs = numbers.data() + at;
    const double* ys = xs + count;
    // A 3-D block keeps its depth, so that the renderer draws its boundary from (1, 1, 1).
    const double* zs = b.nk >= 2 ? ys + count : nullptr;
    mesh.points.reserve(mesh.points.size() + count);
    for (std::uint64_t p = 0; p < count; ++p)
      mesh.points.emplace(offset + p + 1, MeshPoint{xs[p], ys[p], std::nullopt, zs != nullptr ? zs[p] : 0.0});
    if (mesh.cells.size() + plot3d_cell_count(b) > kPlot3dMaxCells) {
      return ConvertError::limit("PLOT3D input exceeds " + std::to_string(kPlot3dMaxCells) + " cells");
    }
    append_plot3d_cells(mesh.cells, b, offset);
    if (b.nk >= 2) {
      mesh.warnings.push_back("PLOT3D block " + std::to_string(index + 1) +
                              " is 3D; only its six boundary surfaces are rendered");
    }
    at += b.coordinates();
    // Advances by points, not coordinates, so point numbers continue from block to block without
    // overlap and the cells built from the same offset refer to their own block.
    offset += count;
  }
  if (at < numbers.size()) {
    mesh.warnings.emplace_back("PLOT3D trailing values were not rendered (for example IBLANK or solution data)");
  }
  mesh.name = "PLOT3D structured grid (" + std::to_string(layout.blocks.size()) + " block(s))";
  return mesh;
}

// The caller's limit bounds the bytes read; the parser then applies its own limits on lines,
// numbers and cells. Rendering comes last, so a grid that fails to parse sends nothing to the
// sink.
ConvertResult convert_plot3d(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_mesh_input(input, limit, "PLOT3D input exceeds maximum limit of " + std::to_string(limit)));
  LQ_TRY(check_mesh_text(bytes, "PLOT3D ASCII is not UTF-8: ", false));
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_plot3d_grid(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
