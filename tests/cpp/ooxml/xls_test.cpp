// The legacy Excel family's internals: the page stamp and the small checked routines, the
// BIFF record reader and fragment cursor, the preflight budgets too large to build through
// Python, and the compound-file prefix read that the converter uses for its stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "../compound_fixture.hpp"
#include "input/compound_file.hpp"
#include "ooxml/xls/internal.hpp"
#include "ooxml/xls/sheet_stamp.hpp"

namespace lq::xls {
namespace {

using testing::CapturingSink;

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Writes type and length, then the body. The length is not held to the 8224-byte limit, so a test
// can build a record that the reader has to refuse.
void record(std::vector<std::uint8_t>& out, std::uint16_t type, const std::vector<std::uint8_t>& body) {
  put16(out, type);
  put16(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}
std::vector<std::uint8_t> bof_body() { return {0x00, 0x06, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// Indexes count from zero and the letters have no zero digit, so AA follows Z. One letter covers 0
// to 25, two letters the next 26 x 26 = 676 indexes up to 701, which makes 702 the first
// three-letter name.
TEST(XlsHelpers, ColumnNamesAreBijectiveBase26) {
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},  {27, "AB"},
                                                         {701, "ZZ"}, {702, "AAA"}, {255, "IV"}, {16383, "XFD"}};
  for (const auto& [index, name] : cases) EXPECT_EQ(excel_column_name(index), name) << index;
}

TEST(XlsHelpers, AdjacentDuplicatesAndTextSizes) {
  EXPECT_TRUE(has_adjacent_duplicates(std::vector<std::uint64_t>{4, 8, 8, 12}));
  EXPECT_FALSE(has_adjacent_duplicates(std::vector<std::uint64_t>{4, 8, 12}));
  EXPECT_FALSE(has_adjacent_duplicates(std::vector<std::uint64_t>{}));
  EXPECT_FALSE(has_adjacent_duplicates(std::vector<std::uint64_t>{7}));

  const std::vector<std::uint64_t> sizes = {3, 4};
  // The first argument holds indexes into sizes. Index 5 lies past the two entries and adds
  // nothing, leaving 3; below, an index used twice counts twice: 4 + 4 + 3 = 11.
  auto sum = sum_cell_text_sizes(std::vector<std::uint32_t>{0, 5}, sizes);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(*sum, 3u);
  sum = sum_cell_text_sizes(std::vector<std::uint32_t>{1, 1, 0}, sizes);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(*sum, 11u);
  // UINT64_MAX - 1 plus 2 would wrap to 0 and pass for an empty text, so the sum has to report an
  // error.
  const std::vector<std::uint64_t> huge = {UINT64_MAX - 1, 2};
  sum = sum_cell_text_sizes(std::vector<std::uint32_t>{0, 1}, huge);
  ASSERT_FALSE(sum.ok());
  EXPECT_EQ(sum.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(sum.error().message, "Excel cell text size overflowed");
}

TEST(XlsPageStamp, SetsTheFormatAndAddsEachNoticeOnce) {
  CapturingSink inner(SIZE_MAX, ConvertError::io("sink is full"));
  xls_page_stamp stamp(inner, "xls", {"first notice", "second notice"});
  Page page;
  page.source_format = "markdown_table";
  page.title = "kept title";
  // The page already carries one of the stamp's two notices, so just the other is appended after
  // it; the result keeps the page's order, not the stamp's.
  add_warning(page, "second notice");
  ASSERT_TRUE(stamp.emit_page(std::move(page)).ok());
  ASSERT_EQ(inner.pages.size(), 1u);
  EXPECT_EQ(inner.pages[0].source_format, "xls");
  EXPECT_EQ(inner.pages[0].title, "kept title");
  EXPECT_EQ(inner.pages[0].warnings, (std::vector<std::string>{"second notice", "first notice"}));

  xls_page_stamp other(inner, "xlsb", {});
  Page plain;
  plain.source_format = "xls";
  ASSERT_TRUE(other.emit_page(std::move(plain)).ok());
  EXPECT_EQ(inner.pages[1].source_format, "xlsb");

  // Capping the sink at the count it already holds makes it refuse the next page. The stamp must
  // hand that error back, or its caller would take the page as written.
  inner.accept = inner.pages.size();
  const Status failed = stamp.emit_page(Page{});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "sink is full");
}

TEST(BiffRecords, ReadsBoundedRecords) {
  std::vector<std::uint8_t> stream;
  record(stream, 0x1234, std::vector<std::uint8_t>(8224, 7));
  auto read = read_biff_record(stream, 0);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->record.body.size(), 8224u);
  EXPECT_EQ((*read)->next, stream.size());
  // Starting exactly at the end is a normal finish, success without a record, while an offset past
  // the end is an error. A loop over records needs to tell the two apart.
  read = read_biff_record(stream, stream.size());
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  read = read_biff_record(stream, stream.size() + 3);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "truncated Excel BIFF record header");

