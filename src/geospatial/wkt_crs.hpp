// Coordinate reference systems read from their WKT definition (WKT 1 and WKT 2) for the map
// page, which draws longitude/latitude: geographic systems on any datum, read as they are;
// Transverse Mercator (national grids, UTM zones) and Albers equal-area conic systems
// (national and continental maps), inverse-projected on their own ellipsoid; and Web
// Mercator, inverse-projected on the sphere of its ellipsoid's semi-major axis, as it is
// defined. No datum shift is applied; at map-preview scale it is below a line width.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "geospatial/geojson_map.hpp"

namespace lq {

// The definition texts read, at most; longer texts are not parsed.
inline constexpr std::size_t kMaxWktCrsBytes = 65536;

struct TransverseMercatorParams {
  double semi_major = 6378137;  // metres
  double flattening = 1 / 298.257223563;
  double latitude_of_origin = 0;  // radians
  double central_meridian = 0;    // radians, from Greenwich
  double scale_factor = 1;
  double false_easting = 0;    // metres
  double false_northing = 0;   // metres
  double metres_per_unit = 1;  // of the projected coordinates
  // Albers: the two standard parallels, radians.
  double standard_parallel_1 = 0, standard_parallel_2 = 0;
};

struct WktCrs {
  enum class Kind { Geographic, TransverseMercator, WebMercator, Albers };
  Kind kind = Kind::Geographic;
  std::string name;
  // Geographic: degrees per unit of the stored coordinates, and the prime meridian's
  // longitude east of Greenwich in degrees.
  double degrees_per_unit = 1;
  double prime_meridian = 0;
  TransverseMercatorParams projection;
};

// The system a definition describes, or nothing when it is not geographic, Transverse
// Mercator, Web Mercator or Albers, is malformed, or is longer than kMaxWktCrsBytes.
std::optional<WktCrs> read_wkt_crs(std::string_view wkt);

// The projection method a projected definition names (PROJECTION in WKT 1, METHOD in WKT 2)
// as written, or an empty text when the definition names none or does not parse.
std::string read_wkt_projection_method(std::string_view wkt);

// Longitude and latitude in degrees of one stored position (x east, y north).
GeoPosition wkt_crs_to_lon_lat(const WktCrs& crs, double x, double y);

}  // namespace lq
