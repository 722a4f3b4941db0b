// Choosing the raster decoder by extension and signature, and the limits every decoder
// shares.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

// The length test comes first, so input too short for the prefix gives false before any byte is
// read: "WEBP" at offset 8 needs at least 12 bytes.
bool head_is(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// Names are compared exactly, so an extension matches only in lower case and without its dot.
bool ext_in(std::string_view ext, std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (ext == name) return true;
  }
  return false;
}

// The picture of a reader without warnings of its own, with the notice of a picture decoded
// reduced.
Result<DecodedRaster> with_reduced_notice(Result<RasterImage> raster, std::string_view format) {
  if (!raster.ok()) return std::move(raster).error();
  DecodedRaster out{std::move(raster).value(), {}};
  const RasterImage& r = out.raster;
  // A nonzero full_width is the mark of a reduced picture; with zero the raster passes through
  // with no warnings.
  if (r.full_width != 0) {
    out.warnings.push_back(raster_reduced_notice(format, r.full_width, r.full_height, r.width, r.height));
  }
  return out;
}

}  // namespace

Result<std::uint64_t> check_raster_dimensions(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return ConvertError::invalid("raster image dimensions must be greater than zero");
  // Both sides are bounded before they are multiplied, so the product below is at most
  // kRasterMaxSide squared.
  if (width > kRasterMaxSide || height > kRasterMaxSide) {
    return ConvertError::limit("raster image dimensions exceed " + std::to_string(kRasterMaxSide) + " pixels per side");
  }
  const std::uint64_t pixels = width * height;
  if (pixels > kRasterMaxPixels) {
    return ConvertError::limit("raster image has " + std::to_string(pixels) + " pixels; maximum is " +
                               std::to_string(kRasterMaxPixels));
  }
  return pixels;
}

// Finds the smallest whole factor whose output fits the pixel budget, counting up from 1, so a
// picture that already fits gets 1. Sides are divided rounding up, because a partial block at the
// edge still yields a pixel: a side of 10 at factor 4 gives 3.
std::uint64_t raster_reduction_factor(std::uint64_t width, std::uint64_t height) {
  std::uint64_t f = 1;
  while ((width + f - 1) / f * ((height + f - 1) / f) > kRasterMaxPixels) ++f;
  return f;
}

Result<std::uint64_t> checked_raster_reduction(std::uint64_t width, std::uint64_t height) {
  // The full check is called only for sides it refuses, which reuses its error texts. Too many
  // pixels alone is no error here, since the factor returned brings them within the budget.
  if (width == 0 || height == 0 || width > kRasterMaxSide || height > kRasterMaxSide) {
    LQ_TRY(check_raster_dimensions(width, height));
  }
  return raster_reduction_factor(width, height);
}

std::string raster_reduced_notice(std::string_view format, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t reduced_width, std::uint64_t reduced_height) {
  return std::string(format) + " image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels was decoded at " + std::to_string(reduced_width) + " x " + std::to_string(reduced_height) +
         " to fit the " + std::to_string(kRasterMaxPixels) + "-pixel budget";
}

RasterRowReducer::RasterRowReducer(std::uint64_t width, std::uint64_t height, unsigned channels, std::uint64_t factor)
    : width_(width), height_(height), factor_(factor), channels_(channels) {
  out_.width = (width + factor - 1) / factor;
  out_.height = (height + factor - 1) / factor;
  out_.channels = channels;
  out_.full_width = width;
  out_.full_height = height;
  out_.pixels.reserve(out_.width * out_.height * channels);
  // One group of channels + 1 running sums per output column; add_row_span_at and flush must index
  // it with the same stride.
  sums_.assign(out_.width * (channels + 1), 0);
}

// Adds one source row, of which only the columns from left on are given. Rows must not go back to
// an earlier block, since blocks are only flushed forwards, and each row may be given once, since
// each call counts as a full row. Columns outside the span add nothing to the sums but still count
// in the average, so they act as zero samples.
void RasterRowReducer::add_row_span_at(std::uint64_t y, std::uint64_t left, std::uint64_t count,
                                       const std::uint8_t* pixels) {
  if (y >= height_) return;
  next_row_ = y + 1;
  while (block_ < y / factor_) flush();
  const bool alpha = channels_ == 2 || channels_ == 4;
  const unsigned colours = alpha ? channels_ - 1 : channels_;
  // Clamping count before adding left keeps a huge count from wrapping the sum; the span is then
  // cut at the right edge.
  const std::uint64_t end = std::min(width_, left + std::min(count, width_));
  for (std::uint64_t x = left; x < end; ++x) {
    const std::uint8_t* p = pixels + (x - left) * channels_;
    std::uint64_t* s = sums_.data() + (x / factor_) * (channels_ + 1);
    // Colours are weighted by alpha so that transparent pixels do not tint the average. An opaque
    // 200 beside a fully transparent 0 sums to 51000 with weight 255, which flush turns back into
    // 200, with alpha 128.
    const std::uint64_t weight = alpha ? p[colours] : 1;
    for (unsigned c = 0; c < colours; ++c) s[c] += std::uint64_t{p[c]} * (alpha ? weight : 1);
    if (alpha) s[colours] += weight;
  }
  ++rows_in_block_;
}

