// Chart JSON: this system's own small chart description (a kind, an optional title, the
// category labels and numeric series), its reader and its one-page renderer. The records
// are plain values owned by the caller; neither operation keeps anything between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

enum class ChartKind : std::uint8_t { Bar, Line, Pie, Doughnut, Area, Scatter };

struct ChartSeries {
  std::string name;
  std::vector<double> data;
  // Used as written for the series' fills and strokes; none means the palette colour.
  std::optional<std::string> color;
};

struct ChartSpec {
  ChartKind type = ChartKind::Bar;
  std::optional<std::string> title;
  std::vector<std::string> labels;
  std::vector<ChartSeries> series;
};

// The name a kind is written with ("doughnut" for a chart read from "donut").
std::string_view chart_kind_name(ChartKind kind);

// Reads one chart JSON document, in the object form or the array form of its records.
// Errors are of kind Json, their message the reader's text followed by " at line L column
// C" (for example "missing field `labels` at line 1 column 31"), except one: a document of
// more than 1000000 labels, values and series is LimitExceeded "chart JSON exceeds 1000000
// labels and values".
Result<ChartSpec> parse_chart_spec(std::string_view bytes);

// The chart description written back as compact JSON: every key present, in declaration order.
std::string chart_spec_json(const ChartSpec& spec);

// Draws the chart as one 640 x 400 page that embeds the chart's JSON as its source.
// Never fails.
Page render_chart(const ChartSpec& spec);

}  // namespace lq
