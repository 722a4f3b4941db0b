// The plane document of the image-volume converters.
#include "imaging/plane_document.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/inflate.hpp"
#include "base/path_names.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "codec/png/png_encode.hpp"
#include "core/page_sink.hpp"

namespace lq {

// The file name alone decides, not the content: bytes whose name lacks the suffix come back
// unchanged. Only the name is lowered, and only for A to Z, so gzip_suffix has to be given in
// lower case to match.
Result<std::vector<std::uint8_t>> gunzip_by_name(const Path& input_path, std::vector<std::uint8_t> bytes,
                                                 const PlaneDocumentTexts& texts) {
  const auto name = last_path_component(input_path);
  // The length test also keeps the subtraction below from wrapping around for a name shorter than
  // the suffix.
  if (!name || *name == "." || *name == ".." || !is_valid_utf8(*name) || name->size() < texts.gzip_suffix.size()) {
    return bytes;
  }
  const std::string_view tail = name->substr(name->size() - texts.gzip_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != texts.gzip_suffix[i]) return bytes;
  }
  InflateOptions options;
  options.format = InflateFormat::Gzip;
  options.members = InflateMembers::All;
  // One byte above the limit lets a stream of exactly the limit pass while a longer one still
  // shows itself by its size.
  options.max_output = kPlaneGzipMaxBytes + 1;
  std::vector<std::uint8_t> out;
  const InflateOutcome outcome = inflate_bounded(bytes, options, out);
  // Tested before the stop reason, so that an oversized stream is reported as over the limit and
  // not as invalid gzip.
  if (out.size() > kPlaneGzipMaxBytes) {
    return ConvertError::limit(std::string(texts.format) + " gzip stream exceeds " +
                               std::to_string(kPlaneGzipMaxBytes) + " decompressed bytes");
  }
  if (outcome.stop != InflateStop::Ended) {
    const std::string why = outcome.message.empty() ? std::string("invalid gzip stream") : outcome.message;
    return ConvertError::io(why);
  }
  return out;
}

