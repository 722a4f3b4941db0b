// The shared JPEG path of pages: the marker walk (frame, scans, Exif orientation, the end of
// the image), the copy without metadata, the scan limit, the completeness check, and the
// orientation transforms.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/jpeg/jpeg_codec.hpp"
#include "codec/jpeg/jpeg_segments.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/jpeg/picture_orientation.hpp"

namespace lq::jpeg {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A noisy RGB (or grey) JPEG: its entropy-coded data holds stuffed 0xFF bytes.
Bytes noise_jpeg(int width, int height, bool progressive, bool grey = false) {
  // The fixed seed makes equal arguments give the same picture, so tests can compare streams byte
  // for byte.
  std::mt19937 random(7);
  const int channels = grey ? 1 : 3;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
  for (auto& p : pixels) p = static_cast<unsigned char>(random() & 0xFF);
  tjhandle h = tjInitCompress();
  // A null pointer and a zero size make the library allocate the output. The bytes are therefore
  // copied out before `tjFree` releases them.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(h, pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB, &jpeg, &size,
              grey ? TJSAMP_GRAY : TJSAMP_420, 90, progressive ? TJFLAG_PROGRESSIVE : 0);
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(h);
  return out;
}

// Marker, big-endian length, payload. The length counts its own two bytes but not the marker:
// "hello" gives FF FE 00 07 and then the text. A payload over 65533 bytes would not fit the field.
Bytes segment(std::uint8_t marker, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out;
  out.reserve(length + 2);
  out.push_back(0xFF);
  out.push_back(marker);
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  for (const char c : payload) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// An Exif payload (big-endian) whose first directory holds the orientation.
std::string exif_payload(std::uint16_t orientation) {
  // The explicit length keeps the zero bytes, at which a plain literal would end. The 16 bytes are
  // the Exif name (6), the byte order (2), the number 42 (2), the offset 8 of the first directory
  // (4) and its entry count of 1 (2).
  std::string p("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01", 16);
  // Tag 0x0112 is the orientation, type 3 a 16-bit number, and the count is 1.
  p += std::string("\x01\x12\0\x03\0\0\0\x01", 8);
  p += static_cast<char>(orientation >> 8);
  p += static_cast<char>(orientation & 0xFF);
  // The first two zeros fill up the entry's four-byte value field, and the other four say that no
  // directory follows.
  p += std::string("\0\0\0\0\0\0", 6);
  return p;
}

// The stream with `inserted` placed right after its start-of-image marker and `tail` after
// its end.
Bytes with_segments(const Bytes& jpeg, const std::vector<Bytes>& inserted, const Bytes& tail = {}) {
  // The first two bytes are the start-of-image marker, which must stay in front of everything
  // inserted.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& s : inserted) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// The start of each scan header in a stream of complete segments.
std::vector<std::size_t> scan_starts(const Bytes& jpeg) {
  // A plain byte search is enough here: entropy-coded data stores 0xFF with a zero after it, so FF
  // DA cannot turn up inside a scan. It could inside a segment's payload, so this suits streams
  // straight from the encoder.
  std::vector<std::size_t> starts;
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
  }
  return starts;
}

// The progressive stream with its last scan repeated until it holds `scans` scans.
Bytes scan_bomb(const Bytes& progressive, std::size_t scans) {
  // Needs a stream with at least one scan that ends exactly at its end-of-image marker. The
  // repeated part runs from the last scan header up to that marker, and the marker is put back
  // once at the end. A stream that already has `scans` scans or more comes back unchanged.
  const std::vector<std::size_t> starts = scan_starts(progressive);
  const std::size_t last = starts.back(), eoi = progressive.size() - 2;
  Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(eoi));
  for (std::size_t n = starts.size(); n < scans; ++n) {
    out.insert(out.end(), progressive.begin() + static_cast<std::ptrdiff_t>(last),
               progressive.begin() + static_cast<std::ptrdiff_t>(eoi));
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// 0xC0 marks a baseline frame and 0xC2 a progressive one. `end` is the offset just past the
// end-of-image marker, and an orientation of 1 also stands for no Exif at all.
TEST(JpegLayout, ReadsTheFrameTheScansAndTheEnd) {
  const Bytes plain = noise_jpeg(40, 24, false);
  const JpegLayout layout = read_jpeg_layout(plain);
  EXPECT_TRUE(layout.readable);
  EXPECT_TRUE(layout.complete);
  EXPECT_EQ(layout.frame_marker, 0xC0);
  EXPECT_EQ(layout.width, 40);
  EXPECT_EQ(layout.height, 24);
  EXPECT_EQ(layout.components, 3);
  EXPECT_EQ(layout.scans, 1u);
  EXPECT_EQ(layout.end, plain.size());
  EXPECT_EQ(layout.orientation, 1);
  EXPECT_FALSE(layout.has_metadata);

  const Bytes progressive = noise_jpeg(40, 24, true);
  const JpegLayout p = read_jpeg_layout(progressive);
  EXPECT_EQ(p.frame_marker, 0xC2);
  EXPECT_EQ(p.scans, scan_starts(progressive).size());
  EXPECT_GT(p.scans, 5u);
  // 0 means that no scan is past the limit. It cannot be mistaken for a scan's offset, since the
  // start-of-image marker sits there.
  EXPECT_EQ(p.past_scan_limit, 0u);
}

// 0xE2 is both dropped and kept in this test, so the marker alone does not decide: the payload's
// name does. The bytes after the end of the image are dropped as well, or the copy would not equal
// `plain`.
TEST(JpegLayout, MetadataIsLeftOutOfTheCopyAndNothingElse) {
  const Bytes plain = noise_jpeg(16, 16, false);
  const Bytes marked = with_segments(
      plain,
      {segment(0xE1, exif_payload(6)), segment(0xE1, "http://ns.adobe.com/xap/1.0/"), segment(0xED, "Photoshop 3.0"),
       segment(0xFE, "hello"), segment(0xE2, "MPF\0"), segment(0xEB, "maker")},
      Bytes{'t', 'r', 'a', 'i', 'l'});
  const JpegLayout layout = read_jpeg_layout(marked);
  EXPECT_EQ(layout.orientation, 6);
  EXPECT_TRUE(layout.has_metadata);
  EXPECT_EQ(jpeg_without_metadata(marked), plain);
  // The colour segments stay, in their places.
  const Bytes icc = segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14));
  const Bytes adobe = segment(0xEE, "Adobe");
  // The profile and the Adobe segment affect how colours are read, so losing either could change
  // the picture.
  const Bytes coloured = with_segments(plain, {icc, adobe});
  EXPECT_FALSE(read_jpeg_layout(coloured).has_metadata);
  EXPECT_EQ(jpeg_without_metadata(with_segments(plain, {icc, segment(0xFE, "x"), adobe})), coloured);
}

