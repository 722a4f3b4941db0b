// The "tiff" format: its converter entry. A classic or BigTIFF file becomes one page per
// image directory, each showing that directory's image at its physical size. The directories
// are walked one at a time under page and pixel budgets checked before any sample is
// decoded; each directory's samples are reduced to 8 bits and its page emitted before the
// next directory is read.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/byte_cursor.hpp"
#include "imaging/imaging.hpp"
#include "imaging/raster_luma.hpp"
#include "imaging/tiff_decoder.hpp"
#include "imaging/tiff_graded.hpp"
#include "imaging/tiff_page.hpp"
#include "imaging/tiff_samples.hpp"

namespace lq {
namespace tiff {
namespace {

constexpr std::uint64_t kMaxDirectoryPixels = 20000000;
constexpr std::uint64_t kMaxTotalPixels = 100000000;
constexpr std::uint32_t kTagOrientation = 274;
constexpr std::uint32_t kTagXResolution = 282;
constexpr std::uint32_t kTagYResolution = 283;
constexpr std::uint32_t kTagResolutionUnit = 296;

std::string model_name(const TiffColorModel& m) {
  const std::string depth = "(" + std::to_string(m.bit_depth) + ")";
  switch (m.kind) {
    case TiffModelKind::Gray: return "Gray" + depth;
    case TiffModelKind::RGB: return "RGB" + depth;
    case TiffModelKind::GrayA: return "GrayA" + depth;
    case TiffModelKind::RGBA: return "RGBA" + depth;
    case TiffModelKind::CMYK: return "CMYK" + depth;
    case TiffModelKind::CMYKA: return "CMYKA" + depth;
    case TiffModelKind::Palette: return "Palette" + depth;
    case TiffModelKind::YCbCr: return "YCbCr" + depth;
    case TiffModelKind::Lab: return "Lab" + depth;
    case TiffModelKind::Multiband: break;
  }
  return "Multiband{bit_depth: " + std::to_string(m.bit_depth) + ", num_samples: " + std::to_string(m.samples) + "}";
}

// The models and depths the converter reads. Palette images are expanded through their
// colour map and YCbCr images converted to RGB by the decoder.
bool model_accepted(const TiffColorModel& m) {
  const unsigned b = m.bit_depth;
  const bool wide = b == 8 || b == 16 || b == 32 || b == 64;
  switch (m.kind) {
    case TiffModelKind::Gray: return b == 1 || b == 2 || b == 4 || wide;
    case TiffModelKind::RGB:
    case TiffModelKind::RGBA:
    case TiffModelKind::CMYK: return wide;
    case TiffModelKind::GrayA: return b == 8 || b == 16;
    case TiffModelKind::CMYKA:
    case TiffModelKind::YCbCr: return b == 8;
    case TiffModelKind::Palette: return b == 1 || b == 2 || b == 4 || b == 8 || b == 16;
    case TiffModelKind::Lab:
    case TiffModelKind::Multiband: return false;
  }
  return false;
}

// A multiband image of more than four samples per pixel (satellite bands) is drawn from its
// leading samples: the first as gray, or the first three as RGB when its photometric
// interpretation says RGB. Nothing for any other image.
std::optional<TiffColorModel> leading_bands(const TiffColorModel& m) {
  const unsigned b = m.bit_depth;
  if (m.kind != TiffModelKind::Multiband || m.samples <= 4 || !(b == 8 || b == 16 || b == 32 || b == 64))
    return std::nullopt;
  TiffColorModel drawn = m;
  if (m.photometric == 0 || m.photometric == 1) {
    drawn.kind = TiffModelKind::Gray;
  } else if (m.photometric == 2) {
    drawn.kind = TiffModelKind::RGB;
    drawn.white_is_zero = false;
  } else {
    return std::nullopt;
  }
  return drawn;
}

TiffPngColor png_color(const TiffColorModel& m) {
  switch (tiff_png_channels(m)) {
    case 1: return TiffPngColor::Gray;
    case 2: return TiffPngColor::GrayAlpha;
    case 4: return TiffPngColor::RGBAlpha;
    default: return TiffPngColor::RGB;
  }
}

struct Resolution {
  double x = 72;
  double y = 72;
};

Resolution read_resolution(const TiffDecoder& decoder) {
  Resolution r;
  double factor = 1;
  if (const auto unit = decoder.tag_unsigned(kTagResolutionUnit); unit && *unit < 65536) {
    if (*unit == 3) {
      factor = 2.54;
    } else if (*unit != 2) {
      return r;
    }
  }
  const auto pick = [&](std::uint32_t tag) {
    const auto v = decoder.tag_float(tag);
    if (!v || !std::isfinite(*v) || *v <= 0) return 72.0;
    const double dpi = *v * factor;
    return dpi >= 1 && dpi <= 100000 ? dpi : 72.0;
  };
  r.x = pick(kTagXResolution);
  r.y = pick(kTagYResolution);
  return r;
}

std::uint32_t read_orientation(const TiffDecoder& decoder) {
  const auto o = decoder.tag_unsigned(kTagOrientation);
  return o && *o >= 1 && *o <= 8 ? static_cast<std::uint32_t>(*o) : 1;
}

// Whether a directory over the pixel budget can be decoded reduced: chunky integer samples
// whose 8-bit form does not depend on the rest of the image (not graded from a value range),
// read band by band through the decoder (not YCbCr, which its RGBA reader converts whole).
bool reducible(const TiffColorModel& model, const TiffSampleLayout& layout, TiffElement element) {
  return layout.planes == 1 && model.kind != TiffModelKind::YCbCr && !tiff_samples_graded(model, element) &&
         element != TiffElement::F16 && element != TiffElement::F32 && element != TiffElement::F64;
}

// The picture of a directory over the pixel budget, reduced by `factor` on each side as its
// bands arrive: each band is decoded and brought to 8-bit samples as a whole directory is,
// then averaged into the output, so that memory is bounded by the output and one band.
Result<RasterImage> decode_reduced(TiffDecoder& decoder, const TiffColorModel& model, const TiffSampleLayout& layout,
                                   std::uint32_t w, std::uint32_t h, std::uint64_t factor, const TiffPalette* palette) {
  const unsigned channels = tiff_png_channels(model);
  RasterRowReducer reducer(w, h, channels, factor);
  const std::uint32_t band = decoder.band_rows();
  for (std::uint32_t y = 0; y < h;) {
    const std::uint32_t rows = std::min(band, h - y);
    auto decoded = decoder.decode_band(model, y, rows);
    if (auto* fault = std::get_if<TiffFault>(&decoded)) return map_tiff_error(*fault, "TIFF image data");
    TiffSampleLayout band_layout = layout;
    band_layout.plane_stride = layout.row_stride * rows;
    band_layout.bytes_needed = band_layout.plane_stride;
    LQ_ASSIGN_OR_RETURN(
        const std::vector<std::uint8_t> samples,
        reduce_tiff_directory(std::get<TiffSampleBuffer>(decoded), band_layout, model, w, rows, palette));
    for (std::uint32_t r = 0; r < rows; ++r) reducer.add_row(samples.data() + std::size_t{r} * w * channels);
    y += rows;
  }
  return reducer.finish();
}

ConvertError too_many_directories(std::uint64_t max_pages) {
  return ConvertError::limit("TIFF contains more than " + std::to_string(max_pages) + " image directories");
}

}  // namespace

ConvertResult convert_tiff_source(TiffByteSource& source, const ConvertOptions& options, PageSink& sink) {
  const TiffLimits limits;
  auto created = TiffDecoder::create(source, limits);
  if (auto* fault = std::get_if<TiffFault>(&created)) return map_tiff_error(*fault, "TIFF header");
  TiffDecoder& decoder = *std::get<std::unique_ptr<TiffDecoder>>(created);

  std::uint64_t n = 1, total_pixels = 0, uri_total = 0;
  if (options.max_pages == 0) return too_many_directories(options.max_pages);
  for (;;) {
    const std::uint32_t w = decoder.width(), h = decoder.height();
    const ConvertError too_large = ConvertError::limit("TIFF page " + std::to_string(n) + " is " + std::to_string(w) +
                                                       "x" + std::to_string(h) + "; maximum is 20000000 pixels");
    // A directory over the pixel budget is decoded reduced when it can be (below), drawn at
    // its full size; its sides are still held to the raster side limit.
    if (w == 0 || h == 0 || w > kRasterMaxSide || h > kRasterMaxSide) return too_large;
    const std::uint64_t factor = raster_reduction_factor(w, h);
    const std::uint64_t pixels =
        factor == 1 ? std::uint64_t{w} * h : (w + factor - 1) / factor * ((h + factor - 1) / factor);
    const auto total = checked_add(total_pixels, pixels);
    if (!total) return ConvertError::limit("TIFF total pixel count overflowed");
    total_pixels = *total;
    if (total_pixels > kMaxTotalPixels) return ConvertError::limit("TIFF pages exceed the 100000000-pixel total limit");

    auto modelled = decoder.color_model();
    if (auto* fault = std::get_if<TiffFault>(&modelled)) return map_tiff_error(*fault, "TIFF color model");
    const TiffColorModel stored = std::get<TiffColorModel>(modelled);
    const std::optional<TiffColorModel> leading = leading_bands(stored);
    const TiffColorModel model = leading ? *leading : stored;
    TiffPageImage image;
    image.number = n;
    image.width = w;
    image.height = h;
    image.icc = decoder.has_icc_profile();
    image.orientation = read_orientation(decoder);
    const Resolution res = read_resolution(decoder);
    image.x_resolution = res.x;
    image.y_resolution = res.y;

    if (!model_accepted(model)) {
      return ConvertError::unsupported("TIFF color type " + model_name(model) +
                                       " is not supported; expected integer grayscale, RGB, CMYK, or alpha samples");
    }
    auto shaped = decoder.layout(model);
    if (auto* fault = std::get_if<TiffFault>(&shaped)) return map_tiff_error(*fault, "TIFF image data");
    const TiffSampleLayout layout = std::get<TiffSampleLayout>(shaped);
    const ConvertError short_buffer =
        ConvertError::limit("TIFF page " + std::to_string(n) + " needs " + std::to_string(layout.bytes_needed) +
                            " decoded bytes for all sample planes, exceeding the configured decoder limit");
    // A planar image whose planes together exceed the decoding buffer would be decoded one
    // plane short of complete: it is refused without decoding.
    // Of a multiband image stored plane by plane only the planes drawn are decoded.
    const std::uint32_t planes = leading && layout.planes >= 2 ? tiff_png_channels(model) : layout.planes;
    const std::uint64_t bytes_needed =
        planes == layout.planes ? layout.bytes_needed : layout.plane_stride * planes;  // a part of bytes_needed
    std::optional<TiffPalette> palette;
    if (model.kind == TiffModelKind::Palette) palette = decoder.palette();
    if (factor > 1) {
      auto element = decoder.element(model);
      if (auto* fault = std::get_if<TiffFault>(&element)) return map_tiff_error(*fault, "TIFF image data");
      if (!reducible(model, layout, std::get<TiffElement>(element))) return too_large;
      LQ_ASSIGN_OR_RETURN(RasterImage reduced,
                          decode_reduced(decoder, model, layout, w, h, factor, palette ? &*palette : nullptr));
      image.width = static_cast<std::uint32_t>(reduced.width);
      image.height = static_cast<std::uint32_t>(reduced.height);
      image.full_width = w;
      image.full_height = h;
      image.samples = std::move(reduced.pixels);
      image.color = png_color(model);
      image.bit_depth = model.bit_depth;
      image.bands = leading ? stored.samples : 0;
      image.cmyk = model.kind == TiffModelKind::CMYK || model.kind == TiffModelKind::CMYKA;
      LQ_TRY(render_tiff_page(std::move(image), uri_total, sink));
    } else {
      if (layout.planes >= 2 && bytes_needed > limits.decoding_buffer) return short_buffer;
      auto decoded = decoder.decode(model, planes);
      if (auto* fault = std::get_if<TiffFault>(&decoded)) return map_tiff_error(*fault, "TIFF image data");
      const TiffSampleBuffer buffer = std::move(std::get<TiffSampleBuffer>(decoded));
      if (buffer.bytes.size() < bytes_needed) return short_buffer;

      const bool graded = tiff_samples_graded(model, buffer.element);
      const std::optional<double> no_data = graded ? decoder.no_data() : std::nullopt;
      auto samples = reduce_tiff_directory(buffer, layout, model, w, h, palette ? &*palette : nullptr, no_data);
      if (!samples.ok()) return tiff_page_error(n, std::move(samples).error());
      image.samples = std::move(samples).value();
      image.color = png_color(model);
      image.bit_depth = model.bit_depth;
      image.graded = graded;
      image.float_colour = !graded && (buffer.element == TiffElement::F32 || buffer.element == TiffElement::F64);
      image.bands = leading ? stored.samples : 0;
      image.cmyk = model.kind == TiffModelKind::CMYK || model.kind == TiffModelKind::CMYKA;
      LQ_TRY(render_tiff_page(std::move(image), uri_total, sink));
    }

    if (!decoder.more_directories()) return Warnings{};
    if (auto fault = decoder.next_directory()) {
      // A chain that loops back ends the page list: the pages read stay, as a PDF page tree
      // that loops keeps the pages it reached.
      if (fault->kind == TiffFaultKind::Loop) {
        return Warnings{"TIFF image directories loop back after page " + std::to_string(n) +
                        "; the pages before the loop are kept"};
      }
      return map_tiff_error(*fault, "next TIFF image directory");
    }
    if (n < UINT64_MAX) ++n;
    if (n > options.max_pages) return too_many_directories(options.max_pages);
  }
}

}  // namespace tiff

ConvertResult convert_tiff(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  if (input_path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  LQ_ASSIGN_OR_RETURN(std::unique_ptr<tiff::TiffFileSource> source, tiff::TiffFileSource::open(input_path));
  return tiff::convert_tiff_source(*source, options, sink);
}

ConvertResult convert_tiff_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  tiff::TiffMemorySource source(bytes);
  return tiff::convert_tiff_source(source, options, sink);
}

}  // namespace lq
