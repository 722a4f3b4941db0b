// Decoded arrays in the line list of the legacy VTK dataset builder. The binary reader hands
// the builder the lines its header text gives, and each array it decoded as a block of
// lines that hold the values themselves: the text form would write them 16 to a line, as
// shortest decimals (reals) or decimal integers (indices). The builder reads a block's
// values as it would read their text, without the text being written and parsed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

inline constexpr std::size_t kVtkLegacyValuesPerLine = 16;

// The text every line of a block shows to the builder's header tests: never empty and
// never the start of a keyword, as no line of numbers is. A line is a block line exactly
// when its text is this one (the same characters, not only equal ones).
extern const std::string_view kVtkLegacyBlockLine;

struct VtkLegacyBlock {
  std::size_t first_line = 0;  // the index of its first line in the line list
  bool real = false;           // reals, else indices
  std::vector<double> reals;
  std::vector<std::uint64_t> indices;

  std::size_t size() const { return real ? reals.size() : indices.size(); }
  std::size_t line_count() const { return (size() + kVtkLegacyValuesPerLine - 1) / kVtkLegacyValuesPerLine; }
};

// The lengths of the texts the ASCII form gives a value: the decimal digits of an index,
// the shortest decimal (fixed notation) of a finite real, and an upper bound of the latter
// from the sign and the binary exponent alone, which is cheap enough for every value.
std::size_t vtk_index_text_length(std::uint64_t v);
std::size_t vtk_real_text_length(double v);
std::size_t vtk_real_text_bound(double v);

// The dataset of a line list whose block lines stand for `blocks` (in line order, each
// with at least one value); the blocks' values may be moved out.
Result<Mesh> read_vtk_legacy_lines(std::vector<std::string_view> lines, std::vector<VtkLegacyBlock>& blocks);

}  // namespace lq
