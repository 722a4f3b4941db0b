// The map renderer and the readers on what the Python tests cannot reach: the arguments other
// readers pass (format ids with capitals, the planar label, notices handed in), sink errors,
// and the grid messages that detection never lets through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "geospatial/esri_grid.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/topojson.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace {

using testing::CapturingSink;

// The ring has three corners and repeats the first to close, which makes 4 positions; with the
// point there are 5. The page description checked below depends on these totals: 2 features, 2
// geometries, 5 positions.
GeoJsonValue square_and_point() {
  std::vector<GeoJsonValue> ring;
  // Only the first element names std::pair; the braces after it take their type from that one, so
  // it has to stay first and typed.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 0.0}})
    ring.push_back(geojson_position(x, y));
  // Polygon coordinates are an array of rings, one level deeper than a line's, so even a single
  // ring needs this wrapper. Each vector is moved into its array and must not be read afterwards.
  std::vector<GeoJsonValue> rings;
  rings.push_back(geojson_array(std::move(ring)));
  std::vector<GeoJsonValue> features;
  features.push_back(geojson_feature(geojson_geometry("Polygon", geojson_array(std::move(rings)))));
  features.push_back(geojson_feature(geojson_geometry("Point", geojson_position(5, 5))));
  return geojson_feature_collection(std::move(features));
}

// Both steps throw instead of giving a wrong node: at() on an index past the end, std::get on a
// node that is not a path. The reference points into the page, so the sink holding that page must
// outlive it.
const PathNode& path_at(const Page& page, std::size_t i) { return std::get<PathNode>(page.nodes.at(i).v); }

TEST(MapRender, FormatIdIsLowerCasedForNodesOnly) {
  CapturingSink sink;
  // The id and the kind label are both "GeoJSON" here. The page's source format must keep the
  // capitals, while the node ids and the metadata taken from the id must not.
  auto result = render_geojson_map(square_and_point(), "GeoJSON", "T", "GeoJSON", {}, sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // An ASSERT, because the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(sink.pages.size(), 1u);
  const Page& page = sink.pages[0];
  EXPECT_EQ(page.source_format, "GeoJSON");
  EXPECT_EQ(page.number, 1u);
  // There is one node for polygons and one for points, with the polygons first; the indexes below
  // rely on that order.
  ASSERT_EQ(page.nodes.size(), 2u);
  EXPECT_EQ(path_at(page, 0).id, "geojson-polygons");
  EXPECT_EQ(path_at(page, 0).meta.kind, "geojson-polygon");
  EXPECT_EQ(path_at(page, 0).meta.semantic_role, "geojson:polygon");
  EXPECT_EQ(path_at(page, 1).id, "geojson-points");
  for (const Node& n : page.nodes) EXPECT_EQ(std::get<PathNode>(n.v).stroke.miter_limit, 4);
  EXPECT_EQ(page.description, "T map with 2 features, 2 geometries, and 5 positions");
}

TEST(MapRender, PlanarLabelReplacesTheProjectionNotice) {
  CapturingSink sink;
  // The id is an ordinary one and the label is what asks for planar treatment.
  auto result = render_geojson_map(square_and_point(), "opendrive", "Roads", "OpenDRIVE local metres", {}, sink);
  ASSERT_TRUE(result.ok());
  // The whole list is compared, so a Web Mercator notice left beside the planar one would fail the
  // test as well.
  EXPECT_EQ(*result,
            (Warnings{"OpenDRIVE local metre coordinates are normalized for a planar preview; Web Mercator and "
                      "geographic CRS transforms are not applied"}));
}

// Local metres are drawn unprojected: a line 80 units tall and 1 wide keeps that ratio on
// the page, where Web Mercator would stretch its top. Latitudes past the Mercator clamp give
// no clamp notice.
TEST(MapRender, PlanarLabelDrawsThroughTheIdentityFrame) {
  // The top lies at 88, beyond the roughly 85.05 degrees where Web Mercator is cut off, so any
  // projection or clamping would move the last point and change the path.
  std::vector<GeoJsonValue> line;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 88.0}}) line.push_back(geojson_position(x, y));
  std::vector<GeoJsonValue> features;
  features.push_back(geojson_feature(geojson_geometry("LineString", geojson_array(std::move(line)))));
  CapturingSink sink;
  auto result = render_geojson_map(geojson_feature_collection(std::move(features)), "opendrive", "Roads",
                                   "OpenDRIVE local metres", {}, sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The planar notice is the one expected; a clamp notice would make it two.
  EXPECT_EQ(result->size(), 1u);
  // Scale min(1120 / 1, 720 / 88); the line is centred across and fills the frame's height.
  const double s = 720.0 / 88;
  // The height decides the scale, since 720 / 88 is about 8.182 and 1120 / 1 is far larger. Half
  // the drawn width is then 4.091, so x runs from 595.909 to 604.091 around 600. Page y grows
  // downwards: position 0 lands on 760 and 88 lands on 40. The trailing space is part of the path
  // text.
  char expected[160];
  std::snprintf(expected, sizeof expected, "M %.3f 760.000 L %.3f 760.000 L %.3f 40.000 ", 600 - s / 2, 600 + s / 2,
                600 + s / 2);
  EXPECT_EQ(path_at(sink.pages.at(0), 0).d, expected);
}

