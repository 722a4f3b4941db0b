#include "reverse/pdf_writer.hpp"

#include <spng.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "base/decoder_faults.hpp"
#include "base/text_numbers.hpp"
#include "zip/zip_writer.hpp"

namespace lq {

namespace {

constexpr int kImageCompression = 6;
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgb;
  std::string alpha;
  bool translucent = false;
};

Result<DecodedPng> decode_fallback_png(const std::string& png) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return ConvertError::invalid("failed to read fallback PNG info for PDF: cannot create the decoder");
  spng_set_png_buffer(ctx.get(), png.data(), png.size());
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr); err != 0) {
    return ConvertError::invalid(std::string("failed to read fallback PNG info for PDF: ") + png_fault_text(err));
  }
  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); err != 0) {
    return ConvertError::invalid("PNG output buffer size overflow");
  }
  std::string rgba(size, '\0');
  if (int err = spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); err != 0) {
    return ConvertError::invalid(std::string("failed to decode fallback PNG frame for PDF: ") + png_fault_text(err));
  }
  DecodedPng out;
  out.width = ihdr.width;
  out.height = ihdr.height;
  const std::size_t pixels = size / 4;
  out.rgb.resize(pixels * 3);
  out.alpha.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    out.rgb[3 * i] = rgba[4 * i];
    out.rgb[3 * i + 1] = rgba[4 * i + 1];
    out.rgb[3 * i + 2] = rgba[4 * i + 2];
    out.alpha[i] = rgba[4 * i + 3];
    if (static_cast<unsigned char>(rgba[4 * i + 3]) < 255) out.translucent = true;
  }
  return out;
}

Result<ReversePage::PdfImage> compressed_image(const DecodedPng& decoded) {
  ReversePage::PdfImage image;
  image.width = decoded.width;
  image.height = decoded.height;
  LQ_ASSIGN_OR_RETURN(image.rgb, zlib_compress(decoded.rgb, kImageCompression));
  if (decoded.translucent) {
    LQ_ASSIGN_OR_RETURN(image.alpha, zlib_compress(decoded.alpha, kImageCompression));
  }
  return image;
}

// The shortest text that reads back as the same single-precision value, never with an
// exponent.
std::string float_text(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string two_decimals(double value) {
  return format_fixed_number(value, {2, false, NegativeZero::kKeep, NonFiniteText::kCLibrary});
}

std::string ref(std::size_t object) { return std::to_string(object) + " 0 R"; }

std::string stream_object(const std::string& dictionary_head, const std::string& data) {
  std::string out = "<< " + dictionary_head + "/Length " + std::to_string(data.size()) + " >>\nstream\n";
  out += data;
  out += "\nendstream";
  return out;
}

}  // namespace

Result<ReversePage::PdfImage> pdf_page_image(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                             std::uint32_t height) {
  if (rgba.size() != 4ull * width * height) return ConvertError::invalid("PDF page raster has the wrong size");
  DecodedPng planes;
  planes.width = width;
  planes.height = height;
  const std::size_t pixels = rgba.size() / 4;
  planes.rgb.resize(pixels * 3);
  planes.alpha.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    planes.rgb[3 * i] = static_cast<char>(rgba[4 * i]);
    planes.rgb[3 * i + 1] = static_cast<char>(rgba[4 * i + 1]);
    planes.rgb[3 * i + 2] = static_cast<char>(rgba[4 * i + 2]);
    planes.alpha[i] = static_cast<char>(rgba[4 * i + 3]);
    if (rgba[4 * i + 3] < 255) planes.translucent = true;
  }
  return compressed_image(planes);
}

Status write_pdf_pages(const std::vector<ReversePage>& pages, ByteTarget& out) {
  // objects[i] is the body of object i + 1.
  std::vector<std::string> objects(1);
  std::vector<std::size_t> kids;
  for (const ReversePage& page : pages) {
    const double w = page.width > 0 ? page.width : kLetterWidth;
    const double h = page.height > 0 ? page.height : kLetterHeight;
    ReversePage::PdfImage image;
    if (page.pdf_image) {
      image = *page.pdf_image;
    } else {
      if (page.png.empty()) return ConvertError::invalid("missing raster fallback for PDF page");
      LQ_ASSIGN_OR_RETURN(DecodedPng decoded, decode_fallback_png(page.png));
      LQ_ASSIGN_OR_RETURN(image, compressed_image(decoded));
    }
    const std::string size = "/Width " + std::to_string(image.width) + " /Height " + std::to_string(image.height);
    std::string image_head =
        "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode ";
    if (!image.alpha.empty()) {
      objects.push_back(stream_object("/Type /XObject /Subtype /Image " + size +
                                          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode ",
                                      image.alpha));
      image_head += "/SMask " + ref(objects.size()) + " ";
    }
    objects.push_back(stream_object(image_head, image.rgb));
    image = {};
    const std::size_t image_object = objects.size();
    objects.push_back(stream_object("", "q " + two_decimals(w) + " 0 0 " + two_decimals(h) + " 0 0 cm /Im1 Do Q\n"));
    const std::size_t content_object = objects.size();
    objects.push_back("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 " + float_text(w) + " " + float_text(h) +
                      "] /Contents " + ref(content_object) + " /Resources << /XObject << /Im1 " + ref(image_object) +
                      " >> >> >>");
    kids.push_back(objects.size());
  }
  std::string pages_dict = "<< /Type /Pages /Kids [";
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (i > 0) pages_dict += ' ';
    pages_dict += ref(kids[i]);
  }
  pages_dict += "] /Count " + std::to_string(kids.size()) + " >>";
  objects[0] = std::move(pages_dict);
  objects.push_back("<< /Type /Catalog /Pages 1 0 R >>");
  const std::size_t catalog = objects.size();

  OutBuffer buffer(out, 65536);
  buffer.put("%PDF-1.4\n%\xBB\xAD\xC0\xDE\n");
  std::vector<std::size_t> offsets;
  offsets.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(buffer.written());
    buffer.put(std::to_string(i + 1));
    buffer.put(" 0 obj\n");
    buffer.put(objects[i]);
    buffer.put("\nendobj\n");
  }
  const std::size_t xref = buffer.written();
  buffer.put("xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n");
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    buffer.put(line);
  }
  buffer.put("trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + ref(catalog) + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n");
  return buffer.flush();
}

}  // namespace lq