// Zero rows change no sums, so they are only counted, a block at a time. With factor 4, rows 2 to
// 8 (end 9) add 2 rows to block 0, 4 to block 1 and 1 to block 2.
void RasterRowReducer::add_zero_rows(std::uint64_t begin, std::uint64_t end) {
  end = std::min(end, height_);
  while (begin < end) {
    while (block_ < begin / factor_) flush();
    const std::uint64_t block_end = std::min(end, (begin / factor_ + 1) * factor_);
    rows_in_block_ += block_end - begin;
    begin = block_end;
    next_row_ = begin;
  }
}

// Emits the output row of the current block and moves to the next block.
void RasterRowReducer::flush() {
  if (block_ >= out_.height) return;
  ++block_;
  const std::size_t row_bytes = out_.width * channels_;
  // A block that received no rows repeats the output row before it, or is zero if it is the first,
  // so the output keeps its full height when rows are missing.
  if (rows_in_block_ == 0) {
    const std::size_t size = out_.pixels.size();
    if (size < row_bytes) {
      out_.pixels.resize(size + row_bytes, 0);
    } else {
      // The resize must precede taking the iterators, as it may move the storage.
      out_.pixels.resize(size + row_bytes);
      std::copy_n(out_.pixels.begin() + static_cast<std::ptrdiff_t>(size - row_bytes), row_bytes,
                  out_.pixels.begin() + static_cast<std::ptrdiff_t>(size));
    }
    return;
  }
  const bool alpha = channels_ == 2 || channels_ == 4;
  const unsigned colours = alpha ? channels_ - 1 : channels_;
  for (std::uint64_t x = 0; x < out_.width; ++x) {
    const std::uint64_t* s = sums_.data() + x * (channels_ + 1);
    // Every row given covers the whole width: the block's pixels are its rows times its columns.
    const std::uint64_t columns = std::min(factor_, width_ - x * factor_);
    // Dividing by the rows actually counted, not by the factor, keeps a short last block or one
    // with missing rows from darkening.
    const std::uint64_t count = std::max<std::uint64_t>(rows_in_block_ * columns, 1);
    // Colours are divided by the alpha sum that weighted them. In a fully transparent block both
    // are zero, and the floor of 1 gives colour 0 instead of a division by zero. Adding half the
    // divisor rounds to nearest.
    const std::uint64_t divisor = alpha ? std::max<std::uint64_t>(s[colours], 1) : count;
    for (unsigned c = 0; c < colours; ++c)
      out_.pixels.push_back(static_cast<std::uint8_t>((s[c] + divisor / 2) / divisor));
    if (alpha) out_.pixels.push_back(static_cast<std::uint8_t>((s[colours] + count / 2) / count));
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  rows_in_block_ = 0;
}

// Flushes the pending block and any never reached, so the picture has all its rows; the reducer
// gives its picture away and is spent afterwards.
RasterImage RasterRowReducer::finish() {
  while (block_ < out_.height) flush();
  return std::move(out_);
}

RasterRowWriter::RasterRowWriter(std::uint64_t width, std::uint64_t height, unsigned channels, std::uint64_t factor) {
  // When reducing, a single row buffer is held and fed to the reducer at each commit. Otherwise
  // the whole picture is allocated here, zeroed, so rows never written stay zero.
  if (factor > 1) {
    reducer_.emplace(width, height, channels, factor);
    row_.assign(width * channels, 0);
    return;
  }
  whole_.width = width;
  whole_.height = height;
  whole_.channels = channels;
  whole_.pixels.assign(width * height * channels, 0);
  row_stride_ = width * channels;
}

// Ends the current row. The row buffer is not cleared, so when reducing, samples the next row does
// not overwrite carry over from this one.
void RasterRowWriter::commit() {
  if (reducer_) reducer_->add_row(row_.data());
  ++next_;
}

RasterImage RasterRowWriter::finish() { return reducer_ ? reducer_->finish() : std::move(whole_); }

std::vector<std::uint8_t> raster_luma(const RasterImage& image) {
  const std::size_t n = image.width * image.height;
  std::vector<std::uint8_t> out(n, 255);
  const std::uint8_t* s = image.pixels.data();
  // A pixel buffer shorter than its dimensions claim is not read at all; the result is then all
  // white.
  if (image.pixels.size() < n * image.channels) return out;
  switch (image.channels) {
    case 1: std::memcpy(out.data(), s, n); break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) out[i] = luma_with_alpha(s[2 * i], s[2 * i + 1]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) out[i] = rgb_to_luma(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = s + 4 * i;
        out[i] = luma_with_alpha(rgb_to_luma(p[0], p[1], p[2]), p[3]);
      }
      break;
  }
  return out;
}

