// The object layer: decoding under a limit (a limit hit told from other failures), the
// content object parser, loading, and the library's own stream decoding being capped too.
#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "../capture_sink.hpp"
#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"
#include "pdf/pdf_entries.hpp"

namespace lq::pdf {
namespace {

using pdf_test::build_pdf;
using pdf_test::bytes_of;
using pdf_test::stream_object;

// compressBound gives a worst-case size, so compress2 has room even for data that doesn't shrink.
// It then writes the real length into size, and resize cuts the unused tail so that no padding
// zeros follow the zlib stream.
std::string zlib_of(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

// The span borrows the string's bytes. A temporary argument lives only to the end of the full
// expression, which covers a decode_with_filters call written around it but not a span kept in a
// variable. A literal passed here becomes a string that ends at its first NUL, so inputs holding
// NUL bytes need the length constructor.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The limit is inclusive: 100000 bytes of output fit a limit of 100000, and a limit one byte lower
// turns the same input into a limit hit. The second call also takes the filter by its short name.
TEST(PdfDecode, FlateUnderAndOverTheLimit) {
  const std::string plain(100000, 'x');
  const std::string packed = zlib_of(plain);
  DecodeResult ok = decode_with_filters(span_of(packed), {"FlateDecode"}, PdfObject(), 100000);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.bytes().size(), 100000u);
  DecodeResult over = decode_with_filters(span_of(packed), {"Fl"}, PdfObject(), 99999);
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.limit_hit());
}

// A caller can tell three outcomes apart here: damaged data and an unknown filter both fail with
// limit_hit() false, while a stream that merely ends early still succeeds.
TEST(PdfDecode, DamagedAndUnsupportedAreNotLimitHits) {
  DecodeResult damaged = decode_with_filters(span_of("not zlib data"), {"FlateDecode"}, PdfObject(), 1000);
  ASSERT_FALSE(damaged.ok());
  EXPECT_FALSE(damaged.limit_hit());
  DecodeResult dct = decode_with_filters(span_of("\xFF\xD8"), {"DCTDecode"}, PdfObject(), 1000);
  ASSERT_FALSE(dct.ok());
  EXPECT_FALSE(dct.limit_hit());
  EXPECT_EQ(dct.error().message, "unsupported stream filter /DCTDecode");
  // A truncated deflate stream keeps what was decoded.
  std::string packed = zlib_of(std::string(5000, 'y'));
  // Halving drops the end of the deflate data together with its checksum. Only success is checked,
  // not how many of the 5000 bytes come back.
  packed.resize(packed.size() / 2);
  EXPECT_TRUE(decode_with_filters(span_of(packed), {"FlateDecode"}, PdfObject(), 1000000).ok());
}

TEST(PdfDecode, SmallFiltersAndChains) {
  struct Case {
    std::vector<std::string> filters;
    std::string in;
    std::string out;
  };
  // An odd hex digit is padded with 0, so 414 gives 0x41 0x40, "A@". In ASCII85, z stands for four
  // zero bytes and the partial group !! adds one more, five in all. In the run-length data, 0x01
  // copies two bytes, 0xfd (253) repeats c 257 - 253 = 4 times and 0x80 ends the data. The last
  // case feeds the first filter's output, "41", to the second.
  const Case cases[] = {
      {{"ASCIIHexDecode"}, "48 65 6c6C 6f>", "Hello"},
      {{"AHx"}, "414", "A@"},
      {{"ASCII85Decode"}, "87cURDZ~>", "Hello"},
      {{"A85"}, "z!!~>", std::string("\0\0\0\0\0", 5)},
      {{"RunLengthDecode"},
       std::string("\x01"
                   "ab"
                   "\xfd"
                   "c"
                   "\x80",
                   6),
       "abcccc"},
      {{"AHx", "AHx"}, "3431>", "A"},
  };
  for (const Case& c : cases) {
    DecodeResult r = decode_with_filters(span_of(c.in), c.filters, PdfObject(), 1000);
    ASSERT_TRUE(r.ok()) << c.in;
    EXPECT_EQ(text_of(r.bytes()), c.out) << c.in;
  }
  // Every expanding filter stops at the limit.
  EXPECT_TRUE(decode_with_filters(span_of("zzzz~>"), {"A85"}, PdfObject(), 15).limit_hit());
  // Each 0x81 (129) repeats its byte 257 - 129 = 128 times. The first run fits under 200, and the
  // second would bring the total to 256.
  EXPECT_TRUE(decode_with_filters(span_of("\x81x\x81x"), {"RL"}, PdfObject(), 200).limit_hit());
}

TEST(PdfDecode, PngPredictorRows) {
  // Two rows of three bytes: Sub then Up.
  const std::string predicted = std::string("\x01\x01\x01\x01", 4) + std::string("\x02\x01\x01\x01", 4);
  // Columns 3 makes each encoded row four bytes, a tag and three values. The tag picks the row's
  // filter, so the first row is undone as Sub although Predictor says 12: 1, 1+1, 2+1. The second
  // adds the row above: 1+1, 1+2, 1+3.
  PdfObject parms = PdfObject::dictionary();
  parms.set("Predictor", PdfObject::integer(12));
  parms.set("Columns", PdfObject::integer(3));
  DecodeResult r = decode_with_filters(span_of(zlib_of(predicted)), {"FlateDecode"}, parms, 1000);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.bytes(), (Bytes{1, 2, 3, 2, 3, 4}));
}