// Sorts a sample of the values, fits a straight line of value against rank while dropping
// outliers, and uses the steepened slope around the median as the display range. The result never
// reaches beyond the sampled minimum and maximum. Gives nullopt when no sample is finite.
std::optional<std::pair<double, double>> zscale_interval(std::span<const double> values) {
  constexpr std::size_t kSamples = 1000;
  constexpr double kContrast = 0.25, kRejection = 2.5, kMaxReject = 0.5;
  constexpr std::size_t kMinPixels = 5, kIterations = 5;
  // Spreads the samples over the plane: 4,000,000 values give a stride of 4,000. Non-finite values
  // use up a step without adding a sample, so there may be fewer than kSamples.
  const std::size_t stride = std::max<std::size_t>(1, values.size() / kSamples);
  std::vector<double> samples;
  samples.reserve(std::min(values.size(), kSamples));
  for (std::size_t i = 0; i < values.size() && samples.size() < kSamples; i += stride) {
    if (std::isfinite(values[i])) samples.push_back(values[i]);
  }
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  double lo = samples.front(), hi = samples.back();
  // The fit counts only while at least half of the samples, and no fewer than five, are good: 500
  // of 1,000. With fewer than five samples no pass runs and the full sampled range is returned.
  const std::size_t min_pixels = std::max(kMinPixels, static_cast<std::size_t>(static_cast<double>(n) * kMaxReject));
  const std::size_t grow = std::max<std::size_t>(1, n / 100);
  std::vector<char> bad(n, 0), grown(n, 0);
  // Starting last_good above n lets the first pass run; later passes run only if the one before
  // rejected something more.
  std::size_t good = n, last_good = n + 1;
  double slope = 0;
  for (std::size_t iteration = 0; iteration < kIterations && good < last_good && good >= min_pixels; ++iteration) {
    // Least squares over the good samples, x their index.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (bad[i]) continue;
      const double x = static_cast<double>(i);
      sx += x;
      sy += samples[i];
      sxx += x * x;
      sxy += x * samples[i];
      m += 1;
    }
    const double det = m * sxx - sx * sx;
    slope = det != 0 ? (m * sxy - sx * sy) / det : 0;
    // The loop condition keeps m at five or more, so the divisions by m never meet a zero.
    const double intercept = (sy - slope * sx) / m;
    double sum = 0, sum2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (bad[i]) continue;
      const double d = samples[i] - (intercept + slope * static_cast<double>(i));
      sum += d;
      sum2 += d * d;
    }
    const double mean = sum / m;
    // Rounding can push the variance of a near-perfect fit slightly below zero. The square root
    // would then be NaN, and no sample would compare as outside the threshold.
    const double threshold = kRejection * std::sqrt(std::max(0.0, sum2 / m - mean * mean));
    for (std::size_t i = 0; i < n; ++i) {
      const double d = samples[i] - (intercept + slope * static_cast<double>(i));
      if (d < -threshold || d > threshold) bad[i] = 1;
    }
    // Each bad sample spoils its neighbours within the grow window.
    std::fill(grown.begin(), grown.end(), 0);
    // The window is grow samples wide, counting the bad one itself: a grow of 10 gives 4 before
    // and 5 after, and a grow of 1 gives none on either side.
    const std::size_t before = (grow - 1) / 2, after = grow / 2;
    for (std::size_t i = 0; i < n; ++i) {
      if (!bad[i]) continue;
      const std::size_t from = i >= before ? i - before : 0, to = std::min(n - 1, i + after);
      for (std::size_t j = from; j <= to; ++j) grown[j] = 1;
    }
    // The widened marks become the input of the next pass, so a rejected sample stays rejected and
    // its window widens again each time. The swap only reuses the buffers; grown is cleared before
    // its next use.
    bad.swap(grown);
    last_good = good;
    good = static_cast<std::size_t>(std::count(bad.begin(), bad.end(), 0));
  }
  // With too many samples rejected the slope is not trusted, and lo and hi stay at the sampled
  // extremes.
  if (good >= min_pixels) {
    slope /= kContrast;
    const std::size_t center = (n - 1) / 2;
    const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    // Samples 0 to 98 plus one of 10000 show the effect: the outlier is rejected, the slope is 1
    // and becomes 4, the median is 49.5 and center is 49. Then lo stays 0, since 49.5 - 48 * 4 is
    // negative, and hi becomes 49.5 + 51 * 4 = 253.5 instead of 10000.
    lo = std::max(lo, median - (static_cast<double>(center) - 1) * slope);
    hi = std::min(hi, median + static_cast<double>(n - center) * slope);
  }
  return std::make_pair(lo, hi);
}

