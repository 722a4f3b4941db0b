// Coordinate reference systems from their WKT definitions: which systems are read, and the
// inverse Transverse Mercator against the national grid's published worked example.
#include <gtest/gtest.h>

#include <string>

#include "geospatial/wkt_crs.hpp"

namespace lq {
namespace {

// British National Grid on OSGB 1936 (Airy 1830), as WKT 1 and as WKT 2.
const std::string kGridWkt1 =
    R"w(PROJCS["OSGB 1936 / British National Grid",GEOGCS["OSGB 1936",DATUM["OSGB_1936",)w"
    R"w(SPHEROID["Airy 1830",6377563.396,299.3249646,AUTHORITY["EPSG","7001"]]],PRIMEM["Greenwich",0],)w"
    R"w(UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",49],)w"
    R"w(PARAMETER["central_meridian",-2],PARAMETER["scale_factor",0.9996012717],)w"
    R"w(PARAMETER["false_easting",400000],PARAMETER["false_northing",-100000],UNIT["metre",1],)w"
    R"w(AXIS["Easting",EAST],AXIS["Northing",NORTH]])w";

// The same system in the newer syntax: the method sits inside a conversion, the parameters have
// other names, and each carries its own unit. The reader has to arrive at the same numbers from
// both texts.
const std::string kGridWkt2 =
    R"w(PROJCRS["OSGB36 / British National Grid",BASEGEOGCRS["OSGB36",DATUM["Ordnance Survey of Great Britain 1936",)w"
    R"w(ELLIPSOID["Airy 1830",6377563.396,299.3249646,LENGTHUNIT["metre",1]]],)w"
    R"w(PRIMEM["Greenwich",0,ANGLEUNIT["degree",0.0174532925199433]]],)w"
    R"w(CONVERSION["British National Grid",METHOD["Transverse Mercator",ID["EPSG",9807]],)w"
    R"w(PARAMETER["Latitude of natural origin",49,ANGLEUNIT["degree",0.0174532925199433]],)w"
    R"w(PARAMETER["Longitude of natural origin",-2,ANGLEUNIT["degree",0.0174532925199433]],)w"
    R"w(PARAMETER["Scale factor at natural origin",0.9996012717,SCALEUNIT["unity",1]],)w"
    R"w(PARAMETER["False easting",400000,LENGTHUNIT["metre",1]],)w"
    R"w(PARAMETER["False northing",-100000,LENGTHUNIT["metre",1]]],)w"
    R"w(CS[Cartesian,2],AXIS["(E)",east,ORDER[1],LENGTHUNIT["metre",1]],)w"
    R"w(AXIS["(N)",north,ORDER[2],LENGTHUNIT["metre",1]]])w";

// The grid's worked example: E 651409.903, N 313177.270 is 52°39'27.2531" N, 1°43'4.5177" E.
constexpr double kExampleLat = 52 + 39 / 60.0 + 27.2531 / 3600;
// The divisors 60.0 and 3600 turn minutes and seconds into degrees, giving about 1.717922 here.
// With an integer 60, 43 / 60 would be 0.
constexpr double kExampleLon = 1 + 43 / 60.0 + 4.5177 / 3600;
// A degree of latitude is taken as about 111 km. A degree of longitude is shorter at this
// latitude, so the same tolerance is tighter on the ground for longitude: about 6 mm against 1 cm.
constexpr double kMetreInDegrees = 1.0 / 111000;

TEST(WktCrs, NationalGridWorkedExampleInBothWktVersions) {
  for (const std::string* wkt : {&kGridWkt1, &kGridWkt2}) {
    const std::optional<WktCrs> crs = read_wkt_crs(*wkt);
    // The text goes into the message because the loop runs over both versions, and the optional is
    // dereferenced right after.
    ASSERT_TRUE(crs.has_value()) << *wkt;
    EXPECT_EQ(crs->kind, WktCrs::Kind::TransverseMercator);
    const GeoPosition p = wkt_crs_to_lon_lat(*crs, 651409.903, 313177.270);
    EXPECT_NEAR(p.lat, kExampleLat, 0.01 * kMetreInDegrees);
    EXPECT_NEAR(p.lon, kExampleLon, 0.01 * kMetreInDegrees);
  }
}

TEST(WktCrs, UtmZoneInFeetAndSouthernFalseNorthing) {
  // UTM 33 S in US survey feet: the central meridian at the false origin lies on the equator.
  const std::string wkt =
      R"w(PROJCS["UTM 33S ftUS",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)w"
      R"w(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)w"
      R"w(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",15],PARAMETER["scale_factor",0.9996],)w"
      R"w(PARAMETER["false_easting",1640416.6667],PARAMETER["false_northing",32808333.3333],)w"
      R"w(UNIT["US survey foot",0.304800609601219]])w";
  // The false origin is given in the projection's unit, as the coordinates are: 1640416.6667 feet
  // are 500000 m and 32808333.3333 feet are 10000000 m. A reader that took the parameters as
  // metres would miss the origin by far.
  const std::optional<WktCrs> crs = read_wkt_crs(wkt);
  ASSERT_TRUE(crs.has_value());
  // At the false easting and northing both offsets cancel, leaving the central meridian and the
  // latitude of origin.
  const GeoPosition origin = wkt_crs_to_lon_lat(*crs, 1640416.6667, 32808333.3333);
  EXPECT_NEAR(origin.lon, 15, 1e-6);
  EXPECT_NEAR(origin.lat, 0, 1e-6);
  // 10 km north of the equator on the central meridian: 10000 / 0.9996 metres of meridian.
  const GeoPosition north = wkt_crs_to_lon_lat(*crs, 1640416.6667, 32808333.3333 + 10000 / 0.304800609601219);
  // Moving along the central meridian leaves the easting offset at zero, so the longitude can be
  // held to a much finer tolerance than the latitude.
  EXPECT_NEAR(north.lon, 15, 1e-9);
  // 110574.3 m is about the length of one degree of latitude at the equator on this ellipsoid, so
  // the expected value is near 0.09047 degrees. It is an approximation, hence the tolerance of
  // 1e-4 degrees, roughly 11 m.
  EXPECT_NEAR(north.lat, 10000 / 0.9996 / 110574.3, 1e-4);
}