// Bytes between segments are skipped to the next marker, as the decoder skips them: the
// segments after them are seen, and the copy leaves out their metadata and the bytes. Once
// the walk stopped there and the copy kept a comment that followed the stray bytes.
TEST(JpegLayout, SegmentsPastStrayBytesAreSeen) {
  const Bytes plain = noise_jpeg(16, 16, false);
  // FF 00 among the stray bytes is no marker, so the walk must go past it to reach the comment
  // behind it.
  Bytes strayed(plain.begin(), plain.begin() + 2);
  for (const Bytes& part : {segment(0xE1, exif_payload(6)), Bytes{0x00, 0x12, 0xFF, 0x00}, segment(0xFE, "hello"),
                            segment(0xED, "Photoshop 3.0")}) {
    strayed.insert(strayed.end(), part.begin(), part.end());
  }
  strayed.insert(strayed.end(), plain.begin() + 2, plain.end());
  const JpegLayout layout = read_jpeg_layout(strayed);
  EXPECT_TRUE(layout.readable);
  // Stray bytes alone make a stream incomplete, even though its end-of-image marker is present and
  // every scan is found. The copy without them equals `plain` again.
  EXPECT_FALSE(layout.complete);
  EXPECT_TRUE(layout.has_metadata);
  EXPECT_EQ(layout.scans, read_jpeg_layout(plain).scans);
  EXPECT_EQ(jpeg_without_metadata(strayed), plain);
}

// The first segment says 8 and the second 3, and 8 wins.
TEST(JpegLayout, OrientationOfTheFirstExifSegmentOnly) {
  const Bytes plain = noise_jpeg(8, 8, false);
  EXPECT_EQ(read_jpeg_layout(with_segments(plain, {segment(0xE1, exif_payload(8)), segment(0xE1, exif_payload(3))}))
                .orientation,
            8);
  // An orientation outside 1 to 8 is none.
  EXPECT_EQ(read_jpeg_layout(with_segments(plain, {segment(0xE1, exif_payload(9))})).orientation, 1);
  EXPECT_EQ(read_jpeg_layout(with_segments(plain, {segment(0xE1, "Exif\0\0II")})).orientation, 1);
}