TEST(MapRender, NoticeHandedInAndAddedAgainIsOnThePageOnce) {
  CapturingSink sink;
  // This must equal the renderer's own KML notice character for character, or the two would not
  // count as duplicates.
  const std::string projection =
      "KML longitude/latitude is projected with Web Mercator; altitude and custom CRS transforms are not applied";
  auto result =
      render_geojson_map(square_and_point(), "kml", "KML Map Preview", "KML", {"reader notice", projection}, sink);
  ASSERT_TRUE(result.ok());
  // The returned warnings keep the duplicate: the two handed in come first, then the one the
  // renderer adds. Only the page's list is reduced to distinct texts, in order of first
  // appearance.
  EXPECT_EQ(*result, (Warnings{"reader notice", projection, projection}));
  EXPECT_EQ(sink.pages[0].warnings, (std::vector<std::string>{"reader notice", projection}));
}

TEST(MapRender, SinkErrorComesBackUnchanged) {
  // The error is made here and given to the sink, so the kind and message checked below can be
  // traced to it; a renderer that wrapped or reworded it would fail.
  CapturingSink sink(0, ConvertError::limit("page count exceeds 0"));
  auto result = render_geojson_map(square_and_point(), "wkt", "T", "WKT", {}, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(result.error().message, "page count exceeds 0");
}

TEST(MapRender, EmptyCollectionNamesTheKindLabel) {
  CapturingSink sink;
  // The id and label differ in case, which shows that the message uses the label. The failure must
  // come before any page reaches the sink.
  auto result = render_geojson_map(geojson_feature_collection({}), "gpx", "T", "GPX", {"dropped"}, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "GPX contains no renderable geometry positions");
  EXPECT_TRUE(sink.pages.empty());
}

TEST(MapModel, LongitudesAreNormalisedAsStated) {
  // Values outside the range move by whole turns: 190 - 360 is -170, and 540 comes to -180, not
  // 180. An input of exactly 180 is already in range and stays as it is, so both ends can occur in
  // the output.
  const std::pair<double, double> cases[] = {{190, -170},  {-190, 170}, {540, -180},
                                             {-540, -180}, {180, 180},  {-180, -180}};
  for (auto [in, out] : cases) {
    // A fresh accumulator for each case, since a mark left by an earlier longitude would hide a
    // missing or wrong one.
    MapAccumulator acc;
    auto p = read_geojson_position(geojson_position(in, 10), acc);
    ASSERT_TRUE(p.ok()) << in;
    // Exact comparison is sound because the inputs and results are whole numbers, which a double
    // holds exactly.
    EXPECT_EQ(p->lon, out) << in;
    EXPECT_EQ(acc.longitudes_normalised, std::fabs(in) > 180) << in;
  }
}

TEST(MapModel, PrescanCountsLiteralsAndSkipsStrings) {
  // Empty text has nothing unbalanced, so the prescan lets it pass.
  EXPECT_TRUE(prescan_geojson_text("").ok());
  EXPECT_TRUE(prescan_geojson_text("\"[[[\" ").ok());
  // The escaped quote must not end the key. If it did, the bracket after it would be counted as
  // closing an array that was never opened.
  EXPECT_TRUE(prescan_geojson_text("{\"a\\\"]\": [true, false, null, -1.5e3]}").ok());
  // Brackets of the two kinds are not matched against each other.
  EXPECT_TRUE(prescan_geojson_text("[}").ok());
  // The string runs to the end of the text, so the opening bracket is never closed and the failure
  // is reported as one of brackets.
  auto unterminated = prescan_geojson_text("[\"abc");
  ASSERT_FALSE(unterminated.ok());
  EXPECT_EQ(unterminated.error().message, "GeoJSON JSON brackets are unbalanced");
}

TEST(TopoJsonArcs, FractionalDeltaFailsWhenQuantized) {
  std::vector<GeoJsonValue> positions;
  positions.push_back(geojson_position(0, 0));
  positions.push_back(geojson_position(1.5, 0));
  const GeoJsonValue arc = geojson_array(std::move(positions));
  // One set of counters serves both decodes, and the total at the end depends on that.
  topojson::TopoCounters counters;
  topojson::TopoTransform quantized{true, 1, 1, 0, 0};
  // The arc number 3 is there to be seen in the message.
  auto bad = topojson::decode_topojson_arc(arc, 3, quantized, counters);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "invalid TopoJSON: quantized TopoJSON arc 3 coordinates must be integers");
  // 1.5 is held as a float even though it was built here; an unquantized arc takes it.
  auto plain = topojson::decode_topojson_arc(arc, 3, topojson::TopoTransform{}, counters);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->at(1).x, 1.5);
  // Two positions from each call: the failed decode has counted its pair too, the fractional one
  // included.
  EXPECT_EQ(counters.decoded_arc_positions, 4u);
}

