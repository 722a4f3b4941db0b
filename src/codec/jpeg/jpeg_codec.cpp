// JPEG decoding and encoding through the TurboJPEG interface (see jpeg_codec.hpp). The
// library reports a recoverable fault (data that ends early, corrupt entropy-coded data, an
// inconsistent progression) as a warning and goes on, filling what it could not decode; only
// a fault it cannot go past is fatal. The completeness check keeps both apart.
#include "codec/jpeg/jpeg_codec.hpp"

#include <turbojpeg.h>

#include <memory>

#include "codec/jpeg/jpeg_segments.hpp"

namespace lq::jpeg {
namespace {

// Stateless deleter for the handles of tjInitDecompress and tjInitCompress, so every return path
// destroys them; unique_ptr skips it when the handle is null.
struct TjFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

// Copies the message into a string, so the text outlives the handle that produced it. A null
// handle is passed when creating one failed and there is no instance to ask.
std::string tj_text(void* handle) { return tjGetErrorStr2(handle); }

ConvertError decoder_error(void* handle) { return ConvertError::invalid("JPEG error: " + tj_text(handle)); }

struct Header {
  int width = 0;
  int height = 0;
  int colorspace = 0;
};

// Reads the header only. Both sizes are positive on success, which the scaling and buffer
// arithmetic of the callers rely on.
Result<Header> read_header(void* tj, std::span<const std::uint8_t> bytes) {
  Header h;
  int subsamp = 0;
  if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &h.width, &h.height, &subsamp,
                          &h.colorspace) != 0 ||
      h.width <= 0 || h.height <= 0) {
    return decoder_error(tj);
  }
  return h;
}

bool inks(const Header& h) { return h.colorspace == TJCS_CMYK || h.colorspace == TJCS_YCCK; }

// YCbCr and RGB streams both come out as RGB. Ink streams stay at four channels, because TurboJPEG
// does not convert CMYK to RGB; inks_to_rgb does that afterwards.
int pixel_format(const Header& h) {
  if (h.colorspace == TJCS_GRAY) return TJPF_GRAY;
  return inks(h) ? TJPF_CMYK : TJPF_RGB;
}

unsigned format_channels(int format) { return format == TJPF_GRAY ? 1u : format == TJPF_CMYK ? 4u : 3u; }

// Decodes into `out` (sized here) at w x h; the warning text when the decoder gave one.
Result<std::string> decode_into(void* tj, std::span<const std::uint8_t> bytes, int format, int w, int h,
                                std::vector<std::uint8_t>& out) {
  // Rows are packed without padding, matching the pitch of 0 in the call below. The zero fill
  // gives defined values to samples that a broken stream never reaches.
  out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * format_channels(format), 0);
  // The scan limit of the library as a second guard behind the callers' own cut.
  if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), out.data(), w, 0, h, format,
                    TJFLAG_LIMITSCANS) == 0) {
    return std::string();
  }
  // A failed call that is not fatal still leaves usable samples in `out`, so its text is returned
  // as a value; an empty string stands for no warning.
  if (tjGetErrorCode(tj) == TJERR_FATAL) return decoder_error(tj);
  return tj_text(tj);
}

// CMYK inks as the decoder gives them, to RGB; Adobe streams store the inks inverted.
std::vector<std::uint8_t> inks_to_rgb(const std::vector<std::uint8_t>& cmyk, bool inverted) {
  std::vector<std::uint8_t> rgb(cmyk.size() / 4 * 3);
  // XOR with 255 turns x into 255 - x, and XOR with 0 leaves it alone, so one loop serves both
  // polarities.
  const std::uint8_t flip = inverted ? 255 : 0;
  for (std::size_t i = 0, o = 0; i + 3 < cmyk.size(); i += 4, o += 3) {
    const unsigned c = cmyk[i] ^ flip, m = cmyk[i + 1] ^ flip, y = cmyk[i + 2] ^ flip;
    // `k` is the light that black lets through, not the ink. Inverted bytes 55, 255, 255, 205
    // become inks 200, 0, 0, 50; k is 205, and the pixel is 55 * 205 / 255 = 44, then 205 and 205.
    const unsigned k = 255u - (cmyk[i + 3] ^ flip);
    rgb[o] = static_cast<std::uint8_t>((255u - c) * k / 255u);
    rgb[o + 1] = static_cast<std::uint8_t>((255u - m) * k / 255u);
    rgb[o + 2] = static_cast<std::uint8_t>((255u - y) * k / 255u);
  }
  return rgb;
}

}  // namespace

