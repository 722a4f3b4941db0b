// The JPEG 2000 decoder's own record: images encoded here with the codec library's encoder
// (lossless, one resolution) come back as planes with their geometry, precision,
// signedness, channel types, colour space and exact samples; the image keeps its samples
// when it moves; bytes that are no JPEG 2000 give the codec's text as an error.
#include "codec/jpeg2000/jpeg2000_decode.hpp"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace lq::codec {
namespace {

// A byte sink with a cursor. The cursor can stand before the end after a seek, so `pos` and
// `bytes.size()` are separate: the JP2 writer goes back to fill in a box length once it knows how
// long the codestream is.
struct Encoded {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;
};

// Grows the buffer only when the write passes its end, so a write after a seek back replaces bytes
// in place and keeps those behind them. Returning `n` tells the codec that all bytes were taken.
OPJ_SIZE_T write_encoded(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* e = static_cast<Encoded*>(user);
  if (e->pos + n > e->bytes.size()) e->bytes.resize(e->pos + n);
  std::memcpy(e->bytes.data() + e->pos, buffer, n);
  e->pos += n;
  return n;
}
// Moves the cursor relative to where it stands. Growing here fills the gap with zeros, which stay
// until a later seek and write replace them.
OPJ_OFF_T skip_encoded(OPJ_OFF_T n, void* user) {
  auto* e = static_cast<Encoded*>(user);
  e->pos += static_cast<std::size_t>(n);
  if (e->pos > e->bytes.size()) e->bytes.resize(e->pos);
  return n;
}
// Unlike the skip above, `n` is an absolute offset. Seeking back never shortens the buffer.
OPJ_BOOL seek_encoded(OPJ_OFF_T n, void* user) {
  auto* e = static_cast<Encoded*>(user);
  e->pos = static_cast<std::size_t>(n);
  if (e->pos > e->bytes.size()) e->bytes.resize(e->pos);
  return OPJ_TRUE;
}

// The field order matters, because the tests fill this struct by position. `alpha` needs an entry
// for each plane: `encode` reads `alpha[i]` for every one.
struct Picture {
  std::uint32_t width = 0, height = 0, precision = 8;
  bool is_signed = false;
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_GRAY;
  std::vector<std::vector<std::int32_t>> planes;  // width x height samples each
  std::vector<std::uint16_t> alpha;               // channel type per plane
};

// The picture as a JP2 file or a raw codestream, losslessly coded; empty when the encoder fails.
std::vector<std::uint8_t> encode(const Picture& p, bool jp2) {
  // One component per plane, all sharing one size, precision and sign. Steps of 1 mean no
  // subsampling, so each component holds exactly width x height samples.
  std::vector<opj_image_cmptparm_t> params(p.planes.size());
  for (opj_image_cmptparm_t& c : params) {
    std::memset(&c, 0, sizeof c);
    c.dx = c.dy = 1;
    c.w = p.width;
    c.h = p.height;
    c.prec = p.precision;
    c.sgnd = p.is_signed ? 1 : 0;
  }
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
      opj_image_create(static_cast<OPJ_UINT32>(params.size()), params.data(), p.space), opj_image_destroy);
  if (!image) return {};
  // The far corner of the image area has to be set by hand, as creating the image sizes only its
  // components. The origin stays at (0, 0), so the area is width x height.
  image->x1 = p.width;
  image->y1 = p.height;
  for (std::size_t i = 0; i < p.planes.size(); ++i) {
    // Copies into memory the codec allocated for width x height samples. A longer plane would
    // write past it, and a shorter one would leave samples unset.
    std::memcpy(image->comps[i].data, p.planes[i].data(), p.planes[i].size() * sizeof(OPJ_INT32));
    image->comps[i].alpha = p.alpha[i];
  }
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  // One resolution means no wavelet levels, which leaves pictures as small as 4 x 1 codable.
  cp.numresolution = 1;
  cp.tcp_numlayers = 1;
  // Rate 0 on the only layer drops no coded data. The exact sample comparison in the tests depends
  // on that.
  cp.tcp_rates[0] = 0;
  cp.cp_disto_alloc = 1;
  std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K),
                                                             opj_destroy_codec);
  if (!codec || !opj_setup_encoder(codec.get(), &cp, image.get())) return {};
  Encoded out;
  // `OPJ_FALSE` makes this an output stream. It holds the address of `out`, and being declared
  // later it is destroyed first. No free function is passed, since `out` lives on the stack.
  std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(4096, OPJ_FALSE), opj_stream_destroy);
  opj_stream_set_user_data(stream.get(), &out, nullptr);
  opj_stream_set_write_function(stream.get(), write_encoded);
  opj_stream_set_skip_function(stream.get(), skip_encoded);
  opj_stream_set_seek_function(stream.get(), seek_encoded);
  // The three calls must run in this order, and the last one flushes what the stream still
  // buffers, so `out.bytes` is whole only after it.
  if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
      !opj_end_compress(codec.get(), stream.get()))
    return {};
  return out.bytes;
}