namespace {

// One plane graded over its zscale interval: NaN and infinities white.
void zscale_plane(std::span<const double> plane, std::uint32_t width, std::uint32_t height, bool flip,
                  std::uint8_t* out) {
  // White goes in first because the loop skips non-finite pixels, and a plane without any finite
  // sample returns with nothing else written.
  std::fill(out, out + plane.size(), std::uint8_t{255});
  const auto interval = zscale_interval(plane);
  if (!interval) return;
  const auto [lo, hi] = *interval;
  for (std::uint32_t y = 0; y < height; ++y) {
    const double* row = plane.data() + std::size_t{y} * width;
    std::uint8_t* dst = out + std::size_t{flip ? height - 1 - y : y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double v = row[x];
      if (!std::isfinite(v)) continue;
      // A flat interval would divide by zero below, so its finite pixels are all black, still
      // distinct from the white of non-finite ones.
      if (!(hi > lo)) {
        dst[x] = 0;
        continue;
      }
      // Halved, the differences cannot overflow for values near both ends of the range of
      // a double (halving is exact, so the grade is the same for every other plane).
      double t = (v / 2 - lo / 2) / (hi / 2 - lo / 2);
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      dst[x] = static_cast<std::uint8_t>(std::round(t * 255));
    }
  }
}

// The scaling in the values' own precision (double for FITS and MRC, single for NIfTI).
template <class T>
void scale_plane_into(std::span<const T> values, T lo, T hi, std::uint8_t* out) {
  // Zero is the grade of whatever the loops skip: NaN, infinities, and the entire plane when the
  // range is empty or not finite. The first test is written as a negation so that a NaN bound
  // fails it too.
  std::fill(out, out + values.size(), std::uint8_t{0});
  if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  const T span = hi - lo;
  if (!std::isfinite(span)) {
    // Values near both ends of the type's range: the span overflows, and would make every
    // grade a NaN. Halved, in double, it cannot.
    const double half_lo = static_cast<double>(lo) / 2;
    const double half_span = static_cast<double>(hi) / 2 - half_lo;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double v = static_cast<double>(values[i]);
      if (!std::isfinite(v)) continue;
      const double t = std::clamp((v / 2 - half_lo) / half_span, 0.0, 1.0);
      out[i] = static_cast<std::uint8_t>(std::round(t * 255));
    }
    return;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const T v = values[i];
    if (!std::isfinite(v)) continue;
    // For a range of 0 to 200, a value of 50 gives t = 0.25, then 63.75, which rounds to 64.
    // Values outside the range are clamped to 0 or 255.
    T t = (v - lo) / span;
    t = t < 0 ? T(0) : (t > 1 ? T(1) : t);
    const T scaled = std::round(t * T(255));
    out[i] = static_cast<std::uint8_t>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
  }
}

template <class T>
std::vector<std::uint8_t> scale_plane(std::span<const T> values, T lo, T hi) {
  std::vector<std::uint8_t> out(values.size(), 0);
  scale_plane_into<T>(values, lo, hi, out.data());
  return out;
}

// Runs the scaling first, then overwrites the infinities it left at 0: positive ones become 255,
// negative ones 0, and NaN stays 0. The range may cover more than these values, which lets a
// caller grade one row or plane at a time on a common scale. The flags spare the second walk when
// the range has met no infinity.
template <class T>
void grade_plane(std::span<const T> values, const PlaneValueRange<T>& range, std::uint8_t* out) {
  scale_plane_into<T>(values, range.lo, range.hi, out);
  if (range.lo < range.hi && std::isfinite(range.lo) && std::isfinite(range.hi) && (range.neg_inf || range.pos_inf)) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::isinf(values[i])) out[i] = values[i] > 0 ? 255 : 0;
    }
  }
}

}  // namespace

// Unlike grade_plane_to_gray, this leaves positive infinity at 0, since only lo and hi are known
// here.
std::vector<std::uint8_t> scale_plane_to_gray(std::span<const double> values, double lo, double hi) {
  return scale_plane<double>(values, lo, hi);
}

std::vector<std::uint8_t> scale_plane_to_gray_f32(std::span<const float> values, float lo, float hi) {
  return scale_plane<float>(values, lo, hi);
}

// The size of out is not checked; it must hold at least one byte for each value.
void grade_plane_to_gray(std::span<const double> values, const PlaneValueRange<double>& range,
                         std::span<std::uint8_t> out) {
  grade_plane<double>(values, range, out.data());
}

void grade_plane_to_gray(std::span<const float> values, const PlaneValueRange<float>& range,
                         std::span<std::uint8_t> out) {
  grade_plane<float>(values, range, out.data());
}

// Colour type 0 at depth 8 is plain grayscale, one byte per pixel, so gray must hold width *
// height bytes in row order. The format name serves only the error message.
Result<std::string> encode_gray_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> gray,
                                    std::string_view format) {
  PngPixels pixels;
  pixels.samples.assign(gray.begin(), gray.end());
  pixels.width = width;
  pixels.height = height;
  pixels.color_type = 0;
  pixels.bit_depth = 8;
  PngOutcome outcome = encode_png_fast(pixels);
  if (!outcome.error.empty()) {
    return ConvertError::invalid("cannot encode " + std::string(format) + " PNG: " + outcome.error);
  }
  return std::move(outcome.png);
}

