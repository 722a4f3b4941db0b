// The JPEG 2000 decoder over the codec library: the bytes are read through an in-memory
// stream, the codec's messages are kept (the first error) or dropped, and the decoded image
// is handed out as our own planes over the codec's sample buffers.
#include "codec/jpeg2000/jpeg2000_decode.hpp"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace lq::codec {

namespace {

// A borrowed view with a read position. The three callbacks below keep pos at or under
// data.size(), so the subtraction that gives the bytes left cannot wrap.
struct OpjMemorySource {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

// Copies what is left when fewer than n bytes remain. With 10 bytes, pos 8 and n 4 it returns 2,
// and the next call returns -1 cast to unsigned, which is how OpenJPEG read callbacks report the
// end of the stream.
OPJ_SIZE_T read_memory(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<OpjMemorySource*>(user);
  const std::size_t left = s->data.size() - s->pos;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t take = std::min<std::size_t>(n, left);
  std::memcpy(buffer, s->data.data() + s->pos, take);
  s->pos += take;
  return take;
}

// Moves relative to pos, clamped to either end of the data, and returns the signed distance really
// moved: at pos 3 a skip of -5 returns -3.
OPJ_OFF_T skip_memory(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<OpjMemorySource*>(user);
  if (n < 0) {
    const std::size_t back = std::min<std::size_t>(static_cast<std::size_t>(-n), s->pos);
    s->pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(n), s->data.size() - s->pos);
  s->pos += step;
  return static_cast<OPJ_OFF_T>(step);
}

// Unlike a skip, a seek is exact or refused, and a refusal leaves pos alone. An offset equal to
// the size is allowed; the next read then reports the end.
OPJ_BOOL seek_memory(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<OpjMemorySource*>(user);
  if (n < 0 || static_cast<std::uint64_t>(n) > s->data.size()) return OPJ_FALSE;
  s->pos = static_cast<std::size_t>(n);
  return OPJ_TRUE;
}

// Keeps the first error message of the codec, without its line break.
void keep_error(const char* message, void* user) {
  auto* error = static_cast<std::string*>(user);
  if (!error->empty() || message == nullptr) return;
  // The message is copied because the codec owns its buffer. One made up only of line breaks and
  // spaces leaves the error empty, so the next message can still fill it.
  std::string text(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  *error = std::move(text);
}
void ignore_message(const char*, void*) {}

// The library allocates its codecs, streams and images, so each must go back through its own
// destroy function rather than delete.
struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Does the work of ImageDeleter as a plain function over void*, the form Jpeg2000Image::Storage
// takes so that its header needs no codec type.
void destroy_image(void* image) { opj_image_destroy(static_cast<opj_image_t*>(image)); }

Jpeg2000ColorSpace color_space_of(OPJ_COLOR_SPACE space) {
  switch (space) {
    case OPJ_CLRSPC_UNKNOWN: return Jpeg2000ColorSpace::Unknown;
    case OPJ_CLRSPC_UNSPECIFIED: return Jpeg2000ColorSpace::Unspecified;
    case OPJ_CLRSPC_SRGB: return Jpeg2000ColorSpace::Srgb;
    case OPJ_CLRSPC_GRAY: return Jpeg2000ColorSpace::Gray;
    case OPJ_CLRSPC_SYCC: return Jpeg2000ColorSpace::Sycc;
    case OPJ_CLRSPC_EYCC: return Jpeg2000ColorSpace::Eycc;
    case OPJ_CLRSPC_CMYK: return Jpeg2000ColorSpace::Cmyk;
  }
  // The switch has no default: a value outside the listed enumerators falls through to here.
  return Jpeg2000ColorSpace::Other;
}

// The codec's image decoded from `data`, or nothing with `error` set.
ImagePtr decode_image(std::span<const std::uint8_t> data, std::string& error) {
  // Looks for the JP2 signature box type in bytes 4 to 7; anything else is handed to the raw
  // codestream decoder. The size test keeps the indexing inside the data.
  const bool jp2 = data.size() >= 12 && data[4] == 0x6A && data[5] == 0x50 && data[6] == 0x20 && data[7] == 0x20;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  // The codec's own message wins when the handler has stored one; the fallback only names the step
  // that failed.
  const auto fail = [&](const char* fallback) {
    if (error.empty()) error = fallback;
    return ImagePtr();
  };
  if (!codec) return fail("the codec could not be created");
  // Installed before setup so that errors from every later step are caught. The string belongs to
  // the caller and so outlives the codec.
  opj_set_error_handler(codec.get(), keep_error, &error);
  opj_set_warning_handler(codec.get(), ignore_message, nullptr);
  opj_set_info_handler(codec.get(), ignore_message, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params)) return fail("the codec rejected its decoding parameters");
  // Must be declared before the stream, which keeps a pointer to it: locals are destroyed in
  // reverse order, so the stream goes first.
  OpjMemorySource memory{data, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) return fail("the codec stream could not be created");
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  // The callbacks cannot tell the library how long the data is, so the total is given here.
  opj_stream_set_user_data_length(stream.get(), data.size());
  opj_stream_set_read_function(stream.get(), read_memory);
  opj_stream_set_skip_function(stream.get(), skip_memory);
  opj_stream_set_seek_function(stream.get(), seek_memory);
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    // The header reader may have set an image before failing, and no ImagePtr owns it yet.
    if (raw != nullptr) opj_image_destroy(raw);
    return fail("the main header could not be read");
  }
  ImagePtr image(raw);
  if (!opj_decode(codec.get(), stream.get(), image.get())) return fail("the image data could not be decoded");
  // Samples that decoded are still thrown away when the ending fails; a partial picture is not
  // returned.
  if (!opj_end_decompress(codec.get(), stream.get())) return fail("the codestream did not end properly");
  for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
    // decode_jpeg2000 builds a span of w x h samples over this pointer, so a null one must stop
    // here.
    if (image->comps[i].data == nullptr) return fail("a component was not decoded");
  }
  return image;
}

}  // namespace