// Values made here answer like the library's own, inside and outside library containers.
TEST(PdfDirectValues, ScalarsAnswerTheirOwnKindOnly) {
  // An empty number means that as_number() must give no value for that kind.
  struct Case {
    PdfObject value;
    PdfKind kind;
    std::optional<double> number;
  };
  // Reals read from text go through float precision, hence 0.1 is compared with 0.1f widened to
  // double, while -12.5 is exact in both. A number too large for a float, here 1 followed by 400
  // zeros, is clamped to the largest float instead of becoming infinity.
  const Case cases[] = {
      {PdfObject(), PdfKind::Null, std::nullopt},
      {PdfObject::boolean(true), PdfKind::Bool, std::nullopt},
      {PdfObject::integer(-7), PdfKind::Int, -7.0},
      {PdfObject::real_from_text("0.1"), PdfKind::Real, static_cast<double>(0.1f)},
      {PdfObject::real_from_text("-12.5"), PdfKind::Real, -12.5},
      {PdfObject::real_from_text("1" + std::string(400, '0') + ".0"), PdfKind::Real,
       static_cast<double>(std::numeric_limits<float>::max())},
      {PdfObject::real(3.25), PdfKind::Real, 3.25},
      {PdfObject::name("F1"), PdfKind::Name, std::nullopt},
      {PdfObject::string(std::string("a\0b", 3)), PdfKind::String, std::nullopt},
  };
  // Container questions put to a scalar get neutral answers, not errors: a null entry, size 0 and
  // a copy that is no dictionary.
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.as_number(), c.number);
    EXPECT_FALSE(c.value.is_indirect());
    EXPECT_TRUE(c.value.get("Type").is_null());
    EXPECT_EQ(c.value.size(), 0u);
    EXPECT_FALSE(c.value.dict_copy().is_dict());
    EXPECT_TRUE(c.value.raw_bytes().ok());
  }
  EXPECT_EQ(PdfObject::integer(-7).as_int(), -7);
  // as_number() answers for both integers and reals, but as_real() doesn't convert an integer.
  EXPECT_FALSE(PdfObject::integer(-7).as_real().has_value());
  EXPECT_EQ(PdfObject::boolean(false).as_bool(), false);
  EXPECT_EQ(PdfObject::name("F1").as_name(), "F1");
  EXPECT_TRUE(PdfObject::name("F1").is_name("F1"));
  EXPECT_FALSE(PdfObject::name("F1").is_name("F2"));
  EXPECT_FALSE(PdfObject::string("F1").is_name("F1"));
  EXPECT_EQ(PdfObject::string(std::string("a\0b", 3)).as_string(), std::string("a\0b", 3));
}

