// The ESRI ASCII grid reader's model, shared by the reader (header, limits, cell scan) and
// the raster, legend and page stage. The cells are never stored as numbers: the text is
// tokenized twice, once for the value range and once for the colours.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"

namespace lq::esri {

inline constexpr std::uint64_t kMaxGridSide = 100000;
inline constexpr std::uint64_t kMaxGridCells = 5000000;
inline constexpr std::size_t kMaxGridPngBytes = 33554432;

struct GridHeader {
  std::uint64_t ncols = 0;
  std::uint64_t nrows = 0;
  double x_origin = 0;
  double y_origin = 0;
  double cellsize = 0;
  double nodata_value = -9999;
  std::uint64_t header_lines = 0;
  bool cell_center = false;
};

struct GridStats {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  std::uint64_t nodata_count = 0;
  bool has_valid() const { return min <= max; }
};

// The lower-cased header keys with their raw value tokens, in reading order.
using GridHeaderMap = std::vector<std::pair<std::string, std::string_view>>;

// The header map's `nodata_value` text, if any.
std::optional<std::string_view> lookup_nodata_value(const GridHeaderMap& header);

// The cell tokens: the text after its first `header_lines` lines, split at Unicode white
// space, in reading order.
class GridCellTokens {
 public:
  GridCellTokens(std::string_view text, std::uint64_t header_lines);
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// One cell value of the first or second pass, checked as the reader checks it; "nan" in any
// case gives a NaN, a NODATA cell. `index` counts from 0.
Result<double> read_grid_cell(std::string_view token, std::uint64_t index);

// The text of a label or description number: six decimals, trailing zeros and point
// removed ("30", "0.5", "-0").
std::string format_grid_number(double value);

// Colours the grid, writes the page and emits it; the notices come back as warnings.
ConvertResult render_grid_page(std::string_view text, const GridHeader& header, const GridStats& stats, PageSink& sink);

}  // namespace lq::esri