Result<Jpeg2000Image> decode_jpeg2000(std::span<const std::uint8_t> data) {
  std::string error;
  ImagePtr decoded = decode_image(data, error);
  if (!decoded) return ConvertError::invalid(std::move(error));
  const opj_image_t& image = *decoded;
  // release() gives up ownership without destroying the image, so the reference taken above stays
  // valid while the new storage owns it.
  Jpeg2000Image out(Jpeg2000Image::Storage(decoded.release(), destroy_image));
  out.color_space_ = color_space_of(image.color_space);
  out.planes_.reserve(image.numcomps);
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    Jpeg2000Plane plane;
    plane.width = c.w;
    plane.height = c.h;
    plane.precision = c.prec;
    plane.is_signed = c.sgnd != 0;
    plane.alpha = c.alpha;
    // The codec allocates w x h samples for each component it decodes.
    plane.samples = std::span<const std::int32_t>(c.data, std::size_t{c.w} * c.h);
    out.planes_.push_back(plane);
  }
  return out;
}

// Premultiplied opacity (type 2) is not listed: channel types 0, 0, 0, 1 give {3}, while 0, 0, 0,
// 2 give an empty list.
std::vector<std::size_t> alpha_component_indices(const Jpeg2000Image& image) {
  std::vector<std::size_t> out;
  const std::span<const Jpeg2000Plane> planes = image.planes();
  for (std::size_t i = 0; i < planes.size(); ++i)
    if (planes[i].alpha == 1) out.push_back(i);
  return out;
}

// Drops just the one index passed in; other opacity planes stay in the list. Four planes with
// alpha 3 give 0, 1, 2, and no alpha gives all four.
std::vector<std::size_t> color_component_indices(const Jpeg2000Image& image, std::optional<std::size_t> alpha) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < image.planes().size(); ++i)
    if (!alpha || *alpha != i) out.push_back(i);
  return out;
}

}  // namespace lq::codec