namespace {

// The frame of an image in a block document, in points.
constexpr std::uint32_t kPlaneFrameWidth = 487;
constexpr std::uint32_t kPlaneFrameHeight = 360;

// Each pixel of a plane repeated `factor` times across and down.
std::vector<std::uint8_t> enlarge_plane(const std::vector<std::uint8_t>& gray, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t factor) {
  // Widened before multiplying, so that the row length cannot wrap in 32 bits.
  const std::size_t out_w = std::size_t{width} * factor;
  std::vector<std::uint8_t> out(out_w * height * factor);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + std::size_t{y} * factor * out_w;
    for (std::uint32_t x = 0; x < width; ++x)
      std::fill_n(row + std::size_t{x} * factor, factor, gray[std::size_t{y} * width + x]);
    // The first enlarged row is copied to the factor - 1 rows below it. With a factor of 3, pixels
    // a b become aaabbb, written once and copied twice.
    for (std::uint32_t k = 1; k < factor; ++k) std::copy_n(row, out_w, row + k * out_w);
  }
  return out;
}

// The blocks of one image's planes, numbered from `first`, each graded over the image's range.
template <class T>
Status plane_blocks(std::span<const T> values, std::uint32_t width, std::uint32_t height, std::uint64_t planes,
                    std::uint64_t first, std::string_view title_suffix, const PlaneDocumentTexts& texts,
                    std::uint64_t& uri_total, std::vector<DocumentBlock>& blocks) {
  // One range over all planes keeps their grays comparable; the zscale path ignores it and finds
  // an interval for each plane.
  PlaneValueRange<T> range;
  for (const T v : values) range.add(v);
  // Width and height must be at least 1, because the enlargement factor divides by them, and
  // values must hold planes * plane_size entries for the subspans to stay in bounds.
  const std::uint64_t plane_size = std::uint64_t{width} * height;
  for (std::uint64_t k = 1; k <= planes; ++k) {
    const auto plane =
        values.subspan(static_cast<std::size_t>((k - 1) * plane_size), static_cast<std::size_t>(plane_size));
    std::vector<std::uint8_t> gray(plane.size());
    bool graded = false;
    // zscale_plane takes doubles only, so the float instantiation must not compile this call, and
    // texts.zscale has no effect there.
    if constexpr (std::is_same_v<T, double>) {
      if (texts.zscale) {
        zscale_plane(plane, width, height, texts.first_row_at_bottom, gray.data());
        graded = true;
      }
    }
    if (graded) {
      // Done above.
    } else if (texts.first_row_at_bottom) {
      // Grading row by row lets each row land directly in its mirrored place, with no second
      // buffer. The zscale path does its own flip and must not come through here.
      for (std::uint32_t y = 0; y < height; ++y) {
        grade_plane<T>(plane.subspan(std::size_t{y} * width, width), range,
                       gray.data() + std::size_t{height - 1 - y} * width);
      }
    } else {
      grade_plane<T>(plane, range, gray.data());
    }
    // A plane smaller than the frame is enlarged by the largest whole factor that fits it,
    // each pixel repeated, so that it stays sharp.
    const std::uint32_t factor =
        std::max<std::uint32_t>(1, std::min(kPlaneFrameWidth / width, kPlaneFrameHeight / height));
    // A plane of 100 by 50 allows 4 across and 7 down, so the factor is 4 and the image is 400 by
    // 200. A plane larger than the frame yields 0, raised to 1, and keeps its size.
    if (factor > 1) gray = enlarge_plane(gray, width, height, factor);
    const std::uint32_t shown_w = width * factor, shown_h = height * factor;
    LQ_ASSIGN_OR_RETURN(const std::string png, encode_gray_png(shown_w, shown_h, gray, texts.format));
    // Checked on the raw PNG, before base64 adds a third to its size.
    if (png.size() > kPlanePngMaxBytes) return ConvertError::limit(std::string(texts.png_message));
    std::string uri = "data:image/png;base64,";
    append_base64(uri, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    // The total belongs to the caller and runs on across planes and sets, so the limit holds for
    // the document as a whole.
    uri_total += uri.size();
    if (uri_total > kPlaneUriMaxBytes) return ConvertError::limit(std::string(texts.uri_message));
    const std::string number = std::to_string(first + k - 1);
    // Testing the shared list, not k, puts a break between two sets as well, and none before the
    // first plane of the document.
    if (!blocks.empty()) blocks.push_back({DocumentBlock::PageBreak{}});
    blocks.push_back({DocumentBlock::Heading{std::string(texts.title_prefix) + number + std::string(title_suffix), 2}});
    blocks.push_back({DocumentBlock::Image{std::move(uri), std::string(texts.alt_prefix) + number, shown_w, shown_h}});
  }
  return ok_status();
}

// The two fixed notices come first, then the extra ones in their given order. The same list goes
// to the FormatNotice wrapper, through which the blocks are rendered, and back to the caller as
// the result.
ConvertResult render_blocks(std::vector<DocumentBlock> blocks, const PlaneDocumentTexts& texts, Warnings extra,
                            const ConvertOptions& options, PageSink& sink) {
  Warnings notices = {std::string(texts.notice_a), std::string(texts.notice_b)};
  for (std::string& w : extra) notices.push_back(std::move(w));
  FormatNotice wrapper(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, notices);
  LQ_TRY(render_document_blocks(std::move(blocks), wrapper, options));
  return notices;
}

template <class T>
ConvertResult render_planes(std::span<const T> values, std::uint32_t width, std::uint32_t height, std::uint64_t planes,
                            const PlaneDocumentTexts& texts, const ConvertOptions& options, PageSink& sink) {
  std::vector<DocumentBlock> blocks;
  // Each plane adds a page break, a heading and an image, except that the first has no break: 3
  // planes make 8 blocks in room for 9.
  blocks.reserve(static_cast<std::size_t>(planes * 3));
  std::uint64_t uri_total = 0;
  LQ_TRY(plane_blocks<T>(values, width, height, planes, 1, {}, texts, uri_total, blocks));
  return render_blocks(std::move(blocks), texts, {}, options, sink);
}

}  // namespace

