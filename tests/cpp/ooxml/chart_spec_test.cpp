// The chart JSON reader's budget at its boundary, and the written-back JSON reading again
// into the same spec (keys in declaration order, whole numbers with ".0", escapes).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ooxml/chart/chart_spec.hpp"

namespace lq {
namespace {

std::string line_chart(std::size_t labels, std::size_t values) {
  std::string text = "[\"line\",null,[";
  for (std::size_t i = 0; i < labels; ++i) text += i ? ",\"l\"" : "\"l\"";
  text += "],[[\"s\",[";
  for (std::size_t i = 0; i < values; ++i) text += i ? ",0" : "0";
  return text + "],null]]]";
}

TEST(ChartSpecReader, LabelsValuesAndSeriesShareOneBudget) {
  // One series, one label and 999998 values: exactly the budget.
  auto at_limit = parse_chart_spec(line_chart(1, 999998));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  EXPECT_EQ(at_limit->series.at(0).data.size(), 999998u);
  auto over = parse_chart_spec(line_chart(2, 999998));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error().message, "chart JSON exceeds 1000000 labels and values");
}

TEST(ChartSpecReader, WrittenJsonReadsBackToTheSameSpec) {
  ChartSpec spec;
  spec.type = ChartKind::Doughnut;
  spec.title = std::string("a \"q\"\n\x01");
  spec.labels = {"", "\xc3\xa9"};
  spec.series.push_back({"s", {1, -2.5, 1e300, -0.0, 3e-310}, std::string("")});
  spec.series.push_back({"t", {}, std::nullopt});
  const std::string json = chart_spec_json(spec);
  EXPECT_EQ(json.substr(0, 58), "{\"type\":\"doughnut\",\"title\":\"a \\\"q\\\"\\n\\u0001\",\"labels\":[\"\",");
  auto again = parse_chart_spec(json);
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->type, spec.type);
  EXPECT_EQ(again->title, spec.title);
  EXPECT_EQ(again->labels, spec.labels);
  ASSERT_EQ(again->series.size(), 2u);
  EXPECT_EQ(again->series[0].data, spec.series[0].data);
  EXPECT_TRUE(std::signbit(again->series[0].data[3]));
  EXPECT_EQ(again->series[0].color, std::optional<std::string>(""));
  EXPECT_EQ(again->series[1].color, std::nullopt);
}

TEST(ChartSpecRender, NonFiniteValuesCountAsZeroAndAreWrittenAsNull) {
  ChartSpec spec;
  spec.series.push_back({"s", {std::nan(""), 4}, std::nullopt});
  const Page page = render_chart(spec);
  ASSERT_TRUE(page.embedded_source);
  EXPECT_NE(page.embedded_source->find("\"data\":[null,4.0]"), std::string::npos);
  // Range 0..5 from the finite value alone; band 270: the NaN bar is flat on the baseline.
  const auto* first_bar = std::get_if<PathNode>(&page.nodes.at(10).v);
  ASSERT_NE(first_bar, nullptr);
  EXPECT_EQ(first_bar->d, "M 100.50,340.00 L 100.50,340.00 L 136.50,340.00 L 136.50,340.00 Z");
}

}  // namespace
}  // namespace lq
