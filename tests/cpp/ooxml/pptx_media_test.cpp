// The picture helpers of the presentation reader (crop boxes, part types by name), the
// embedded-object pass's pre-scan and budget, and the metafile record walkers that guard
// the converter libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/out_buffer.hpp"
#include "metafile/metafile_internal.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "ooxml/pptx/internal.hpp"
#include "zip/zip_writer.hpp"

namespace lq {
namespace {

// A picture frame at (10, 20), 100 wide and 50 high. The crop fractions are in the order left,
// top, right, bottom.
pptx::SlideShape box_shape(std::optional<std::array<double, 4>> crop) {
  pptx::SlideShape s;
  s.x = 10;
  s.y = 20;
  s.width = 100;
  s.height = 50;
  s.crop = crop;
  return s;
}

TEST(PptxPictures, CropBoxes) {
  // A crop as small as 1e-13 counts as none, so rounding noise does not produce a clipped picture.
  const auto plain = std::get<pptx::ImageBox>(pptx::crop_image_box(box_shape(std::array<double, 4>{0, 1e-13, 0, 0})));
  EXPECT_FALSE(plain.cropped);
  EXPECT_DOUBLE_EQ(plain.x, 10);
  // The frame shows the part of the image the crop leaves. The left value of -0.5 makes that 1 +
  // 0.5 = 1.5 image widths, so the image is 100 / 1.5 = 66.67 wide and starts half its width in,
  // at 43.33. The bottom value of 0.5 leaves half the height, so the image is 50 / 0.5 = 100 high.
  const auto negative =
      std::get<pptx::ImageBox>(pptx::crop_image_box(box_shape(std::array<double, 4>{-0.5, 0, 0, 0.5})));
  EXPECT_TRUE(negative.cropped);
  EXPECT_DOUBLE_EQ(negative.width, 100 / 1.5);
  EXPECT_DOUBLE_EQ(negative.x, 10 + 0.5 * 100 / 1.5);
  EXPECT_DOUBLE_EQ(negative.height, 100);
  const double nan = std::nan("");
  // The literals are split after the escape because a hex escape takes in every hex digit that
  // follows, and the digits of 1000 would become part of it. In the last case the crop leaves 1 -
  // 0.49995 - 0.5 = 0.00005, or 0.005% of the width.
  for (const auto& [crop, message] : std::vector<std::pair<std::array<double, 4>, std::string>>{
           {{nan, 0, 0, 0},
            "srcRect crop value exceeds the bounded \xC2\xB1"
            "1000% range"},
           {{0, 10.5, 0, 0},
            "srcRect crop value exceeds the bounded \xC2\xB1"
            "1000% range"},
           {{0.49995, 0, 0.5, 0}, "srcRect leaves less than 0.01% visible image area"},
       }) {
    const auto result = pptx::crop_image_box(box_shape(crop));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), message);
  }
  // The crop of -9 is within the allowed range by itself. It is the combination with the enormous
  // width that is refused, so the resulting box is checked as well as the input.
  auto huge = box_shape(std::array<double, 4>{-9, 0, 0, 0});
  huge.width = 2e9;
  EXPECT_EQ(std::get<std::string>(pptx::crop_image_box(huge)), "srcRect produces unbounded image geometry");
}

TEST(PptxPictures, PartTypesByName) {
  EXPECT_EQ(pptx::metafile_kind_from_name("ppt/media/image1.EMF"), "EMF");
  EXPECT_EQ(pptx::metafile_kind_from_name("ppt/media/image1.emz"), "EMF");
  EXPECT_EQ(pptx::metafile_kind_from_name("a/b.Wmz"), "WMF");
  // A name that is nothing but an extension has no type, and a dot in a directory name is not
  // taken for one.
  EXPECT_EQ(pptx::metafile_kind_from_name("ppt/media/.emf"), std::nullopt);
  EXPECT_EQ(pptx::metafile_kind_from_name("ppt/media.emf/image1"), std::nullopt);
  EXPECT_EQ(pptx::image_mime_from_name("x/a.JPEG"), "image/jpeg");
  EXPECT_EQ(pptx::image_mime_from_name("x/a.wmf"), "image/x-wmf");
  // An extension that is not known, or none at all, is reported as PNG.
  EXPECT_EQ(pptx::image_mime_from_name("x/a.tiff"), "image/png");
  EXPECT_EQ(pptx::image_mime_from_name("x/a"), "image/png");
}

