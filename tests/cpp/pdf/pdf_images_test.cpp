// Colour spaces to sRGB, sample unpacking with Decode, stencil masks, CMYK bytes, soft-mask
// merging, inline-image dictionaries, the JPEG 2000 matte step and header reader.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

PdfObject n(std::string_view s) { return PdfObject::name(s); }
PdfObject num(double v) { return PdfObject::real(v); }
PdfObject arr(std::vector<PdfObject> v) { return PdfObject::array(std::move(v)); }
// Entries are set one at a time in the order given, which lets a test write a whole dictionary
// inside a call.
PdfObject dict(std::vector<std::pair<std::string, PdfObject>> entries) {
  PdfObject d = PdfObject::dictionary();
  for (auto& [k, v] : entries) d.set(k, v);
  return d;
}

// The first argument of parse_pdf_color_space is null throughout, so the spaces in the table are
// written out in full and hold no indirect references.
TEST(PdfColorSpace, ConversionTable) {
  // With an empty parameter dictionary, lab_to_rgb falls back on its default white point and
  // Range. The tests below hand it items()[1], the dictionary itself, not the array around it.
  const PdfObject empty_lab = arr({n("Lab"), PdfObject::dictionary()});
  struct Case {
    const char* what;
    // Empty is passed on as a null pointer and gives black when there are no components, whereas
    // an empty array is refused.
    std::optional<PdfObject> space;
    std::vector<double> c;
    // Empty means the conversion has to refuse the input and not return a substitute colour.
    std::optional<Rgb> want;
  };
  // CMYK is 1 - min(1, ink + K): with K 0.8, inks 0.2, 0.3 and 0.4 reach 1 or more and give 0.
  // Missing inks count as 0, but a missing blue repeats the first component. CalGray takes 0.5 ^
  // 2.2 = 0.2176 and encodes it for sRGB as 0.5039. Index 7 clamps to 1, and a 4-byte table holds
  // no complete 3-byte entry 1. Lab palette bytes scale to the component ranges: 0xFF is L 100,
  // and 0x80 is -50 + 128 / 255 * 100 = 0.196.
  const Case cases[] = {
      {"G", n("G"), {0.5}, Rgb{0.5, 0.5, 0.5}},
      {"gray not clamped", n("DeviceGray"), {1.5}, Rgb{1.5, 1.5, 1.5}},
      {"cmyk white", n("DeviceCMYK"), {0, 0, 0, 0}, Rgb{1, 1, 1}},
      {"cmyk black", n("DeviceCMYK"), {0.2, 0.3, 0.4, 0.8}, Rgb{0, 0, 0}},
      {"cmyk two", n("CMYK"), {0.25, 0.5}, Rgb{0.75, 0.5, 1}},
      {"rgb two", n("DeviceRGB"), {0.1, 0.2}, Rgb{0.1, 0.2, 0.1}},
      {"absent none", std::nullopt, {}, Rgb{0, 0, 0}},
      {"empty array", arr({}), {1}, std::nullopt},
      {"first not name", arr({num(1)}), {1}, std::nullopt},
      {"device name inside array", arr({n("DeviceGray")}), {0.3}, Rgb{0.3, 0.3, 0.3}},
      {"lab one element", arr({n("Lab")}), {100, 0, 0}, std::nullopt},
      {"calgray", arr({n("CalGray"), dict({{"Gamma", num(2.2)}})}), {0.5}, Rgb{0.50387, 0.50387, 0.50387}},
      {"indexed",
       arr({n("Indexed"), n("DeviceRGB"), PdfObject::integer(1),
            PdfObject::string(std::string("\0\0\0\xff\xff\xff", 6))}),
       {1},
       Rgb{1, 1, 1}},
      {"indexed clamps",
       arr({n("Indexed"), n("DeviceRGB"), PdfObject::integer(1),
            PdfObject::string(std::string("\0\0\0\xff\xff\xff", 6))}),
       {7},
       Rgb{1, 1, 1}},
      {"indexed short table",
       arr({n("Indexed"), n("DeviceRGB"), PdfObject::integer(1), PdfObject::string("abcd")}),
       {1},
       std::nullopt},
      {"indexed lab range",
       arr({n("Indexed"), arr({n("Lab"), dict({{"Range", arr({num(-50), num(50), num(0), num(100)})}})}),
            PdfObject::integer(0), PdfObject::string("\xff\x80\x80")}),
       {0},
       lab_to_rgb(&empty_lab.items()[1], std::vector<double>{100, 0.19608, 50.19608})},
      {"separation without function",
       arr({n("Separation"), n("All"), n("DeviceCMYK"), PdfObject::integer(3)}),
       {1},
       std::nullopt},
      {"pattern one element", arr({n("Pattern")}), {}, std::nullopt},
      {"pattern base", arr({n("Pattern"), n("DeviceGray")}), {0.25}, Rgb{0.25, 0.25, 0.25}},
      {"unknown family", arr({n("Foo")}), {0.1, 0.2, 0.3}, Rgb{0.1, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    auto got = parse_pdf_color_space(nullptr, c.space ? &*c.space : nullptr, c.c, 0);
    // A mismatch must end the test here, because the comparisons below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    // Both sides are empty at this point, so the refusal was the expected result.
    if (!got) continue;
    EXPECT_NEAR(got->r, c.want->r, 1e-4) << c.what;
    EXPECT_NEAR(got->g, c.want->g, 1e-4) << c.what;
    EXPECT_NEAR(got->b, c.want->b, 1e-4) << c.what;
  }
  // Depth 17 gives none even for a device space.
  const PdfObject rgb = n("DeviceRGB");
  EXPECT_FALSE(parse_pdf_color_space(nullptr, &rgb, std::vector<double>{1, 1, 1}, 17));
  // Lab white: XYZ of the default white point, within 0.0001 of white.
  auto white = lab_to_rgb(&empty_lab.items()[1], std::vector<double>{100, 0, 0});
  ASSERT_TRUE(white);
  EXPECT_NEAR(white->r, 1, 1e-3);
  EXPECT_NEAR(white->g, 1, 1e-3);
  EXPECT_NEAR(white->b, 1, 1e-3);
}

// An Indexed sample is one index whatever its base space. DeviceN takes the length of its names
// array, 2 for a and b, and falls back to 1 without one. Pattern has no components of its own and
// passes on those of a base space, 4 for DeviceCMYK. Unknown names, an empty array, a number and a
// null pointer fall back to 3.
TEST(PdfColorSpace, ComponentCounts) {
  const std::pair<PdfObject, std::size_t> cases[] = {
      {n("G"), 1},
      {n("CMYK"), 4},
      {n("DeviceRGB"), 3},
      {n("Other"), 3},
      {arr({}), 3},
      {arr({n("Pattern")}), 0},
      {arr({n("Pattern"), n("DeviceCMYK")}), 4},
      {arr({n("DeviceN"), arr({n("a"), n("b")}), n("DeviceRGB"), PdfObject::integer(1)}), 2},
      {arr({n("DeviceN")}), 1},
      {arr({n("Indexed"), n("DeviceRGB")}), 1},
      {arr({n("Lab")}), 3},
      {arr({n("CalGray")}), 1},
      {arr({n("Separation")}), 1},
      {num(5), 3},
  };
  for (const auto& [space, count] : cases) EXPECT_EQ(pdf_color_space_components(nullptr, &space), count);
  EXPECT_EQ(pdf_color_space_components(nullptr, nullptr), 3u);
}

TEST(PdfImageSamples, UnpackTable) {
  const PdfObject gray = n("DeviceGray");
  // The highest index is 15, so sample 200 in the table clamps to 15 while 5 passes unchanged.
  // Index samples are not stretched to 0..255 as grey ones are.
  const PdfObject indexed = arr({n("Indexed"), n("DeviceRGB"), PdfObject::integer(15), PdfObject::string("")});
  const PdfObject lab = arr({n("Lab"), PdfObject::dictionary()});
  struct Case {
    const char* what;
    PdfObject image;
    Bytes data;
    // The component count is given per row and not derived from the space, so that 0 can be tried
    // together with a valid grey space.
    std::uint64_t w, h, bits, comps;
    const PdfObject* space;
    // No value means refused input. An empty Bytes is a success, the result for an image without
    // pixels.
    std::optional<Bytes> want;
  };
  // Grey samples scale to 0..255: bits 1011 give 255, 0, 255, 255, and Decode [1 0] inverts them.
  // The 16-bit 0x8000 is 32768 / 65535 * 255 = 127.502, rounded to 128. Each row starts on a new
  // byte, so two 1-bit pixels use one byte per row and the other six bits are skipped. Three 8-bit
  // samples need 3 bytes, so 2 are refused. The 17-bit row has 8 bytes, more than enough, so the
  // depth alone causes the refusal. UINT64_MAX * 2 * 3 does not fit 64 bits and must be refused,
  // not wrapped.
  const Case cases[] = {
      {"1-bit", PdfObject::dictionary(), {0b10110000}, 4, 1, 1, 1, &gray, Bytes{255, 0, 255, 255}},
      {"1-bit decode", dict({{"Decode", arr({num(1), num(0)})}}), {0b10110000}, 4, 1, 1, 1, &gray, Bytes{0, 255, 0, 0}},
      {"indexed", PdfObject::dictionary(), {5, 200}, 2, 1, 8, 1, &indexed, Bytes{5, 15}},
      {"lab ignores decode", dict({{"Decode", arr({num(0), num(1)})}}), {0xF0}, 1, 1, 4, 1, &lab, Bytes{255}},
      {"16-bit", PdfObject::dictionary(), {0x80, 0x00}, 1, 1, 16, 1, &gray, Bytes{128}},
      {"rows padded", PdfObject::dictionary(), {0b11000000, 0b01000000}, 2, 2, 1, 1, &gray, Bytes{255, 255, 0, 255}},
      {"short data", PdfObject::dictionary(), {1, 2}, 3, 1, 8, 1, &gray, std::nullopt},
      {"zero components", PdfObject::dictionary(), {1}, 1, 1, 8, 0, &gray, std::nullopt},
      {"bits 17", PdfObject::dictionary(), Bytes(8), 1, 1, 17, 1, &gray, std::nullopt},
      {"overflow", PdfObject::dictionary(), {1}, UINT64_MAX, 2, 8, 3, &gray, std::nullopt},
      {"empty", PdfObject::dictionary(), {}, 0, 5, 8, 1, &gray, Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unpack_image_samples(c.image, c.data, c.w, c.h, c.bits, c.comps, c.space), c.want) << c.what;
  }
}

TEST(PdfImageSamples, StencilCmykMerge) {
  const Paint red = PaintSolid{"#FF0000", 1};
  // 0x40 starts with the bits 0 and 1. A 0 paints and gets alpha 255, a 1 is left out with alpha 0
  // but still carries the paint's colour.
  EXPECT_EQ(stencil_mask_to_rgba(PdfObject::dictionary(), Bytes{0x40}, 2, 1, 1, red),
            (Bytes{255, 0, 0, 255, 255, 0, 0, 0}));
  // Decode [1 0] swaps the meaning of the bits, so the same byte now paints the second pixel.
  EXPECT_EQ(stencil_mask_to_rgba(dict({{"Decode", arr({num(1), num(0)})}}), Bytes{0x40}, 2, 1, 1, red),
            (Bytes{255, 0, 0, 0, 255, 0, 0, 255}));
  // A gradient has no single colour to put in the pixels, so painted samples come out black.
  const Paint gradient = PaintLinearGradient{};
  EXPECT_EQ(stencil_mask_to_rgba(PdfObject::dictionary(), Bytes{0x00}, 1, 1, 1, gradient), (Bytes{0, 0, 0, 255}));
  const Paint half = PaintSolid{"#00FF00", 0.5};
  // Opacity goes into the alpha byte: 0.5 * 255 = 127.5, rounded up to 128.
  EXPECT_EQ(stencil_mask_to_rgba(PdfObject::dictionary(), Bytes{0x00}, 1, 1, 1, half), (Bytes{0, 255, 0, 128}));
  // Nine 1-bit samples take two bytes and there are none, so the mask is refused.
  EXPECT_FALSE(stencil_mask_to_rgba(PdfObject::dictionary(), Bytes{}, 9, 1, 1, red));

  EXPECT_EQ(cmyk_bytes_to_rgb(Bytes{0, 0, 0, 0}), (Bytes{255, 255, 255}));
  // Each ink is added to K before subtracting: red is 255 - 0 - 128 = 127, and green is 255 - 255
  // - 128, held at 0. The fifth byte does not complete a pixel and is dropped.
  EXPECT_EQ(cmyk_bytes_to_rgb(Bytes{0, 0xFF, 0, 0x80, 9}), (Bytes{0x7F, 0, 0x7F}));
  // NaN has to be caught before the cast, since converting it to an integer is undefined. It
  // becomes 0, while 2 clamps to 255.
  EXPECT_EQ(rgb_to_bytes(std::nan(""), 2, 0.5), (std::array<std::uint8_t, 3>{0, 255, 128}));

  // One colour pixel over a 2x2 mask: the colour repeats, each with its own mask byte.
  EXPECT_EQ(merge_soft_mask(Bytes{9, 8, 7}, 1, 1, 3, Bytes{1, 2, 3, 4}, 2, 2, 2, 2),
            (Bytes{9, 8, 7, 1, 9, 8, 7, 2, 9, 8, 7, 3, 9, 8, 7, 4}));
  // A 2x1 grey image over a 1x1 mask; missing colour data reads as zeros.
  EXPECT_EQ(merge_soft_mask(Bytes{5}, 2, 1, 1, Bytes{200}, 1, 1, 2, 1), (Bytes{5, 200, 0, 200}));
  // The last two arguments are the output size, and a zero width gives an empty buffer even though
  // both inputs have data.
  EXPECT_TRUE(merge_soft_mask(Bytes{5}, 1, 1, 1, Bytes{1}, 1, 1, 0, 1).empty());
}

TEST(PdfImageSamples, InlineDictionaryExpansion) {
  PdfObject d = dict({{"W", PdfObject::integer(2)},
                      {"H", PdfObject::integer(1)},
                      {"BPC", PdfObject::integer(8)},
                      {"CS", n("G")},
                      {"F", n("Fl")}});
  // Expansion works on the stream's dictionary and renames the short keys. Of the short values
  // here, the colour space G becomes DeviceGray but the filter name Fl stays as written.
  const PdfObject out = expand_inline_image_dict(PdfObject::stream(d, Bytes{1, 2})).stream_dict();
  EXPECT_EQ(out.get("Width").as_int(), 2);
  EXPECT_EQ(out.get("Height").as_int(), 1);
  EXPECT_EQ(out.get("BitsPerComponent").as_int(), 8);
  EXPECT_TRUE(out.get("ColorSpace").is_name("DeviceGray"));
  EXPECT_TRUE(out.get("Filter").is_name("Fl"));
  // The input has no Subtype; the expansion adds it.
  EXPECT_TRUE(out.get("Subtype").is_name("Image"));
  // Full keys are added beside the short ones, which stay in the dictionary.
  EXPECT_TRUE(out.has_key("W"));
  // When both spellings are present the full key wins: RGB must not overwrite DeviceCMYK.
  PdfObject both = dict({{"CS", n("RGB")}, {"ColorSpace", n("DeviceCMYK")}});
  EXPECT_TRUE(
      expand_inline_image_dict(PdfObject::stream(both, Bytes{})).stream_dict().get("ColorSpace").is_name("DeviceCMYK"));
}

TEST(PdfImageSamples, JpxMatteAndComponents) {
  // Two 8-bit components, one pixel, alpha 0: every component becomes 0.
  Bytes packed{100, 200};
  // Removing a matte divides by alpha, which has no result at 0, so this case needs a fixed
  // answer.
  const std::uint32_t zero_alpha[] = {0};
  const double matte[] = {0.5, 0.5};
  // The samples are changed in place, which is why packed is filled again before the next call.
  ASSERT_TRUE(unpremultiply_jpx_matte(packed, JpxMatteLayout{2, 1, 1, 2, 8}, zero_alpha, 255, matte).ok());
  EXPECT_EQ(packed, (Bytes{0, 0}));
  // Full alpha leaves the samples as they are.
  packed = {100, 200};
  const std::uint32_t full[] = {255};
  ASSERT_TRUE(unpremultiply_jpx_matte(packed, JpxMatteLayout{2, 1, 1, 2, 8}, full, 255, matte).ok());
  EXPECT_EQ(packed, (Bytes{100, 200}));
  // One pixel needs exactly one alpha sample, so two are an error.
  const std::uint32_t two[] = {1, 2};
  auto bad = unpremultiply_jpx_matte(packed, JpxMatteLayout{2, 1, 1, 2, 8}, two, 255, matte);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "PDF JPX matte dimensions or sample counts are inconsistent");
  // The maximum passed alongside is 255, so 300 cannot be a valid alpha sample.
  const std::uint32_t over[] = {300};
  auto outside = unpremultiply_jpx_matte(packed, JpxMatteLayout{2, 1, 1, 2, 8}, over, 255, matte);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().message, "PDF JPX alpha sample is outside its declared precision");

  const JpxComponentInfo plain{4, 4, 8, false, false};
  const JpxComponentInfo alpha{4, 4, 8, false, true};
  // The two entries differ only in their last flag. Naming index 1 as the alpha component leaves
  // it out of the comparison; without an index it counts as a difference. Asking for 12 bits
  // differs from the 8 that the components have.
  const JpxComponentInfo comps[] = {plain, alpha};
  EXPECT_FALSE(jpx_components_differ(comps, std::size_t{1}, 8, 4, 4));
  EXPECT_TRUE(jpx_components_differ(comps, std::nullopt, 8, 4, 4));
  EXPECT_TRUE(jpx_components_differ(comps, std::size_t{1}, 12, 4, 4));
  const std::string filters[] = {"FlateDecode", "JPXDecode"};
  // One matching name anywhere in the list is enough; the next line cuts the span to FlateDecode
  // alone.
  EXPECT_TRUE(has_ccitt_jbig2_or_jpx_filter(filters));
  EXPECT_FALSE(has_ccitt_jbig2_or_jpx_filter(std::span<const std::string>(filters, 1)));
}

