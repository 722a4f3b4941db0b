// The chart part reader (kinds, caches, point indexes, limits, texts) and the preview
// renderer (bar geometry, pie arcs, gaps in lines, scatter centring, legend and labels).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/chart/chart_part.hpp"

namespace lq {
namespace {

// Also caps point indexes and point counts, which the parser checks against the same limit.
constexpr std::uint64_t kEvents = 100000;

// Puts the plot inside the plot area and the extra elements before it, directly under the chart,
// where a title or legend belongs. Neither part is checked for balance, so some tests pass
// unclosed elements on purpose.
std::string chart_xml(const std::string& plot, const std::string& extra = "") {
  return "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"urn:c\" xmlns:a=\"urn:a\"><c:chart>" + extra + "<c:plotArea>" +
         plot + "</c:plotArea></c:chart></c:chartSpace>";
}

// Wraps points as the cached values of a series. Scatter series use xVal and yVal instead and
// spell them out.
std::string num_cache(const std::string& points) {
  return "<c:val><c:numRef><c:f>S!B1</c:f><c:numCache>" + points + "</c:numCache></c:numRef></c:val>";
}

// A failed parse is recorded with its message and an empty model is returned, so the caller's
// checks can run on without touching a missing value.
ChartPartModel parse_ok(const std::string& xml) {
  auto model = parse_chart_part(xml, kEvents);
  EXPECT_TRUE(model.ok()) << (model.ok() ? "" : model.error().message);
  return model.ok() ? *model : ChartPartModel{};
}

TEST(ChartPartParser, KindsFromChartTypeElements) {
  // The 3D form maps to the same kind as the flat one. Two different supported types make a
  // combination, but an unsupported type beside a supported one is ignored and counts only when it
  // stands alone. A plot without any chart type is read as bars.
  const std::pair<std::string, ChartPartKind> cases[] = {
      {"<c:barChart/>", ChartPartKind::Bar},
      {"<c:line3DChart></c:line3DChart>", ChartPartKind::Line},
      {"<c:pieChart/>", ChartPartKind::Pie},
      {"<c:doughnutChart/>", ChartPartKind::Doughnut},
      {"<c:areaChart/>", ChartPartKind::Area},
      {"<c:scatterChart/>", ChartPartKind::Scatter},
      {"<c:bubbleChart/>", ChartPartKind::Bubble},
      {"<c:radarChart/>", ChartPartKind::Radar},
      {"<c:stockChart/>", ChartPartKind::Stock},
      {"<c:barChart/><c:lineChart/>", ChartPartKind::Combo},
      {"<c:surfaceChart/>", ChartPartKind::Unsupported},
      {"<c:barChart/><c:surfaceChart/>", ChartPartKind::Bar},
      {"", ChartPartKind::Bar},
  };
  for (const auto& [plot, kind] : cases) EXPECT_EQ(parse_ok(chart_xml(plot)).kind, kind) << plot;
}

TEST(ChartPartParser, GroupsAxesAndTextSizes) {
  // The bars use axes 1 and 2 and the line uses 3 and 4. These differing ids are what separates
  // the two groups.
  const auto model = parse_ok(chart_xml(
      "<c:barChart><c:barDir val=\"bar\"/><c:ser><c:idx val=\"0\"/></c:ser><c:axId val=\"1\"/>"
      "<c:axId val=\"2\"/></c:barChart><c:lineChart><c:ser><c:idx val=\"1\"/></c:ser><c:axId val=\"3\"/>"
      "<c:axId val=\"4\"/></c:lineChart><c:catAx><c:scaling><c:orientation val=\"maxMin\"/></c:scaling>"
      "<c:txPr><a:p><a:pPr><a:defRPr sz=\"1200\"/></a:pPr></a:p></c:txPr></c:catAx>",
      "<c:title><c:tx><c:rich><a:p><a:r><a:rPr sz=\"1800\"/><a:t>T</a:t></a:r></a:p></c:rich></c:tx></c:title>"));
  EXPECT_EQ(model.kind, ChartPartKind::Combo);
  ASSERT_EQ(model.groups.size(), 2u);
  // The direction value bar means bars lying on their side.
  EXPECT_TRUE(model.groups[0].horizontal);
  EXPECT_FALSE(model.groups[0].secondary);
  // The second group shares no axis with the first and therefore goes on the secondary axes.
  EXPECT_TRUE(model.groups[1].secondary);
  ASSERT_EQ(model.series.size(), 2u);
  // A series refers to its group by position in model.groups, so the order of that vector must not
  // change after parsing.
  EXPECT_EQ(model.series[1].group, 1u);
  EXPECT_TRUE(model.categories_reversed);
  // The sz attribute counts hundredths of a point: 1800 is 18 and 1200 is 12.
  EXPECT_EQ(model.text_sizes.title, 18.0);
  EXPECT_EQ(model.text_sizes.category, 12.0);
  // No value axis is given, so its size stays unset and is not filled from the title or the
  // category axis.
  EXPECT_FALSE(model.text_sizes.value.has_value());
}

TEST(ChartPartParser, SeriesCachesTitleAndSettings) {
  // The points come out of order, one has no index, and several hold text that is no usable
  // number. One chart thus covers how slots are placed and which of them stay empty.
  const auto xml = chart_xml(
      "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"percentStacked\"/><c:ser>"
      "<c:tx><c:strRef><c:strCache><c:pt idx=\"0\"><c:v>North</c:v></c:pt></c:strCache></c:strRef></c:tx>"
      "<c:cat><c:strRef><c:strCache><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>A&amp;B</c:v></c:pt>"
      "<c:pt idx=\"2\"><c:v>C</c:v></c:pt></c:strCache></c:strRef></c:cat>" +
          num_cache("<c:pt idx=\"5\"><c:v> 3 </c:v></c:pt><c:pt><c:v>4</c:v></c:pt><c:pt idx=\"1\"><c:v>x</c:v></c:pt>"
                    "<c:pt idx=\"0\"><c:v>1e999</c:v></c:pt><c:pt idx=\"2\"><c:v><![CDATA[7]]></c:v></c:pt>") +
          "</c:ser></c:barChart>"
          "<c:valAx><c:title><c:tx><c:rich><a:p><a:r><a:t>USD</a:t></a:r></a:p></c:rich></c:tx></c:title></c:valAx>",
      "<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>"
      "<c:legend><c:legendPos val=\"r\"/></c:legend>");
  const auto model = parse_ok(xml);
  // The value axis's title is its own, not part of the chart's.
  EXPECT_EQ(model.title, "Sales");
  EXPECT_EQ(model.vertical_axis_title, "USD");
  EXPECT_TRUE(model.horizontal);
  EXPECT_TRUE(model.legend);
  EXPECT_EQ(model.grouping, ChartGrouping::PercentStacked);
  ASSERT_EQ(model.series.size(), 1u);
  const auto& s = model.series[0];
  EXPECT_EQ(s.name, "North");
  // The point count of 3 sets the length. Index 1 never appears and remains an empty slot, so C
  // keeps its position under the third value.
  ASSERT_EQ(s.categories.size(), 3u);
  EXPECT_EQ(s.categories[0], "A&B");
  EXPECT_FALSE(s.categories[1]);
  EXPECT_EQ(s.categories[2], "C");
  ASSERT_EQ(s.values.size(), 7u);                                // idx 5, then the automatic index 6
  for (int i : {0, 1, 2, 3, 4}) EXPECT_FALSE(s.values[i]) << i;  // inf, text, CDATA and untouched slots
  // The blanks around the 3 are skipped when the number is read.
  EXPECT_EQ(s.values[5], 3.0);
  EXPECT_EQ(s.values[6], 4.0);
}

TEST(ChartPartParser, LegendDeleteHoleSizeAndScatterStyle) {
  // The delete element counts by where it stands. The one inside the legend hides it; the one in
  // the plot area has no say.
  auto model = parse_ok(chart_xml("<c:doughnutChart><c:holeSize val=\"50\"/></c:doughnutChart><c:delete val=\"1\"/>",
                                  "<c:legend><c:delete val=\"1\"/></c:legend>"));
  EXPECT_FALSE(model.legend);
  EXPECT_EQ(model.inner_percent, 50);
  // Sizes outside the accepted range are dropped and not clamped, so inner_percent stays empty and
  // the renderer uses its own default.
  for (const char* size : {"5", "95", "+300"}) {
    EXPECT_FALSE(
        parse_ok(chart_xml(std::string("<c:doughnutChart><c:holeSize val=\"") + size + "\"/></c:doughnutChart>"))
            .inner_percent)
        << size;
  }
  // Here the delete element stands outside the legend, which must stay visible.
  EXPECT_TRUE(parse_ok(chart_xml("<c:barChart/><c:delete val=\"1\"/>", "<c:legend/>")).legend);
  EXPECT_EQ(
      parse_ok(chart_xml("<c:scatterChart><c:scatterStyle val=\"smoothMarker\"/></c:scatterChart>")).scatter_style,
      ScatterStyle::SmoothMarker);
  // Only some styles have a value of their own; lineMarker falls under Other.
  EXPECT_EQ(parse_ok(chart_xml("<c:scatterChart><c:scatterStyle val=\"lineMarker\"/></c:scatterChart>")).scatter_style,
            ScatterStyle::Other);
}

TEST(ChartPartParser, SeriesNameFromDataLabelsAndScatterLists) {
  // The series has no tx of its own, so its name comes from the text of a data label. The first
  // text run is empty and must not settle the name before Label is read.
  const auto model = parse_ok(chart_xml(
      "<c:scatterChart><c:ser><c:dLbls><c:dLbl><c:tx><c:rich><a:p><a:r><a:t></a:t><a:t>Label</a:t></a:r></a:p>"
      "</c:rich></c:tx></c:dLbl></c:dLbls><c:xVal><c:numRef><c:numCache><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
      "</c:numCache></c:numRef></c:xVal><c:yVal><c:numRef><c:numCache><c:pt idx=\"0\"><c:v>2</c:v></c:pt>"
      "</c:numCache></c:numRef></c:yVal></c:ser></c:scatterChart>"));
  ASSERT_EQ(model.series.size(), 1u);
  EXPECT_EQ(model.series[0].name, "Label");
  // The xVal and yVal caches go to separate lists, x_values and values, paired by index.
  EXPECT_EQ(model.series[0].x_values, std::vector<std::optional<double>>{1.0});
  EXPECT_EQ(model.series[0].values, std::vector<std::optional<double>>{2.0});
  // A series still open at the end of input is dropped.
  EXPECT_TRUE(parse_ok("<c:chartSpace><c:barChart><c:ser><c:val>").series.empty());
}

TEST(ChartPartParser, LimitsAndMalformedInput) {
  // The message is the expected beginning, not the whole text, since some errors end with details
  // from the parser.
  struct Case {
    std::string xml;
    std::uint64_t events;
    ErrorKind kind;
    std::string message;
  };
  // Never closed, so the XML around it does not balance. The errors expected below must be raised
  // while the points are read, before the first mismatched end tag.
  const std::string ser = "<c:barChart><c:ser>";
  // Index 100 and count 51 are refused against an event limit of 50, so a short file cannot ask
  // for huge arrays. A count of 2000000 passes a limit of 3000000 events and then meets the
  // separate cap of 1000000 slots. In the last case any message will do and only the error kind is
  // checked.
  const Case cases[] = {
      {chart_xml(""), 0, ErrorKind::LimitExceeded, "chart XML exceeds 0 events"},
      {chart_xml(""), 5, ErrorKind::LimitExceeded, "chart XML exceeds 5 events"},
      {chart_xml(ser + num_cache("<c:pt idx=\"100\"/>")), 50, ErrorKind::LimitExceeded,
       "chart point index 100 exceeds chart event limit 50"},
      {chart_xml(ser + num_cache("<c:ptCount val=\"51\"/>")), 50, ErrorKind::LimitExceeded,
       "chart point count 51 exceeds chart event limit 50"},
      {chart_xml(ser + num_cache("<c:ptCount val=\"2000000\"/>")), 3000000, ErrorKind::LimitExceeded,
       "chart cache arrays exceed 1000000 slots"},
      {chart_xml(ser + num_cache("<c:pt idx=\"0\"><c:v>&bogus;</c:v></c:pt>")), kEvents, ErrorKind::InvalidInput,
       "invalid XML reference in chart text: "},
      {chart_xml(ser + num_cache("<c:pt idx=\"0\"><c:v>\xff</c:v></c:pt>")), kEvents, ErrorKind::InvalidInput,
       "invalid chart text: "},
      {"<c:chartSpace><c:chart></c:plotArea></c:chartSpace>", kEvents, ErrorKind::Xml, ""},
  };
  for (const auto& c : cases) {
    auto result = parse_chart_part(c.xml, c.events);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().kind, c.kind) << c.message;
    // Cuts the actual message to the expected length, so an empty expectation matches anything.
    EXPECT_EQ(result.error().message.substr(0, c.message.size()), c.message);
  }
}

// Finds a path by its id and returns null if there is none. The pointer leads into the vector, so
// it must be fetched again after nodes is assigned a new rendering, as the tests below do.
const PathNode* path_by_id(const std::vector<Node>& nodes, const std::string& id) {
  for (const auto& node : nodes) {
    if (const auto* p = std::get_if<PathNode>(&node.v); p && p->id == id) return p;
  }
  return nullptr;
}

// Does the same for text nodes. A path with the same id is passed over, because the node's type is
// checked first.
const TextNode* text_by_id(const std::vector<Node>& nodes, const std::string& id) {
  for (const auto& node : nodes) {
    if (const auto* t = std::get_if<TextNode>(&node.v); t && t->id == id) return t;
  }
  return nullptr;
}

// Fills in only values and name. With categories, colours and references left at their defaults,
// the renderer has to supply its own.
ChartPartSeries series_of(std::vector<std::optional<double>> values, std::string name = "") {
  ChartPartSeries s;
  s.name = std::move(name);
  s.values = std::move(values);
  return s;
}

// The legend and the series are set to prove that neither is drawn for an unsupported chart.
TEST(ChartPartRender, UnsupportedGivesTitleAndPlaceholderOnly) {
  ChartPartModel model;
  model.kind = ChartPartKind::Unsupported;
  model.title = "T";
  model.legend = true;
  model.series.push_back(series_of({1.0}));
  const auto nodes = render_chart_part(model, "c", 0, 0, 400, 300);
  // The chart area's white box, the title and the placeholder.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(std::get<PathNode>(nodes[0].v).meta.kind, "chart-background");
  EXPECT_EQ(std::get<TextNode>(nodes[2].v).runs[0].text, "This chart type is not supported");
}

TEST(ChartPartRender, ClusteredBarGeometry) {
  // W = 448 - 48 = 400: band 100, slot 25, bar width 22.5.
  ChartPartModel model;
  // Three series of four points give four bands with three bars in each, and a highest value of 4.
  for (int s = 0; s < 3; ++s) model.series.push_back(series_of({1.0, 2.0, 3.0, 4.0}));
  // A blank category and a missing one both go without a label, and neither shifts the labels
  // after them.
  model.series[0].categories = {"a", " ", std::nullopt, "d"};
  const auto nodes = render_chart_part(model, "p", 0, 0, 448, 236);
  // The id gives the series, then the point: the second series at its third value, 3. Band 2
  // starts at 200, the bars begin 12.5 into it and the second one lies a slot further: 200 + 12.5
  // + 25 = 237.5.
  const auto* bar = path_by_id(nodes, "p-bar-1-2");
  ASSERT_TRUE(bar);
  // L = 36, so x = 36 + 237.5; H = 200, B = 208, height = 3/4 * 200.
  EXPECT_EQ(bar->d, "M 273.5 58 H 296 V 208 H 273.5 Z");
  // Bars take their colour from the position of their series, here the second in the palette.
  EXPECT_EQ(std::get<PaintSolid>(bar->fill).color, "#ED7D31");
  EXPECT_EQ(path_by_id(nodes, "p-axes")->d, "M 36 8 V 208 H 436");
  ASSERT_TRUE(text_by_id(nodes, "p-category-0"));
  // The label is centred in the first band: 36 + 100 / 2 = 86.
  EXPECT_EQ(text_by_id(nodes, "p-category-0")->x, 86);
  EXPECT_FALSE(text_by_id(nodes, "p-category-1"));
  EXPECT_FALSE(text_by_id(nodes, "p-category-2"));
}

// Stacked series share one slot of 75 in the band of 100, beginning 12.5 in. The bar is 0.9 * 75 =
// 67.5 wide, so both run from 36 + 12.5 = 48.5 to 116.
TEST(ChartPartRender, StackedBarWithNegativeValue) {
  ChartPartModel model;
  model.grouping = ChartGrouping::Stacked;
  model.series.push_back(series_of({2.0}));
  model.series.push_back(series_of({-1.0}));
  const auto nodes = render_chart_part(model, "p", 0, 0, 148, 336);
  // W = 100, H = 300, B = 308; range -1..2, zero at 308 - 100 = 208.
  EXPECT_EQ(path_by_id(nodes, "p-axes")->d, "M 36 8 V 308 M 36 208 H 136");
  // The scale is 300 / 3 = 100 for each unit, so the value 2 reaches from 208 up to 8.
  EXPECT_EQ(path_by_id(nodes, "p-bar-0-0")->d, "M 48.5 8 H 116 V 208 H 48.5 Z");
  // Negative values stack downward from zero, apart from the positive ones, and this bar ends at
  // the bottom edge.
  EXPECT_EQ(path_by_id(nodes, "p-bar-1-0")->d, "M 48.5 208 H 116 V 308 H 48.5 Z");
}

TEST(ChartPartRender, PieSlicesAndDoughnutHole) {
  ChartPartModel model;
  model.kind = ChartPartKind::Pie;
  // The missing value counts as nothing in the total of 4, leaving a quarter and three quarters.
  model.series.push_back(series_of({1.0, std::nullopt, 3.0}));
  // W = H = 200, centre (136, 108), r = 90.
  auto nodes = render_chart_part(model, "p", 0, 0, 248, 236);
  // Slices start at the top and run clockwise, so the first quarter ends at the right, at 136 + 90
  // = 226.
  EXPECT_EQ(path_by_id(nodes, "p-slice-0")->d, "M 136 108 L 136 18 A 90 90 0 0 1 226 108 Z");
  EXPECT_FALSE(path_by_id(nodes, "p-slice-1"));
  // Three quarters is more than half a turn, so the large-arc flag must be 1; with 0 the arc would
  // take the short way round.
  EXPECT_EQ(path_by_id(nodes, "p-slice-2")->d, "M 136 108 L 226 108 A 90 90 0 1 1 136 18 Z");
  // The colour follows the index of the point. The skipped slice still uses up the second colour,
  // which keeps slices and legend in step.
  EXPECT_EQ(std::get<PaintSolid>(path_by_id(nodes, "p-slice-2")->fill).color, "#A5A5A5");
  model.kind = ChartPartKind::Doughnut;
  nodes = render_chart_part(model, "p", 0, 0, 248, 236);
  // Without inner_percent the hole takes three quarters of the radius, 0.75 * 90 = 67.5. It is
  // drawn as two half circles, since a single arc cannot end where it starts.
  EXPECT_EQ(path_by_id(nodes, "p-doughnut-hole")->d,
            "M 68.5 108 A 67.5 67.5 0 1 0 203.5 108 A 67.5 67.5 0 1 0 68.5 108 Z");
  // Neither value is positive, so there is no total to share out. The slices and the hole are left
  // out, but the legend still lists both categories.
  model.series[0].values = {0.0, -2.0};
  model.series[0].categories = {"x", "y"};
  model.legend = true;
  nodes = render_chart_part(model, "p", 0, 0, 248, 236);
  EXPECT_FALSE(path_by_id(nodes, "p-doughnut-hole"));
  EXPECT_FALSE(path_by_id(nodes, "p-slice-0"));
  EXPECT_TRUE(text_by_id(nodes, "p-legend-label-1"));
}

// Three points spread over a width of 100 lie at 36, 86 and 136. The one at 86 is missing, and the
// next starts with a move so that no line bridges the gap.
TEST(ChartPartRender, LineGapsStartNewSubpaths) {
  ChartPartModel model;
  model.kind = ChartPartKind::Line;
  model.series.push_back(series_of({1.0, std::nullopt, 3.0}));
  const auto nodes = render_chart_part(model, "p", 0, 0, 148, 336);
  // 0 maps to B = 308; 3 to T = 8.
  EXPECT_EQ(path_by_id(nodes, "p-line-0")->d, "M 36 208 M 136 8 ");
  EXPECT_EQ(path_by_id(nodes, "p-axes")->d, "M 36 8 V 308 H 136");
}

// With a single point, both ranges have zero width and cannot be scaled. The point goes to the
// middle of the plot, at x = 36 + 50 = 86 and y = 8 + 150 = 158, and its circle of radius 2 spans
// 84 to 88.
TEST(ChartPartRender, ScatterSharedXIsCentredAndMarkerStyle) {
  ChartPartModel model;
  model.kind = ChartPartKind::Scatter;
  model.scatter_style = ScatterStyle::Marker;
  auto s = series_of({5.0});
  s.x_values = {2.0};
  model.series.push_back(s);
  const auto nodes = render_chart_part(model, "p", 0, 0, 148, 336);
  // The marker style shows points only, so no connecting line may appear.
  EXPECT_FALSE(path_by_id(nodes, "p-scatter-line-0"));
  EXPECT_EQ(path_by_id(nodes, "p-scatter-point-0-0")->d, "M 84 158 A 2 2 0 1 0 88 158 A 2 2 0 1 0 84 158 Z");
}

TEST(ChartPartRender, LegendRowsOverflowAndLabels) {
  ChartPartModel model;
  model.legend = true;
  // The first name is blank and the others are longer than a legend row can hold.
  for (int i = 0; i < 20; ++i) model.series.push_back(series_of({1.0}, i == 0 ? " " : std::string(50, 'n')));
  // Legend width 100 (0.28 * 400 clamped); H = 128 - 8 - 28 = 92 -> 8 rows.
  auto nodes = render_chart_part(model, "p", 0, 0, 400, 128);
  // A blank name is replaced by a number counted from 1, while the ids count from 0.
  EXPECT_EQ(text_by_id(nodes, "p-legend-label-0")->runs[0].text, "Series 1");
  // Long names are cut to 20 characters, with the ellipsis added after them.
  EXPECT_EQ(text_by_id(nodes, "p-legend-label-1")->runs[0].text, std::string(20, 'n') + "\u2026");
  EXPECT_TRUE(text_by_id(nodes, "p-legend-label-7"));
  EXPECT_FALSE(text_by_id(nodes, "p-legend-label-8"));
  // Twenty series less the eight rows shown leaves 12.
  EXPECT_EQ(text_by_id(nodes, "p-legend-overflow")->runs[0].text, "+ 12 more");
  // 25 categories: no category labels.
  model.series[0].values.assign(25, 1.0);
  model.series[0].categories.assign(25, std::string("c"));
  nodes = render_chart_part(model, "p", 0, 0, 400, 128);
  EXPECT_FALSE(text_by_id(nodes, "p-category-0"));
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

// Percent stacking divides each value by the total at its index: 1 / 4 and 3 / 4. The first bar is
// 0.25 * 300 = 75 high, from 308 up to 233, and the second fills the rest up to 8.
TEST(ChartPartRender, PercentStackedBarsAndStackedAreas) {
  ChartPartModel model;
  model.grouping = ChartGrouping::PercentStacked;
  model.series.push_back(series_of({1.0}));
  model.series.push_back(series_of({3.0}));
  // W = 100, H = 300, B = 308; range 0..1: the second bar runs from 0.25 to 1.
  auto nodes = render_chart_part(model, "p", 0, 0, 148, 336);
  EXPECT_EQ(path_by_id(nodes, "p-bar-0-0")->d, "M 48.5 233 H 116 V 308 H 48.5 Z");
  EXPECT_EQ(path_by_id(nodes, "p-bar-1-0")->d, "M 48.5 8 H 116 V 233 H 48.5 Z");
  model.kind = ChartPartKind::Area;
  model.grouping = ChartGrouping::Stacked;
  model.series[0].values = {1.0, 2.0};
  // The second series has no value at index 1, so its area covers index 0 alone.
  model.series[1].values = {2.0, std::nullopt};
  // Range 0..3 (index 0 stacks 1 + 2); the second series sits on the first.
  nodes = render_chart_part(model, "p", 0, 0, 148, 336);
  // The outline runs along the values from left to right and returns along the base. With 100 for
  // each unit, 1 lies at 208 and 2 at 108.
  EXPECT_EQ(path_by_id(nodes, "p-area-0")->d, "M 36 208 L 136 108 L 136 308 L 36 308 Z ");
  // At index 0 the stack reaches 1 + 2 = 3, which is y = 8, and the path comes down to 208, the
  // top of the first series, not to the axis.
  EXPECT_EQ(path_by_id(nodes, "p-area-1")->d, "M 36 8 L 36 208 Z ");
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

// Only a series' own shape properties colour it; references, markers, data labels and the
// chart area come from their own elements.
TEST(ChartPartParser, SeriesSettingsFromTheirOwnElements) {
  // The marker and the single data point carry fills of their own, green and blue, and the point
  // has its own idx as well. If either were taken for the series, the fill below would no longer
  // be red.
  const std::string ser =
      "<c:ser><c:idx val=\"0\"/><c:tx><c:strRef><c:f>S!$A$1</c:f></c:strRef></c:tx>"
      "<c:spPr><a:solidFill><a:srgbClr val=\"ff0000\"/></a:solidFill><a:ln><a:solidFill><a:schemeClr val=\"accent6\"/>"
      "</a:solidFill></a:ln></c:spPr><c:marker><c:symbol val=\"diamond\"/><c:spPr><a:solidFill><a:srgbClr "
      "val=\"00FF00\"/></a:solidFill></c:spPr></c:marker>"
      "<c:dPt><c:idx val=\"1\"/><c:spPr><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></c:spPr></c:dPt>"
      "<c:cat><c:strRef><c:f>S!$A$2:$A$3</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>S!$B$2:$B$3</c:f></c:numRef>"
      "</c:val></c:ser>";
  // The data labels and the marker switch stand after the series, directly in the line chart, and
  // the noFill belongs to the whole chart space. Their position decides whose settings they are.
  const std::string xml = "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"urn:c\" xmlns:a=\"urn:a\"><c:chart>"
                          "<c:plotArea><c:lineChart>" + ser + "<c:dLbls><c:showVal val=\"1\"/></c:dLbls>"
                          "<c:marker val=\"1\"/></c:lineChart><c:valAx><c:majorGridlines/></c:valAx></c:plotArea>"
                          "</c:chart><c:spPr><a:noFill/></c:spPr></c:chartSpace>";
  const ChartPartModel model = parse_ok(xml);
  ASSERT_EQ(model.series.size(), 1u);
  const ChartPartSeries& s = model.series[0];
  // The series' own fill, with the # added and the digits in upper case.
  EXPECT_EQ(s.fill_color, std::optional<std::string>("#FF0000"));
  // No theme is passed in, so the scheme name accent6 resolves to a built-in colour.
  EXPECT_EQ(s.line_color, std::optional<std::string>("#70AD47"));
  EXPECT_EQ(s.marker, "diamond");
  EXPECT_EQ(s.name_ref, "S!$A$1");
  EXPECT_EQ(s.category_ref, "S!$A$2:$A$3");
  EXPECT_EQ(s.value_ref, "S!$B$2:$B$3");
  // The series holds references without cached points. The references are kept for lookup
  // elsewhere and the values stay empty.
  EXPECT_TRUE(s.values.empty());
  // Labels switched on for the chart type set the flag of the model and leave the series' own
  // unset.
  EXPECT_FALSE(s.data_labels);
  EXPECT_TRUE(model.data_labels);
  EXPECT_TRUE(model.line_markers);
  EXPECT_TRUE(model.value_gridlines);
  // The noFill of the chart space turns off the background, which the renderer otherwise draws as
  // a white box.
  EXPECT_FALSE(model.background);
}

}  // namespace
}  // namespace lq
