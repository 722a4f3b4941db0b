// The WACZ page-list reader on its own: the record and line limits at their exact edges,
// line numbering across blank and CR-ended lines, and the ".warc" resource count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "mail/internal.hpp"

namespace lq {
namespace {

std::string repeated_lines(std::size_t n) {
  std::string text;
  text.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) text += "{}\n";
  return text;
}

TEST(WaczPages, TwoHundredThousandRecordsAreTheLimit) {
  const auto full = mail::parse_wacz_pages(repeated_lines(200000));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->pages, 200000U);
  EXPECT_EQ(full->rows.back()[0], "200000");

  const auto over = mail::parse_wacz_pages(repeated_lines(200001));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error().message, "WACZ page count exceeds 200000");
}

TEST(WaczPages, LineLimitCountsTheLineWithoutItsCarriageReturn) {
  // {"t":"…"} of exactly 1048576 bytes, then a CR: accepted.
  const std::string body(1048576 - 8, 'x');
  const std::string line = "{\"t\":\"" + body + "\"}";
  ASSERT_EQ(line.size(), 1048576U);
  EXPECT_TRUE(mail::parse_wacz_pages(line + "\r\n").ok());

  const auto over = mail::parse_wacz_pages("\n  \r\n" + line + " ");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "WACZ page metadata line 3 exceeds 1048576 bytes");

  // A blank line of any length is skipped before the length test.
  const auto blank = mail::parse_wacz_pages(std::string(2000000, ' ') + "\n{}");
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank->pages, 1U);
}

TEST(WaczPages, TheTextAfterTheLastLineFeedIsALine) {
  const auto parsed = mail::parse_wacz_pages("{\"id\":\"a\"}\n{\"id\":\"b\"}");
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->rows.size(), 2U);
  EXPECT_EQ(parsed->rows[1][0], "b");

  const auto bad = mail::parse_wacz_pages("{}\n\r\n\f\nnull");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "WACZ page metadata line 4 is not an object");
}

TEST(WaczPages, MaskedValuesAreCountedAcrossRecords) {
  const auto parsed = mail::parse_wacz_pages(
      "{\"url\":\"https://h/?api_key=1&q=2\"}\n{\"originalUrl\":\"https://u:p@h/#token=3\"}\n{\"url\":\"not a url\"}");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->masked, 3U);
  EXPECT_EQ(parsed->rows[0][1], "https://h/?api_key=***&q=2");
  EXPECT_EQ(parsed->rows[1][1], "https://u:***@h/#token=***");
  EXPECT_EQ(parsed->rows[2][1], "not a url");
}

TEST(WaczPages, WarcResourcesEndInDotWarcInAnyCase) {
  const JsonParseResult parsed =
      parse_json(R"([{"path":"A.WARC"},{"path":"b.warc"},{"path":"c.warc.gz"},{"path":1},{"name":"d.warc"},"e.warc"])");
  ASSERT_TRUE(parsed.value);
  EXPECT_EQ(mail::count_warc_resources(parsed.value->elements), 2U);
}

}  // namespace
}  // namespace lq