TEST(PdfDirectValues, ArraysShareItemsAndGoIntoDictionariesWhole) {
  PdfObject inner = PdfObject::array({PdfObject::integer(1), PdfObject::name("N")});
  PdfObject array = PdfObject::array({PdfObject::real_from_text("2.5"), inner});
  PdfObject copy = array;
  // The push goes through the copy, yet the size is read from the original, which shows that both
  // refer to one item list.
  copy.push_back(PdfObject::string("s"));
  ASSERT_EQ(array.size(), 3u);  // copies share the items, as library arrays do
  EXPECT_EQ(array.at(0).as_number(), 2.5);
  EXPECT_EQ(array.at(1).at(1).as_name(), "N");
  // Index 3 is one past the last item; reading there gives null.
  EXPECT_TRUE(array.at(3).is_null());
  EXPECT_EQ(array.items().size(), 3u);

  // A stream made here reads as null inside an array.
  PdfObject stream = PdfObject::stream(PdfObject::dictionary(), Bytes{'x'});
  PdfObject with_stream = PdfObject::array({stream});
  EXPECT_TRUE(with_stream.at(0).is_null());

  PdfObject dict = PdfObject::dictionary();
  // Setting the array takes its items as they are now, nested array included. This is unlike
  // copying a PdfObject, which keeps sharing.
  dict.set("A", array);
  dict.set("B", PdfObject::real_from_text("-0.75"));
  dict.set("C", PdfObject::name("DeviceRGB"));
  PdfObject a = dict.get("A");
  ASSERT_TRUE(a.is_array());
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.at(1).at(0).as_int(), 1);
  EXPECT_EQ(a.at(2).as_string(), "s");
  EXPECT_EQ(dict.get("B").as_real(), -0.75);
  EXPECT_TRUE(dict.get("C").is_name("DeviceRGB"));
  // Items added after the value went into the dictionary stay out of the dictionary's copy.
  array.push_back(PdfObject::integer(9));
  EXPECT_EQ(dict.get("A").size(), 3u);
  EXPECT_EQ(array.size(), 4u);

  // Decode parameters built here reach the decoders.
  PdfObject parms = PdfObject::dictionary();
  parms.set("Predictor", PdfObject::integer(12));
  parms.set("Columns", PdfObject::integer(1));
  // With one column each row is a tag and one byte. Both rows use Up: the first has nothing above
  // it and stays 5, the second becomes 5 + 1 = 6.
  const std::string rows = std::string("\x02\x05\x02\x01", 4);
  DecodeResult r = decode_with_filters(span_of(zlib_of(rows)), {"FlateDecode"}, parms, 100);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(text_of(r.bytes()), std::string("\x05\x06", 2));
}

TEST(PdfContentTokenizer, OperandsOperatorsAndLenience) {
  auto ops =
      tokenize_content(span_of("1 0 0 -1.5 .5 +3 cm /F1 12 Tf [(a\\)b) -20 <414>] TJ << /K [1 2] >> BDC ] >> EMC"));
  ASSERT_TRUE(ops.ok());
  // The five operations are cm, Tf, TJ, BDC and EMC. The unmatched ] and >> before EMC are dropped
  // without failing the parse or adding an operation.
  ASSERT_EQ(ops->size(), 5u);
  EXPECT_EQ((*ops)[0].op, "cm");
  EXPECT_EQ(pdf_number_array((*ops)[0].operands), (std::vector<double>{1, 0, 0, -1.5, 0.5, 3}));
  EXPECT_EQ((*ops)[1].operands[0].as_name(), "F1");
  // This reference points into the parsed operations, so ops has to outlive it.
  const PdfObject& array = (*ops)[2].operands[0];
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array.at(0).as_string(), "a)b");
  EXPECT_EQ(array.at(2).as_string(), "A@");
  EXPECT_EQ((*ops)[3].operands[0].get("K").size(), 2u);
  EXPECT_EQ((*ops)[3].op, "BDC");
}

// 200 open arrays pass and 300 fail, so the bound lies between them. The accepted input never
// closes its arrays, so a missing ] is not an error in itself.
TEST(PdfContentTokenizer, NestingIsBounded) {
  std::string deep(300, '[');
  auto ops = tokenize_content(span_of(deep + " x"));
  ASSERT_FALSE(ops.ok());
  EXPECT_EQ(ops.error().kind, ErrorKind::Pdf);
  std::string fine(200, '[');
  EXPECT_TRUE(tokenize_content(span_of(fine + " x")).ok());
}

