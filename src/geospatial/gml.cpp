// The GML reader: every GML geometry met by a walk over the whole document becomes one
// Feature, drawn by the map renderer. WGS 84 and a fixed set of EPSG geographic systems are
// drawn as they are (axes swapped where the system puts latitude first), the EPSG UTM grids
// are inverse-projected on their ellipsoid, and every other srsName is refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/gml.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/map_xml.hpp"
#include "geospatial/wkt_crs.hpp"

namespace lq {

namespace {

using xml::XmlElement;

// The geometry limit counts nested members as well, so a MultiPoint of three Points uses four. The
// feature limit counts just the outermost geometries that gave something to draw.
constexpr std::uint64_t kMaxGmlGeometries = 200000;
constexpr std::uint64_t kMaxGmlFeatures = 200000;
// Positions are counted over the whole document, not per geometry, because one GmlScanState is
// passed through the entire walk.
constexpr std::uint64_t kMaxGmlPositions = 500000;
constexpr unsigned kMaxGmlFeatureDepth = 64;
// A separate counter from the feature depth: it restarts at 0 when the walk meets a geometry.
// Wrapper elements use levels too. A MultiGeometry at depth 0 reads its members at depth 1, a
// member wrapper at 2 and the geometry inside that at 3.
constexpr unsigned kMaxGmlGeometryDepth = 32;

// The reference context an element inherits from its parent and may override.
struct SrsContext {
  // Either empty or 2 to 4, as read_srs_context lets nothing else in. When it is empty,
  // gml_dimension works the dimension out from the srsName.
  std::optional<std::uint64_t> srs_dimension;
  // The spelling of the document is kept for the refusal message; gml_axes and gml_dimension
  // compare a lower-case copy.
  std::optional<std::string> srs_name;  // trimmed
};

// One instance lives for a whole conversion. The flags are set during the walks and never cleared,
// so a notice appears once however many elements caused it, and the state must be complete before
// convert_gml_text reads it.
struct GmlScanState {
  std::uint64_t geometry_count = 0;
  std::uint64_t position_count = 0;
  bool no_srs_name = false;
  bool extra_ordinates = false;
  bool properties_present = false;
  bool xlink_present = false;
  bool unsupported_members = false;
  bool extension_elements = false;
  // The EPSG systems other than WGS 84 that were converted, each named once, in order.
  std::vector<std::string> converted_crs;
  // Selects which of two opening notices is given, since the usual one says that no reprojection
  // is attempted.
  bool grid_inverse_projected = false;
};

// How the ordinates of one position list become longitude/latitude.
struct GmlAxes {
  // True when the first ordinate is latitude and the pair has to be swapped for GeoJSON, which
  // puts longitude first.
  bool latitude_first = false;
  // When this is set, make_gml_position inverse-projects the pair and does not look at
  // latitude_first.
  std::optional<WktCrs> projection;  // a Transverse Mercator grid, easting first
};

using GmlPositions = std::vector<GeoJsonValue>;

bool in_gml_namespace(const XmlElement& e) {
  return geo::in_namespace(e, geo::kGmlNamespace) || geo::in_namespace(e, geo::kGml32Namespace);
}

// Also names kinds that are not drawn, such as Curve and Solid. Recognising them makes the walks
// stop there and note an omission instead of descending into their contents. Envelope and Box are
// absent, so the bounding box of a feature does not become a geometry in the document walk;
// walk_georss_gml handles those two itself.
bool is_gml_geometry_element(const XmlElement& e) {
  static constexpr std::array<std::string_view, 15> kNames = {
      "Point",      "LineString",      "LinearRing",   "Polygon",      "MultiPoint",
      "MultiCurve", "MultiLineString", "MultiPolygon", "MultiSurface", "MultiGeometry",
      "Curve",      "Surface",         "Solid",        "Tin",          "TriangulatedSurface"};
  if (!in_gml_namespace(e)) return false;
  for (std::string_view n : kNames) {
    if (e.name == n) return true;
  }
  return false;
}

bool is_gml_position_element(const XmlElement& e) {
  return in_gml_namespace(e) && (e.name == "pos" || e.name == "posList" || e.name == "coordinates" ||
                                 e.name == "lowerCorner" || e.name == "upperCorner");
}

// An optional '+' and ASCII digits only, at least one, within 64 bits.
std::optional<std::uint64_t> parse_gml_unsigned(std::string_view text) {
  // "+3" reads as 3, while "+" alone is left empty and gives nothing. There is no trimming, so a
  // value with a blank around it gives nothing too.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a final 5 still fits in 64 bits and a final 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Starts from a copy of the parent's context and overrides the two values independently, so an
// element that sets just srsDimension keeps the inherited srsName. The result depends only on the
// attributes and the parent, so reading the same element again on top of its own context changes
// nothing. Several callers rely on that.
Result<SrsContext> read_srs_context(const XmlElement& e, const SrsContext& parent) {
  SrsContext ctx = parent;
  if (auto name = xml::element_attr(e, "srsName")) ctx.srs_name = std::string(trim_unicode_white_space(*name));
  if (auto dimension = xml::element_attr(e, "srsDimension")) {
    const std::optional<std::uint64_t> value = parse_gml_unsigned(*dimension);
    if (!value) return ConvertError::invalid("GML srsDimension must be a positive integer");
    // The parsers gather ordinates in arrays of four, so this range protects them. A dimension of
    // 5 would write past the end, and 0 would never match the fill count, which is compared after
    // it has been raised.
    if (*value < 2 || *value > 4) {
      return ConvertError::unsupported("GML coordinate dimension " + std::to_string(*value) + " is unsupported");
    }
    ctx.srs_dimension = *value;
  }
  // Axis order and units are decided from the srsName alone, so labels that might say otherwise
  // are refused rather than ignored. The error ends the whole conversion, not just this element.
  if (xml::element_attr(e, "axisLabels") || xml::element_attr(e, "uomLabels")) {
    return ConvertError::unsupported("GML axisLabels/uomLabels are not supported; use a recognized srsName alone");
  }
  return ctx;
}

// Expects lower-case input. The separator is part of the compared tail, so "epsg:14326" does not
// pass for 4326.
bool ends_with_epsg_code(std::string_view s, std::string_view code) {
  if (s.find("epsg") == std::string_view::npos) return false;
  for (std::string_view sep : {"/", "#", "::", ":"}) {
    const std::string tail = std::string(sep) + std::string(code);
    if (s.ends_with(tail)) return true;
  }
  return false;
}

// The EPSG code an srsName ends with ("EPSG:4258", ".../def/crs/EPSG/0/4258",
// "urn:ogc:def:crs:EPSG::4258", "...epsg.xml#4258"), or nothing.
std::optional<std::uint64_t> trailing_epsg_code(std::string_view lower) {
  if (lower.find("epsg") == std::string_view::npos) return std::nullopt;
  // Moves back from the end to the first of the trailing digits. For "epsg:25832" it stops at
  // index 5, the character before it is ':' and the code is 25832.
  std::size_t digits = lower.size();
  while (digits > 0 && is_ascii_digit(lower[digits - 1])) --digits;
  // Refuses a name that has no trailing digits and one with more than six of them.
  if (digits == lower.size() || digits == 0 || lower.size() - digits > 6) return std::nullopt;
  const char sep = lower[digits - 1];
  if (sep != '/' && sep != '#' && sep != ':') return std::nullopt;
  return parse_gml_unsigned(lower.substr(digits));
}

// Geographic EPSG systems drawn as they are (no datum shift at preview scale).
std::optional<std::string_view> geographic_epsg_name(std::uint64_t code) {
  // The name is used just for the notice. Adding a code here also makes gml_axes read it latitude
  // first, so a system with another axis order does not belong in this list.
  switch (code) {
    case 4258: return "ETRS89";
    case 4269: return "NAD83";
    case 4267: return "NAD27";
    case 4283: return "GDA94";
    case 7844: return "GDA2020";
    case 4230: return "ED50";
    case 4277: return "OSGB 1936";
    case 4617: return "NAD83(CSRS)";
    case 4612: return "JGD2000";
    case 6668: return "JGD2011";
    case 4322: return "WGS 72";
    case 4171: return "RGF93";
    case 4314: return "DHDN";
    case 4490: return "CGCS2000";
    default: return std::nullopt;
  }
}

// The UTM zones of WGS 84 (326zz north, 327zz south), ETRS89 (258zz) and NAD83 (269zz) and
// NAD27 (267zz), and the British National Grid (27700, on Airy 1830), as Transverse Mercator
// grids on their ellipsoids.
std::optional<WktCrs> utm_epsg_crs(std::uint64_t code) {
  // Handled before the split into family and zone, because 27700 would give family 277 and zone 0,
  // which match no UTM series.
  if (code == 27700) {
    WktCrs crs;
    crs.kind = WktCrs::Kind::TransverseMercator;
    crs.name = "OSGB36 / British National Grid";
    TransverseMercatorParams& p = crs.projection;
    p.semi_major = 6377563.396;
    p.flattening = 1 / 299.3249646;
    // Angles are held in radians and lengths in metres, here and for the UTM grids below.
    p.latitude_of_origin = 49 * std::numbers::pi / 180;
    p.central_meridian = -2 * std::numbers::pi / 180;
    p.scale_factor = 0.9996012717;
    p.false_easting = 400000;
    p.false_northing = -100000;
    return crs;
  }
  // The last two digits are the zone and the rest is the series: 32633 gives family 326 and zone
  // 33.
  const std::uint64_t zone = code % 100;
  const std::uint64_t family = code / 100;
  // The WGS 84 values are the starting point. ETRS89 and NAD83 replace just the flattening, as
  // their ellipsoid has the same semi-major axis; NAD27 replaces both.
  double a = 6378137;
  double inverse_f = 298.257223563;
  bool south = false;
  std::string name;
  if (family == 326 || family == 327) {
    // Codes of these series outside zones 1 to 60 are not UTM; 32661, for instance, is a polar
    // stereographic system. They yield nothing, and gml_axes then refuses the name.
    if (zone < 1 || zone > 60) return std::nullopt;
    south = family == 327;
    name = "WGS 84 / UTM zone " + std::to_string(zone) + (south ? "S" : "N");
  } else if (family == 258 && zone >= 28 && zone <= 38) {
    inverse_f = 298.257222101;
    name = "ETRS89 / UTM zone " + std::to_string(zone) + "N";
  } else if (family == 269 && zone >= 1 && zone <= 23) {
    inverse_f = 298.257222101;
    name = "NAD83 / UTM zone " + std::to_string(zone) + "N";
  } else if (family == 267 && zone >= 1 && zone <= 22) {
    a = 6378206.4;
    inverse_f = 294.978698213898;
    name = "NAD27 / UTM zone " + std::to_string(zone) + "N";
  } else {
    return std::nullopt;
  }
  WktCrs crs;
  crs.kind = WktCrs::Kind::TransverseMercator;
  crs.name = std::move(name);
  TransverseMercatorParams& p = crs.projection;
  p.semi_major = a;
  p.flattening = 1 / inverse_f;
  // Zones are six degrees wide and numbered eastward from 180 degrees west, so zone 1 is centred
  // on -177 and zone 33 on 33 * 6 - 183 = 15 degrees east.
  p.central_meridian = (static_cast<double>(zone) * 6 - 183) * std::numbers::pi / 180;
  p.scale_factor = 0.9996;
  p.false_easting = 500000;
  // Southern zones add 10,000 km so that northings south of the equator stay positive.
  p.false_northing = south ? 10000000 : 0;
  return crs;
}

// Called for each position element, so the same notice arrives many times. The linear search is
// cheap because the fixed code tables bound how many different notices there can be.
void note_converted_crs(GmlScanState& state, std::string notice) {
  if (std::find(state.converted_crs.begin(), state.converted_crs.end(), notice) == state.converted_crs.end()) {
    state.converted_crs.push_back(std::move(notice));
  }
}

// How a position list's ordinates are read; a name outside the accepted systems fails.
// EPSG geographic systems put latitude first, as EPSG:4326 does; UTM grids easting first.
Result<GmlAxes> gml_axes(const SrsContext& ctx, GmlScanState& state) {
  GmlAxes axes;
  // Without a name the ordinates are read longitude first. The flag later adds a notice and
  // changes the message for coordinates that fall out of range.
  if (!ctx.srs_name) {
    state.no_srs_name = true;
    return axes;
  }
  const std::string s = ascii_lower(*ctx.srs_name);
  // Has to come before latitude_first is set, because CRS84 covers the same ground as EPSG:4326
  // but with longitude first. The substring test also accepts URN forms and the three-dimensional
  // CRS84h.
  if (s.find("crs84") != std::string::npos || s == "crs:84") return axes;
  // Holds for the geographic systems tested next; the grid branch below turns it off again.
  axes.latitude_first = true;
  if (s == "epsg:4326" || s == "epsg:4979") return axes;
  if (s.size() >= 5 && (ends_with_epsg_code(s, "4326") || ends_with_epsg_code(s, "4979"))) return axes;
  // Reached after the WGS 84 codes have returned, so those add no conversion notice.
  if (const std::optional<std::uint64_t> code = trailing_epsg_code(s)) {
    if (const std::optional<std::string_view> name = geographic_epsg_name(*code)) {
      note_converted_crs(state, "GML CRS EPSG:" + std::to_string(*code) + " (" + std::string(*name) +
                                    ") longitude/latitude is drawn as it is; no datum shift to WGS 84 was applied");
      return axes;
    }
    if (std::optional<WktCrs> grid = utm_epsg_crs(*code)) {
      note_converted_crs(state, "GML CRS EPSG:" + std::to_string(*code) + " (" + grid->name +
                                    ") Transverse Mercator coordinates were inverse-projected to longitude/latitude "
                                    "on their own ellipsoid; no datum shift to WGS 84 was applied");
      // The grids are given easting then northing, the order in which make_gml_position hands the
      // pair to the inverse projection.
      axes.latitude_first = false;
      axes.projection = std::move(grid);
      state.grid_inverse_projected = true;
      return axes;
    }
  }
  // Other systems end here, including projected ones such as EPSG:3857. Drawing their metres as
  // degrees would put shapes in the wrong place, so the document is refused.
  return ConvertError::unsupported("GML CRS '" + *ctx.srs_name +
                                   "' cannot be projected without a coordinate transformation");
}

// An explicit or inherited srsDimension wins over the name. Otherwise EPSG:4979 and CRS84h mean
// three ordinates, so six numbers in a posList under EPSG:4979 make two positions rather than
// three.
std::uint64_t gml_dimension(const SrsContext& ctx) {
  if (ctx.srs_dimension) return *ctx.srs_dimension;
  if (ctx.srs_name) {
    const std::string s = ascii_lower(*ctx.srs_name);
    if (s.find("4979") != std::string::npos || s.find("crs84h") != std::string::npos) return 3;
  }
  return 2;
}

Result<double> parse_gml_ordinate(std::string_view token) {
  return geo::parse_map_number(token, "GML coordinate ordinate is not numeric",
                               "GML coordinate ordinate is not finite");
}

// Takes the first two ordinates alone; the parsers have already checked that any height or further
// value is a number, and it is then dropped. The limit is tested as positions are made, so an
// oversized document stops early instead of being built in full.
Result<GeoJsonValue> make_gml_position(double first, double second, const GmlAxes& axes, GmlScanState& state) {
  geo::saturating_increment(state.position_count);
  if (state.position_count > kMaxGmlPositions) {
    return ConvertError::limit("GML exceeds " + std::to_string(kMaxGmlPositions) + " positions");
  }
  if (axes.projection) {
    const GeoPosition p = wkt_crs_to_lon_lat(*axes.projection, first, second);
    // A grid position that is no place on the ellipsoid is refused as out of range by the map.
    return geojson_position(std::isfinite(p.lon) ? p.lon : 1e9, std::isfinite(p.lat) ? p.lat : 1e9);
  }
  // Under EPSG:4326 the text "52.5 13.4" arrives as first 52.5 and second 13.4, and becomes
  // longitude 13.4, latitude 52.5.
  return axes.latitude_first ? geojson_position(second, first) : geojson_position(first, second);
}

// A posList, pos, lowerCorner or upperCorner text: white-space separated ordinates taken
// `dimension` at a time.
Result<GmlPositions> parse_gml_ordinate_list(std::string_view text, std::uint64_t dimension, const GmlAxes& axes,
                                             GmlScanState& state) {
  GmlPositions out;
  std::array<double, 4> group{};
  std::uint64_t filled = 0;
  // The callback can only answer whether to go on, so an error is left here and false ends the
  // scan.
  Status status;
  for_each_unicode_word(text, [&](std::string_view token) {
    Result<double> value = parse_gml_ordinate(token);
    if (!value.ok()) {
      status = std::move(value).error();
      return false;
    }
    group[filled++] = *value;
    if (filled == dimension) {
      filled = 0;
      Result<GeoJsonValue> position = make_gml_position(group[0], group[1], axes, state);
      if (!position.ok()) {
        status = std::move(position).error();
        return false;
      }
      out.push_back(std::move(position).value());
    }
    return true;
  });
  // Comes before the remainder test: a bad number in mid-group also leaves ordinates over, and the
  // reader should be told of the number, not of the count.
  LQ_TRY(std::move(status));
  // Seven numbers at dimension 3 make two positions with one number over, which is an error. Empty
  // text leaves nothing over and gives an empty list, which the callers judge by its size.
  if (filled != 0) {
    return ConvertError::invalid("GML posList ordinate count is not divisible by srsDimension " +
                                 std::to_string(dimension));
  }
  return out;
}

bool all_white_space(std::string_view text) { return trim_unicode_white_space(text).empty(); }

// A coordinates text: tuples separated by white space, ordinates by commas.
Result<GmlPositions> parse_gml_coordinates(const XmlElement& e, std::uint64_t dimension, const GmlAxes& axes,
                                           GmlScanState& state) {
  const auto decimal = xml::element_attr(e, "decimal");
  const auto cs = xml::element_attr(e, "cs");
  const auto ts = xml::element_attr(e, "ts");
  // Attributes that merely spell out the defaults are accepted, and ts may be any white space
  // because tuples are split on that anyway.
  if ((decimal && *decimal != ".") || (cs && *cs != ",") || (ts && !all_white_space(*ts))) {
    return ConvertError::unsupported("GML coordinates with custom decimal/tuple/list separators are unsupported");
  }
  GmlPositions out;
  Status status;
  for_each_unicode_word(e.text, [&](std::string_view tuple) {
    std::array<double, 4> ordinates{};
    std::uint64_t n = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = tuple.find(',', start);
      const std::string_view piece = tuple.substr(start, comma == std::string_view::npos ? comma : comma - start);
      // Tested before the piece is parsed, so nothing is stored past the dimension. At dimension 2
      // this refuses "1,2,3", and also "1,2," because the trailing comma opens a third, empty
      // piece.
      if (n == dimension) {
        status = ConvertError::invalid("GML coordinates tuple has more than srsDimension " + std::to_string(dimension) +
                                       " ordinates");
        return false;
      }
      Result<double> value = parse_gml_ordinate(trim_unicode_white_space(piece));
      if (!value.ok()) {
        status = std::move(value).error();
        return false;
      }
      ordinates[n++] = *value;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // Unlike a posList, a tuple has to be complete by itself; a missing ordinate is not taken from
    // the next tuple.
    if (n < dimension) {
      status = ConvertError::invalid("GML coordinates tuple has " + std::to_string(n) +
                                     " ordinates but srsDimension is " + std::to_string(dimension));
      return false;
    }
    Result<GeoJsonValue> position = make_gml_position(ordinates[0], ordinates[1], axes, state);
    if (!position.ok()) {
      status = std::move(position).error();
      return false;
    }
    out.push_back(std::move(position).value());
    return true;
  });
  LQ_TRY(std::move(status));
  return out;
}

// The pointer refers into the parsed tree, which must outlive the source. The context is a copy,
// because each position element can carry an srsName or srsDimension of its own.
struct PositionSource {
  const XmlElement* element = nullptr;
  SrsContext context;
};

// The position elements below a geometry element, each with its own context; nested
// geometry elements are not searched.
Status collect_position_elements(const XmlElement& e, const SrsContext& ctx, GmlScanState& state,
                                 std::vector<PositionSource>& out) {
  for (const XmlElement& child : e.children) {
    // An element of another namespace is skipped with all its contents, so positions inside it are
    // not picked up.
    if (!in_gml_namespace(child)) {
      state.extension_elements = true;
      continue;
    }
    // Skipped before its attributes are read, so a nested geometry adds neither positions nor an
    // srsName error to the outer one.
    if (is_gml_geometry_element(child)) continue;
    LQ_ASSIGN_OR_RETURN(SrsContext child_ctx, read_srs_context(child, ctx));
    if (is_gml_position_element(child)) {
      out.push_back(PositionSource{&child, std::move(child_ctx)});
    } else {
      // Wrapper elements are entered with their own context, so an srsName on a wrapper applies to
      // the positions inside it.
      LQ_TRY(collect_position_elements(child, child_ctx, state, out));
    }
  }
  return {};
}

// The positions of one geometry element (whose own context is `ctx`), all sources
// concatenated in document order.
Result<GmlPositions> read_gml_positions(const XmlElement& e, const SrsContext& ctx, GmlScanState& state) {
  std::vector<PositionSource> sources;
  LQ_TRY(collect_position_elements(e, ctx, state, sources));
  if (sources.empty())
    return ConvertError::invalid("GML " + e.name + " has no supported pos/posList/coordinates element");
  GmlPositions out;
  for (const PositionSource& source : sources) {
    // Axes and dimension are worked out per source, so one geometry may join position elements
    // that name different systems; all of them come out as longitude and latitude.
    LQ_ASSIGN_OR_RETURN(const GmlAxes axes, gml_axes(source.context, state));
    const std::uint64_t dimension = gml_dimension(source.context);
    if (dimension > 2) state.extra_ordinates = true;
    const XmlElement& s = *source.element;
    GmlPositions positions;
    if (s.name == "coordinates") {
      LQ_ASSIGN_OR_RETURN(positions, parse_gml_coordinates(s, dimension, axes, state));
    } else {
      LQ_ASSIGN_OR_RETURN(positions, parse_gml_ordinate_list(s.text, dimension, axes, state));
      if (s.name == "posList") {
        if (auto count = xml::element_attr(s, "count")) {
          const std::optional<std::uint64_t> n = parse_gml_unsigned(*count);
          if (!n) return ConvertError::invalid("GML posList count must be an integer");
          // The count is of positions, not of numbers: six ordinates at dimension 2 need a count
          // of 3.
          if (*n != positions.size())
            return ConvertError::invalid("GML posList count does not match its coordinate data");
        }
      } else if (positions.size() != 1) {
        return ConvertError::invalid("GML pos contains " + std::to_string(positions.size()) +
                                     " positions; expected exactly one");
      }
    }
    for (GeoJsonValue& p : positions) out.push_back(std::move(p));
  }
  return out;
}

// Declared ahead because collect_multi_members and this function call each other.
Result<std::optional<GeoJsonValue>> convert_gml_geometry(const XmlElement& e, const SrsContext& parent,
                                                         GmlScanState& state, unsigned depth);

// Descends through whatever GML elements wrap the rings, without looking at their names. Rings are
// kept in document order, and GeoJSON takes the first ring of a polygon as its outer boundary.
Status collect_polygon_rings(const XmlElement& e, const SrsContext& parent, GmlScanState& state, unsigned depth,
                             std::vector<GeoJsonValue>& rings) {
  if (depth > kMaxGmlGeometryDepth) return ConvertError::limit("GML polygon boundary nesting limit exceeded");
  LQ_ASSIGN_OR_RETURN(const SrsContext ctx, read_srs_context(e, parent));
  for (const XmlElement& child : e.children) {
    if (!in_gml_namespace(child)) {
      state.extension_elements = true;
    } else if (child.name == "LinearRing") {
      LQ_ASSIGN_OR_RETURN(const SrsContext ring_ctx, read_srs_context(child, ctx));
      LQ_ASSIGN_OR_RETURN(GmlPositions positions, read_gml_positions(child, ring_ctx, state));
      // Too few positions for an area cost just this ring and set the omission notice. A malformed
      // number in the ring still fails the conversion, since the positions have been parsed by
      // now.
      if (positions.size() < 3) {
        state.unsupported_members = true;
      } else {
        rings.push_back(geojson_array(std::move(positions)));
      }
    } else if (is_gml_geometry_element(child)) {
      // A boundary made of curves or line strings is not assembled into a ring; it is noted as
      // omitted.
      state.unsupported_members = true;
    } else {
      LQ_TRY(collect_polygon_rings(child, ctx, state, depth + 1, rings));
    }
  }
  return {};
}

Status collect_multi_members(const XmlElement& e, const SrsContext& parent, GmlScanState& state, unsigned depth,
                             std::vector<GeoJsonValue>& members) {
  LQ_ASSIGN_OR_RETURN(const SrsContext ctx, read_srs_context(e, parent));
  for (const XmlElement& child : e.children) {
    if (is_gml_geometry_element(child)) {
      // Passes the context of the parent element, as the callee reads the child's attributes
      // itself. An empty result is a member with nothing to draw, and its siblings are still
      // collected.
      LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> member, convert_gml_geometry(child, ctx, state, depth + 1));
      if (member) members.push_back(std::move(*member));
    } else if (!in_gml_namespace(child)) {
      state.extension_elements = true;
    } else {
      LQ_TRY(collect_multi_members(child, ctx, state, depth + 1, members));
    }
  }
  return {};
}

// Has three outcomes: a geometry, an empty optional for a recognised element that gives nothing to
// draw, and an error that ends the whole conversion. Callers must tell the empty result from the
// error.
Result<std::optional<GeoJsonValue>> convert_gml_geometry(const XmlElement& e, const SrsContext& parent,
                                                         GmlScanState& state, unsigned depth) {
  using Geometry = std::optional<GeoJsonValue>;
  if (depth > kMaxGmlGeometryDepth) return ConvertError::limit("GML geometry nesting limit exceeded");
  geo::saturating_increment(state.geometry_count);
  if (state.geometry_count > kMaxGmlGeometries) {
    return ConvertError::limit("GML contains more than " + std::to_string(kMaxGmlGeometries) + " geometries");
  }
  LQ_ASSIGN_OR_RETURN(const SrsContext ctx, read_srs_context(e, parent));
  const std::string& name = e.name;
  if (name == "Point") {
    LQ_ASSIGN_OR_RETURN(GmlPositions positions, read_gml_positions(e, ctx, state));
    if (positions.size() != 1) return ConvertError::invalid("GML Point must contain exactly one position");
    return Geometry(geojson_geometry("Point", std::move(positions[0])));
  }
  // A LinearRing met outside a polygon is drawn as a line, so two positions are enough here, while
  // a polygon ring needs three.
  if (name == "LineString" || name == "LinearRing") {
    LQ_ASSIGN_OR_RETURN(GmlPositions positions, read_gml_positions(e, ctx, state));
    if (positions.size() < 2) return ConvertError::invalid("GML line geometry must contain at least two positions");
    return Geometry(geojson_geometry("LineString", geojson_array(std::move(positions))));
  }
  if (name == "Polygon") {
    std::vector<GeoJsonValue> rings;
    LQ_TRY(collect_polygon_rings(e, ctx, state, depth + 1, rings));
    // No ring was usable, because each was too short or the boundary was made of other geometries.
    // The polygon is left out with a notice instead of failing the document.
    if (rings.empty()) {
      state.unsupported_members = true;
      return Geometry();
    }
    return Geometry(geojson_geometry("Polygon", geojson_array(std::move(rings))));
  }
  if (name == "MultiPoint" || name == "MultiCurve" || name == "MultiLineString" || name == "MultiPolygon" ||
      name == "MultiSurface" || name == "MultiGeometry") {
    std::vector<GeoJsonValue> members;
    LQ_TRY(collect_multi_members(e, ctx, state, depth + 1, members));
    if (members.empty()) return Geometry();
    // All the Multi kinds become a GeometryCollection, so members of mixed type need no special
    // treatment.
    return Geometry(geojson_collection(std::move(members)));
  }
  // Curve, Surface, Solid, Tin, TriangulatedSurface.
  state.unsupported_members = true;
  // The contents of these kinds are not read, so positions inside them are neither checked nor
  // counted.
  return Geometry();
}

Status walk_gml_features(const XmlElement& e, const SrsContext& parent, GmlScanState& state, unsigned depth,
                         std::vector<GeoJsonValue>& features) {
  if (depth > kMaxGmlFeatureDepth) return ConvertError::limit("GML feature nesting limit exceeded");
  LQ_ASSIGN_OR_RETURN(const SrsContext ctx, read_srs_context(e, parent));
  // The walk ends at the outermost geometry, whose members stay inside its one Feature. Two
  // geometries side by side in an application feature become two Features.
  if (is_gml_geometry_element(e)) {
    LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> geometry, convert_gml_geometry(e, ctx, state, 0));
    if (geometry) {
      features.push_back(geojson_feature(std::move(*geometry)));
      if (features.size() > kMaxGmlFeatures) {
        return ConvertError::limit("GML contains more than " + std::to_string(kMaxGmlFeatures) +
                                   " top-level geometries");
      }
    }
    return {};
  }
  // Children of any namespace are entered, since application schemas wrap GML geometries in
  // elements of their own. The context passes through them, so an srsName on an outer element
  // reaches the geometries below.
  for (const XmlElement& child : e.children) LQ_TRY(walk_gml_features(child, ctx, state, depth + 1, features));
  return {};
}

// A separate pass over the whole tree, needed because the feature walk does not enter the parts of
// a geometry that it leaves out. It affects notices alone and cannot fail.
void scan_gml_metadata(const XmlElement& root, GmlScanState& state) {
  std::vector<const XmlElement*> elements;
  xml::collect_xml_elements(root, elements);
  for (const XmlElement* e : elements) {
    if (!in_gml_namespace(*e) || e->name == "name" || e->name == "identifier" || e->name == "description" ||
        e->name == "metaDataProperty") {
      state.properties_present = true;
    }
    for (const auto& [key, value] : e->attributes) {
      // Matches whatever prefix the document bound to the XLink namespace, as well as a bare href.
      if (key == "href" || std::string_view(key).ends_with(":href")) state.xlink_present = true;
    }
  }
}

// The corners come back already in longitude, latitude order whatever the srsName says, so x is
// longitude and y latitude from here on. The first position in the document is taken as the lower
// corner.
Result<GeoJsonValue> gml_envelope_to_polygon(const XmlElement& e, const SrsContext& ctx, GmlScanState& state) {
  LQ_ASSIGN_OR_RETURN(GmlPositions corners, read_gml_positions(e, ctx, state));
  if (corners.size() != 2) {
    return ConvertError::invalid("GeoRSS GML Envelope/Box must contain lower and upper corner positions");
  }
  const double x0 = geo::json_number_value(corners[0].elements[0]);
  const double y0 = geo::json_number_value(corners[0].elements[1]);
  const double x1 = geo::json_number_value(corners[1].elements[0]);
  const double y1 = geo::json_number_value(corners[1].elements[1]);
  if (y1 < y0) return ConvertError::invalid("GeoRSS GML envelope lower latitude exceeds upper latitude");
  // Reading the corners counted two positions and the closed ring holds five, so three more are
  // added to keep the limit and the reported count true to what is drawn.
  geo::saturating_add(state.position_count, 3);
  if (state.position_count > kMaxGmlPositions) {
    return ConvertError::limit("GML exceeds " + std::to_string(kMaxGmlPositions) + " positions");
  }
  std::vector<GeoJsonValue> ring;
  ring.reserve(5);
  // Runs around the box and repeats the first corner, as a GeoJSON ring must be closed. Corners
  // (10, 50) and (12, 52) give (10, 50), (12, 50), (12, 52), (10, 52), (10, 50).
  ring.push_back(geojson_position(x0, y0));
  ring.push_back(geojson_position(x1, y0));
  ring.push_back(geojson_position(x1, y1));
  ring.push_back(geojson_position(x0, y1));
  ring.push_back(geojson_position(x0, y0));
  std::vector<GeoJsonValue> rings;
  rings.push_back(geojson_array(std::move(ring)));
  return geojson_geometry("Polygon", geojson_array(std::move(rings)));
}

// Differs from walk_gml_features in two ways: elements of other namespaces are not entered, and
// Box and Envelope are drawn as polygons.
Status walk_georss_gml(const XmlElement& e, const SrsContext& parent, GmlScanState& state, unsigned depth,
                       std::vector<GeoJsonValue>& out) {
  if (depth > kMaxGmlGeometryDepth) return ConvertError::limit("GeoRSS GML geometry nesting limit exceeded");
  LQ_ASSIGN_OR_RETURN(const SrsContext ctx, read_srs_context(e, parent));
  for (const XmlElement& child : e.children) {
    if (!in_gml_namespace(child)) {
      state.extension_elements = true;
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const SrsContext child_ctx, read_srs_context(child, ctx));
    // These two use child_ctx because their positions are read directly. The geometry branch
    // passes ctx, as convert_gml_geometry applies the child's attributes itself.
    if (child.name == "Box" || child.name == "Envelope") {
      LQ_ASSIGN_OR_RETURN(GeoJsonValue polygon, gml_envelope_to_polygon(child, child_ctx, state));
      out.push_back(std::move(polygon));
    } else if (is_gml_geometry_element(child)) {
      LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> geometry, convert_gml_geometry(child, ctx, state, depth + 1));
      if (geometry) out.push_back(std::move(*geometry));
    } else {
      LQ_TRY(walk_georss_gml(child, ctx, state, depth + 1, out));
    }
  }
  return {};
}

}  // namespace

