// The field layout of a PCD file and the decoding of its point records: ASCII lines,
// binary records and the field-by-field LZF-compressed form. The header reader
// (pcd_reader.cpp) derives the layout; the decoders here take x, y, z and colour of every
// sampled record, keep the usable points and count the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "point_clouds/point_byte_reader.hpp"

namespace lq {

inline constexpr std::size_t kPcdLineLimit = 1048576;
inline constexpr std::uint64_t kPcdMaxCount = 16384;
inline constexpr std::uint64_t kPcdPointDataLimit = 134217728;

enum class PcdScalarType { I8, U8, I16, U16, I32, U32, I64, U64, F32, F64 };

std::size_t pcd_scalar_size(PcdScalarType type);

struct PcdField {
  std::string name;
  PcdScalarType type = PcdScalarType::F32;
  std::uint64_t count = 1;
  std::uint64_t byte_offset = 0;
  std::uint64_t scalar_index = 0;
  std::uint64_t block_offset = 0;
};

struct PcdColorLayout {
  enum class Kind { None, Packed, Separate } kind = Kind::None;
  std::size_t packed = 0;  // the rgb/rgba field
  std::size_t red = 0, green = 0, blue = 0;
};

struct PcdPointLayout {
  std::vector<PcdField> fields;
  std::size_t x = 0, y = 0, z = 0;
  PcdColorLayout color;
  std::uint64_t points = 0;
  std::uint64_t point_step = 0;
  std::uint64_t scalars = 0;
  // Records taken: every record when `sample` equals `points`, else an even spread.
  std::uint64_t sample = 0;
};

enum class PcdDataMode { Ascii, Binary, BinaryCompressed };

struct PcdRgb {
  bool present = false;
  std::uint8_t r = 0, g = 0, b = 0;
};

struct PcdPoint {
  double x, y, z;
};

struct PcdPointSet {
  std::vector<PcdPoint> positions;
  std::vector<PcdRgb> colors;
  std::uint64_t omitted = 0;
  std::uint64_t trailing_bytes = 0;  // after the declared data (binary modes)
  bool trailing_nonzero = false;
};

// A field named "_" is padding: it may repeat and is never a coordinate or a colour.
inline bool is_pcd_padding(std::string_view name) { return name == "_"; }

// The next line, line feed included, into `line`; 0 at the end of the input.
Result<std::size_t> read_pcd_line(PointByteReader& reader, std::string& line);

// Reads exactly `layout.points` records in `mode` and proves the end of the input.
Status read_pcd_points(PointByteReader& reader, const PcdPointLayout& layout, PcdDataMode mode, PcdPointSet& set);

// LZF: literal runs and back-references, never growing past `expected` bytes.
Result<std::vector<std::uint8_t>> decode_lzf(std::span<const std::uint8_t> compressed, std::size_t expected);

std::optional<double> parse_pcd_ascii_scalar(PcdScalarType type, std::string_view token);
double read_pcd_scalar(const std::uint8_t* bytes, PcdScalarType type);
std::uint8_t pcd_color_component(PcdScalarType type, double value);

// Standard floating-point text: sign, digits with an optional point, exponent, or
// inf/infinity/nan in any case. Shared with the VIEWPOINT values of the header.
std::optional<double> parse_pcd_float_text(std::string_view token, bool single);

}  // namespace lq