// A document whose page tree root lives in a compressed object stream, reached through a
// cross-reference stream.
std::string object_stream_pdf(std::size_t padding) {
  // The object stream's index says that object 3 starts at offset 0, counted from /First. That is
  // why /First is this header's length.
  const std::string header = "3 0 ";
  // Trailing spaces change nothing in the object but inflate the decoded size, and they compress
  // to very little. So the file stays small while the stream decodes to more than padding bytes.
  const std::string packed = zlib_of(header + "<< /Type /Pages /Kids [] /Count 0 >>" + std::string(padding, ' '));
  std::string pdf = "%PDF-1.7\n";
  // Offsets have to be taken just before each object is appended, because the cross-reference
  // table stores these byte positions.
  const std::size_t o1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
  const std::size_t o2 = pdf.size();
  pdf += "2 0 obj\n" +
         stream_object(packed, "/Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Filter /FlateDecode") +
         "\nendobj\n";
  const std::size_t o4 = pdf.size();
  // Writes one seven-byte row, big-endian, with field widths 1, 4 and 2 to match /W [1 4 2]. For
  // example, entry(2, 2, 0) gives 02 00 00 00 02 00 00.
  auto entry = [](int type, std::uint32_t field2, std::uint16_t field3) {
    std::string e(1, static_cast<char>(type));
    for (int k = 3; k >= 0; --k) e.push_back(static_cast<char>((field2 >> (8 * k)) & 0xFF));
    e.push_back(static_cast<char>(field3 >> 8));
    e.push_back(static_cast<char>(field3 & 0xFF));
    return e;
  };
  // Rows go by object number from 0 to 4: the free entry, the catalog, the object stream, object 3
  // as item 0 inside stream 2, and this cross-reference stream itself. /Size must equal the number
  // of rows.
  std::string table = entry(0, 0, 65535) + entry(1, static_cast<std::uint32_t>(o1), 0) +
                      entry(1, static_cast<std::uint32_t>(o2), 0) + entry(2, 2, 0) +
                      entry(1, static_cast<std::uint32_t>(o4), 0);
  pdf += "4 0 obj\n" + stream_object(table, "/Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R") + "\nendobj\n";
  pdf += "startxref\n" + std::to_string(o4) + "\n%%EOF\n";
  return pdf;
}

TEST(PdfDocumentLoad, TheLibrarysObjectStreamDecodingIsCapped) {
  // Both loads share this one buffer, so the limit is the only difference between them. The object
  // stream decodes to a little over 200000 bytes, which lies between the two limits.
  auto bytes = std::make_shared<const Bytes>(bytes_of(object_stream_pdf(200000)));
  auto roomy = PdfDocument::load(bytes, 1000000);
  ASSERT_TRUE(roomy.ok()) << roomy.error().message;
  auto pages = (*roomy)->page_list();
  ASSERT_TRUE(pages.ok()) << pages.error().message;
  EXPECT_TRUE(pages->empty());
  EXPECT_TRUE((*roomy)->catalog().get("Pages").is_dict());

  // Under a small limit the object stream cannot be inflated: the page tree root does not
  // resolve, and nothing was decoded past the limit.
  auto tight = PdfDocument::load(bytes, 1000);
  // Loading still succeeds, since the catalog is a plain object and the cross-reference stream is
  // unfiltered. The limit shows only when object 3 is needed.
  ASSERT_TRUE(tight.ok()) << tight.error().message;
  EXPECT_FALSE((*tight)->catalog().get("Pages").is_dict());
  EXPECT_TRUE(decode_stream((*tight)->object(PdfObjectId{2, 0}), 1000).limit_hit());
}

// A document handed to another thread (the first page worker takes the one the page list
// was read from) keeps its own stream limit there, not that thread's default.
TEST(PdfDocumentLoad, TheLimitFollowsTheDocumentToTheThreadThatUsesIt) {
  auto bytes = std::make_shared<const Bytes>(bytes_of(object_stream_pdf(200000)));
  for (bool roomy : {false, true}) {
    auto loaded = PdfDocument::load(bytes, roomy ? 1000000 : 1000);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // Starts as the opposite of the expected result, so a worker that never stores its answer
    // fails the test.
    bool pages_resolved = !roomy;
    std::thread worker([&] {
      (*loaded)->use_on_this_thread();
      pages_resolved = (*loaded)->catalog().get("Pages").is_dict();
    });
    // The join must come before the check: it makes the worker's write visible here and keeps
    // loaded alive while the worker uses it.
    worker.join();
    EXPECT_EQ(pages_resolved, roomy);
  }
}

TEST(PdfDocumentLoad, FailuresAreValuesWithTheLibraryText) {
  // Has a valid header but no objects and no cross-reference data to load from.
  auto doc = PdfDocument::load(std::make_shared<const Bytes>(bytes_of("%PDF-1.4\ngarbage\n")), 1000);
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error().kind, ErrorKind::Pdf);
  EXPECT_FALSE(doc.error().message.empty());
}

TEST(PdfDocumentLoad, SecondCallerRefusesBytesOverMaxInputBytes) {
  ConvertOptions options;
  // Ten bytes is less than even a minimal document takes, so the size check answers. Its kind is
  // LimitExceeded, unlike the Pdf kind of a file that can't be loaded.
  options.max_input_bytes = 10;
  testing::CapturingSink sink;
  auto result = lq::render_pdf_document(bytes_of(pdf_test::pages_pdf({"q Q"})), options, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "PDF input exceeds maximum limit of 10 bytes");
  EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
}

}  // namespace
}  // namespace lq::pdf
