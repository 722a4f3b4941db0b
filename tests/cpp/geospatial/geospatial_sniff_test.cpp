// The content sniffers of the geospatial formats, each against heads that must match and
// near misses that must not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "geospatial/geospatial_sniff.hpp"

namespace lq {
namespace {

using test::repeat_text;

// A dBASE table header: version byte, header length and record length little-endian.
std::string dbf_header(std::uint8_t version, std::uint16_t header_length, std::uint16_t record_length,
                       std::size_t size = 32) {
  // The bytes not set below stay zero. The writes reach index 11, so size must be at least 12; the
  // 31-byte case is one byte short of the 32 the sniffer needs, yet still holds each field.
  std::string h(size, '\0');
  h[0] = static_cast<char>(version);
  // The same in each header, so no dbf case turns on it.
  h[1] = 124;
  // The low byte goes first: 8193 is 0x2001 and is stored as 01 20, and a record length of 4000 is
  // 0x0FA0, stored as A0 0F. Swapping the two halves would turn the valid rows into rejected ones.
  h[8] = static_cast<char>(header_length & 0xFF);
  h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length & 0xFF);
  h[11] = static_cast<char>(record_length >> 8);
  return h;
}

// An SQLite header with the given application id at offset 68.
std::string sqlite_header(std::string_view application_id, std::size_t size = 100) {
  // At least 16 bytes are needed to hold the signature; the callers ask for 71, 72 or 100.
  std::string h(size, '\0');
  // The explicit length keeps the terminating NUL: the text has 15 characters and the signature is
  // 16 bytes. Built without the length, the string would stop at the NUL, and replacing 16 bytes
  // by 15 would shift the rest of the header down by one.
  h.replace(0, 16, std::string("SQLite format 3\0", 16));
  // The id fills bytes 68 to 71, so a header must have 72 bytes to hold it. Without the guard the
  // 71-byte case would have its last 3 bytes replaced by 4 and grow to a complete 72-byte header.
  // An application id must be exactly 4 bytes long, or the header changes size.
  if (size >= 72) h.replace(68, 4, application_id);
  return h;
}

// The geometry matters: a first record holding only a type of Feature is expected to fail even
// when this complete one follows, so a sniffer may not skip ahead to a later record. The closing
// newline ends the record before the next separator.
const std::string kGeoJsonFeature = "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}\n";
// Declaring this namespace is not enough by itself. A gml:Curve root is refused, and so is a
// foreign Collection around a gml:FeatureCollection, while a wfs:FeatureCollection that declares
// it and holds a gml:featureMember is accepted.
const std::string kGml = "http://www.opengis.net/gml";
// This URI begins with the whole of kGml, but a plain prefix test on kGml would be wrong: the
// table expects gml/3.3 to be refused.
const std::string kGml32 = "http://www.opengis.net/gml/3.2";
// One accepted row spells this URI in capitals, so the sniffer has to compare it without regard to
// case. The three refused rows each take away one condition: the geometry marker, the namespace
// declaration, or a suitable root (html instead of a feed).
const std::string kGeoRss = "http://www.georss.org/georss";

// The table is built on the first call, which comes from a running test, so the namespace strings
// it joins are already initialised. Each row gives a label, the sniffer, the head and the expected
// answer.
const std::vector<test::SniffCase>& cases() {
  static const std::vector<test::SniffCase> table = {
      // dBASE III: version, header length 32k + 1 in 65..8193, record length 1..4000.
      {"dbf", sniff_dbf, dbf_header(0x03, 65, 11), true},
      {"dbf", sniff_dbf, dbf_header(0x83, 8193, 4000), true},
      {"dbf", sniff_dbf, dbf_header(0x03, 97, 1, 4096), true},
      {"dbf", sniff_dbf, dbf_header(0x03, 65, 11, 31), false},
      {"dbf", sniff_dbf, dbf_header(0x04, 65, 11), false},
      {"dbf", sniff_dbf, dbf_header(0x03, 33, 11), false},
      {"dbf", sniff_dbf, dbf_header(0x03, 8225, 11), false},
      {"dbf", sniff_dbf, dbf_header(0x03, 66, 11), false},
      {"dbf", sniff_dbf, dbf_header(0x03, 65, 0), false},
      {"dbf", sniff_dbf, dbf_header(0x03, 65, 4001), false},
      {"dbf", sniff_dbf, "", false},

      // ESRI ASCII grid: the five required keys among the first eight lines.
      {"esri", sniff_esri_ascii_grid,
       "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n1 2 3 4\n", true},
      {"esri", sniff_esri_ascii_grid, "NCOLS 4\r\nNROWS 3\r\nXLLCENTER 0\r\nYLLCORNER 0\r\nCELLSIZE 1\r\n", true},
      {"esri", sniff_esri_ascii_grid, "\xEF\xBB\xBFncols 4\n\nnrows 3\n  \nxllcenter 0\nyllcenter 0\ncellsize 1\n",
       true},
      {"esri", sniff_esri_ascii_grid, "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\n1 2 3 4\ncellsize 10\n", false},
      {"esri", sniff_esri_ascii_grid, "ncols 4\nnrows 3\nyllcorner 0\ncellsize 10\n", false},
      {"esri", sniff_esri_ascii_grid, "ncols 4\nnrows 3\nxllcorner 0\ncellsize 10\n", false},
      {"esri", sniff_esri_ascii_grid, "\n\n\n\nncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n", false},
      {"esri", sniff_esri_ascii_grid, "\n\n\nncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n", true},
      {"esri", sniff_esri_ascii_grid, "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1 \xC3", false},
      {"esri", sniff_esri_ascii_grid, "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n\xFF", false},

      // GeoJSON text sequences: a record separator, then GeoJSON up to the next one.
      {"geojsonseq", sniff_geojsonseq, "\x1E" + kGeoJsonFeature + "\x1E" + kGeoJsonFeature, true},
      {"geojsonseq", sniff_geojsonseq, "\x1E" + kGeoJsonFeature, true},
      {"geojsonseq", sniff_geojsonseq, kGeoJsonFeature, false},
      {"geojsonseq", sniff_geojsonseq, "\x1E{\"type\":\"Feature\"}\n\x1E" + kGeoJsonFeature, false},
      {"geojsonseq", sniff_geojsonseq, "\x1E", false},
      {"geojsonseq", sniff_geojsonseq, "", false},

      // GeoPackage: the SQLite signature and a GeoPackage application id.
      {"geopackage", sniff_geopackage, sqlite_header("GPKG"), true},
      {"geopackage", sniff_geopackage, sqlite_header("GP10", 72), true},
      {"geopackage", sniff_geopackage, sqlite_header("GP11"), true},
      {"geopackage", sniff_geopackage, sqlite_header("GPKG", 71), false},
      {"geopackage", sniff_geopackage, sqlite_header("GP12"), false},
      {"geopackage", sniff_geopackage, sqlite_header(std::string(4, '\0')), false},
      {"geopackage", sniff_geopackage, "SQLite format 3 " + sqlite_header("GPKG").substr(16), false},

      // GeoRSS: the namespace, a geometry marker and a feed or geometry root.
      {"georss", sniff_georss,
       "<rss xmlns:georss=\"" + kGeoRss + "\"><channel><item><georss:point>1 2</georss:point></item></channel></rss>",
       true},
      {"georss", sniff_georss,
       "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:georss=\"HTTP://WWW.GEORSS.ORG/GEORSS\">"
       "<entry><georss:polygon>1 2 3 4 1 2</georss:polygon></entry></feed>",
       true},
      {"georss", sniff_georss, "<georss:box xmlns:georss=\"" + kGeoRss + "\">1 2 3 4</georss:box>", true},
      {"georss", sniff_georss,
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:georss=\"" + kGeoRss +
           "\"><item><georss:line>1 2 3 4</georss:line></item></rdf:RDF>",
       true},
      {"georss", sniff_georss,
       "<rss xmlns:georss=\"" + kGeoRss + "\"><channel><item><title>x</title></item></channel></rss>", false},
      {"georss", sniff_georss, "<rss><channel><item><georss:point>1 2</georss:point></item></channel></rss>", false},
      {"georss", sniff_georss, "<html xmlns:georss=\"" + kGeoRss + "\"><georss:point>1 2</georss:point></html>", false},

      // GML: a GML geometry or collection root, or a foreign collection holding GML.
      {"gml", sniff_gml, "<gml:Point xmlns:gml=\"" + kGml + "\"><gml:pos>1 2</gml:pos></gml:Point>", true},
      {"gml", sniff_gml, "<?xml version=\"1.0\"?>\n<MultiSurface xmlns=\"" + kGml32 + "\"/>", true},
      {"gml", sniff_gml, "<gml:FeatureCollection xmlns:gml=\"" + kGml32 + "\">", true},
      {"gml", sniff_gml,
       "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\" xmlns:gml=\"" + kGml +
           "\"><gml:featureMember/>",
       true},
      {"gml", sniff_gml, "<gml:Point xmlns:gml=\"http://www.opengis.net/gml/3.3\">", false},
      {"gml", sniff_gml, "<Point><pos>1 2</pos></Point>", false},
      {"gml", sniff_gml, "<gml:Curve xmlns:gml=\"" + kGml + "\">", false},
      {"gml", sniff_gml, "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\">", false},
      {"gml", sniff_gml, "<Collection xmlns:gml=\"" + kGml + "\"><gml:FeatureCollection/>", false},

      // OpenCRG: a "$CT", "$ROAD_CRG" or "$KD_" line among the first 64.
      {"opencrg", sniff_opencrg, "$CT\nroad\n$ROAD_CRG\nreference_line_start_u = 0\n", true},
      {"opencrg", sniff_opencrg, "  \t$KD_Definition\n", true},
      {"opencrg", sniff_opencrg, repeat_text("* comment\n", 63) + "$ROAD_CRG\n", true},
      {"opencrg", sniff_opencrg, repeat_text("* comment\n", 64) + "$ROAD_CRG\n", false},
      {"opencrg", sniff_opencrg, "$ct\n$road_crg\n", false},
      {"opencrg", sniff_opencrg, "x $CT\n", false},

      // TopoJSON: an object naming Topology, arcs and objects as quoted strings.
      {"topojson", sniff_topojson, "{\"type\":\"Topology\",\"objects\":{},\"arcs\":[]}", true},
      {"topojson", sniff_topojson, "\xEF\xBB\xBF \n{\"arcs\":[],\"type\":\"Topology\",\"objects\":{}}", true},
      {"topojson", sniff_topojson, "{\"type\":\"Topology\",\"objects\":{}}", false},
      // A head cut at the detection window before the objects that follow the arcs.
      {"topojson", sniff_topojson, "{\"type\":\"Topology\",\"arcs\":[[[0,0]" + std::string(4096 - 31, ' '), true},
      {"topojson", sniff_topojson, "{\"type\":\"Topology\",\"arcs\":[[[0,0]" + std::string(100, ' '), false},
      {"topojson", sniff_topojson, "{\"type\":Topology,\"objects\":{},\"arcs\":[]}", false},
      {"topojson", sniff_topojson, "[{\"type\":\"Topology\",\"objects\":{},\"arcs\":[]}]", false},

      // WKT: one of the seven geometry keywords, optionally behind an EWKT SRID.
      {"wkt", sniff_wkt, "  srid=4326;POINT(1 2)", true},
      {"wkt", sniff_wkt, "polygon((0 0,1 0,1 1,0 0))", true},
      {"wkt", sniff_wkt, "\xEF\xBB\xBFGeometryCollection (POINT (1 2))", true},
      {"wkt", sniff_wkt, "SRID=3857; MULTIPOINT EMPTY", true},
      {"wkt", sniff_wkt, "LINESTRING\n(1 2, 3 4)", true},
      {"wkt", sniff_wkt, "SRID 4326;POINT(1 2)", false},
      {"wkt", sniff_wkt, "POINTM(1 2 3)", false},
      {"wkt", sniff_wkt, "srid=4326 POINT(1 2)", false},
      {"wkt", sniff_wkt, "CIRCULARSTRING(1 2, 3 4, 5 6)", false},
      {"wkt", sniff_wkt, "(1 2)", false},
      {"wkt", sniff_wkt, "POINT(1 2) \xFF", false},
  };
  // The table is static, so the reference stays valid after the call.
  return table;
}

TEST(GeoSniff, CaseTable) {
  test::expect_sniff_cases(cases());
}

TEST(GeoSniff, EmptyHeadIsNeverRecognised) {
  // The list's element type is deduced from the function names, so the sniffers must all share one
  // signature or this does not compile. The list is kept by hand: a sniffer added to the table has
  // to be added here as well.
  for (test::HeadSniffer fn : {sniff_dbf, sniff_esri_ascii_grid, sniff_geojsonseq, sniff_geopackage, sniff_georss,
                               sniff_gml, sniff_opencrg, sniff_topojson, sniff_wkt}) {
    // The braces build an empty head without naming the parameter type. The table has an empty row
    // for the dBASE and GeoJSON sequence sniffers alone; here the other formats are covered too,
    // so a sniffer that reads its first byte before checking the length is exercised.
    EXPECT_FALSE(fn({}));
  }
}

}  // namespace
}  // namespace lq
