// The schedule dates, the reader's refusals that detection never lets through, and the
// Gantt renderer's sink handling.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "core/page_sink.hpp"
#include "diagram/project/project_schedule.hpp"

namespace lq {
namespace {

using testing::CapturingSink;

// Instants in these tests are milliseconds since 1970-01-01T00:00 UTC, so one day is 24 * 60 * 60
// * 1000 = 86400000 of them.
constexpr std::int64_t kDay = 86400000;

TEST(ProjectDates, Forms) {
  EXPECT_EQ(parse_project_date("1970-01-02"), kDay);
  // The offset is subtracted to reach UTC: 08:00 at +02:00 is 06:00, and 08:00 at -01:30 is 09:30.
  // A text without a zone reads as UTC, and T or Z may be lower case.
  EXPECT_EQ(parse_project_date("2024-01-05T08:00:00+02:00"), parse_project_date("2024-01-05T06:00:00"));
  EXPECT_EQ(parse_project_date("2024-01-05t08:00:00-01:30"), parse_project_date("2024-01-05 09:30:00z"));
  // Digits past the millisecond are cut, not rounded: .1239 gives 123.
  EXPECT_EQ(parse_project_date("1970-01-01T00:00:00.1239"), 123);
  EXPECT_EQ(parse_project_date("1969-12-31T23:59:59"), -1000);
  EXPECT_EQ(parse_project_date("0000-03-01"), -719468 * kDay);
  // A leap second counts its 1000 ms on top of second 59.
  EXPECT_EQ(parse_project_date("1970-01-01T00:00:60.5Z"), 60500);
  EXPECT_EQ(parse_project_date("+2024-02-29"), parse_project_date("2024-02-29"));
  // Year 0 exists and is a leap year, but the step back crosses year -1, which has 365 days, hence
  // -366 + 1.
  EXPECT_EQ(parse_project_date("-0001-01-01"), parse_project_date("0000-01-01").value() - 366 * kDay + kDay);
}

TEST(ProjectDates, RejectedTexts) {
  for (const char* text :
       {"", "2024-13-01", "2023-02-29", "2024-01-32", "2024-1-05", "2024-01-05T24:00:00", "2024-01-05T08:00",
        "2024-01-05T08:00:00+25:00", "2024-01-05T08:00:00.", " 2024-01-05", "2024-01-05 ", "1000000000-01-01",
        "262143-01-01", "99999999999999999999999-01-01", "2024-01-05X08:00:00", "12024-01-05 08:00:00Z", "tomorrow"}) {
    EXPECT_EQ(parse_project_date(text), std::nullopt) << text;
  }
  // These two dates are accepted at the far ends of the range. The upper limit is exact: the next
  // day, 262143-01-01, is in the refused list above.
  EXPECT_NE(parse_project_date("262142-12-31"), std::nullopt);
  EXPECT_NE(parse_project_date("-262143-01-01"), std::nullopt);
}

TEST(ProjectDates, Formatting) {
  EXPECT_EQ(format_schedule_date(0), "1970-01-01");
  // The day is found by rounding down. Dividing toward zero would put -1 ms on 1970-01-01.
  EXPECT_EQ(format_schedule_date(-1), "1969-12-31");
  EXPECT_EQ(format_schedule_date(parse_project_date("0042-07-04").value()), "0042-07-04");
  EXPECT_EQ(format_schedule_date(parse_project_date("262142-12-31").value()), "262142-12-31");
  EXPECT_EQ(format_schedule_date(parse_project_date("-0005-03-01").value()), "-0005-03-01");
  // The int64 extremes lie some 292 million years from 1970, far outside the calendar range, so a
  // fixed text replaces the date.
  EXPECT_EQ(format_schedule_date(std::numeric_limits<std::int64_t>::max()), "invalid date");
  EXPECT_EQ(format_schedule_date(std::numeric_limits<std::int64_t>::min()), "invalid date");
}

ProjectSchedule schedule_of(std::size_t n) {
  ProjectSchedule schedule;
  schedule.title = "S";
  for (std::size_t i = 0; i < n; ++i) schedule.tasks.push_back({});
  return schedule;
}

// The sink takes one page and then fails, so sixty tasks must need a second page for the error to
// appear. The renderer has to hand that error back with its message unchanged, and the page stored
// before it stays.
TEST(ProjectGantt, SinkErrorStopsAndKeepsEmittedPages) {
  CapturingSink sink(1, ConvertError::limit("sink is full"));
  const auto result = render_project_schedule(schedule_of(60), 10, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "sink is full");
  EXPECT_EQ(sink.pages.size(), 1u);
}

// The first task spans the whole int64 range, so finish minus start is 2^64 - 1 and does not fit
// in a signed 64-bit integer. The scale must still give finite positions inside the chart.
TEST(ProjectGantt, ExtremeInstantsStayOnTheChart) {
  ProjectSchedule schedule = schedule_of(2);
  schedule.tasks[0].start = std::numeric_limits<std::int64_t>::min();
  schedule.tasks[0].finish = std::numeric_limits<std::int64_t>::max();
  schedule.tasks[1].start = std::numeric_limits<std::int64_t>::max();
  schedule.tasks[1].finish = std::numeric_limits<std::int64_t>::max();
  CapturingSink sink;
  ASSERT_TRUE(render_project_schedule(schedule, 1, sink).ok());
  ASSERT_EQ(sink.pages.size(), 1u);
  for (const auto& node : sink.pages[0].nodes) {
    if (const auto* path = std::get_if<PathNode>(&node.v)) {
      // The path commands are upper-case letters, so a lower-case e could come only from a number
      // written with an exponent, such as 1e+19.
      EXPECT_EQ(path->d.find('e'), std::string::npos) << path->d;
      if (path->id == "task-bar-1-0") {
        EXPECT_EQ(path->d, "M 296 115.5 H 760 V 122.5 H 296 Z");
      }
      // Start equals finish here, and the diamond is centred on x = 760, the right end of the
      // full-range bar. Its tip reaches 4 further, to 764.
      if (path->id == "milestone-1-1") {
        EXPECT_EQ(path->d, "M 760 132 L 764 136 L 760 140 L 756 136 Z");
      }
    }
  }
}

// Root name and namespace must both match exactly: the list has a foreign namespace, none, the
// right one on another root, and one with a trailing space.
TEST(ProjectReader, RefusesRootsDetectionWouldNotPass) {
  CapturingSink sink;
  const ConvertOptions options;
  for (const char* doc : {"<Project xmlns='http://example.com/project'><Tasks><Task/></Tasks></Project>",
                          "<Project><Tasks/></Project>", "<Plan xmlns='http://schemas.microsoft.com/project'/>",
                          "<Project xmlns='http://schemas.microsoft.com/project '/>"}) {
    const auto result = convert_projectxml_bytes(doc, options, sink);
    ASSERT_FALSE(result.ok()) << doc;
    EXPECT_EQ(result.error().kind, ErrorKind::Unsupported);
    EXPECT_EQ(result.error().message, "XML is not a Microsoft Project XML interchange document");
  }
  // Empty input is reported as incomplete, not as a foreign document.
  const auto empty = convert_projectxml_bytes("", options, sink);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "Microsoft Project XML ended inside an incomplete document or Task");
  EXPECT_TRUE(sink.pages.empty());
}

}  // namespace
}  // namespace lq