// Drops alpha if every pixel is opaque and folds RGB to gray if the three colours are equal
// everywhere, without changing how any pixel looks. A gray but translucent RGBA picture becomes
// two channels: (90, 90, 90, 128) is stored as (90, 128).
void compact_raster_channels(RasterImage& image) {
  const unsigned c = image.channels;
  if (c < 2) return;
  const std::size_t n = image.width * image.height;
  std::uint8_t* p = image.pixels.data();
  if (image.pixels.size() < n * c) return;
  const bool has_alpha = c == 2 || c == 4;
  bool opaque = has_alpha;
  bool gray = c >= 3;
  // The scan stops once both savings are ruled out, so a translucent colour picture is usually
  // left after a few pixels.
  for (std::size_t i = 0; i < n && (opaque || gray); ++i) {
    const std::uint8_t* q = p + i * c;
    if (has_alpha && q[c - 1] != 255) opaque = false;
    if (c >= 3 && (q[0] != q[1] || q[1] != q[2])) gray = false;
  }
  if (!opaque && !gray) return;
  const unsigned keep_color = gray ? 1 : (c >= 3 ? 3 : 1);
  const bool keep_alpha = has_alpha && !opaque;
  const unsigned out_c = keep_color + (keep_alpha ? 1 : 0);
  // Packing in place works only front to back: out_c is smaller than c, so a write never reaches a
  // pixel still to be read.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* q = p + i * c;
    std::uint8_t* d = p + i * out_c;
    const std::uint8_t alpha = q[c - 1];
    if (keep_color == 1) {
      d[0] = q[0];
    } else {
      d[0] = q[0];
      d[1] = q[1];
      d[2] = q[2];
    }
    if (keep_alpha) d[keep_color] = alpha;
  }
  image.channels = out_c;
  image.pixels.resize(n * out_c);
}

// Tests run in order and the first match wins, by extension or by signature. PNG bytes named jpg
// therefore go to the PNG decoder, while any file named png goes there whatever its bytes.
// ConvertError::unsupported is returned only when neither matches.
Result<DecodedRaster> decode_raster_bytes(std::span<const std::uint8_t> bytes, std::string_view ext) {
  static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  const bool png_signature = bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0;
  if (ext == "png" || png_signature) return raster::decode_png(bytes);
  const bool jpeg_signature = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (ext_in(ext, {"jpg", "jpe", "jpeg", "jfif"}) || jpeg_signature) return raster::decode_jpeg(bytes);
  if (ext_in(ext, {"bmp", "dib"}) || head_is(bytes, "BM")) return with_reduced_notice(decode_bmp(bytes), "BMP");
  if (ext == "gif" || head_is(bytes, "GIF87a") || head_is(bytes, "GIF89a")) {
    return raster::decode_gif_first_frame(bytes);
  }
  // The explicit length of 4 keeps the zero byte inside each signature; a view built from the bare
  // literal would stop before it.
  const bool tiff_signature =
      head_is(bytes, std::string_view("II*\0", 4)) || head_is(bytes, std::string_view("MM\0*", 4));
  if (ext_in(ext, {"tif", "tiff"}) || tiff_signature) return raster::decode_tiff(bytes);
  // RIFF is a container other formats share, so the signature also needs the WEBP tag at offset 8.
  if (ext == "webp" || (bytes.size() >= 12 && head_is(bytes, "RIFF") && head_is(bytes, "WEBP", 8))) {
    return raster::decode_webp(bytes);
  }
  const bool netpbm_signature = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
  if (ext_in(ext, {"pbm", "pgm", "ppm", "pnm", "pam"}) || netpbm_signature) {
    return with_reduced_notice(parse_netpbm(bytes), "Netpbm");
  }
  return ConvertError::unsupported("unsupported raster format: " + std::string(ext));
}

}  // namespace lq
