// TTML time expressions, fractions, time bases, begin resolution, cue ends and range texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text_records/ttml_time.hpp"

namespace lq {
namespace {

// In the table an empty optional means the text must be refused, which differs from 0: "0.0004s"
// is a valid time that rounds down to 0 ms. Clock times need at least two hour digits, with
// minutes and seconds below 60. Frame and tick forms ("00:00:01:12", "10f", "100t") are refused,
// as are signs, spaces and upper-case units.
TEST(TtmlTime, ClockAndOffsetExpressions) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {"00:00:01.5", 1500},
      {"01:02:03.0045", 3723005},
      {"100:00:00", 360000000},
      {"1.5s", 1500},
      {"2.25m", 135000},
      {"3h", 10800000},
      {"250ms", 250},
      {"1.5ms", 2},
      {"0.0005s", 1},
      {"0.0004s", 0},
      {"1:00:00", {}},
      {"00:60:00", {}},
      {"00:00:60", {}},
      {"00:00:01:12", {}},
      {"10f", {}},
      {"100t", {}},
      {"+1s", {}},
      {"-1s", {}},
      {" 1s", {}},
      {"1S", {}},
      {"1.s", {}},
      {".5s", {}},
      {"s", {}},
      {"1.1234567891s", {}},
      {"", {}},
      {"01:02:03.", {}},
      {"ms", {}},
      {"5ms", 5},
      {"18446744073709551615ms", UINT64_MAX},
      {"18446744073709551616ms", {}},
      {"5124095576030431:00:00", {}},
      {"00:00:00.999999999", 1000},
  };
  // The refusals include overflow: 5124095576030431 hours is 18446744073709551600 seconds, which
  // still fits in 64 bits, but the step to milliseconds does not.
  for (const auto& c : cases) EXPECT_EQ(parse_ttml_time(c.text), c.ms) << c.text;
}

TEST(TtmlTime, FractionsRoundHalfUp) {
  EXPECT_EQ(parse_ttml_fraction("5"), 500u);
  EXPECT_EQ(parse_ttml_fraction("25"), 250u);
  // Leading zeros carry weight: 0.0045 s is 4.5 ms and rounds up to 5, just as 123.5 becomes 124
  // below.
  EXPECT_EQ(parse_ttml_fraction("0045"), 5u);
  EXPECT_EQ(parse_ttml_fraction("1234"), 123u);
  EXPECT_EQ(parse_ttml_fraction("1235"), 124u);
  EXPECT_EQ(parse_ttml_fraction(""), std::nullopt);
  // Ten digits are one too many; nine still pass, as "00:00:00.999999999" shows above.
  EXPECT_EQ(parse_ttml_fraction("1234567890"), std::nullopt);
  EXPECT_EQ(parse_ttml_fraction("1a"), std::nullopt);
}

TEST(TtmlTime, OnlyTheMediaTimeBase) {
  // An absent attribute is accepted, while an empty one is refused below.
  EXPECT_TRUE(check_ttml_time_base(std::nullopt).ok());
  EXPECT_TRUE(check_ttml_time_base("MEDIA").ok());
  EXPECT_TRUE(check_ttml_time_base("Media").ok());
  // Case is ignored but spaces are not trimmed, so "media " is refused too.
  for (const char* base : {"smpte", "clock", "", "media "}) {
    const Status status = check_ttml_time_base(std::string(base));
    ASSERT_FALSE(status.ok()) << base;
    EXPECT_EQ(status.error().kind, ErrorKind::Unsupported);
    EXPECT_EQ(status.error().message, "TTML timeBase values other than media are not supported");
  }
}

TEST(TtmlTime, BeginsAddUpAndInvalidAncestorsStayInvalid) {
  const TtmlBegin body = resolve_ttml_begin(0, true, "00:01:00");
  const TtmlBegin div = resolve_ttml_begin(body.begin, body.timing_valid, "10s");
  const TtmlBegin p = resolve_ttml_begin(div.begin, div.timing_valid, "1s");
  // 60000 + 10000 + 1000: each level adds its own offset to the begin it inherits.
  EXPECT_EQ(p.begin, 71000u);
  EXPECT_TRUE(p.timing_valid);
  const TtmlBegin bad = resolve_ttml_begin(5000, true, "x");
  EXPECT_TRUE(bad.unsupported);
  EXPECT_FALSE(bad.timing_valid);
  // A begin that cannot be read leaves the inherited value as it was.
  EXPECT_EQ(bad.begin, 5000u);
  const TtmlBegin below = resolve_ttml_begin(bad.begin, bad.timing_valid, "1s");
  EXPECT_FALSE(below.timing_valid);
  // "1s" itself reads well, so only the element with the bad text reports it; the invalid timing
  // is still inherited.
  EXPECT_FALSE(below.unsupported);
  // A sum past 64 bits counts as unsupported instead of wrapping round to 0.
  EXPECT_TRUE(resolve_ttml_begin(UINT64_MAX, true, "1ms").unsupported);
}

TEST(TtmlTime, CueEndsFromEndOrDuration) {
  // An end counts from the first argument, 10000 + 5000; a duration counts from the second, 12000
  // + 5000.
  EXPECT_EQ(ttml_cue_end(10000, 12000, "5s", std::nullopt).end, 15000u);
  EXPECT_EQ(ttml_cue_end(10000, 12000, std::nullopt, "5s").end, 17000u);
  // With both given the end decides: 15000, not the 13000 that the duration would give.
  EXPECT_EQ(ttml_cue_end(10000, 12000, "5s", "1s").end, 15000u);
  const TtmlCueEnd frames = ttml_cue_end(0, 0, "00:00:05:10", std::nullopt);
  EXPECT_TRUE(frames.unsupported);
  EXPECT_FALSE(frames.end.has_value());
  EXPECT_FALSE(ttml_cue_end(0, 0, std::nullopt, std::nullopt).end.has_value());
}

TEST(TtmlTime, RangeTexts) {
  EXPECT_EQ(format_ttml_range(1500, 4000), "00:00:01.500\u201300:00:04.000");
  EXPECT_EQ(format_ttml_range(60000, std::nullopt), "00:01:00.000\u2013?");
  // Hours are padded to two digits but not capped or wrapped into days: 360000000 / 3600000 is
  // 100.
  EXPECT_EQ(format_ttml_range(360000000, 360002000), "100:00:00.000\u2013100:00:02.000");
  EXPECT_EQ(format_ttml_range(3600000000, std::nullopt), "1000:00:00.000\u2013?");
}

}  // namespace
}  // namespace lq
