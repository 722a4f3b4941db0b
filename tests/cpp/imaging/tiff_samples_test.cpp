// The TIFF reduction over decoder buffers built here, including layouts libtiff never
// delivers: plane counts that do not match the model, short strides and buffers, misaligned
// and mistyped elements; and the page-number wrapping of the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "imaging/tiff_graded.hpp"
#include "imaging/tiff_page.hpp"
#include "imaging/tiff_samples.hpp"

namespace lq::tiff {
namespace {

// Leaves the flags for inverted gray and associated alpha at their defaults. Tests that need them
// set them afterwards.
TiffColorModel model(TiffModelKind kind, std::uint16_t bits, std::uint16_t samples) {
  TiffColorModel m;
  m.kind = kind;
  m.bit_depth = bits;
  m.samples = samples;
  return m;
}

TiffSampleBuffer bytes_buffer(std::vector<std::uint8_t> bytes, TiffElement element = TiffElement::U8) {
  return TiffSampleBuffer{element, std::move(bytes)};
}

// Copies the values in the byte order of the host, so a test can state samples as numbers and
// still control the element type on its own.
template <class T>
TiffSampleBuffer typed_buffer(const std::vector<T>& values, TiffElement element) {
  TiffSampleBuffer b{element, std::vector<std::uint8_t>(values.size() * sizeof(T))};
  std::memcpy(b.bytes.data(), values.data(), b.bytes.size());
  return b;
}

std::string message(const ConvertError& e) { return convert_error_message(e); }

TEST(TiffSamples, ScalesEveryUnsignedWidthToNearest) {
  // The fields start with the plane count, the row stride and the plane stride, in bytes. A row
  // stride of 0 stands for tightly packed rows.
  const TiffSampleLayout chunky{1, 0, 0, 0};
  const auto g16 = tiff_sample_geometry(chunky, 3, 1, 1, 16);
  const auto b16 = typed_buffer<std::uint16_t>({32768, 65535, 128}, TiffElement::U16);
  // 32768 x 255 / 65535 is 127.502, so rounding to nearest gives 128 where truncation would give
  // 127.
  EXPECT_EQ(*read_tiff_sample(b16, g16, 0, 0, 0), 128);
  EXPECT_EQ(*read_tiff_sample(b16, g16, 1, 0, 0), 255);
  EXPECT_EQ(*read_tiff_sample(b16, g16, 2, 0, 0), 0);  // 128 x 255 / 65535 = 0.498
  const auto g64 = tiff_sample_geometry(chunky, 2, 1, 1, 64);
  // Multiplying these values by 255 does not fit in 64 bits, so the scaling needs a wider type or
  // another route. 2^63 lies just over the middle and gives 128.
  const auto b64 = typed_buffer<std::uint64_t>({~std::uint64_t{0}, std::uint64_t{1} << 63}, TiffElement::U64);
  EXPECT_EQ(*read_tiff_sample(b64, g64, 0, 0, 0), 255);
  EXPECT_EQ(*read_tiff_sample(b64, g64, 1, 0, 0), 128);
  const TiffSampleLayout packed{1, 1, 0, 0};
  const auto g4 = tiff_sample_geometry(packed, 2, 1, 1, 4);
  const auto b4 = bytes_buffer({0x5F});
  // The high nibble comes first: 5 of 15 gives 85 and 15 of 15 gives 255.
  EXPECT_EQ(*read_tiff_sample(b4, g4, 0, 0, 0), 85);
  EXPECT_EQ(*read_tiff_sample(b4, g4, 1, 0, 0), 255);
}

TEST(TiffSamples, PlanarRgbEqualsChunky) {
  const std::vector<std::uint8_t> chunky = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 RGB
  // Holds the four reds, then the greens, then the blues. A plane has one byte per pixel, hence a
  // row stride of 2 and a plane stride of 4, against a row stride of 6 when chunky.
  const std::vector<std::uint8_t> planar = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
  const auto rgb = model(TiffModelKind::RGB, 8, 3);
  const auto a = reduce_tiff_directory(bytes_buffer(chunky), TiffSampleLayout{1, 6, 12, 12}, rgb, 2, 2, nullptr);
  const auto b = reduce_tiff_directory(bytes_buffer(planar), TiffSampleLayout{3, 2, 4, 12}, rgb, 2, 2, nullptr);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, chunky);
  EXPECT_EQ(*b, chunky);
}

TEST(TiffSamples, LayoutRefusals) {
  const auto rgb = model(TiffModelKind::RGB, 8, 3);
  // 64 bytes are more than the 12 that a 2 x 2 RGB image needs, so the refusals below come from
  // the layout and not from a short buffer.
  const auto buf = bytes_buffer(std::vector<std::uint8_t>(64));
  struct Case {
    TiffSampleLayout layout;
    const char* text;
  };
  // A row needs 2 x 3 = 6 bytes, so a stride of 5 is too short. A plane needs 2 x 2 = 4, so a
  // plane stride of 3 is too short. With a plane stride of 0 it is derived as row stride x height,
  // and 2^63 x 2 overflows 64 bits.
  const Case cases[] = {
      {{2, 2, 4, 8}, "unsupported input: TIFF sample layout has 2 planes for 3 output channels"},
      {{1, 5, 0, 10}, "invalid input: TIFF decoder returned a row stride shorter than its pixel data"},
      {{3, 2, 3, 9}, "invalid input: TIFF decoder returned an incomplete planar image"},
      {{3, UINT64_MAX / 2 + 1, 0, 0}, "safety limit exceeded: TIFF plane stride overflowed"},
  };
  for (const Case& c : cases) {
    const auto r = reduce_tiff_directory(buf, c.layout, rgb, 2, 2, nullptr);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(message(r.error()), c.text);
  }
}

TEST(TiffSamples, BufferFaults) {
  const auto gray16 = model(TiffModelKind::Gray, 16, 1);
  // Row stride 3: the second row starts at an odd offset.
  const auto odd = reduce_tiff_directory(typed_buffer<std::uint16_t>({1, 2, 3, 4}, TiffElement::U16),
                                         TiffSampleLayout{1, 3, 0, 0}, gray16, 1, 2, nullptr);
  EXPECT_EQ(message(odd.error()), "invalid input: TIFF 16-bit sample is misaligned");
  const auto short16 = reduce_tiff_directory(typed_buffer<std::uint16_t>({1, 2, 3}, TiffElement::U16),
                                             TiffSampleLayout{1, 0, 0, 0}, gray16, 2, 2, nullptr);
  // Four 16-bit samples need 8 bytes and 6 are given.
  EXPECT_EQ(message(short16.error()), "invalid input: TIFF sample buffer ended early");
  const auto gray8 = model(TiffModelKind::Gray, 8, 1);
  const auto short8 =
      reduce_tiff_directory(bytes_buffer({1, 2, 3}), TiffSampleLayout{1, 0, 0, 0}, gray8, 2, 2, nullptr);
  // Plain 8-bit samples report a row that is not complete, unlike the other widths, whose message
  // speaks of the buffer alone.
  EXPECT_EQ(message(short8.error()), "invalid input: TIFF sample buffer ended before a complete row");
  const auto gray1 = model(TiffModelKind::Gray, 1, 1);
  const auto short1 = reduce_tiff_directory(bytes_buffer({0xFF}), TiffSampleLayout{1, 1, 0, 0}, gray1, 8, 2, nullptr);
  // Eight 1-bit pixels fill one byte per row, so the second row has no data.
  EXPECT_EQ(message(short1.error()), "invalid input: TIFF sample buffer ended early");
  const auto wide = reduce_tiff_directory(typed_buffer<std::uint32_t>({1, 2}, TiffElement::U32),
                                          TiffSampleLayout{1, 0, 0, 0}, gray16, 2, 1, nullptr);
  EXPECT_EQ(message(wide.error()),
            "unsupported input: TIFF 16-bit integer samples use an unsupported decoder buffer type");
}

TEST(TiffSamples, CmykAndPaletteAndGrayFlags) {
  const auto cmyk = model(TiffModelKind::CMYK, 8, 4);
  const auto r = reduce_tiff_directory(bytes_buffer({0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0}),
                                       TiffSampleLayout{1, 0, 0, 0}, cmyk, 3, 1, nullptr);
  ASSERT_TRUE(r.ok());
  // No ink gives white, full black ink gives black, and full cyan removes just the red: 0, 255,
  // 255.
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 0, 255, 255}));

  TiffPalette pal;
  // Colour map entries are 16-bit and are scaled like samples: 65535 gives 255 and 257 gives 1.
  pal.red = {0, 65535, 0, 257};
  pal.green = {0, 0, 65535, 257};
  pal.blue = {0, 0, 0, 65535};
  const auto p = reduce_tiff_directory(bytes_buffer({0x1B}), TiffSampleLayout{1, 1, 0, 0},
                                       model(TiffModelKind::Palette, 2, 1), 4, 1, &pal);
  ASSERT_TRUE(p.ok());
  // 0x1B is 00 01 10 11 in bits, so the four pixels walk through indices 0 to 3, high bits first.
  EXPECT_EQ(*p, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 1, 255}));

  auto wiz = model(TiffModelKind::GrayA, 8, 2);
  wiz.white_is_zero = true;
  const auto g = reduce_tiff_directory(bytes_buffer({0, 9, 255, 7}), TiffSampleLayout{1, 0, 0, 0}, wiz, 2, 1, nullptr);
  // The inversion applies to gray alone. The alpha values 9 and 7 pass through as they are.
  EXPECT_EQ(*g, (std::vector<std::uint8_t>{255, 9, 0, 7}));

  auto assoc = model(TiffModelKind::RGBA, 8, 4);
  assoc.associated_alpha = true;
  const auto a = reduce_tiff_directory(bytes_buffer({64, 32, 0, 128, 9, 9, 9, 0}), TiffSampleLayout{1, 0, 0, 0}, assoc,
                                       2, 1, nullptr);
  // Associated alpha is divided out: 64 x 255 / 128 = 127.5 gives 128, and 32 gives 64. With alpha
  // 0 there is nothing to divide by, so the colour becomes 0 and the stored 9s are dropped.
  EXPECT_EQ(*a, (std::vector<std::uint8_t>{128, 64, 0, 128, 0, 0, 0, 0}));
}

