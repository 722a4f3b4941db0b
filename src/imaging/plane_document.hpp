// The plane document shared by the image-volume converters (FITS, and the NIfTI and MRC
// readers that reuse it): optional gzip by file name, the value range over the whole volume,
// each plane scaled to gray and embedded as a PNG data URI under a heading, one plane per page.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"

namespace lq {

// The per-format texts of a plane document; "{k}" in the titles stands for the plane number.
struct PlaneDocumentTexts {
  std::string_view format;        // FITS, NIfTI, MRC
  std::string_view gzip_suffix;   // ".fits.gz"
  std::string_view title_prefix;  // "FITS image plane "
  std::string_view alt_prefix;    // "FITS grayscale plane "
  std::string_view png_message;
  std::string_view uri_message;
  std::string_view notice_a;
  std::string_view notice_b;
  // The first stored row is the bottom row of the picture (the axes of FITS and NIfTI run
  // upward), else the top row.
  bool first_row_at_bottom = false;
  // Each plane is graded over its own zscale interval (finite values; NaN and infinities drawn
  // white), else every plane over the volume's minimum and maximum.
  bool zscale = false;
};

// The zscale interval of a plane's finite values, as astronomical viewers show images by
// default: up to 1000 values sampled at a fixed stride and sorted, a line fitted to them with
// iterative 2.5-sigma rejection (bad samples grown by 1 %), its slope divided by the contrast
// 0.25 and taken around the median; the samples' minimum and maximum when too few samples
// remain good. Nothing when the plane has no finite value.
std::optional<std::pair<double, double>> zscale_interval(std::span<const double> values);

inline constexpr std::uint64_t kPlaneGzipMaxBytes = 268435456;
inline constexpr std::uint64_t kPlanePngMaxBytes = 16777216;
inline constexpr std::uint64_t kPlaneUriMaxBytes = 536870912;

// The bytes as read, or their gzip decompression when the path's file name ends with the
// format's suffix (ASCII letters compared without case).
Result<std::vector<std::uint8_t>> gunzip_by_name(const Path& input_path, std::vector<std::uint8_t> bytes,
                                                 const PlaneDocumentTexts& texts);

// One gray byte per value: 0 for a degenerate or non-finite range and for non-finite values,
// else the position in [lo, hi] times 255, rounded half away from zero.
std::vector<std::uint8_t> scale_plane_to_gray(std::span<const double> values, double lo, double hi);
// The same in single precision, for single-precision volumes.
std::vector<std::uint8_t> scale_plane_to_gray_f32(std::span<const float> values, float lo, float hi);

// The value range of a volume as its planes are graded: the least and the greatest finite
// value, and whether infinities occur. NaN is left out; infinities are left out of lo and hi
// (one of them would otherwise flatten every plane) and drawn at the ends of the scale.
template <class T>
struct PlaneValueRange {
  T lo = std::numeric_limits<T>::infinity();
  T hi = -std::numeric_limits<T>::infinity();
  bool neg_inf = false;
  bool pos_inf = false;

  void add(T v) {
    if (std::isnan(v)) return;
    if (std::isinf(v)) {
      (v < 0 ? neg_inf : pos_inf) = true;
      return;
    }
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
};

// Gray bytes of values graded over a volume's range (out holds values.size() bytes):
// scale_plane_to_gray, with -inf drawn as 0 and +inf as 255 when the finite range is proper.
void grade_plane_to_gray(std::span<const double> values, const PlaneValueRange<double>& range,
                         std::span<std::uint8_t> out);
void grade_plane_to_gray(std::span<const float> values, const PlaneValueRange<float>& range,
                         std::span<std::uint8_t> out);

// An 8-bit grayscale PNG, or the encoder's error text.
Result<std::string> encode_gray_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> gray,
                                    std::string_view format);

// Renders the planes (width x height values each, `planes` of them in storage order) as
// the plane document and returns the two notices.
ConvertResult render_plane_document(std::span<const double> values, std::uint32_t width, std::uint32_t height,
                                    std::uint64_t planes, const PlaneDocumentTexts& texts,
                                    const ConvertOptions& options, PageSink& sink);
// The same over single-precision values, range and scaling in single precision.
ConvertResult render_plane_document(std::span<const float> values, std::uint32_t width, std::uint32_t height,
                                    std::uint64_t planes, const PlaneDocumentTexts& texts,
                                    const ConvertOptions& options, PageSink& sink);

// One image of a document of several (the image HDUs of a FITS file): its planes, graded over
// its own range, and the text added to each of its plane titles (" (SCI)"), may be empty.
struct PlaneSet {
  std::span<const double> values;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t planes = 0;
  std::string title_suffix;
};

// The plane document of several images in order, their planes numbered on through the
// document; `warnings` go after the two notices.
ConvertResult render_plane_sets(std::span<const PlaneSet> sets, const PlaneDocumentTexts& texts, Warnings warnings,
                                const ConvertOptions& options, PageSink& sink);

// The FITS converter over bytes already read (and decompressed); the fuzz target's entry.
ConvertResult convert_fits_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// The MRC converter over bytes already read (and decompressed); the fuzz target's entry.
ConvertResult convert_mrc_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// The NIfTI converter over bytes already read (and decompressed); the fuzz target's entry.
ConvertResult convert_nifti_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