  std::vector<std::uint8_t> longer;
  record(longer, 0x1234, std::vector<std::uint8_t>(8225, 0));
  read = read_biff_record(longer, 0);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(read.error().message, "Excel BIFF record length 8225 exceeds 8224 bytes");
}

TEST(BiffRecords, ContinueFragmentsAndCharactersAcrossThem) {
  // "ab" as 1-byte characters, then a CONTINUE whose option byte switches to 2 bytes.
  std::vector<std::uint8_t> stream;
  record(stream, 0x0204, {'a', 'b'});
  record(stream, 0x003C, {0x01, 0x16, 0x04, 'c', 0x00});
  record(stream, 0x003C, {});
  record(stream, 0x0203, {});
  auto first = read_biff_record(stream, 0);
  ASSERT_TRUE(first.ok() && first->has_value());
  // The counter goes up by one per CONTINUE, the empty one included, and leaves out the record
  // that starts the group: count ends at 2 while parts, which has the first body as well, holds 3.
  // The 0x0203 record ends the collection.
  RecordCounter counter{0, 10};
  auto fragments = collect_continue_fragments(stream, (*first)->record, (*first)->next, &counter);
  ASSERT_TRUE(fragments.ok());
  EXPECT_EQ(fragments->parts.size(), 3u);
  EXPECT_EQ(fragments->continuation_bytes, 5u);
  EXPECT_EQ(counter.count, 2u);
  EXPECT_EQ(fragments->next, stream.size() - 4);

  FragmentCursor cursor(fragments->parts);
  Utf16Text text;
  // The 0x00 gives the width for the first part, which has no option byte: a and b come narrow,
  // then the option byte 0x01 makes the rest wide. The callback gets each piece with its own
  // width.
  const auto outcome = cursor.chars(4, 0x00, [&text](Bytes b, bool wide) { text.append_biff8(b, wide); });
  EXPECT_EQ(outcome, FragmentCursor::CharsOutcome::Ok);
  EXPECT_EQ(text.take(), "ab\u0416c");
  FragmentCursor short_cursor(fragments->parts);
  // Four characters are there, so a request for six runs into the empty CONTINUE, which lacks even
  // an option byte.
  EXPECT_EQ(short_cursor.chars(6, 0x00, [](Bytes, bool) {}), FragmentCursor::CharsOutcome::EmptyContinuation);

  RecordCounter tight{0, 1};
  fragments = collect_continue_fragments(stream, (*first)->record, (*first)->next, &tight);
  ASSERT_FALSE(fragments.ok());
  EXPECT_EQ(fragments.error().message, "Excel workbook exceeds 1 BIFF records");
}

TEST(BiffText, Utf16AcrossPiecesAndCodePages) {
  Utf16Text text;
  // A high surrogate is held over between calls until its low half arrives: D83D and DE00 join as
  // U+1F600. A lone half becomes U+FFFD, and take() also flushes a pending one and empties the
  // text.
  text.append_biff8(std::vector<std::uint8_t>{0x3D, 0xD8}, true);  // a high surrogate ...
  text.append_biff8(std::vector<std::uint8_t>{0x00, 0xDE}, true);  // ... and its low half
  text.append_unit(0xDC00);                                        // unpaired
  EXPECT_EQ(text.take(), "\U0001F600\uFFFD");
  text.append_unit(0xD800);
  EXPECT_EQ(text.take(), "\uFFFD");

  EXPECT_EQ(CodepageDecoder(1251).decode(std::vector<std::uint8_t>{0xCF, 0xF0, 'x'}), "\u041f\u0440x");
  EXPECT_EQ(CodepageDecoder(1252).decode(std::vector<std::uint8_t>{0x80, 'e'}), "\u20ace");
  EXPECT_EQ(CodepageDecoder(54321).decode(std::vector<std::uint8_t>{0xE9}), "\u00e9");  // unknown: Windows-1252
  // Shift_JIS: a lone lead byte at the end cannot be decoded.
  EXPECT_EQ(CodepageDecoder(932).decode(std::vector<std::uint8_t>{0x82, 0xA0, 0x82}), "\u3042\uFFFD");
}

TEST(BiffPreflight, RecordBudgetCountsEveryRecord) {
  std::vector<std::uint8_t> stream;
  record(stream, 0x0809, bof_body());
  for (int i = 0; i < 1999998; ++i) record(stream, 0x1234, {});
  record(stream, 0x000A, {});
  EXPECT_TRUE(parse_biff_workbook(stream).ok());  // 2000000 records
  stream.erase(stream.end() - 4, stream.end());   // drop the end record
  // The first stream had 1 + 1999998 + 1 = 2000000 records, exactly the limit. Putting a CONTINUE
  // before the end record makes 2000001, as a CONTINUE counts like any other record.
  record(stream, 0x003C, {});
  record(stream, 0x000A, {});
  const Status status = parse_biff_workbook(stream);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(status.error().message, "Excel workbook exceeds 2000000 BIFF records");
}

TEST(BiffPreflight, SharedStringEstimateBudget) {
  // 683 strings of 65535 one-byte characters estimate 683 x 196605 bytes, past 128 MiB.
  std::vector<std::uint8_t> body;
  // 683 is the smallest count that passes the budget: 682 x 196605 = 134084610 is still below
  // 134217728, while 683 gives 134281215.
  put32(body, 683);
  put32(body, 683);
  std::vector<std::vector<std::uint8_t>> bodies;
  for (int i = 0; i < 683; ++i) {
    std::size_t left = 65535;
    // A string's three header bytes stay in one record with room for a character behind them.
    // Without this check the header could push the body past kMaxRecordBody, and the unsigned
    // subtraction for room would wrap.
    if (body.size() + 3 + 1 > kMaxRecordBody) bodies.push_back(std::exchange(body, {}));
    put16(body, 65535);
    body.push_back(0x00);
    while (left > 0) {
      const std::size_t room = std::min(left, kMaxRecordBody - body.size());
      body.insert(body.end(), room, 'x');
      left -= room;
      // A string that goes on starts its next CONTINUE with a fresh option byte; when it ends, the
      // body stays open for the next string.
      if (left > 0) {
        bodies.push_back(std::exchange(body, {}));
        body.push_back(0x00);
      }
    }
  }
  bodies.push_back(body);
  std::vector<std::uint8_t> stream;
  record(stream, 0x0809, bof_body());
  record(stream, 0x00FC, bodies[0]);
  for (std::size_t i = 1; i < bodies.size(); ++i) record(stream, 0x003C, bodies[i]);
  record(stream, 0x000A, {});
  const Status status = parse_biff_workbook(stream);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(status.error().message, "Excel shared string table expands beyond 134217728 bytes");
}

TEST(CompoundPrefixRead, ShortChainsGiveTheirPrefixAndLoopsFail) {
  test::CompoundFixture fixture;
  // 8192 bytes fill 16 sectors of 512. Being over the 4096-byte cutoff, the stream sits in
  // ordinary sectors chained through the FAT, which this test edits.
  fixture.stream("Workbook", std::string(8192, 'w'));
  std::vector<std::uint8_t> bytes = fixture.build();
  // FAT sector 0, directory sector 1, the stream in sectors 2 to 17.
  const auto set_fat = [&bytes](std::uint32_t index, std::uint32_t value) {
    std::memcpy(bytes.data() + 512 + 4 * index, &value, 4);
  };
  {
    auto file = CompoundFile::open_bytes(bytes);
    ASSERT_TRUE(file.ok());
    auto entry = file->find("workbook");
    ASSERT_TRUE(entry.ok() && entry->has_value());
    auto whole = file->read_stream_prefix(**entry, UINT64_MAX);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->size(), 8192u);
  }
  // Sectors 2 to 10 remain, 9 x 512 = 4608 bytes. The prefix read returns them, while read_stream
  // fails because the chain is shorter than the stream's size.
  set_fat(10, 0xFFFFFFFE);  // the chain ends after 9 sectors
  {
    auto file = CompoundFile::open_bytes(bytes);
    auto entry = file->find("Workbook");
    auto prefix = file->read_stream_prefix(**entry, UINT64_MAX);
    ASSERT_TRUE(prefix.ok());
    EXPECT_EQ(prefix->size(), 9u * 512);
    EXPECT_FALSE(file->read_stream(**entry, UINT64_MAX).ok());
  }
  // Following the chain now repeats sectors 3 to 10. A loop is an error even for the prefix read,
  // unlike a chain that just ends early.
  set_fat(10, 3);  // back to the second sector of the stream
  {
    auto file = CompoundFile::open_bytes(bytes);
    auto entry = file->find("Workbook");
    auto looped = file->read_stream_prefix(**entry, UINT64_MAX);
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().message, "compound file sector chain loops");
    EXPECT_FALSE(file->read_stream(**entry, UINT64_MAX).ok());
  }
}

}  // namespace
}  // namespace lq::xls