TEST(TiffSamples, GradedRowsAreCheckedAndPaddingStaysOutOfTheRange) {
  const auto int16 = model(TiffModelKind::Gray, 16, 1);
  // Row stride 6 holds 2 samples and one of padding (-30000), which must not widen the range.
  const auto padded = reduce_tiff_directory(typed_buffer<std::int16_t>({-4, 4, -30000, 0, 2, -30000}, TiffElement::I16),
                                            TiffSampleLayout{1, 6, 0, 0}, int16, 2, 2, nullptr);
  ASSERT_TRUE(padded.ok());
  // Signed samples are stretched from their lowest to their highest value across both rows, here
  // -4 to 4. So 0 gives 127.5, rounded to 128, and 2 gives 6 / 8 x 255 = 191. Counting the padding
  // would push these values close to 255.
  EXPECT_EQ(*padded, (std::vector<std::uint8_t>{0, 255, 128, 191}));
  const auto odd = reduce_tiff_directory(typed_buffer<std::int16_t>({1, 2, 3, 4}, TiffElement::I16),
                                         TiffSampleLayout{1, 3, 0, 0}, int16, 1, 2, nullptr);
  EXPECT_EQ(message(odd.error()), "invalid input: TIFF 16-bit sample is misaligned");
  const auto short16 = reduce_tiff_directory(typed_buffer<std::int16_t>({1, 2, 3}, TiffElement::I16),
                                             TiffSampleLayout{1, 0, 0, 0}, int16, 2, 2, nullptr);
  EXPECT_EQ(message(short16.error()), "invalid input: TIFF sample buffer ended early");
  // An element that does not match the declared depth is not graded.
  const auto wide = reduce_tiff_directory(typed_buffer<std::int32_t>({1, 2}, TiffElement::I32),
                                          TiffSampleLayout{1, 0, 0, 0}, int16, 2, 1, nullptr);
  EXPECT_EQ(message(wide.error()),
            "unsupported input: TIFF 16-bit integer samples use an unsupported decoder buffer type");
  // The no-data value of single-precision samples compares in single precision.
  const auto f32 =
      reduce_tiff_directory(typed_buffer<float>({0.1f, 1.0f, 3.0f}, TiffElement::F32), TiffSampleLayout{1, 0, 0, 0},
                            model(TiffModelKind::Gray, 32, 1), 3, 1, nullptr, 0.1);
  // 0.1f widened to double differs from 0.1, so a comparison in double would miss it. As no-data
  // it is left out of the range and drawn as 0, and the range becomes 1 to 3. Had it counted as
  // data, 1.0 would give 79 instead of 0.
  EXPECT_EQ(*f32, (std::vector<std::uint8_t>{0, 0, 255}));
}