// A package holding one PNG part of about `bytes` bytes.
OpcPackage picture_package(std::size_t bytes) {
  // The length is given explicitly for the eight signature bytes. Only these make the part look
  // like a PNG; the rest is filler, so the picture pass must embed it without decoding it.
  std::string png("\x89PNG\r\n\x1A\n", 8);
  png.resize(bytes, 'x');
  std::string zip_bytes;
  StringTarget target(zip_bytes);
  ZipWriter zip(target);
  EXPECT_TRUE(zip.add_entry("ppt/media/big.png", png).ok());
  // The archive is complete only after finish, which writes the directory at its end, so the bytes
  // may not be read before. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(zip.finish().ok());
  auto package = open_opc_package_bytes(std::vector<std::uint8_t>(zip_bytes.begin(), zip_bytes.end()), 1u << 30);
  EXPECT_TRUE(package.ok());
  return std::move(*package);
}

TEST(PptxPictures, EmbeddingBudgetsOfPageAndConversion) {
  // Base64 turns three bytes into four, so this size gives a data URI slightly below 4 MiB even
  // with its prefix.
  const OpcPackage package = picture_package((3u << 20) - 64);  // just under 4 MiB of data URI
  RelationshipMap rels;
  rels["rId5"] = PackageRelationship{"../media/big.png", "image", false};
  // The context holds plain pointers to this budget, the map and the package, so these must
  // outlive each call that uses it. The budget carries its totals from one picture to the next.
  ConversionBudget budget;
  pptx::SlideRenderContext ctx;
  ctx.relationships = &rels;
  ctx.part_path = "ppt/slides/slide1.xml";
  ctx.package = &package;
  ctx.role = "slide";
  ctx.pictures = &budget;
  pptx::SlideShape shape = box_shape(std::nullopt);
  shape.kind = pptx::ShapeKind::Picture;
  shape.id = "pic";
  shape.image_rel_id = "rId5";
  // Counts embedded images only. A placeholder is made of other nodes and does not add to the
  // number.
  auto images = [](const Page& page) {
    return std::count_if(page.nodes.begin(), page.nodes.end(),
                         [](const Node& n) { return std::holds_alternative<ImageNode>(n.v); });
  };
  // The page budget holds eight references; the ninth is a placeholder.
  Page page = new_page(1, "pptx", 720, 540);
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(pptx::render_picture(page, shape, kIdentity, NodeMeta{}, ctx).ok());
  EXPECT_EQ(images(page), 8);
  ASSERT_EQ(page.warnings.size(), 1u);
  EXPECT_EQ(page.warnings[0],
            "picture ppt/media/big.png exceeds the picture embedding budget; a static placeholder was rendered");
  // A new page starts its own budget, until the conversion's runs out.
  budget.page_image_bytes = 0;
  // This leaves 6 MiB for the whole conversion: the first picture takes nearly 4, and the 2 that
  // remain are too few for another.
  budget.image_bytes = pptx::kMaxDocumentImageBytes - (6u << 20);
  Page next = new_page(2, "pptx", 720, 540);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pptx::render_picture(next, shape, kIdentity, NodeMeta{}, ctx).ok());
  EXPECT_EQ(images(next), 1);
  // Two pictures were refused, but the same warning is recorded once.
  EXPECT_EQ(next.warnings.size(), 1u);
}

constexpr std::string_view kOleSlide =
    "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:graphicFrame><p:oleObj progId=\"X\"/></p:graphicFrame>"
    "</p:sld>";

TEST(PptxOleFrames, PrescanAndBudget) {
  const RelationshipMap rels;
  // Without the tag nothing is parsed, so no budget is needed.
  auto none = pptx::render_ole_frames("<p:sld><p:oleObjx/></p:sld>", 1, rels, "ppt/slides/slide1.xml", 0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->nodes.empty() && none->warnings.empty());
  // Seven events: four tags and their ends minus the empty one, and the end of the document.
  auto enough = pptx::render_ole_frames(kOleSlide, 1, rels, "ppt/slides/slide1.xml", 6);
  ASSERT_TRUE(enough.ok()) << enough.error().message;
  EXPECT_EQ(enough->nodes.size(), 2u);
  auto over = pptx::render_ole_frames(kOleSlide, 3, rels, "ppt/slides/slide1.xml", 5);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error().message, "slide embedded-object frames exceed 5 XML events");
  // The budget is ample, so the error comes from the end tag that does not match.
  auto broken = pptx::render_ole_frames("<p:sld><p:oleObj></p:sld>", 1, rels, "s", 100);
  EXPECT_FALSE(broken.ok());
}

