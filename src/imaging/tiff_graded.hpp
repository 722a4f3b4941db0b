// Single-band gray TIFF samples that carry no fixed scale — signed integers of 8 to 64 bits
// and IEEE floating point of 32 and 64 bits (elevations, measurements) — graded to 8-bit gray
// from the range of their values, as the image-volume planes are: the least finite value
// draws as 0 and the greatest as 255; NaN, infinities and the directory's no-data value are
// left out of the range; NaN and no-data samples draw as 0, -inf as 0 and +inf as 255; a
// directory of one value draws as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "imaging/tiff_decoder.hpp"
#include "imaging/tiff_samples.hpp"

namespace lq::tiff {

// Whether a directory's decoded samples are graded from their range rather than scaled by
// their width: one gray sample per pixel of a signed or a 32- or 64-bit floating-point type.
bool tiff_samples_graded(const TiffColorModel& model, TiffElement element);

// The no-data value of a directory's no-data tag text (a decimal number, as geographic
// raster writers store it); nothing when the text is not one.
std::optional<double> parse_tiff_no_data(std::string_view text);

// The W x H gray bytes of a graded directory, top row first. Every row is checked against
// the buffer (alignment, length) before it is read.
Result<std::vector<std::uint8_t>> grade_tiff_gray(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::optional<double> no_data);

}  // namespace lq::tiff
