// The image parts an ImageBrush may name, made into pictures of the page: PNG and JPEG
// embedded as they are (their headers give the size and resolution), TIFF decoded by the
// converter's raster reader and embedded as PNG. The markup extension that pairs an image
// with a colour profile names its image first.
#include <algorithm>
#include <cstring>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_encode.hpp"
#include "codec/png/png_metadata.hpp"
#include "imaging/raster_luma.hpp"
#include "imaging/tiff_decoder.hpp"
#include "xps/internal.hpp"

namespace lq::xps {
namespace {

bool is_tiff(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
         (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The resolution of a PNG's pHYs chunk (pixels per metre), read before the image data.
std::optional<std::pair<double, double>> png_dpi(std::span<const std::uint8_t> b) {
  for (std::size_t at = 8; at + 8 <= b.size();) {
    const std::uint32_t length = be32(b, at);
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
    if (type == "IDAT" || length > b.size() - at - 8) return std::nullopt;
    if (type == "pHYs" && length >= 9 && b[at + 16] == 1) {
      return std::pair{be32(b, at + 8) * 0.0254, be32(b, at + 12) * 0.0254};
    }
    at += 12 + std::size_t(length);
  }
  return std::nullopt;
}

// The density of a JPEG's JFIF segment, in dots per inch or per centimetre.
std::optional<std::pair<double, double>> jpeg_dpi(std::span<const std::uint8_t> b) {
  if (b.size() < 18 || b[2] != 0xFF || b[3] != 0xE0 || std::memcmp(b.data() + 6, "JFIF", 5) != 0) return std::nullopt;
  const double scale = b[13] == 1 ? 1 : b[13] == 2 ? 2.54 : 0;
  const double x = (b[14] << 8 | b[15]) * scale, y = (b[16] << 8 | b[17]) * scale;
  return std::pair{x, y};
}

std::optional<std::pair<double, double>> tiff_dpi(std::span<const std::uint8_t> b) {
  tiff::TiffMemorySource source(b);
  auto made = tiff::TiffDecoder::create(source, tiff::TiffLimits{});
  auto* decoder = std::get_if<std::unique_ptr<tiff::TiffDecoder>>(&made);
  if (!decoder) return std::nullopt;
  const auto x = (*decoder)->tag_float(282), y = (*decoder)->tag_float(283);
  if (!x || !y) return std::nullopt;
  const double scale = (*decoder)->tag_unsigned(296).value_or(2) == 3 ? 2.54 : 1;
  return std::pair{*x * scale, *y * scale};
}

void set_dpi(XpsImage& image, std::optional<std::pair<double, double>> dpi) {
  if (!dpi || !(dpi->first >= 1 && dpi->first <= 100000) || !(dpi->second >= 1 && dpi->second <= 100000)) return;
  image.dpi_x = dpi->first;
  image.dpi_y = dpi->second;
}

// A TIFF decoded and encoded again as PNG; the fault's text when it cannot be read.
Result<XpsImage> tiff_image(std::span<const std::uint8_t> bytes) {
  LQ_ASSIGN_OR_RETURN(DecodedRaster decoded, decode_raster_bytes(bytes, "tif"));
  const RasterImage& r = decoded.raster;
  PngPixels pixels;
  pixels.width = static_cast<std::uint32_t>(r.width);
  pixels.height = static_cast<std::uint32_t>(r.height);
  static constexpr std::uint8_t kColorType[] = {0, 0, 4, 2, 6};
  pixels.color_type = kColorType[std::min(r.channels, 4u)];
  pixels.samples = std::move(decoded.raster.pixels);
  const PngOutcome png = encode_png_fast(pixels);
  if (!png.error.empty()) return ConvertError::invalid(png.error);
  XpsImage image;
  image.data_uri = "data:image/png;base64,";
  append_base64(image.data_uri, std::span(reinterpret_cast<const std::uint8_t*>(png.png.data()), png.png.size()));
  // A picture decoded reduced is still drawn at its full size.
  image.width = static_cast<std::uint32_t>(r.full_width ? r.full_width : r.width);
  image.height = static_cast<std::uint32_t>(r.full_height ? r.full_height : r.height);
  set_dpi(image, tiff_dpi(bytes));
  return image;
}

}  // namespace

std::string xps_image_part_source(std::string_view source) {
  const std::string_view text = trim_ascii_white_space(source);
  if (!text.starts_with('{') || !text.ends_with('}')) return std::string(source);
  std::vector<std::string_view> words;
  for (std::string_view rest = text.substr(1, text.size() - 2); !rest.empty();) {
    rest = trim_ascii_white_space(rest);
    const std::size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
    if (end > 0) words.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  if (words.size() >= 2 && words[0] == "ColorConvertedBitmap") return std::string(words[1]);
  return std::string(source);
}

Result<std::optional<XpsImage>> decode_xps_image(std::string_view part, const std::vector<std::uint8_t>& bytes,
                                                 std::vector<std::string>& warnings) {
  const std::string name(part);
  if (is_tiff(bytes)) {
    Result<XpsImage> image = tiff_image(bytes);
    if (!image.ok()) {
      if (image.error().kind == ErrorKind::LimitExceeded) return std::move(image).error();
      warnings.push_back("XPS ImageBrush '" + name + "' could not be decoded: " + convert_error_message(image.error()));
      return std::optional<XpsImage>();
    }
    return std::optional<XpsImage>(std::move(*image));
  }
  const auto mime = sniff_image_mime(bytes);
  if (!mime) {
    warnings.push_back("XPS ImageBrush '" + name + "' has an unknown image format");
    return std::optional<XpsImage>();
  }
  if (*mime != "image/png" && *mime != "image/jpeg") {
    warnings.push_back("XPS ImageBrush '" + name + "' uses unsupported raster format '" + std::string(*mime) + "'");
    return std::optional<XpsImage>();
  }
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto size = probe_image_dimensions(view, *mime);
  if (!size) {
    const std::string fault =
        *mime == "image/png" ? "invalid PNG header: the header cannot be read" : "JPEG image metadata is missing";
    warnings.push_back("XPS ImageBrush '" + name + "' could not be decoded: invalid input: " + fault);
    return std::optional<XpsImage>();
  }
  XpsImage image;
  image.width = size->first;
  image.height = size->second;
  image.data_uri = "data:" + std::string(*mime) + ";base64,";
  set_dpi(image, *mime == "image/png" ? png_dpi(bytes) : jpeg_dpi(bytes));
  if (*mime == "image/jpeg") {
    // Carried as the shared JPEG path keeps it: without its metadata when it decodes in
    // full, what decoded encoded again otherwise. XPS draws the picture as stored: an Exif
    // orientation is not applied.
    Result<jpeg::PageJpeg> kept =
        jpeg::jpeg_for_page(bytes, "XPS ImageBrush '" + name + "'", jpeg::kMaxPagePicturePixels);
    if (!kept.ok()) {
      warnings.push_back("XPS ImageBrush '" + name + "' could not be decoded: " + convert_error_message(kept.error()));
      return std::optional<XpsImage>();
    }
    if (kept->notice) warnings.push_back(*kept->notice);
    append_base64(image.data_uri, kept->bytes);
    return std::optional<XpsImage>(std::move(image));
  }
  png::append_picture_base64(image.data_uri, bytes);
  return std::optional<XpsImage>(std::move(image));
}

}  // namespace lq::xps