// The sink is local and its pages are lost on return, so these tests can look only at the result.
ConvertResult grid_of(std::string_view text, std::uint64_t max_pages = 10) {
  ConvertOptions options;
  options.max_pages = max_pages;
  CapturingSink sink;
  return convert_esri_ascii_grid_text(text, options, sink);
}

TEST(EsriGrid, MessagesDetectionNeverLetsThrough) {
  // Several texts lack more than one key, so the order of the checks shows: with ncols alone, the
  // message names nrows and not the origin or cellsize. NCOLS after ncols is a repeat because keys
  // are compared without case. In the last text the header lines take 8 + 8 + 12 + 12 + 11 = 51
  // bytes, which puts the bad byte at offset 51.
  const std::pair<const char*, const char*> cases[] = {
      {"ncols 2\n", "ESRI ASCII Grid header is missing nrows"},
      {"nrows 2\n", "ESRI ASCII Grid header is missing ncols"},
      {"ncols 1\nnrows 1\ncellsize 1\n1\n", "ESRI ASCII Grid header is missing its lower-left origin"},
      {"ncols 1\nnrows 1\nyllcorner 0\ncellsize 1\n1\n",
       "ESRI ASCII Grid X/Y origin keys must use a matching corner or center pair"},
      {"ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\n1\n", "ESRI ASCII Grid header is missing cellsize"},
      {"ncols\n", "ESRI ASCII Grid header key 'ncols' has no value"},
      {"ncols 1\nNCOLS 1\n", "ESRI ASCII Grid header repeats 'ncols'"},
      {"ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n\xff\n",
       "ESRI ASCII Grid input must be ASCII/UTF-8: 1 byte at offset 51 forms no character"},
  };
  for (auto [text, message] : cases) {
    auto result = grid_of(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error().message, message) << text;
  }
}

TEST(EsriGrid, LineCountLimit) {
  std::string text = "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n";
  // The grid text already has 6 lines, so 5000002 more newlines bring it to exactly 5000008. Blank
  // lines after the data count towards the limit, but the final newline does not start another
  // line.
  text.append(5000008 - 6, '\n');
  auto at_limit = grid_of(text);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  // One newline more makes 5000009 lines, the smallest text that must fail.
  text.push_back('\n');
  auto over = grid_of(text);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "ESRI ASCII Grid line count exceeds 5000008");
}

// At most six decimals are kept, rounded, with trailing zeros and a bare point removed. A tiny
// negative value rounds to zero but keeps its sign. 500000.5 has seven significant digits, so a
// format limited to six significant digits would lose its half.
TEST(EsriGrid, NumbersOfLabelsAndDescriptions) {
  EXPECT_EQ(esri::format_grid_number(30), "30");
  EXPECT_EQ(esri::format_grid_number(0.5), "0.5");
  EXPECT_EQ(esri::format_grid_number(-12.3456789), "-12.345679");
  EXPECT_EQ(esri::format_grid_number(-0.0000001), "-0");
  EXPECT_EQ(esri::format_grid_number(500000.5), "500000.5");
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

// The grid's fast path for short decimals must give exactly what the full parser gives.
TEST(EsriGrid, CellNumbersMatchTheDecimalParser) {
  // The tokens include cases where a shortcut can go wrong: 15 digits against 16, and
  // 9007199254740993, which is 2^53 + 1 and has no exact double. Long runs of decimals need powers
  // of ten above 10^22, which a double cannot hold exactly either. Leading zeros, a missing side
  // of the point, and exponents are there for the syntax.
  const char* tokens[] = {"0",
                          "-0",
                          "+7",
                          "12.5",
                          "-12.345678",
                          "5.",
                          ".5",
                          "123456789012345",
                          "1234567890123456",
                          "0.1",
                          "0.30000000000000004",
                          "9007199254740993",
                          "1e3",
                          "-2.5E-3",
                          "0.0000000000000000000000001",
                          "99999.999999",
                          "000123.4500",
                          "26237.123456789012",
                          "-0.00000000000000000000000000123",
                          "123456789012345678901234567890.5"};
  for (const char* t : tokens) {
    auto fast = esri::read_grid_cell(t, 0);
    const std::optional<double> slow = xml::parse_decimal_f64(t);
    ASSERT_TRUE(fast.ok()) << t;
    ASSERT_TRUE(slow.has_value()) << t;
    // Negative zero compares equal to zero, so without this check a lost sign on "-0" would go
    // unnoticed.
    EXPECT_EQ(std::signbit(*fast), std::signbit(*slow)) << t;
    // Exact equality is intended: a difference in the last bit means the two parsers round
    // differently.
    EXPECT_EQ(*fast, *slow) << t;
  }
  for (const char* bad : {".", "-", "1.2.3", "1,5", "0x10", ""}) EXPECT_FALSE(esri::read_grid_cell(bad, 4).ok()) << bad;
}

}  // namespace
}  // namespace lq
