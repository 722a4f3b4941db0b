// CCITT fax decoding and its recovery, CCITT parameters and PNG predictors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// Bits written as text ("1001 0011", spaces ignored), padded with zeros to whole bytes.
Bytes bits(const std::string& text) {
  BitWriter w;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    // A zero byte is added whenever the count reaches a multiple of eight, so a 0 bit only has to
    // raise the count, and the unused low bits of the last byte stay zero. "1 1" becomes the
    // single byte C0.
    if (w.bit_count % 8 == 0) w.bytes.push_back(0);
    if (c == '1') w.bytes.back() |= static_cast<std::uint8_t>(0x80u >> (w.bit_count % 8));
    ++w.bit_count;
  }
  // The bit count is dropped here, so a decoder sees the padding as further data.
  return w.bytes;
}

// Pixels as text: B black (0), W white (255).
Bytes pixels(const std::string& text) {
  // One byte per pixel; other characters are skipped, so the spaces between rows are for the
  // reader alone.
  Bytes out;
  for (char c : text) {
    if (c == 'B') out.push_back(0);
    if (c == 'W') out.push_back(255);
  }
  return out;
}

// Columns and Rows follow the picture size, and a test that needs them to differ changes them
// afterwards. A negative k selects Group 4, zero one-dimensional Group 3 and a positive k mixed
// coding.
InlineImageParams fax(std::int64_t k, std::uint64_t width, std::uint64_t height) {
  InlineImageParams p;
  p.k = k;
  p.width = width;
  p.height = height;
  p.columns = width;
  p.rows = height;
  p.filter = "/CCITTFaxDecode";
  return p;
}

constexpr std::uint64_t kLimit = 1 << 20;

// Codes used below: white run 8 "10011", white 0 "00110101", white 4 "1011", black 4
// "011", EOL "000000000001"; modes V0 "1", H "001", VR1 "011", VL1 "010", pass "0001".
TEST(PdfCcitt, KnownPatterns) {
  struct Case {
    const char* name;
    InlineImageParams params;
    std::string coded;
    std::string expected;
  };
  // Takes the parameters by value and returns the changed copy, so a flag can be set inside the
  // table's initialiser.
  auto with = [](InlineImageParams p, auto&& change) {
    change(p);
    return p;
  };
  // In the first case V0 against the imaginary white row above gives a blank row. H then codes
  // white 0 and black 4, and the closing V0 runs white to column 8. In mixed coding the bit after
  // each end-of-line code tells the row's kind: 1 for one-dimensional, 0 for two-dimensional. The
  // makeup case adds white 64 (11011) and white 6 (1110) to reach 70.
  const std::vector<Case> cases = {
      {"G4 blank row then a black start", fax(-1, 8, 2), "1 001 00110101 011 1", "WWWWWWWW BBBBWWWW"},
      {"G4 vertical modes", fax(-1, 8, 4), "1 001 00110101 011 1 111 1 011 1", "WWWWWWWW BBBBWWWW BBBBWWWW BBBBBWWW"},
      {"G4 vertical left", fax(-1, 8, 3), "1 001 00110101 011 1 1 010 1", "WWWWWWWW BBBBWWWW BBBWWWWW"},
      {"G4 pass mode", fax(-1, 8, 2), "001 0111 011 1 0001 1", "WWBBBBWW WWWWWWWW"},
      {"G3 one-dimensional", fax(0, 8, 2), "10011 00110101 011 1011", "WWWWWWWW BBBBWWWW"},
      {"G3 one-dimensional with end-of-line codes", with(fax(0, 8, 2), [](auto& p) { p.end_of_line = true; }),
       "000000000001 10011 000000000001 00110101 011 1011", "WWWWWWWW BBBBWWWW"},
      {"G3 mixed", with(fax(1, 8, 2), [](auto& p) { p.end_of_line = true; }),
       "000000000001 1 10011 000000000001 0 001 00110101 011 1", "WWWWWWWW BBBBWWWW"},
      {"G3 byte aligned rows", with(fax(0, 8, 2), [](auto& p) { p.encoded_byte_align = true; }),
       "10011 000 00110101 011 1011", "WWWWWWWW BBBBWWWW"},
      {"black is 1 swaps values", with(fax(-1, 8, 2), [](auto& p) { p.black_is_1 = true; }), "1 001 00110101 011 1",
       "BBBBBBBB WWWWBBBB"},
      {"columns wider than the width", with(fax(0, 4, 2), [](auto& p) { p.columns = 8; }), "10011 00110101 011 1011",
       "WWWW WWWW"},
      {"makeup code", fax(0, 70, 1), "11011 1110", std::string(70, 'W')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = decode_ccitt_fax(c.params, bits(c.coded), kLimit);
    // A failed ASSERT leaves the whole test, so an empty result is never dereferenced, but the
    // cases after it do not run.
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, pixels(c.expected));
  }
}