TEST(TiffSamples, NoDataText) {
  EXPECT_EQ(parse_tiff_no_data("-32768"), -32768.0);
  // The length of 7 takes in the space and the closing zero byte, both of which are ignored at the
  // end of the text.
  EXPECT_EQ(parse_tiff_no_data(std::string_view("-9999 \0", 7)), -9999.0);
  EXPECT_EQ(parse_tiff_no_data("1e-3"), 0.001);
  // NaN is a valid no-data value and needs isnan here, because it does not compare equal to
  // itself.
  EXPECT_TRUE(std::isnan(*parse_tiff_no_data("nan")));
  // The whole text must be one decimal number. A readable start, such as the 3 in "3 4", is not
  // enough.
  for (const char* bad : {"", " ", "none", "0x10", "1,5", "3 4", "--1"}) EXPECT_FALSE(parse_tiff_no_data(bad)) << bad;
}

TEST(TiffSamples, PageErrorsNameTheirDirectory) {
  // An invalid-input error gets the page number and keeps the full inner text, so the prefix
  // appears twice. Limit and unsupported errors pass with their message unchanged.
  const auto wrapped = tiff_page_error(3, ConvertError::invalid("TIFF sample buffer ended early"));
  EXPECT_EQ(message(wrapped), "invalid input: TIFF page 3: invalid input: TIFF sample buffer ended early");
  EXPECT_EQ(tiff_page_error(3, ConvertError::limit("x")).message, "x");
  EXPECT_EQ(tiff_page_error(3, ConvertError::unsupported("y")).message, "y");
}

}  // namespace
}  // namespace lq::tiff