TEST(WktCrs, GeographicSystemsKeepTheirCoordinatesInDegrees) {
  const std::optional<WktCrs> nad27 = read_wkt_crs(
      R"w(GEOGCS["NAD27",DATUM["North_American_Datum_1927",SPHEROID["Clarke 1866",6378206.4,294.978698213898]],)w"
      R"w(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4267"]])w");
  ASSERT_TRUE(nad27.has_value());
  EXPECT_EQ(nad27->kind, WktCrs::Kind::Geographic);
  EXPECT_EQ(nad27->name, "NAD27");
  const GeoPosition p = wkt_crs_to_lon_lat(*nad27, -79.5, 35.25);
  // The numbers must come back as given, so no datum shift from NAD27 is applied.
  EXPECT_DOUBLE_EQ(p.lon, -79.5);
  EXPECT_DOUBLE_EQ(p.lat, 35.25);

  // Grads from the Paris meridian (2.33722917 degrees east of Greenwich).
  const std::optional<WktCrs> paris =
      read_wkt_crs(R"w(GEOGCS["NTF (Paris)",DATUM["NTF",SPHEROID["Clarke 1880 (IGN)",6378249.2,293.466021293627]],)w"
                   R"w(PRIMEM["Paris",2.5969213],UNIT["grad",0.015707963267949]])w");
  ASSERT_TRUE(paris.has_value());
  // One grad is 0.9 degrees. The zero longitude becomes the meridian's own offset, 2.5969213 * 0.9
  // = 2.33722917, so that offset is read in grads as well; the latitude is 50 * 0.9 = 45.
  const GeoPosition q = wkt_crs_to_lon_lat(*paris, 0, 50);
  EXPECT_NEAR(q.lon, 2.33722917, 1e-6);
  EXPECT_NEAR(q.lat, 45, 1e-9);

  // No prime meridian is given here and the angle unit comes last, after the axes; the system must
  // still be read as geographic.
  const std::optional<WktCrs> wkt2 = read_wkt_crs(
      R"w(GEOGCRS["WGS 84",DATUM["World Geodetic System 1984",ELLIPSOID["WGS 84",6378137,298.257223563]],)w"
      R"w(CS[ellipsoidal,2],AXIS["longitude",east],AXIS["latitude",north],ANGLEUNIT["degree",0.0174532925199433]])w");
  ASSERT_TRUE(wkt2.has_value());
  EXPECT_EQ(wkt2->kind, WktCrs::Kind::Geographic);
}

TEST(WktCrs, OtherSystemsAndMalformedTextsAreNotRead) {
  // Well formed throughout, so the unsupported projection method is what must lead to an empty
  // result.
  const std::string lambert =
      R"w(PROJCS["Lambert",GEOGCS["GRS 1980",DATUM["D",SPHEROID["GRS 1980",6378137,298.257222101]],)w"
      R"w(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic_2SP"],)w"
      R"w(PARAMETER["standard_parallel_1",49],UNIT["metre",1]])w";
  // Forty nodes nested in one another, with as many closing brackets as opening ones, so the
  // bracket count by itself gives no reason to refuse it.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "GEOGCS[\"x\",";
  deep += std::string(40, ']');
  // The geocentric systems are shown by keyword in one text and by a Cartesian coordinate system
  // in the other. The exponent 999 is beyond the range of a double, and the last text is one byte
  // over the size limit.
  const std::string cases[] = {
      lambert,
      "undefined",
      "",
      R"w(GEOGCS["no ellipsoid",PRIMEM["Greenwich",0]])w",
      R"w(GEOGCS["unclosed",SPHEROID["a",6378137,298.25])w",
      R"w(GEOGCS["x",SPHEROID["a",6378137,298.25]]] trailing)w",
      R"w(GEOGCS["bad number",SPHEROID["a",6378137e999,298.25]])w",
      R"w(GEOGCS["negative",SPHEROID["a",-1,298.25]])w",
      R"w(GEOCCS["geocentric",DATUM["D",SPHEROID["a",6378137,298.25]]])w",
      R"w(GEODCRS["geocentric",DATUM["D",ELLIPSOID["a",6378137,298.25]],CS[Cartesian,3]])w",
      deep,
      std::string(kMaxWktCrsBytes + 1, ' '),
  };
  // The message is cut to 80 characters because the last text is longer than kMaxWktCrsBytes.
  // Taking a substring from 0 is valid for the empty text too.
  for (const std::string& text : cases) EXPECT_FALSE(read_wkt_crs(text).has_value()) << text.substr(0, 80);
}

}  // namespace
}  // namespace lq