TEST(PdfCcitt, BadDataGivesNothing) {
  struct Case {
    const char* name;
    InlineImageParams params;
    std::string coded;
  };
  // White 8 does not fit 4 columns, and "1 1" codes two rows where three are required. The last
  // case asks for 2000 x 2000 = 4,000,000 values.
  const std::vector<Case> cases = {
      {"row longer than columns", fax(0, 4, 1), "10011"}, {"too few rows", fax(-1, 8, 3), "1 1"},
      {"code cut off by the end", fax(0, 8, 1), "0011"},  {"extension code", fax(-1, 8, 1), "0000001 111"},
      {"over the limit", fax(-1, 2000, 2000), "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit here is 1000 rather than kLimit. The result has to be empty; rows decoded before
    // the failure are not handed back.
    EXPECT_FALSE(decode_ccitt_fax(c.params, bits(c.coded), 1000).has_value());
  }
}

TEST(PdfCcitt, DamagedRowIsRecoveredFromItsNeighbour) {
  // Three rows BBBBWWWW, mixed coding with end-of-line codes; the second row's coding is
  // replaced by an extension code, which the decoder refuses.
  const std::string row0 = "000000000001 1 00110101 011 1011";
  const std::string row1_bad = "000000000001 0 0000001 000";
  // Three V0 codes repeat the changes of the row above at columns 0, 4 and 8, so this row reads
  // BBBBWWWW only if the row used as its reference does too.
  const std::string row2 = "000000000001 0 111";
  InlineImageParams p = fax(1, 8, 3);
  p.end_of_line = true;
  // Recovery depends on this being above zero; the same data with 0 is refused below.
  p.damaged_rows_before_error = 1;
  // The texts are joined before packing, so rows follow each other without padding: row0 takes 28
  // bits and the next end-of-line code starts in the middle of the fourth byte.
  const Bytes data = bits(row0 + row1_bad + row2);
  auto out = decode_ccitt_fax(p, data, kLimit);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, pixels("BBBBWWWW BBBBWWWW BBBBWWWW"));

  // Each variant is a copy of p with one field changed, so its failure can be put down to that
  // field.
  InlineImageParams no_damage = p;
  no_damage.damaged_rows_before_error = 0;
  EXPECT_FALSE(decode_ccitt_fax(no_damage, data, kLimit).has_value());
  InlineImageParams aligned = p;
  aligned.encoded_byte_align = true;
  EXPECT_FALSE(decode_ccitt_fax(aligned, data, kLimit).has_value());
}

