// TIFF input of the raster converter through libtiff over the bytes in memory: the first
// image is read through libtiff's RGBA interface, which expands palettes, converts YCbCr
// (with its subsampling and reference levels), CMYK and Lab, widens bilevel and narrow gray
// samples and reduces 16-bit samples, so every common model reaches 8-bit RGBA.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

// Decodes the first image of a TIFF held in memory into 8-bit RGBA with straight alpha. One
// MemoryFile is both libtiff's client handle and the user data of the error handler, so it carries
// the read position in and the first error text out, and it has to outlive the open TIFF.
// decode_tiff opens the file through the callbacks, has the dimensions checked before it allocates
// the pixels, asks libtiff whether the image fits the RGBA interface, reads it, and then undoes
// the alpha multiplication pixel by pixel. A step that fails ends the decode with a ConvertError.
constexpr tmsize_t kTiffMaxSingleAlloc = 100663296;

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  toff_t pos = 0;
  std::string error;  // the first error libtiff reported
};

// Copies what is left when fewer than n bytes remain: with 10 bytes and pos at 8, a request for 4
// copies 2 and moves pos to 10. At or past the end it returns 0, which also keeps the subtraction
// below from wrapping.
tsize_t mem_read(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n <= 0 || f->pos >= f->bytes.size()) return 0;
  const auto take = std::min<toff_t>(static_cast<toff_t>(n), f->bytes.size() - f->pos);
  std::memcpy(buf, f->bytes.data() + f->pos, static_cast<std::size_t>(take));
  f->pos += take;
  return static_cast<tsize_t>(take);
}
tsize_t mem_write(thandle_t, tdata_t, tsize_t) { return -1; }
// SEEK_SET leaves base at 0. A sum that would pass 64 bits is refused before pos changes; a
// position beyond the end is accepted, and mem_read then returns 0 there.
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = f->bytes.size();
  if (off > UINT64_MAX - base) return static_cast<toff_t>(-1);
  f->pos = base + off;
  return f->pos;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
// Returning 0 says that no mapping is available, so libtiff fetches data through mem_read and
// mem_seek.
int mem_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void mem_unmap(thandle_t, tdata_t, toff_t) {}

// Keeps the first message only, since later ones tend to be consequences of it. The text is cut to
// 511 characters by the buffer, and returning 1 marks the message as handled so that libtiff's
// global handler stays silent.
int keep_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    f->error = (module != nullptr && *module != '\0') ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}
int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::string reason(const MemoryFile& f, const char* fallback) { return f.error.empty() ? fallback : f.error; }

}  // namespace

Result<DecodedRaster> decode_tiff(std::span<const std::uint8_t> bytes) {
  // Declared before the TIFF handle so that it is destroyed after it: closing still goes through
  // callbacks that were given this address.
  MemoryFile file{bytes, 0, {}};
  std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
  if (!opts) return ConvertError::invalid("TIFF decoder error: out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), kTiffMaxSingleAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), keep_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), drop_warning, &file);
  std::unique_ptr<TIFF, TiffClose> tif(TIFFClientOpenExt("raster input", "rm", &file, mem_read, mem_write, mem_seek,
                                                         mem_close, mem_size, mem_map, mem_unmap, opts.get()));
  if (!tif) return ConvertError::invalid("TIFF decoder error: " + reason(file, "cannot read the TIFF header"));
  // A tag that is absent leaves its zero in place for check_raster_dimensions to judge.
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_raster_dimensions(width, height));

  char emsg[1024] = {0};
  if (TIFFRGBAImageOK(tif.get(), emsg) == 0) return ConvertError::invalid(std::string("TIFF colortype error: ") + emsg);
  std::vector<std::uint32_t> rgba(pixels);
  // TOPLEFT asks for rows from the top down, the order the output uses. The last argument, 0, lets
  // libtiff go on past a strip or tile that fails instead of stopping at it.
  if (TIFFReadRGBAImageOriented(tif.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 0) == 0) {
    return ConvertError::invalid("TIFF read_image error: " + reason(file, "the image data does not decode"));
  }
  // The RGBA interface delivers colour premultiplied by alpha (unassociated alpha is
  // multiplied in); the page wants it straight.
  DecodedRaster out;
  out.raster.width = width;
  out.raster.height = height;
  out.raster.channels = 4;
  out.raster.pixels.resize(pixels * 4);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::uint32_t p = rgba[i];
    unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
    const unsigned a = TIFFGetA(p);
    // Divides the alpha back out with rounding: red 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. Alpha 0 would divide by zero and alpha 255 changes nothing, so both are passed over.
    // The cap at 255 holds a colour larger than its alpha, such as 200 at alpha 100, which would
    // come to 510.
    if (a > 0 && a < 255) {
      r = std::min(255u, (r * 255 + a / 2) / a);
      g = std::min(255u, (g * 255 + a / 2) / a);
      b = std::min(255u, (b * 255 + a / 2) / a);
    }
    std::uint8_t* d = out.raster.pixels.data() + 4 * i;
    d[0] = static_cast<std::uint8_t>(r);
    d[1] = static_cast<std::uint8_t>(g);
    d[2] = static_cast<std::uint8_t>(b);
    d[3] = static_cast<std::uint8_t>(a);
  }
  rgba = {};
  compact_raster_channels(out.raster);
  return out;
}

}  // namespace lq::raster