// ---- metafile walkers ----

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Wraps the records in a header of 88 bytes and an end record. The first record passed in
// therefore starts at offset 88 and is number 2 in messages, the header being number 1.
std::vector<std::uint8_t> emf_with(const std::vector<std::uint8_t>& records) {
  std::vector<std::uint8_t> out;
  put32(out, 1);
  put32(out, 88);
  for (int i = 0; i < 8; ++i) put32(out, 0);
  put32(out, 0x464D4520);
  while (out.size() < 88) out.push_back(0);
  out.insert(out.end(), records.begin(), records.end());
  // The end record has type 14 and a size of 20 bytes, and it repeats that size in its last word.
  for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) put32(out, v);
  return out;
}

// An EMR_STRETCHDIBITS record whose bitmap header says width x height at 24 bits and whose
// pixel data has `bits` bytes.
std::vector<std::uint8_t> stretch_dib(std::int32_t width, std::int32_t height, std::uint32_t bits,
                                      std::uint32_t compression = 0) {
  std::vector<std::uint8_t> r;
  // The fixed part takes 80 bytes, the bitmap header 40, and the pixel data is rounded up to a
  // multiple of four: 6 bytes take 8, which makes a record of 128.
  const std::uint32_t size = 80 + 40 + (bits + 3) / 4 * 4;
  put32(r, 81);
  put32(r, size);
  for (int i = 0; i < 10; ++i) put32(r, 0);  // bounds, destination and source
  put32(r, 80);                              // offBmiSrc
  put32(r, 40);                              // cbBmiSrc
  put32(r, 120);                             // offBitsSrc
  put32(r, bits);                            // cbBitsSrc
  while (r.size() < 80) r.push_back(0);
  put32(r, 40);
  put32(r, static_cast<std::uint32_t>(width));
  put32(r, static_cast<std::uint32_t>(height));
  // Two 16-bit fields, lowest byte first: one plane and 24 bits per pixel.
  r.push_back(1), r.push_back(0), r.push_back(24), r.push_back(0);
  put32(r, compression);
  while (r.size() < 120) r.push_back(0);
  r.resize(size, 0);
  return r;
}