TEST(PdfCcitt, CopyBitRange) {
  const Bytes src = {0b10110011, 0b01011100};
  struct Case {
    std::uint64_t from, to;
    std::uint64_t prefix_bits;  // bits already in the writer ("1")
    std::string expected;
  };
  // Ranges are half open and count from the highest bit of the first byte. Bits 3 to 10 are 10011
  // from the first byte and 010 from the second. In the range from 14 to 40 only bits 14 and 15
  // exist, so two bits are copied.
  const std::vector<Case> cases = {
      {0, 16, 0, "1011001101011100"},
      {3, 11, 0, "10011010"},
      {0, 8, 1, "110110011"},
      {14, 40, 0, "00"},  // clipped to the data
      {5, 5, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    BitWriter w;
    // Starts the writer one bit into a byte, so every copied bit lands at another position than in
    // the source and the copy has to cross byte borders. Any non-zero prefix_bits gives this one
    // bit.
    if (c.prefix_bits) {
      w.bytes.push_back(0x80);
      w.bit_count = 1;
    }
    copy_bit_range(src, c.from, c.to, w);
    std::string got;
    // Reads back bit_count bits, highest first, so both the count and the bits themselves are
    // checked.
    for (std::uint64_t i = 0; i < w.bit_count; ++i) got += ((w.bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    EXPECT_EQ(got, c.expected);
  }
}

TEST(PdfCcitt, TryDecodeCutsToTheExpectedCount) {
  CcittSettings s;
  s.coding = -1;
  s.columns = 8;
  s.rows = 2;
  auto out = try_ccitt_decode(bits("1 1"), s, 10);
  ASSERT_TRUE(out.has_value());
  // Two V0 codes give two white rows of 8, 16 values in all; asking for 10 keeps the first ten.
  EXPECT_EQ(out->size(), 10u);
  // 17 is one more than the 16 decoded values, and a short result is refused rather than filled
  // up.
  EXPECT_FALSE(try_ccitt_decode(bits("1 1"), s, 17).has_value());
}

// A null parms leaves the key out altogether, which is how the case without parameters is built;
// parms_key allows the short DP spelling.
PdfObject stream_with(const PdfObject& parms, Bytes raw = {}, const char* parms_key = "DecodeParms") {
  PdfObject dict = PdfObject::dictionary();
  if (!parms.is_null()) dict.set(parms_key, parms);
  return PdfObject::stream(dict, std::move(raw));
}

PdfObject dict_of(std::initializer_list<std::pair<const char*, PdfObject>> entries) {
  PdfObject d = PdfObject::dictionary();
  for (const auto& [k, v] : entries) d.set(k, v);
  return d;
}

TEST(PdfCcittParams, FromTheStreamDictionary) {
  const PdfObject full = dict_of({{"K", PdfObject::integer(-1)},
                                  {"Columns", PdfObject::integer(40)},
                                  {"Rows", PdfObject::integer(0)},
                                  {"EndOfBlock", PdfObject::boolean(false)},
                                  {"EndOfLine", PdfObject::boolean(true)},
                                  {"EncodedByteAlign", PdfObject::boolean(true)},
                                  {"BlackIs1", PdfObject::boolean(true)},
                                  {"DamagedRowsBeforeError", PdfObject::integer(-3)}});
  // 32 and 16 stand in for Columns and Rows when the dictionary lacks them. Here Columns 40 wins
  // over 32, while Rows 0 is present and so is raised to 1 instead of becoming 16.
  InlineImageParams p = read_ccitt_params(stream_with(full), 32, 16);
  EXPECT_EQ(p.k, -1);
  EXPECT_EQ(p.columns, 40u);
  EXPECT_EQ(p.rows, 1u);  // at least 1
  EXPECT_FALSE(p.end_of_block);
  EXPECT_TRUE(p.end_of_line);
  EXPECT_TRUE(p.encoded_byte_align);
  EXPECT_TRUE(p.black_is_1);
  // Negative counts are raised to 0, which leaves recovery off.
  EXPECT_EQ(p.damaged_rows_before_error, 0u);
  EXPECT_EQ(p.filter, "/CCITTFaxDecode");
  // The dictionary says nothing of depth or colour space; 8 bits of grey fit the decoder's output
  // of one byte per pixel.
  EXPECT_EQ(p.bits_per_component, 8u);
  EXPECT_EQ(p.color_space, "/G");

  struct Case {
    const char* name;
    PdfObject stream;
    std::int64_t k;
  };
  // Only the first element of an array is looked at, so a dictionary in second place is ignored.
  // The real 1.0 is not turned into an integer: K falls back to 0.
  const std::vector<Case> cases = {
      {"DP spelling", stream_with(dict_of({{"K", PdfObject::integer(2)}}), {}, "DP"), 2},
      {"array: first element", stream_with(PdfObject::array({dict_of({{"K", PdfObject::integer(-1)}})})), -1},
      {"array whose first element is not a dictionary",
       stream_with(PdfObject::array({PdfObject::null(), dict_of({{"K", PdfObject::integer(-1)}})})), 0},
      {"wrong kind takes the default", stream_with(dict_of({{"K", PdfObject::real(1.0)}})), 0},
      {"no parameters", stream_with(PdfObject::null()), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InlineImageParams q = read_ccitt_params(c.stream, 32, 16);
    EXPECT_EQ(q.k, c.k);
    EXPECT_EQ(q.columns, 32u);
    EXPECT_EQ(q.rows, 16u);
    EXPECT_TRUE(q.end_of_block);
  }
}

// A document for the calls that take one. Object 3 is a stream whose DecodeParms is the
// indirect object 4; the other streams below are built in memory.
std::unique_ptr<PdfDocument> tiny_document() {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  // These are C strings, which end at the first zero byte, so the stream bytes of object 3 must
  // all be non-zero. Its ten bytes are two rows of a type byte 2 (Up) and four values.
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /Length 10 /DecodeParms 4 0 R >>\nstream\n\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01\nendstream",
      "<< /K -1 /Predictor 12 /Columns 4 >>",
  };
  for (int i = 0; i < 4; ++i) {
    // The offset has to be taken before the object is appended, because the cross-reference table
    // points at its first byte.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, which is why a space stands before the
    // newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  auto loaded = PdfDocument::load(std::make_shared<const Bytes>(out.begin(), out.end()), kLimit);
  EXPECT_TRUE(loaded.ok());
  // Loading failure gives a null pointer, since the EXPECT above does not stop the caller; the
  // tests therefore assert the document first.
  return loaded.ok() ? std::move(*loaded) : nullptr;
}

Bytes deflate(const Bytes& in) {
  // size goes in as the room available, the worst case for this input, and compress sets it to the
  // length written, which the resize below cuts to.
  uLongf size = compressBound(in.size());
  Bytes out(size);
  compress(out.data(), &size, in.data(), in.size());
  out.resize(size);
  return out;
}

PdfObject flate_stream(const Bytes& decoded, const PdfObject& parms) {
  PdfObject dict = PdfObject::dictionary();
  dict.set("Filter", PdfObject::name("FlateDecode"));
  if (!parms.is_null()) dict.set("DecodeParms", parms);
  return PdfObject::stream(dict, deflate(decoded));
}

TEST(PdfStreamFilters, IndirectDecodeParms) {
  auto doc = tiny_document();
  ASSERT_TRUE(doc);
  auto stream = doc->fetch(PdfObjectId{3, 0});
  ASSERT_TRUE(stream.ok());
  ASSERT_TRUE(stream->is_stream());
  // The CCITT parameters do not follow the reference: every key takes its default.
  InlineImageParams p = read_ccitt_params(*stream, 8, 2);
  // Object 4 holds K -1, so 0 here shows that the reference was not followed.
  EXPECT_EQ(p.k, 0);
  EXPECT_EQ(p.columns, 8u);
  EXPECT_EQ(p.rows, 2u);
  // The predictor reader resolves it: PNG Up rows of 4 bytes.
  auto out = decode_predicted_stream(*doc, *stream, kLimit);
  ASSERT_TRUE(out.ok());
  // Up adds the byte above, taken as 0 for the first row: 1 2 3 4 stays, then adding 1 to each
  // gives 2 3 4 5.
  EXPECT_EQ(*out, (Bytes{1, 2, 3, 4, 2, 3, 4, 5}));
}

TEST(PdfPredictors, PngRowsAreReconstructed) {
  auto doc = tiny_document();
  ASSERT_TRUE(doc);
  // Two pixels of three bytes make a row of 6, plus the type byte in front: 7 encoded bytes. The
  // left neighbour is 3 bytes back.
  const PdfObject rgb2 = dict_of({{"Predictor", PdfObject::integer(15)},
                                  {"Colors", PdfObject::integer(3)},
                                  {"BitsPerComponent", PdfObject::integer(8)},
                                  {"Columns", PdfObject::integer(2)}});
  struct Case {
    const char* name;
    Bytes rows;
    Bytes expected;
  };
  // Average rounds down: with zero deltas the first byte is (0 + 10) / 2 = 5 and the fourth (5 +
  // 40) / 2 = 22. For Paeth's fourth byte, left 11, above 40 and upper left 10 estimate 41; 40 is
  // nearest, so the result is 40 + 1 = 41. In the wrap case 200 + 100 = 300 becomes 44. The
  // partial row holds 3 of its 7 bytes.
  const std::vector<Case> cases = {
      {"None then Up", {0, 1, 2, 3, 4, 5, 6, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 7}},
      {"Sub with bpp 3", {1, 10, 20, 30, 1, 2, 3}, {10, 20, 30, 11, 22, 33}},
      {"Average", {0, 10, 20, 30, 40, 50, 60, 3, 0, 0, 0, 0, 0, 0}, {10, 20, 30, 40, 50, 60, 5, 10, 15, 22, 30, 37}},
      {"Paeth", {0, 10, 20, 30, 40, 50, 60, 4, 1, 1, 1, 1, 1, 1}, {10, 20, 30, 40, 50, 60, 11, 21, 31, 41, 51, 61}},
      {"wraps modulo 256",
       {2, 200, 200, 200, 0, 0, 0, 2, 100, 100, 100, 0, 0, 0},
       {200, 200, 200, 0, 0, 0, 44, 44, 44, 0, 0, 0}},
      {"unknown type copies", {9, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"partial last row dropped", {0, 1, 2, 3, 4, 5, 6, 0, 9, 9}, {1, 2, 3, 4, 5, 6}},
      {"shorter than a row", {0, 1, 2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = decode_predicted_stream(*doc, flate_stream(c.rows, rgb2), kLimit);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(PdfPredictors, ParametersAndFallbacks) {
  auto doc = tiny_document();
  ASSERT_TRUE(doc);
  // Two rows of a type byte and four values, so Columns must be 4 for the rows to line up.
  const Bytes data = {2, 1, 2, 3, 4, 2, 1, 1, 1, 1};
  // A DecodeParms array: the first dictionary holding Predictor is used.
  const PdfObject array =
      PdfObject::array({dict_of({{"K", PdfObject::integer(0)}}),
                        dict_of({{"Predictor", PdfObject::integer(12)}, {"Columns", PdfObject::integer(4)}})});
  auto out = decode_predicted_stream(*doc, flate_stream(data, array), kLimit);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, (Bytes{1, 2, 3, 4, 2, 3, 4, 5}));
  // Predictor 1: the stream decodes as it stands.
  const PdfObject none = dict_of({{"Predictor", PdfObject::integer(1)}, {"Columns", PdfObject::integer(4)}});
  auto plain = decode_predicted_stream(*doc, flate_stream(data, none), kLimit);
  ASSERT_TRUE(plain.ok());
  // All ten bytes come back, the row type bytes among them.
  EXPECT_EQ(*plain, data);
  // Predictor 2 (TIFF): left to the library, which applies it with its parameters.
  const PdfObject tiff = dict_of({{"Predictor", PdfObject::integer(2)}, {"Columns", PdfObject::integer(4)}});
  auto tiff_out = decode_predicted_stream(*doc, flate_stream(Bytes{1, 1, 1, 1}, tiff), kLimit);
  ASSERT_TRUE(tiff_out.ok());
  // TIFF rows have no type byte; each value adds the one to its left, so 1 1 1 1 becomes 1 2 3 4.
  EXPECT_EQ(*tiff_out, (Bytes{1, 2, 3, 4}));
  // Over the limit: the decoder's error as a Pdf error.
  auto over = decode_predicted_stream(*doc, flate_stream(Bytes(100, 0), array), 10);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::Pdf);
  // A row length that overflows gives an empty result.
  const PdfObject huge = dict_of({{"Predictor", PdfObject::integer(10)},
                                  {"Colors", PdfObject::integer(INT64_MAX)},
                                  {"Columns", PdfObject::integer(INT64_MAX)}});
  auto empty = decode_predicted_stream(*doc, flate_stream(data, huge), kLimit);
  // Unlike the limit above, this counts as success with no bytes, so callers cannot rely on an
  // error here.
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace lq::pdf