// For example, `ramp(8, 255, -30)` runs from 255 down to 45. The caller keeps the values inside
// the picture's precision.
std::vector<std::int32_t> ramp(std::size_t n, std::int32_t first, std::int32_t step) {
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = first + static_cast<std::int32_t>(i) * step;
  return v;
}

TEST(Jpeg2000Decode, PlanesAsEncoded) {
  struct Case {
    const char* name;
    Picture picture;
    bool jp2;
    std::optional<Jpeg2000ColorSpace> space;  // checked when given (a JP2 names its own)
  };
  // Each ramp's count must equal width x height, as 15 does for 5 x 3. The signed case holds both
  // ends of the 12-bit range, -2048 and 2047.
  const std::vector<Case> cases = {
      {"grey codestream", {5, 3, 8, false, OPJ_CLRSPC_GRAY, {ramp(15, 0, 17)}, {0}}, false, std::nullopt},
      {"grey JP2", {5, 3, 8, false, OPJ_CLRSPC_GRAY, {ramp(15, 3, 16)}, {0}}, true, Jpeg2000ColorSpace::Gray},
      {"sRGB JP2",
       {4, 2, 8, false, OPJ_CLRSPC_SRGB, {ramp(8, 0, 30), ramp(8, 255, -30), ramp(8, 7, 1)}, {0, 0, 0}},
       true,
       Jpeg2000ColorSpace::Srgb},
      {"grey and opacity JP2",
       {3, 3, 8, false, OPJ_CLRSPC_GRAY, {ramp(9, 10, 20), ramp(9, 255, -25)}, {0, 1}},
       true,
       Jpeg2000ColorSpace::Gray},
      {"signed 12-bit codestream", {4, 1, 12, true, OPJ_CLRSPC_GRAY, {{-2048, -1, 0, 2047}}, {0}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = encode(c.picture, c.jp2);
    ASSERT_FALSE(bytes.empty());
    Result<Jpeg2000Image> decoded = decode_jpeg2000(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // The samples stay where the codec put them when the image moves.
    const Jpeg2000Image image = std::move(*decoded);
    // This is a view into `image`, so `image` has to outlive it.
    const std::span<const Jpeg2000Plane> planes = image.planes();
    ASSERT_EQ(planes.size(), c.picture.planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
      EXPECT_EQ(planes[i].width, c.picture.width);
      EXPECT_EQ(planes[i].height, c.picture.height);
      EXPECT_EQ(planes[i].precision, c.picture.precision);
      EXPECT_EQ(planes[i].is_signed, c.picture.is_signed);
      EXPECT_EQ(planes[i].alpha, c.picture.alpha[i]);
      EXPECT_EQ(std::vector<std::int32_t>(planes[i].samples.begin(), planes[i].samples.end()), c.picture.planes[i]);
    }
    if (c.space) {
      EXPECT_EQ(image.color_space(), *c.space);
    }
    // Channel type 1 marks opacity: types {0, 1} give the index list {1}, and all-zero types give
    // an empty one.
    std::vector<std::size_t> flagged;
    for (std::size_t i = 0; i < c.picture.alpha.size(); ++i)
      if (c.picture.alpha[i] == 1) flagged.push_back(i);
    EXPECT_EQ(alpha_component_indices(image), flagged);
  }
}

TEST(Jpeg2000Decode, ColorIndicesLeaveOutTheAlpha) {
  const Picture p{2, 2, 8, false, OPJ_CLRSPC_SRGB, {ramp(4, 0, 1), ramp(4, 9, 1), ramp(4, 20, 1)}, {0, 0, 0}};
  Result<Jpeg2000Image> image = decode_jpeg2000(encode(p, true));
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(color_component_indices(*image, std::nullopt), (std::vector<std::size_t>{0, 1, 2}));
  // The second argument names the component to leave out, even though its channel type here is 0.
  EXPECT_EQ(color_component_indices(*image, std::size_t{1}), (std::vector<std::size_t>{0, 2}));
}

TEST(Jpeg2000Decode, BytesThatAreNoImageGiveTheCodecsText) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
      {0xFF, 0x4F, 0xFF, 0x51, 0x00},
  };
  // The inputs are no bytes at all, plain text, and a codestream start that breaks off inside its
  // size segment.
  for (const std::vector<std::uint8_t>& bytes : inputs) {
    Result<Jpeg2000Image> image = decode_jpeg2000(bytes);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().kind, ErrorKind::InvalidInput);
    EXPECT_FALSE(image.error().message.empty());
  }
}

}  // namespace
}  // namespace lq::codec
