// The fax decoder on its own: rows and pixels out, the pixel cap, and the failures that end
// decoding (no columns, a code cut off by the end of the data, a row longer than the columns).
#include "codec/ccitt/ccitt_decode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lq::codec {
namespace {

// Bits written as text ("1001 0011", spaces ignored), padded with zeros to whole bytes.
std::vector<std::uint8_t> fax_bits(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::size_t n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() = static_cast<std::uint8_t>(out.back() | (0x80u >> (n % 8)));
    ++n;
  }
  return out;
}

// Pixels as text: B black (0), W white (255).
std::string fax_pixels(const std::vector<std::uint8_t>& pixels) {
  std::string out;
  for (std::uint8_t p : pixels) out += p == 0 ? 'B' : p == 255 ? 'W' : '?';
  return out;
}

// Codes used below: white 3 "1000", white 8 "10011", black 2 "11"; mode V0 "1".
TEST(CcittDecode, RowsPixelsAndFailures) {
  struct Case {
    const char* name;
    int coding;
    std::uint32_t columns, rows;
    bool black_is_1;
    std::string coded;
    std::uint64_t max_pixels;
    std::string pixels;
    std::uint64_t written;
    std::uint32_t rows_done;
    bool failed;
  };
  const std::vector<Case> cases = {
      {"one-dimensional row", 0, 8, 1, false, "1000 11 1000", 100, "WWWBBWWW", 8, 1, false},
      {"black is 1", 0, 8, 1, true, "1000 11 1000", 100, "BBBWWBBB", 8, 1, false},
      {"group 4 blank rows", -1, 8, 2, false, "1 1", 100, std::string(16, 'W'), 16, 2, false},
      {"pixels capped, all counted", -1, 8, 2, false, "1 1", 5, "WWWWW", 16, 2, false},
      {"no columns", 0, 0, 1, false, "1000 11 1000", 100, "", 0, 0, true},
      {"code cut off by the end", 0, 8, 1, false, "1000 11", 100, "WWWBB", 5, 0, true},
      {"row longer than the columns", 0, 4, 1, false, "10011", 100, "", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CcittSettings s;
    s.coding = c.coding;
    s.k = c.coding;
    s.columns = c.columns;
    s.rows = c.rows;
    s.black_is_1 = c.black_is_1;
    const CcittRun run = run_ccitt_decoder(fax_bits(c.coded), s, c.max_pixels);
    EXPECT_EQ(fax_pixels(run.pixels), c.pixels);
    EXPECT_EQ(run.pixels_written, c.written);
    EXPECT_EQ(run.rows_done, c.rows_done);
    EXPECT_EQ(run.failed, c.failed);
  }
}

// Where the block ends: the bits of the rows and of the end-of-block codes after them (EOFB,
// RTC, with mixed coding's tag bits), whether the rows are counted or the block ends them, so
// a reader whose data goes on past the block (a program's text) reads on from there.
TEST(CcittDecode, BitsReadEndAfterTheBlock) {
  const std::string eol = "000000000001";
  struct Case {
    const char* name;
    int coding;
    std::uint32_t rows;
    std::string coded;
    std::uint64_t bits;
  };
  const std::vector<Case> cases = {
      {"group 4 rows then EOFB", -1, 2, "1 1" + eol + eol + "1111", 26},
      {"group 4 to its EOFB", -1, 100, "1 1" + eol + eol + "1111", 26},
      {"group 4 rows, no EOFB", -1, 2, "1 1 1111", 2},
      {"one-dimensional to RTC", 0, 100, "1000 11 1000" + eol + eol + eol + eol + eol + eol + "1", 10 + 72},
      {"mixed to RTC", 1, 100,
       eol + "1 1000 11 1000" + eol + "1" + eol + "1" + eol + "1" + eol + "1" + eol + "1" + eol + "1" + "1111",
       13 + 10 + 6 * 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CcittSettings s;
    s.coding = c.coding;
    s.k = c.coding;
    s.columns = 8;
    s.rows = c.rows;
    const CcittRun run = run_ccitt_decoder(fax_bits(c.coded), s, 1000);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.bits_read, c.bits);
  }
}

}  // namespace
}  // namespace lq::codec