TEST(JpegLayout, FillBytesAndBrokenStreams) {
  const Bytes plain = noise_jpeg(64, 64, false);
  // Puts two more 0xFF bytes before the end marker. They are fill, which may precede any marker,
  // and `end` lies after them.
  Bytes filled(plain.begin(), plain.end() - 2);
  for (const std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xD9}) filled.push_back(b);
  const JpegLayout f = read_jpeg_layout(filled);
  EXPECT_TRUE(f.complete);
  EXPECT_EQ(f.end, filled.size());

  // The cut falls inside the scan's data. The frame was already seen, so the stream is readable,
  // `end` falls back to the size of the data, and the copy adds no end marker.
  const Bytes half(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2));
  const JpegLayout h = read_jpeg_layout(half);
  EXPECT_TRUE(h.readable);
  EXPECT_FALSE(h.complete);
  EXPECT_EQ(h.end, half.size());
  EXPECT_EQ(jpeg_without_metadata(half), half);

  // In order: nothing, half a marker, a start with nothing after it, a length field cut in two, a
  // frame whose length of 1 is less than the field itself, and the start of a PNG.
  for (const Bytes& broken : {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xD8}, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00},
                              Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x01}, Bytes{0x89, 'P', 'N', 'G'}}) {
    EXPECT_FALSE(read_jpeg_layout(broken).readable);
  }
}

TEST(JpegScanLimit, FirstScansAreCutAtTheLimit) {
  const Bytes bomb = scan_bomb(noise_jpeg(64, 64, true), kMaxJpegScans + 50);
  const JpegLayout layout = read_jpeg_layout(bomb);
  EXPECT_EQ(layout.scans, kMaxJpegScans + 50);
  // Scans count from 0, so index `kMaxJpegScans` is the first one over the limit, and cutting
  // there leaves exactly the allowed number.
  EXPECT_EQ(layout.past_scan_limit, scan_starts(bomb)[kMaxJpegScans]);
  const Bytes first = jpeg_first_scans(bomb, layout);
  const JpegLayout cut = read_jpeg_layout(first);
  // The shortened stream still counts as complete, so the cut must also close it with an
  // end-of-image marker.
  EXPECT_TRUE(cut.complete);
  EXPECT_EQ(cut.scans, kMaxJpegScans);
  // At the limit, nothing is cut.
  const Bytes at_limit = scan_bomb(noise_jpeg(64, 64, true), kMaxJpegScans);
  const JpegLayout whole = read_jpeg_layout(at_limit);
  EXPECT_EQ(whole.past_scan_limit, 0u);
  EXPECT_EQ(jpeg_first_scans(at_limit, whole), at_limit);
}

TEST(PageJpeg, AWholeStreamIsKeptWithoutItsMetadata) {
  const Bytes plain = noise_jpeg(48, 32, true);
  const Bytes marked = with_segments(plain, {segment(0xE1, exif_payload(6)), segment(0xFE, "where")});
  const Result<PageJpeg> page = jpeg_for_page(marked, "JPEG picture", 1u << 20);
  ASSERT_TRUE(page.ok());
  EXPECT_TRUE(page->kept);
  EXPECT_FALSE(page->notice);
  EXPECT_EQ(page->bytes, plain);
  EXPECT_EQ(page->orientation, 6);
  // `width` is the stored width. Orientation 6 is a quarter turn, so the 48 x 32 picture shows as
  // 32 x 48.
  EXPECT_EQ(page->width, 48u);
  EXPECT_EQ(shown_width(*page), 32u);
  EXPECT_EQ(shown_height(*page), 48u);
}

TEST(PageJpeg, ACutStreamIsEncodedAgainWithANotice) {
  const Bytes plain = noise_jpeg(256, 256, false);
  const Bytes half(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2));
  // Two layers of result: an error means that the decoder could not read the stream, while an
  // empty optional means that it read it without a warning.
  ASSERT_TRUE(jpeg_decoder_warning(plain).ok());
  EXPECT_FALSE(*jpeg_decoder_warning(plain));
  const Result<std::optional<std::string>> warning = jpeg_decoder_warning(half);
  ASSERT_TRUE(warning.ok());
  // The warning has to be present before `**warning` below may read its text.
  ASSERT_TRUE(*warning);
  const Result<PageJpeg> page = jpeg_for_page(half, "local image t.jpg", 1u << 20);
  ASSERT_TRUE(page.ok());
  EXPECT_FALSE(page->kept);
  EXPECT_EQ(*page->notice,
            "local image t.jpg does not decode in full (" + **warning + "); what decoded was encoded again");
  // What the page carries decodes in full, at the frame's size.
  EXPECT_FALSE(*jpeg_decoder_warning(page->bytes));
  const JpegLayout again = read_jpeg_layout(page->bytes);
  // The size comes from the frame header, which the cut left whole, so the new stream has the full
  // 256 x 256 and not just the part that decoded.
  EXPECT_EQ(again.width, 256);
  EXPECT_EQ(again.height, 256);
}

