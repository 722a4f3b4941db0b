// Tile-compressed FITS images: a BINTABLE extension with ZIMAGE = T whose rows are the tiles
// of an image, each tile's bytes in a variable-length array of the heap. The tiles are
// decompressed (GZIP_1, GZIP_2, RICE_1 and NOCOMPRESS; quantized floats restored with their
// ZSCALE, ZZERO and subtractive dither) into the image's values in storage order, under the
// value budget the caller gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

// The header card readers of the FITS converter: a card's value text (the comment after '/'
// removed, trimmed), an integer keyword (InvalidInput "FITS header is missing {key}" or "FITS
// {key} is invalid"), a real keyword, and a quoted string keyword without its quotes.
namespace fits_cards {
std::string_view trim_blanks(std::string_view s);
std::optional<std::string> find_fits_card(std::string_view header, std::string_view keyword);
Result<std::int64_t> fits_integer_keyword(std::string_view header, std::string_view keyword);
std::optional<double> fits_float_keyword(std::string_view header, std::string_view keyword);
std::string fits_string_value(std::string_view header, std::string_view keyword);
}  // namespace fits_cards

struct FitsTileImage {
  std::vector<std::uint64_t> axes;  // ZNAXIS1 .. ZNAXISn
  std::vector<double> values;
};

// The image of a tile-compressed HDU: `header` its header cards, `data` its table and heap.
// `max_axis` bounds each axis and `max_values` the image's values.
Result<FitsTileImage> read_fits_tile_image(std::string_view header, std::span<const std::uint8_t> data,
                                           std::uint64_t max_axis, std::uint64_t max_values);

}  // namespace lq