ConvertResult render_plane_document(std::span<const double> values, std::uint32_t width, std::uint32_t height,
                                    std::uint64_t planes, const PlaneDocumentTexts& texts,
                                    const ConvertOptions& options, PageSink& sink) {
  return render_planes<double>(values, width, height, planes, texts, options, sink);
}

// Grades in single precision throughout and does not apply zscale, which only the double overload
// honours.
ConvertResult render_plane_document(std::span<const float> values, std::uint32_t width, std::uint32_t height,
                                    std::uint64_t planes, const PlaneDocumentTexts& texts,
                                    const ConvertOptions& options, PageSink& sink) {
  return render_planes<float>(values, width, height, planes, texts, options, sink);
}

// Each set is graded over its own range, but numbering and the size total carry on: sets of 3 and
// 2 planes are numbered 1 to 3 and 4 to 5. Rendering starts only after all the sets have become
// blocks, so a plane that fails leaves the sink untouched.
ConvertResult render_plane_sets(std::span<const PlaneSet> sets, const PlaneDocumentTexts& texts, Warnings warnings,
                                const ConvertOptions& options, PageSink& sink) {
  std::vector<DocumentBlock> blocks;
  std::uint64_t uri_total = 0;
  std::uint64_t first = 1;
  for (const PlaneSet& set : sets) {
    LQ_TRY(plane_blocks<double>(set.values, set.width, set.height, set.planes, first, set.title_suffix, texts,
                                uri_total, blocks));
    first += set.planes;
  }
  return render_blocks(std::move(blocks), texts, std::move(warnings), options, sink);
}

}  // namespace lq
