// The raster converter's decoder choice, limits, BMP and Netpbm readers and rectangle tracer,
// over inputs built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string error_of(const ConvertError& e) { return std::string(convert_error_prefix(e.kind)) + e.message; }

// Turns a result into text, so that one string comparison covers success, the kind of error and
// its message.
template <class T>
std::string fails(const Result<T>& r) {
  return r.ok() ? std::string("(ok)") : error_of(r.error());
}

// Overwrites two bytes in little-endian order, as BMP fields are stored. The buffer must already
// reach past the offset, since nothing here grows it.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP with a 40-byte header, the given palette entries (B, G, R, 0) and pixel rows as
// stored in the file.
Bytes bmp(std::int32_t width, std::int32_t height, std::uint16_t bpp, const Bytes& rows, std::uint32_t compression = 0,
          const Bytes& palette = {}, std::uint32_t colors_used = 0) {
  // The 54 bytes are the 14-byte file header and the 40-byte info header. Fields left at zero
  // below are meant to be zero.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Pixel data starts after the palette, so two palette entries of 4 bytes put it at 54 + 8 = 62.
  put32(b, 10, static_cast<std::uint32_t>(54 + palette.size()));
  put32(b, 14, 40);
  put32(b, 18, static_cast<std::uint32_t>(width));
  // The cast keeps the two's complement bits, so a height of -2 is stored as 0xFFFFFFFE and read
  // back as negative, which marks rows stored from the top down.
  put32(b, 22, static_cast<std::uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, bpp);
  put32(b, 30, compression);
  // Zero colours used stands for the full palette of the depth, such as 2 entries at 1 bit.
  put32(b, 46, colors_used);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(RasterLimits, SidesThenPixelCount) {
  EXPECT_TRUE(check_raster_dimensions(1, 1).ok());
  // 100000 x 200 is exactly 20000000 pixels, so this sits on both limits at once and shows that
  // both are inclusive.
  EXPECT_TRUE(check_raster_dimensions(100000, 200).ok());
  EXPECT_EQ(fails(check_raster_dimensions(0, 5)), "invalid input: raster image dimensions must be greater than zero");
  // 100001 pixels in total are far below the pixel limit, so the refusal can come from the side
  // length alone.
  EXPECT_EQ(fails(check_raster_dimensions(100001, 1)),
            "safety limit exceeded: raster image dimensions exceed 100000 pixels per side");
  // Both sides pass here. Their product, 5000 x 4001 = 20005000, is what fails.
  EXPECT_EQ(fails(check_raster_dimensions(5000, 4001)),
            "safety limit exceeded: raster image has 20005000 pixels; maximum is 20000000");
}

TEST(RasterChoice, SignatureAndExtensionOrder) {
  // No signature matches these bytes, so the extension decides, and the message ends with it, even
  // when it is empty.
  const Bytes junk = bytes_of("hello there");
  EXPECT_EQ(fails(decode_raster_bytes(junk, "")), "unsupported input: unsupported raster format: ");
  EXPECT_EQ(fails(decode_raster_bytes(junk, "xcf")), "unsupported input: unsupported raster format: xcf");
  // A JPEG signature under a .png name goes to the PNG decoder.
  const Bytes jpeg_head = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
  // Finding the prefix at position 0 is a starts-with test. The text after it comes from the
  // decoder and is left open.
  EXPECT_EQ(fails(decode_raster_bytes(jpeg_head, "png")).rfind("invalid input: PNG error: ", 0), 0u);
  // A Netpbm file named .bmp goes to the BMP reader.
  EXPECT_EQ(fails(decode_raster_bytes(bytes_of("P1 1 1 1"), "bmp")), "invalid input: invalid BMP signature or header");
  // The extension names no known format, so the P1 signature picks the reader. In a PBM a 1 is
  // black, hence luminance 0.
  const auto pbm = decode_raster_bytes(bytes_of("P1 1 1 1"), "gif-not");
  ASSERT_TRUE(pbm.ok());
  EXPECT_EQ(raster_luma(pbm->raster), Bytes{0});
  // Six bytes are enough to choose the GIF decoder without an extension, and the decoder then
  // fails for want of a screen descriptor.
  EXPECT_EQ(fails(decode_raster_bytes(bytes_of("GIF89a"), "")).rfind("invalid input: GIF decoder error: ", 0), 0u);
}

TEST(Netpbm, ClassicSamples) {
  struct Case {
    std::string_view text;
    Bytes pixels;
  };
  // Samples scale to 0..255 by maxval: 1 of 3 gives 85. Pure red gives 0.299 x 255 = 76. A P4 row
  // of 9 pixels takes two bytes, of which the last 7 bits are padding. A maxval above 255 means
  // two bytes per sample, high byte first, so 01 00 is 256 of 256 and gives 255. Texts with zero
  // bytes need the sv suffix or an explicit length, or they would end at the first zero.
  const Case cases[] = {
      {"P1 2 1 1 0", {0, 255}},
      {"P1\n# c\n2 1\n1\n#x\n0", {0, 255}},
      {"P2 2 1 1 0 1", {0, 255}},
      {"P2 2 1 3 1 2", {85, 170}},
      {"P3 1 1 255 255 0 0", {76}},
      {"P4 9 1\n\x80\x80", {0, 255, 255, 255, 255, 255, 255, 255, 0}},
      {"P5 2 1 255\n\x00\xff"sv, {0, 255}},
      {std::string_view("P5 1 1 256\n\x01\x00", 13), {255}},
      {"P6 1 1 255\n\xff\x00\x00trailing"sv, {76}},
  };
  for (const auto& c : cases) {
    const auto r = parse_netpbm(bytes_of(c.text));
    // The assertion must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(r.ok()) << c.text << ": " << fails(r);
    EXPECT_EQ(raster_luma(*r), c.pixels) << c.text;
  }
}

TEST(Netpbm, Refusals) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The order of checks shows in the messages. The P5 case with 100001 columns has no payload, yet
  // the side limit is reported, so dimensions are checked before the payload. "10" in a P1 file is
  // read as one number, not as the samples 1 and 0. 4294967296 is 2^32 and fails as a number,
  // while 0 parses and fails the range of maxval. A bad PAM line is refused when it is read,
  // before the absent ENDHDR is noticed.
  const Case cases[] = {
      {"", "invalid input: Netpbm magic is missing"},
      {"P8 1 1", "invalid input: unsupported Netpbm magic number"},
      {"P1 2 1 10", "invalid input: PBM sample must be 0 or 1"},
      {"P1 2 1 1", "invalid input: Netpbm PBM sample is missing"},
      {"P2 1 1 3 4", "invalid input: Netpbm sample exceeds maxval"},
      {"P2 1 1 0 0", "invalid input: Netpbm maxval must be between 1 and 65535"},
      {"P2 -1 1 3 4", "invalid input: Netpbm width is invalid"},
      {"P2 + 1 3 4", "invalid input: Netpbm width is invalid"},
      {"P2 1 1 4294967296 0", "invalid input: Netpbm maxval is invalid"},
      {"P5 1 1 255#c\n\x01", "invalid input: Netpbm binary payload separator is missing"},
      {"P6 1 1 255\n\xff\x00"sv, "invalid input: Netpbm PPM payload is truncated"},
      {"P5 100001 1 255\n", "safety limit exceeded: raster image dimensions exceed 100000 pixels per side"},
      {"P7\nWIDTH 3 4\nENDHDR\n", "invalid input: PAM WIDTH header contains extra fields"},
      {"P7\nWIDTH\nENDHDR\n", "invalid input: PAM WIDTH header value is missing"},
      {"P7\nCOLOUR \"x\n", "unsupported input: PAM header keyword \"COLOUR\" is unsupported"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n", "unsupported input: PAM depth/maxval is unsupported"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 70000\nENDHDR\n", "unsupported input: PAM depth/maxval is unsupported"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\n", "invalid input: PAM MAXVAL is missing"},
      {"P7\nWIDTH x\n", "invalid input: PAM WIDTH is invalid"},
      {"P7\nWIDTH 1\n", "invalid input: Netpbm PAM header ends before its ENDHDR line"},
      {"P7#\n", "invalid input: Netpbm binary payload separator is missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(parse_netpbm(bytes_of(c.text))), c.message) << c.text;
}

TEST(Netpbm, PamDepthsAndCase) {
  // Header keywords match in either case. The payload is a separate string with its length given,
  // since it starts with a zero byte that would otherwise end it.
  const auto r =
      parse_netpbm(bytes_of(std::string("P7\nwidth 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"
                                        "endhdr\n") +
                            std::string("\x00\x7f\x00\x80", 4)));
  ASSERT_TRUE(r.ok()) << fails(r);
  // Both pixels are black. Alpha 127 gives white and alpha 128 gives black, so luminance cuts
  // alpha at the middle instead of blending, which would give two middle greys.
  EXPECT_EQ(raster_luma(*r), (Bytes{255, 0}));
  // Header lines may end in CR LF, even mixed with plain LF. The payload starts right after the
  // line feed of ENDHDR.
  const auto q = parse_netpbm(bytes_of("P7\r\nWIDTH 1\r\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n\xff\x00\x00\xff"sv));
  ASSERT_TRUE(q.ok()) << fails(q);
  EXPECT_EQ(raster_luma(*q), Bytes{76});
}

TEST(Bmp, RowsPalettesAndDepths) {
  // 24-bit, 1 x 2, bottom-up: the first file row (black) is the last output row.
  const Bytes rows24 = {0, 0, 0, 0, 255, 255, 255, 0};
  // Each row holds one pixel of 3 bytes and one padding byte, because BMP rows are filled up to a
  // multiple of 4 bytes.
  auto r = decode_bmp(bmp(1, 2, 24, rows24));
  ASSERT_TRUE(r.ok()) << fails(r);
  EXPECT_EQ(raster_luma(*r), (Bytes{255, 0}));
  // The same bytes with a negative height are stored from the top down, so the output order flips.
  r = decode_bmp(bmp(1, -2, 24, rows24));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(raster_luma(*r), (Bytes{0, 255}));
  // 4-bit with two palette colours: index 3 lies beyond the palette and takes 3 x 17.
  r = decode_bmp(bmp(2, 1, 4, {0x13, 0, 0, 0}, 0, {0, 0, 0, 0, 255, 255, 255, 0}, 2));
  ASSERT_TRUE(r.ok()) << fails(r);
  // The high nibble is the left pixel: 0x13 is index 1, white in the palette, then index 3, which
  // gives 3 x 17 = 51.
  EXPECT_EQ(raster_luma(*r), (Bytes{255, 51}));
  // 1-bit with its palette.
  r = decode_bmp(bmp(3, 1, 1, {0xA0, 0, 0, 0}, 0, {255, 255, 255, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(r.ok());
  // 0xA0 starts with the bits 1, 0, 1. Entry 0 is white and entry 1 is black, so the picture is
  // the reverse of what the bare bits suggest.
  EXPECT_EQ(raster_luma(*r), (Bytes{0, 255, 0}));
  // 16-bit 5-5-5 and bit-field 5-6-5.
  r = decode_bmp(bmp(2, 1, 16, {0x00, 0x7C, 0xFF, 0x7F}));
  ASSERT_TRUE(r.ok()) << fails(r);
  // The bytes 00 7C are 0x7C00, where just the five red bits are set, and FF 7F is 0x7FFF, where
  // the 15 colour bits are all set.
  EXPECT_EQ(raster_luma(*r), (Bytes{76, 255}));
  // With compression 3 the red, green and blue masks follow the 40-byte header, so they are passed
  // at the front of the rows.
  Bytes masks565(12, 0);
  put32(masks565, 0, 0xF800);
  put32(masks565, 4, 0x07E0);
  put32(masks565, 8, 0x001F);
  Bytes with_masks = masks565;
  with_masks.insert(with_masks.end(), {0x00, 0xF8, 0xE0, 0x07});
  r = decode_bmp(bmp(2, 1, 16, with_masks, 3));
  EXPECT_EQ(fails(r), "(ok)");
}

TEST(Bmp, ThirtyTwoBitAlpha) {
  // A plain 32-bit bitmap leaves the fourth bytes 0: drawn opaque.
  auto r = decode_bmp(bmp(2, 1, 32, {0, 0, 0, 0, 255, 255, 255, 0}));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(raster_luma(*r), (Bytes{0, 255}));
  // Once some pixel sets the fourth byte, it is alpha.
  r = decode_bmp(bmp(2, 1, 32, {0, 0, 0, 0, 0, 0, 0, 200}));
  ASSERT_TRUE(r.ok());
  // The 0 of the first pixel now means transparent and shows as white, while alpha 200 counts as
  // opaque and leaves the second pixel black.
  EXPECT_EQ(raster_luma(*r), (Bytes{255, 0}));
}

TEST(Bmp, Refusals) {
  struct Case {
    Bytes input;
    std::string_view message;
  };
  // A red mask of 0xF000 has four bits and matches neither 5-5-5 (0x7C00) nor 5-6-5 (0xF800).
  Bytes masks_odd(12, 0);
  put32(masks_odd, 0, 0xF000);
  // The truncated case is 2 x 2 at 24 bits: 6 bytes per row padded to 8 make 16, and 8 are given.
  // INT32_MIN has no positive counterpart in 32 bits, so its magnitude must be taken in a wider
  // type to reach the side limit.
  const Case cases[] = {
      {bytes_of("BM"), "invalid input: invalid BMP signature or header"},
      {bmp(0, 1, 24, {}), "invalid input: invalid BMP dimensions"},
      {bmp(1, 0, 24, {}), "invalid input: invalid BMP dimensions"},
      {bmp(1, 1, 8, {0, 0, 0, 0}, 1), "unsupported input: compressed BMP not supported"},
      {bmp(1, 1, 16, masks_odd, 3),
       "unsupported input: BMP bit-field masks other than the standard ones are not supported"},
      {bmp(1, 1, 2, {0, 0, 0, 0}), "unsupported input: unsupported BMP bpp: 2"},
      {bmp(2, 2, 24, {0, 0, 0, 0, 0, 0, 0, 0}), "invalid input: BMP file truncated"},
      {bmp(1, INT32_MIN, 24, {}), "safety limit exceeded: raster image dimensions exceed 100000 pixels per side"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(decode_bmp(c.input)), c.message);
}

// Traces with a threshold of 128 and returns the path data, or the error text. It relies on the
// first node of the page being a path, which holds even when no pixel is dark: the path is then
// empty.
std::string path_of(std::uint64_t w, std::uint64_t h, const Bytes& px) {
  const auto page = vectorize_luma(w, h, px, 128);
  if (!page.ok()) return fails(page);
  return std::get<PathNode>(page->nodes.at(0).v).d;
}

TEST(Vectorize, Rectangles) {
  EXPECT_EQ(path_of(3, 3, {0, 255, 255, 255, 255, 255, 255, 255, 255}), "M 0,0 h 1 v 1 h -1 Z ");
  // Pixels that touch only at a corner stay separate rectangles.
  EXPECT_EQ(path_of(2, 2, {0, 255, 255, 0}), "M 0,0 h 1 v 1 h -1 Z M 1,1 h 1 v 1 h -1 Z ");
  // Rows with the same span extend one rectangle downwards, so five full rows become a single one
  // of height 5.
  EXPECT_EQ(path_of(10, 5, Bytes(50, 0)), "M 0,0 h 10 v 5 h -10 Z ");
  // A pixel is dark below the threshold, so 127 is drawn and 128 is not.
  EXPECT_EQ(path_of(2, 1, {128, 127}), "M 1,0 h 1 v 1 h -1 Z ");
  EXPECT_EQ(path_of(2, 1, {200, 255}), "");
  // A triangle closes one rectangle per row.
  EXPECT_EQ(path_of(2, 2, {0, 255, 0, 0}), "M 0,0 h 1 v 1 h -1 Z M 0,1 h 2 v 1 h -2 Z ");
  // The buffer is measured against width x height first, since the tracer would otherwise read
  // past its end.
  EXPECT_EQ(path_of(2, 2, {0}), "invalid input: raster pixel buffer has 1 bytes; expected at least 4");
}

TEST(Vectorize, SpanLimit) {
  // 1000 x 1000 of isolated dots on every other pixel of every other row: 250000 spans pass.
  Bytes dots(1000 * 1000, 255);
  // The blank rows between the dots keep them from merging downwards, which leaves 500 x 500
  // separate spans.
  for (std::size_t y = 0; y < 1000; y += 2)
    for (std::size_t x = 0; x < 1000; x += 2) dots[y * 1000 + x] = 0;
  EXPECT_NE(path_of(1000, 1000, dots).rfind("M ", 0), std::string::npos);
  // A checkerboard of 1000 x 1001 needs 500500 spans.
  Bytes board(1000 * 1001, 255);
  // Each row has 500 dark pixels, shifted by one from the row above, so no span continues and 1001
  // x 500 = 500500 are counted.
  for (std::size_t y = 0; y < 1001; ++y)
    for (std::size_t x = (y % 2); x < 1000; x += 2) board[y * 1000 + x] = 0;
  EXPECT_EQ(path_of(1000, 1001, board), "safety limit exceeded: raster vectorization exceeds 500000 path spans");
  // Identical rows of alternating pixels grow column stripes instead.
  Bytes stripes(1000 * 1001, 255);
  // These rows hold as many dark runs as the checkerboard, but each run continues the one above.
  // The limit therefore counts rectangles after merging, and 500 of them pass.
  for (std::size_t y = 0; y < 1001; ++y)
    for (std::size_t x = 0; x < 1000; x += 2) stripes[y * 1000 + x] = 0;
  const std::string d = path_of(1000, 1001, stripes);
  EXPECT_EQ(std::count(d.begin(), d.end(), 'Z'), 500);
  // The order of rectangles is checked loosely: the column at 998, the last dark one, must be
  // present at full height but must not come first.
  EXPECT_EQ(d.rfind("M 998,0 h 1 v 1001 h -1 Z ", 0) == std::string::npos, true);
  EXPECT_NE(d.find("M 998,0 h 1 v 1001 h -1 Z "), std::string::npos);
}

TEST(RasterColour, SamplesKeepColourAndAlpha) {
  // A PPM keeps its red; a grey PPM narrows to one channel.
  auto r = parse_netpbm(bytes_of("P6 1 1 255\n\xdc\x1e\x1e"sv));
  ASSERT_TRUE(r.ok()) << fails(r);
  EXPECT_EQ(r->channels, 3u);
  EXPECT_EQ(r->pixels, (Bytes{220, 30, 30}));
  // A PAM with alpha keeps it straight; a fully opaque one drops it.
  r = parse_netpbm(bytes_of("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n\x10\x20\x30\x40"sv));
  ASSERT_TRUE(r.ok()) << fails(r);
  EXPECT_EQ(r->channels, 4u);
  // Straight alpha means the colour is not multiplied by it: red stays 16 beside alpha 64, where a
  // premultiplied value would be 4.
  EXPECT_EQ(r->pixels, (Bytes{16, 32, 48, 64}));
  // A BMP palette keeps its colours: index 1 is blue.
  r = decode_bmp(bmp(2, 1, 1, {0x40, 0, 0, 0}, 0, {255, 255, 255, 0, 255, 0, 0, 0}));
  ASSERT_TRUE(r.ok()) << fails(r);
  EXPECT_EQ(r->channels, 3u);
  EXPECT_EQ(r->pixels, (Bytes{255, 255, 255, 0, 0, 255}));
  RasterImage gray{2, 1, 4, {7, 7, 7, 255, 9, 9, 9, 255}};
  // Works in place. Equal red, green and blue fold into one channel, and alpha is dropped if it is
  // 255 throughout.
  compact_raster_channels(gray);
  EXPECT_EQ(gray.channels, 1u);
  EXPECT_EQ(gray.pixels, (Bytes{7, 9}));
  RasterImage ga{1, 1, 4, {7, 7, 7, 3}};
  // The two reductions are independent: the colour folds to one channel, but an alpha of 3 has to
  // stay.
  compact_raster_channels(ga);
  EXPECT_EQ(ga.channels, 2u);
  EXPECT_EQ(ga.pixels, (Bytes{7, 3}));
}

}  // namespace
// Rows given as spans and runs of zero rows reduce to the same picture as the full rows they
// stand for, edge blocks (a last column and a last row of one pixel) included.
TEST(RasterRowReducer, SpansAndZeroRowsEqualFullRows) {
  // Neither side divides by the factor, so sizes round up to 4 x 5, and the last blocks are one
  // pixel wide or high.
  constexpr std::uint64_t kWidth = 7, kHeight = 9, kFactor = 2;
  struct Span {
    std::uint64_t y, left, count;
  };
  // The spans cover the first pixel, a run that fills one block and half of the next, the lone
  // corner pixel of the last block, and a full row.
  for (const Span span : {Span{0, 0, 1}, Span{3, 2, 3}, Span{8, 6, 1}, Span{5, 0, 7}}) {
    std::vector<std::uint8_t> pixels;
    // The cast wraps values past 255, which does no harm as both reducers get the same bytes.
    for (std::uint64_t i = 0; i < span.count * 4; ++i) pixels.push_back(static_cast<std::uint8_t>(40 + i * 13));
    std::vector<std::uint8_t> row(kWidth * 4, 0);
    std::copy(pixels.begin(), pixels.end(), row.begin() + static_cast<std::ptrdiff_t>(span.left * 4));
    const std::vector<std::uint8_t> zero(kWidth * 4, 0);
    RasterRowReducer whole(kWidth, kHeight, 4, kFactor);
    for (std::uint64_t y = 0; y < kHeight; ++y) whole.add_row_at(y, y == span.y ? row.data() : zero.data());
    RasterRowReducer sparse(kWidth, kHeight, 4, kFactor);
    // The row range excludes its end, so a span in row 0 makes this call empty, and one in row 8
    // makes the later call empty. Together the three calls cover each row once, from top to
    // bottom.
    sparse.add_zero_rows(0, span.y);
    // The pointer is to the first pixel of the span, not to the start of a full row.
    sparse.add_row_span_at(span.y, span.left, span.count, pixels.data());
    sparse.add_zero_rows(span.y + 1, kHeight);
    const RasterImage expected = whole.finish();
    const RasterImage got = sparse.finish();
    EXPECT_EQ(got.width, 4U);
    EXPECT_EQ(got.height, 5U);
    EXPECT_EQ(got.pixels, expected.pixels) << "span at row " << span.y << ", column " << span.left;
  }
}

}  // namespace lq