namespace lq::xls {
namespace {

// One area is 11 bytes: the token, a two-byte sheet index left at 0, then first row, last row,
// first column and last column, each low byte first.
std::vector<std::uint8_t> area3d(std::uint16_t r0, std::uint16_t r1, std::uint16_t c0, std::uint16_t c1,
                                 std::uint8_t ptg = 0x3B) {
  std::vector<std::uint8_t> out{ptg, 0, 0};
  for (std::uint16_t v : {r0, r1, c0, c1}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

TEST(XlsPrintArea, ReadsAreasOfTheFormula) {
  auto one = print_area_of_formula(area3d(1, 9, 0, 3));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].first_row, 1u);
  EXPECT_EQ(one[0].last_row, 9u);
  EXPECT_EQ(one[0].last_col, 3u);
  // Two areas in a union (ptgMemFunc, the areas, ptgUnion); corners given swapped.
  std::vector<std::uint8_t> both{0x29, 23, 0};
  // The 23 in the opening token is the length of what follows: two areas of 11 bytes and the
  // one-byte union. 0x5B is the area token in another operand class.
  for (auto part : {area3d(0, 4, 0, 1), area3d(20, 10, 5, 2, 0x5B)}) both.insert(both.end(), part.begin(), part.end());
  both.push_back(0x10);
  auto two = print_area_of_formula(both);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].first_row, 10u);
  EXPECT_EQ(two[1].last_row, 20u);
  EXPECT_EQ(two[1].first_col, 2u);
  EXPECT_EQ(two[1].last_col, 5u);
  // A truncated area and an unknown token end the walk.
  auto cut = area3d(1, 2, 3, 4);
  cut.pop_back();
  EXPECT_TRUE(print_area_of_formula(cut).empty());
  EXPECT_TRUE(print_area_of_formula(std::vector<std::uint8_t>{0x44, 1, 2, 3}).empty());
}

}  // namespace
}  // namespace lq::xls