TEST(MetafileWalkers, EmfRecordsAndBitmaps) {
  const MetafileLimits limits;
  // Rows are padded to four bytes, so two pixels of 3 bytes take 8 and two rows take 16. That is
  // exactly the data supplied; the first failing case below has only 8.
  const auto good = emf_with(stretch_dib(2, 2, 16));
  auto walked = metafile::walk_emf(good, limits);
  ASSERT_TRUE(walked.ok()) << walked.error().message;
  EXPECT_EQ(walked->size(), good.size());
  // Bytes after the end-of-file record are not handed on.
  auto trailing = good;
  trailing.resize(trailing.size() + 12, 0xEE);
  EXPECT_EQ(metafile::walk_emf(trailing, limits)->size(), good.size());
  struct Case {
    std::vector<std::uint8_t> data;
    std::string message;
  };
  // The second case also has far too little data, yet the pixel count is what gets reported, so
  // that check comes before the one on data size. The third shows that a width of zero is refused
  // and not treated as an empty bitmap.
  for (const Case& c : std::vector<Case>{
           {emf_with(stretch_dib(2, 2, 8)), "EMF record 2 has less bitmap data than its header declares"},
           {emf_with(stretch_dib(100000, 100000, 4)), "EMF record 2 has a bitmap of too many pixels"},
           {emf_with(stretch_dib(0, 2, 4)), "EMF record 2 has a bitmap of no size"},
           {emf_with({7, 0, 0, 0, 9, 0, 0, 0}), "EMF record 2 runs past the end of the data"},
           {emf_with({1, 0, 0, 0, 8, 0, 0, 0}), "EMF record 2 repeats the header"},
       }) {
    auto r = metafile::walk_emf(c.data, limits);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
  // A run-length bitmap, which the library refuses, is set aside as a comment of its size.
  const auto rle = emf_with(stretch_dib(2, 2, 6, 1));
  auto set_aside = metafile::walk_emf(rle, limits);
  ASSERT_TRUE(set_aside.ok()) << set_aside.error().message;
  // Type 70 is the EMF comment record. The record keeps its size of 128, so whatever follows stays
  // at its offset. Its length field is 128 - 12 = 116, since type, size and length take three
  // words. The first data word is cleared so that the old content does not read as a known kind of
  // comment.
  EXPECT_EQ(load_u32le(*set_aside, 88), 70u);
  EXPECT_EQ(load_u32le(*set_aside, 92), load_u32le(rle, 92));
  EXPECT_EQ(load_u32le(*set_aside, 96), load_u32le(rle, 92) - 12);
  EXPECT_EQ(load_u32le(*set_aside, 100), 0u);
  MetafileLimits few;
  // The file has three records: header, bitmap and end record. The header and the end record count
  // towards the limit too.
  few.max_records = 2;
  EXPECT_EQ(metafile::walk_emf(good, few).error().message, "EMF has more than 2 records");
}

// Builds the 18-byte header with a file size of 0, then the records, then the end record of three
// words. WMF sizes are in 16-bit words, not bytes, and max_record is the header's claim about the
// largest record.
std::vector<std::uint8_t> wmf_with(const std::vector<std::uint8_t>& records, std::uint32_t max_record = 3) {
  std::vector<std::uint8_t> out = {1, 0, 9, 0, 0, 3};
  put32(out, 0);
  out.push_back(0), out.push_back(0);
  put32(out, max_record);
  out.push_back(0), out.push_back(0);
  out.insert(out.end(), records.begin(), records.end());
  for (std::uint8_t b : {3, 0, 0, 0, 0, 0}) out.push_back(b);
  return out;
}

TEST(MetafileWalkers, WmfRecordsAndHeaderSizes) {
  const MetafileLimits limits;
  // A polyline of two points, and a header that understates the largest record.
  const std::vector<std::uint8_t> polyline = {8, 0, 0, 0, 0x25, 0x03, 2, 0, 0, 0, 0, 0, 5, 0, 5, 0};
  auto walked = metafile::walk_wmf(wmf_with(polyline, 1), limits);
  ASSERT_TRUE(walked.ok()) << walked.error().message;
  // The walker rewrites the header from what it found: the largest record at offset 12 becomes 8
  // where 1 was claimed, and the file size at offset 6 is filled in, in words.
  EXPECT_EQ(load_u32le(*walked, 12), 8u);
  EXPECT_EQ(load_u32le(*walked, 6), walked->size() / 2);
  // Nine points would need 3 + 1 + 18 = 22 words, but the record has 8. The count must be checked
  // against the record, or a reader would run on into the data behind it.
  const std::vector<std::uint8_t> long_polyline = {8, 0, 0, 0, 0x25, 0x03, 9, 0, 0, 0, 0, 0, 5, 0, 5, 0};
  EXPECT_EQ(metafile::walk_wmf(wmf_with(long_polyline), limits).error().message,
            "WMF record 1 is shorter than its contents");
  const std::vector<std::uint8_t> cut = {200, 0, 0, 0, 0x25, 0x03};
  EXPECT_EQ(metafile::walk_wmf(wmf_with(cut), limits).error().message, "WMF record 1 runs past the end of the data");
  auto no_end = wmf_with({});
  // Cuts off the six bytes of the end record. Reaching the end of the data is not accepted in its
  // place.
  no_end.resize(no_end.size() - 6);
  EXPECT_EQ(metafile::walk_wmf(no_end, limits).error().message, "WMF data ends without its end record");
}

TEST(MetafileSvg, StandaloneRoot) {
  // The XML declaration and doctype are dropped, the missing namespaces are added to the root tag,
  // and the viewBox is made from width and height with the unit ignored. The second argument goes
  // in directly after the root tag.
  auto svg = metafile::standalone_svg(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"x\" \"http://x.invalid/svg.dtd\">\n<svg width=\"40px\" "
      "height='20'\n><path d=\"M0 0\"/></svg>",
      "<style/>");
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(*svg,
            "<svg width=\"40px\" height='20'\n xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 40 20\"><style/><path d=\"M0 0\"/></svg>");
  // Attributes that are present must not be added again, since a repeated attribute is not
  // well-formed XML. The root closes itself, and the new attribute has to go before its slash.
  auto kept = metafile::standalone_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"/>");
  EXPECT_EQ(*kept,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>");
  // The root name must be svg as a whole.
  EXPECT_FALSE(metafile::standalone_svg("<svgx/>").ok());
}

}  // namespace
}  // namespace lq