TEST(PageJpeg, AStreamOfTooManyScansIsDecodedFromItsFirst) {
  // The notice below spells out 300, so it has to change together with `kMaxJpegScans`.
  const Bytes bomb = scan_bomb(noise_jpeg(64, 64, true), 2000);
  const Result<PageJpeg> page = jpeg_for_page(bomb, "PDF image Im1", 1u << 20);
  ASSERT_TRUE(page.ok());
  EXPECT_FALSE(page->kept);
  EXPECT_EQ(*page->notice,
            "PDF image Im1 holds 2000 scans, more than the 300 read; it was decoded from its first 300 "
            "and encoded again");
  EXPECT_LE(read_jpeg_layout(page->bytes).scans, kMaxJpegScans);
}

TEST(PageJpeg, AStreamTheDecoderCannotReadIsAnError) {
  // A start marker followed directly by an end marker: well-formed, but with no frame to decode.
  const Result<PageJpeg> page = jpeg_for_page(Bytes{0xFF, 0xD8, 0xFF, 0xD9}, "JPEG picture", 1u << 20);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().kind, ErrorKind::InvalidInput);
  // `rfind` from position 0 can match only at the very start, so this checks the prefix and leaves
  // the rest of the text open.
  EXPECT_EQ(page.error().message.rfind("JPEG error: ", 0), 0u);
}

// The picture has 200 x 100 = 20000 samples, exactly the first limit. One less forces the half
// size, 100 x 50. A limit of 100 is below even the decoder's smallest scale of 1/8, 25 x 13 = 325,
// so it fails.
TEST(JpegSamples, ReducedToFitAndGrey) {
  const Bytes grey = noise_jpeg(200, 100, false, true);
  const Result<JpegSamples> whole = decode_jpeg_samples(grey, 20000);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->channels, 1u);
  EXPECT_EQ(whole->width, 200u);
  const Result<JpegSamples> half = decode_jpeg_samples(grey, 19999);
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(half->width, 100u);
  EXPECT_EQ(half->height, 50u);
  const Result<JpegSamples> none = decode_jpeg_samples(grey, 100);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, ErrorKind::LimitExceeded);
}

// Where the stored picture's top-left corner lands in the box (10, 20) to (50, 50) that it
// shows in, for each orientation.
TEST(PictureOrientation, TheStoredCornerLandsWhereTheOrientationShowsIt) {
  // Indexed by the orientation itself, so entry 0 is only a filler. Orientations 5 to 8 repeat the
  // corners of 1 to 4; what tells them apart is the swapped size checked below.
  const std::array<std::pair<double, double>, 9> corner = {
      {{10, 20}, {10, 20}, {50, 20}, {50, 50}, {10, 50}, {10, 20}, {50, 20}, {50, 50}, {10, 50}}};
  for (std::uint32_t o = 1; o <= 8; ++o) {
    // A new node each time, because orienting changes its size and its transform.
    ImageNode node;
    node.x = 10;
    node.y = 20;
    node.width = 40;
    node.height = 30;
    orient_image_node(node, o);
    const Transform& t = node.transform;
    EXPECT_EQ(node.width, orientation_turns_quarter(o) ? 30 : 40) << o;
    // The transform is stored as x' = t0·x + t2·y + t4 and y' = t1·x + t3·y + t5. It applies to
    // the node's box as it stands after orienting.
    const double x = t[0] * node.x + t[2] * node.y + t[4], y = t[1] * node.x + t[3] * node.y + t[5];
    const double right = node.x + node.width, bottom = node.y + node.height;
    EXPECT_DOUBLE_EQ(x, corner[o].first) << o;
    EXPECT_DOUBLE_EQ(y, corner[o].second) << o;
    // The far corner of the stored picture lands on the box's opposite corner.
    const double fx = t[0] * right + t[2] * bottom + t[4], fy = t[1] * right + t[3] * bottom + t[5];
    // Opposite corners of the box add up to 10 + 50 = 60 and 20 + 50 = 70. For orientation 6 the
    // stored corner lands at (50, 20) and the far one at (10, 50).
    EXPECT_DOUBLE_EQ(fx, 60 - corner[o].first) << o;
    EXPECT_DOUBLE_EQ(fy, 70 - corner[o].second) << o;
  }
}

TEST(PictureOrientation, TheNodesOwnTransformStaysOutside) {
  ImageNode node;
  node.width = 4;
  node.height = 2;
  // Doubles and then moves by (100, 200), so (4, 0) ends at (108, 200). In the other order the
  // turn would act on the move itself and give (-196, 100).
  node.transform = {2, 0, 0, 2, 100, 200};
  orient_image_node(node, 6);
  // Stored top-left (0, 0) goes to the box's top-right (4, 0), then the node's scale and move.
  EXPECT_DOUBLE_EQ(node.transform[4], 108);
  EXPECT_DOUBLE_EQ(node.transform[5], 200);
}

}  // namespace
}  // namespace lq::jpeg