Result<std::optional<std::string>> jpeg_decoder_warning(std::span<const std::uint8_t> bytes) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return ConvertError::invalid("JPEG error: " + tj_text(nullptr));
  LQ_ASSIGN_OR_RETURN(const Header h, read_header(tj.get(), bytes));
  // TJSCALED rounds up, so a width of 1001 gives 126 and even a one-pixel side stays at 1.
  const tjscalingfactor eighth{1, 8};
  std::vector<std::uint8_t> scratch;
  LQ_ASSIGN_OR_RETURN(std::string warning, decode_into(tj.get(), bytes, pixel_format(h), TJSCALED(h.width, eighth),
                                                       TJSCALED(h.height, eighth), scratch));
  if (warning.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(warning));
}

Result<JpegSamples> decode_jpeg_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return ConvertError::invalid("JPEG error: " + tj_text(nullptr));
  LQ_ASSIGN_OR_RETURN(const Header h, read_header(tj.get(), bytes));
  int w = 0, ht = 0;
  // Takes the largest scale that fits. With 4000 x 3000 and a limit of 1000000, full size and 2000
  // x 1500 are too big, and 1000 x 750 is used.
  for (const int denominator : {1, 2, 4, 8}) {
    const tjscalingfactor factor{1, denominator};
    w = TJSCALED(h.width, factor);
    ht = TJSCALED(h.height, factor);
    if (std::uint64_t(w) * std::uint64_t(ht) <= max_pixels) break;
    // Zero marks that no scale has fitted yet; a scaled width is at least 1, so the test after the
    // loop is unambiguous.
    w = 0;
  }
  if (w == 0) {
    return ConvertError::limit("JPEG image of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                               " pixels exceeds " + std::to_string(max_pixels) + " pixels even at 1/8 scale");
  }
  const int format = pixel_format(h);
  JpegSamples out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(ht);
  LQ_ASSIGN_OR_RETURN(out.warning, decode_into(tj.get(), bytes, format, w, ht, out.samples));
  // Must follow the decode, which leaves four bytes per pixel here; the result has three, in line
  // with `channels` below.
  if (format == TJPF_CMYK) out.samples = inks_to_rgb(out.samples, read_jpeg_layout(bytes).adobe);
  out.channels = format == TJPF_GRAY ? 1 : 3;
  return out;
}

Result<std::vector<std::uint8_t>> encode_jpeg_samples(const JpegSamples& samples, int quality) {
  // JPEG stores each side in 16 bits, hence 65535. The exact length check keeps the encoder from
  // reading past the samples, since it is given only the dimensions.
  if (samples.width == 0 || samples.height == 0 || samples.width > 65535 || samples.height > 65535 ||
      (samples.channels != 1 && samples.channels != 3) ||
      samples.samples.size() != std::size_t{samples.width} * samples.height * samples.channels) {
    return ConvertError::invalid("JPEG encoder was given samples that do not match their size");
  }
  TjHandle tj(tjInitCompress());
  if (!tj) return ConvertError::invalid("JPEG encoder error: " + tj_text(nullptr));
  const bool grey = samples.channels == 1;
  // A null buffer makes TurboJPEG allocate the output itself, so it has to be released with tjFree
  // on both paths.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), samples.samples.data(), static_cast<int>(samples.width), 0,
                  static_cast<int>(samples.height), grey ? TJPF_GRAY : TJPF_RGB, &buffer, &size,
                  grey ? TJSAMP_GRAY : TJSAMP_420, quality, 0) != 0) {
    if (buffer != nullptr) tjFree(buffer);
    return ConvertError::invalid("JPEG encoder error: " + tj_text(tj.get()));
  }
  std::vector<std::uint8_t> out(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

}  // namespace lq::jpeg