// Builds a raw codestream that ends right after its size segment, with no tile data, so the reader
// has to manage with the header. The segment length 41 is 38 bytes plus 3 for the single
// component.
Bytes siz(std::uint32_t w, std::uint32_t h, std::uint8_t ssiz) {
  Bytes b{0xFF, 0x4F, 0xFF, 0x51, 0x00, 41, 0, 0};
  auto u32 = [&](std::uint32_t v) {
    // JPEG 2000 stores integers with the most significant byte first, so the top byte is pushed
    // first.
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  u32(w);
  u32(h);
  u32(0);
  u32(0);
  // The tile is as large as the image and both offsets are 0, which makes exactly one tile.
  u32(w);
  u32(h);
  u32(0);
  u32(0);
  // The component count takes two bytes, here 0 and 1; after it come the depth byte and the two
  // subsampling factors of the one component.
  b.insert(b.end(), {0, 1, ssiz, 1, 1});
  return b;
}

TEST(PdfJpx, HeaderReader) {
  auto header = extract_jp2_codestream(siz(640, 480, 0x0B));
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header.value().width, 640u);
  EXPECT_EQ(header.value().height, 480u);
  ASSERT_EQ(header.value().components.size(), 1u);
  // The depth byte stores precision minus one in its low seven bits, so 0x0B is 11 + 1 = 12. The
  // top bit marks signed samples, as in 0x87 below.
  EXPECT_EQ(header.value().components[0].precision, 12u);
  EXPECT_TRUE(extract_jp2_codestream(siz(1, 1, 0x87)).value().components[0].is_signed);
  struct Case {
    Bytes data;
    const char* message;
  };
  // Differs from no_header only in the last byte, which is enough to get the same message as
  // arbitrary data.
  Bytes bad_signature{0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0B};
  // The signature is accepted here but no boxes follow, so the reader gets further and reports the
  // absent image header.
  Bytes no_header{0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  const Case cases[] = {
      {Bytes{1, 2, 3}, "JPXDecode data is neither a raw JPEG 2000 codestream nor a JP2 file"},
      {bad_signature, "JPXDecode data is neither a raw JPEG 2000 codestream nor a JP2 file"},
      {no_header, "JP2 file has no jp2h/ihdr image header"},
  };
  for (const Case& c : cases) {
    auto r = extract_jp2_codestream(c.data);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

}  // namespace
}  // namespace lq::pdf