Result<GeoRssWhere> convert_georss_where(const XmlElement& where) {
  SrsContext ctx;
  // Gives latitude-first WGS 84 to a geometry that names no system, so "45.2 -71.9" is longitude
  // -71.9, latitude 45.2. An srsName inside the element still overrides it.
  ctx.srs_name = "EPSG:4326";
  // A fresh state per call, so the limits apply to this one element. The position count goes back
  // with the result, which lets the caller keep a total of its own.
  GmlScanState state;
  GeoRssWhere out;
  LQ_TRY(walk_georss_gml(where, ctx, state, 0, out.geometries));
  out.position_count = state.position_count;
  out.extra_ordinates = state.extra_ordinates;
  out.unsupported_members = state.unsupported_members;
  out.extension_elements = state.extension_elements;
  return out;
}

ConvertResult convert_gml_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const XmlElement root,
                      xml::parse_xml_tree(text, geo::map_xml_limits(geo::map_xml_event_limit(options)), "GML"));
  GmlScanState state;
  std::vector<GeoJsonValue> features;
  LQ_TRY(walk_gml_features(root, SrsContext{}, state, 0, features));
  // Also the outcome when geometries were found but none could be drawn, as in a document that
  // holds nothing but curves.
  if (features.empty()) return ConvertError::invalid("GML document contains no supported linear geometry");
  // Has to run before the notices are built, as it sets the flags for properties and links.
  scan_gml_metadata(root, state);
  Warnings notices;
  if (state.grid_inverse_projected) {
    notices.emplace_back("GML geometry is projected with Web Mercator; coordinates outside WGS 84 are rejected");
  } else {
    notices.emplace_back(
        "GML geometry is projected with Web Mercator; coordinates outside WGS 84 are rejected and no reprojection is "
        "attempted");
  }
  // Moves the strings out of the state, so converted_crs must not be read after this.
  for (std::string& notice : state.converted_crs) notices.push_back(std::move(notice));
  if (state.no_srs_name) {
    notices.emplace_back("GML has no recognized srsName; coordinates are assumed to use CRS84 longitude/latitude");
  }
  if (state.extra_ordinates)
    notices.emplace_back("GML third and higher coordinate ordinates were validated and omitted");
  if (state.properties_present) notices.emplace_back("GML feature properties and identifiers are not displayed");
  if (state.xlink_present) notices.emplace_back("GML XLink and other linked resources are not fetched");
  if (state.unsupported_members) {
    notices.emplace_back("GML curved, surface, solid, or other unsupported geometry members were omitted");
  }
  if (state.extension_elements) {
    notices.emplace_back("GML application-schema extension elements without supported geometry were omitted");
  }
  const GeoJsonValue collection = geojson_feature_collection(std::move(features));
  MapRenderOptions render;
  // Without an srsName the coordinates are taken for longitude and latitude; ones outside
  // their range are something else (projected metres, most often), which nothing names.
  if (state.no_srs_name) {
    render.outside_bounds_message =
        "GML coordinates are not longitude/latitude, and no srsName says what they are (projected coordinates "
        "need the srsName of their CRS)";
  }
  return render_geojson_map_with(collection, "gml", "GML Map Preview", "GML", std::move(notices), render, sink);
}

ConvertResult convert_gml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The text passed on is a view of these bytes, so they have to stay alive until the conversion
  // returns.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, geo::read_map_xml_input(input_path, options, "GML input"));
  return convert_gml_text(geo::bytes_view(bytes), options, sink);
}

}  // namespace lq
