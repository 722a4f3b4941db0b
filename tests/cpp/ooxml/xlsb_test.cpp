// The binary workbook's record layer and pager routines: the record counter's limit, the
// overflow-safe size sum and the row search.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ooxml/xlsb/xlsb_records.hpp"
#include "ooxml/xlsb/xlsb_workbook.hpp"

namespace lq::xlsb {
namespace {

TEST(XlsbRecords, CounterStopsPastTwoMillionRecords) {
  // Two records of two bytes, a type and a zero length. read_xlsb_record moves pos and the counter
  // itself, so with the counter one below the limit the first record reaches 2000000, which is
  // allowed, and the second goes over.
  const std::vector<std::uint8_t> part = {0x01, 0x00, 0x01, 0x00};
  std::size_t pos = 0;
  std::uint64_t counter = kMaxRecords - 1;
  auto first = read_xlsb_record(part, pos, counter);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->has_value());
  auto second = read_xlsb_record(part, pos, counter);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(second.error().message, "XLSB package exceeds 2000000 records");
}

TEST(XlsbRecords, EndOfPartAndOffsetPastIt) {
  // A type may take two bytes, seven bits each with the low part first: 0x94 gives 20 and 0x01
  // gives 128, together 148.
  const std::vector<std::uint8_t> part = {0x94, 0x01, 0x00};
  std::size_t pos = 0;
  std::uint64_t counter = 0;
  auto record = read_xlsb_record(part, pos, counter);
  ASSERT_TRUE(record.ok());
  EXPECT_EQ((*record)->type, 148);
  EXPECT_TRUE((*record)->body.empty());
  auto end = read_xlsb_record(part, pos, counter);
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value());
  // The reads left pos at 3, the end of the part, which gives success without a record. An offset
  // beyond it is an error.
  pos = 9;
  auto past = read_xlsb_record(part, pos, counter);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().message, "XLSB record offset is outside the stream");
}

TEST(XlsbPager, SharedStringSizesSumOrOverflow) {
  auto total = sum_shared_string_sizes({3, 4, 5});
  ASSERT_TRUE(total.ok());
  EXPECT_EQ(*total, 12u);
  auto wrapped = sum_shared_string_sizes({std::numeric_limits<std::uint64_t>::max(), 1});
  ASSERT_FALSE(wrapped.ok());
  EXPECT_EQ(wrapped.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(wrapped.error().message, "XLSB shared-string size overflowed");
}

TEST(XlsbPager, FirstCellAtRowIsALowerBound) {
  std::vector<XlsbCell> cells;
  for (std::uint32_t r : {1u, 1u, 3u, 7u}) cells.push_back(XlsbCell{"", r, 0});
  // The result is the index of the first cell at or after the row, so the cells must be sorted by
  // row. No cell has row 2, so index 2, at row 3, is given; past the last row the answer is the
  // cell count.
  EXPECT_EQ(first_cell_at_row(cells, 2), 2u);
  EXPECT_EQ(first_cell_at_row(cells, 4), 3u);
  EXPECT_EQ(first_cell_at_row(cells, 8), 4u);
  EXPECT_EQ(first_cell_at_row(cells, 0), 0u);
  EXPECT_EQ(first_cell_at_row({}, 5), 0u);
}

TEST(XlsbText, SafePartNames) {
  EXPECT_TRUE(is_safe_part_name("worksheets/sheet1.bin"));
  // Two dots are refused as a whole path segment, not inside a name.
  EXPECT_TRUE(is_safe_part_name("a..b/c"));
  EXPECT_FALSE(is_safe_part_name("../worksheets/sheet1.bin"));
  EXPECT_FALSE(is_safe_part_name("xl/../x"));
  EXPECT_FALSE(is_safe_part_name("/xl/x"));
  EXPECT_FALSE(is_safe_part_name("xl\\x"));
  EXPECT_FALSE(is_safe_part_name("xl/.."));
}

}  // namespace
}  // namespace lq::xlsb
