// The GeoRSS reader: GeoRSS Simple elements (point, line, polygon, box) and GeoRSS-GML
// `where` elements anywhere in an RSS 2.0, Atom or RSS 1.0 feed, or a lone GeoRSS Simple
// geometry as the root, become Features drawn by the map renderer. Titles, dates, links and
// enclosures only leave notices; nothing linked is fetched.
#include <cmath>
#include <string>
#include <utility>

#include "geospatial/geojson_build.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/gml.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/map_xml.hpp"

namespace lq {

namespace {

using xml::XmlElement;

// The caps are inclusive: a feed with exactly 100000 geometries or 500000 positions still
// converts, and one more of either ends the conversion with a limit error.
constexpr std::uint64_t kMaxGeoRssGeometries = 100000;
constexpr std::uint64_t kMaxGeoRssPositions = 500000;
// The root is visited at depth 0, so an element at depth 64 is still read and one at depth 65
// fails the feed.
constexpr unsigned kMaxGeoRssDepth = 64;

// One state is passed by reference through the whole walk, so the caps hold for the feed as a
// whole and not per element. The flags only go from false to true, and after the walk each of them
// selects one notice.
struct GeoRssScanState {
  std::uint64_t geometry_count = 0;
  std::uint64_t position_count = 0;
  bool non_geographic_properties = false;
  bool linked_resources = false;
  bool unsupported_geometries = false;
  bool unsupported_extensions = false;
  bool gml_extra_ordinates = false;
  // Finished features in document order; a feed that leaves this empty is refused.
  std::vector<GeoJsonValue> features;
};

// Kept apart from the counting because read_georss_where adds the positions of a whole element at
// once and then needs the same check.
Status check_georss_position_count(const GeoRssScanState& state) {
  if (state.position_count > kMaxGeoRssPositions) {
    return ConvertError::limit("GeoRSS exceeds " + std::to_string(kMaxGeoRssPositions) + " positions");
  }
  return {};
}

// The counter saturates instead of wrapping, so a very large count cannot fall back under the cap.
Status count_georss_position(GeoRssScanState& state) {
  geo::saturating_increment(state.position_count);
  return check_georss_position_count(state);
}

Result<double> parse_georss_number(std::string_view token) {
  return geo::parse_map_number(token, "GeoRSS coordinate is not numeric", "GeoRSS coordinate is not finite");
}

// Takes latitude first, as the feed text does, while geojson_position takes longitude first.
// Exactly 90 and 180 are accepted; the pair `120 45` fails because 120 is read as a latitude.
Status check_wgs84_bounds(double latitude, double longitude) {
  if (std::abs(latitude) > 90 || std::abs(longitude) > 180) {
    return ConvertError::invalid("GeoRSS coordinate is outside WGS 84 bounds");
  }
  return {};
}

// Latitude/longitude pairs, returned as [longitude, latitude] positions.
Result<std::vector<GeoJsonValue>> parse_georss_pairs(std::string_view text, GeoRssScanState& state) {
  const std::vector<std::string_view> tokens = geo::split_coordinate_tokens(text);
  std::vector<GeoJsonValue> out;
  // Two tokens are taken per step, so an odd count shows only at the last token: for `45 -71 46`
  // the first pair is read, then the error comes at i = 2. With no tokens the result is an empty
  // vector, which each caller rejects through its own minimum count.
  for (std::size_t i = 0; i < tokens.size(); i += 2) {
    if (i + 1 == tokens.size()) {
      return ConvertError::invalid("GeoRSS Simple geometry must contain latitude/longitude pairs");
    }
    LQ_ASSIGN_OR_RETURN(const double latitude, parse_georss_number(tokens[i]));
    LQ_ASSIGN_OR_RETURN(const double longitude, parse_georss_number(tokens[i + 1]));
    LQ_TRY(check_wgs84_bounds(latitude, longitude));
    // Counted before the position is stored, so the vector cannot grow past the cap.
    LQ_TRY(count_georss_position(state));
    out.push_back(geojson_position(longitude, latitude));
  }
  return out;
}

// Simple and GML geometries both enter the feature list here, so this one check enforces the
// geometry cap. The geometry that breaks it is not stored.
Status push_georss_feature(GeoJsonValue geometry, GeoRssScanState& state) {
  geo::saturating_increment(state.geometry_count);
  if (state.geometry_count > kMaxGeoRssGeometries) {
    return ConvertError::limit("GeoRSS exceeds " + std::to_string(kMaxGeoRssGeometries) + " geometries");
  }
  state.features.push_back(geojson_feature(std::move(geometry)));
  return {};
}

// A box: south, west, north and east, each parsed as it is taken.
Result<GeoJsonValue> read_georss_box(std::string_view text, GeoRssScanState& state) {
  const std::vector<std::string_view> tokens = geo::split_coordinate_tokens(text);
  double v[4] = {};
  // At most four tokens are parsed and the count is checked afterwards, so `1 2 x` reports a bad
  // number, while `1 2 3` and `1 2 3 4 5` report the wrong count. Past that check all four slots
  // of `v` hold parsed values.
  for (std::size_t i = 0; i < tokens.size() && i < 4; ++i) {
    LQ_ASSIGN_OR_RETURN(v[i], parse_georss_number(tokens[i]));
  }
  if (tokens.size() != 4) return ConvertError::invalid("GeoRSS box must contain south, west, north, and east");
  const double south = v[0];
  const double west = v[1];
  const double north = v[2];
  const double east = v[3];
  LQ_TRY(check_wgs84_bounds(south, west));
  LQ_TRY(check_wgs84_bounds(north, east));
  if (north < south) return ConvertError::invalid("GeoRSS box south latitude exceeds north latitude");
  // The ring repeats its first corner to close, so a box costs five positions, not four.
  for (int i = 0; i < 5; ++i) LQ_TRY(count_georss_position(state));
  std::vector<GeoJsonValue> ring;
  ring.reserve(5);
  // Counterclockwise from the south-west corner: `10 20 30 40` gives [20,10], [40,10], [40,30],
  // [20,30] and [20,10] again.
  ring.push_back(geojson_position(west, south));
  ring.push_back(geojson_position(east, south));
  ring.push_back(geojson_position(east, north));
  ring.push_back(geojson_position(west, north));
  ring.push_back(geojson_position(west, south));
  std::vector<GeoJsonValue> rings;
  rings.push_back(geojson_array(std::move(ring)));
  return geojson_geometry("Polygon", geojson_array(std::move(rings)));
}

// Merges the result of the GML conversion into the feed's state. The positions arrive as one
// total, so the cap is checked once per element, before its geometries become features.
Status read_georss_where(const XmlElement& e, GeoRssScanState& state) {
  LQ_ASSIGN_OR_RETURN(GeoRssWhere where, convert_georss_where(e));
  geo::saturating_add(state.position_count, where.position_count);
  LQ_TRY(check_georss_position_count(state));
  state.gml_extra_ordinates = state.gml_extra_ordinates || where.extra_ordinates;
  state.unsupported_geometries = state.unsupported_geometries || where.unsupported_members;
  state.unsupported_extensions = state.unsupported_extensions || where.extension_elements;
  // An element without a usable geometry leaves a notice and the walk goes on; the feed still
  // fails later if no other element yields a feature.
  if (where.geometries.empty()) {
    state.unsupported_geometries = true;
    return {};
  }
  for (GeoJsonValue& geometry : where.geometries) LQ_TRY(push_georss_feature(std::move(geometry), state));
  return {};
}

// The GeoRSS-namespace elements: true when the element was handled and its visit ends.
Result<bool> read_georss_simple(const XmlElement& e, GeoRssScanState& state) {
  // A malformed geometry fails the whole conversion; it is not skipped. The position minimum is
  // checked per type after parsing, because parse_georss_pairs accepts any number of pairs.
  const std::string& name = e.name;
  if (name == "point") {
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, parse_georss_pairs(e.text, state));
    if (positions.size() != 1) return ConvertError::invalid("GeoRSS point must contain one latitude/longitude pair");
    LQ_TRY(push_georss_feature(geojson_geometry("Point", std::move(positions[0])), state));
    return true;
  }
  if (name == "line") {
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, parse_georss_pairs(e.text, state));
    if (positions.size() < 2) return ConvertError::invalid("GeoRSS line requires at least two positions");
    LQ_TRY(push_georss_feature(geojson_geometry("LineString", geojson_array(std::move(positions))), state));
    return true;
  }
  if (name == "polygon") {
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, parse_georss_pairs(e.text, state));
    if (positions.size() < 3) return ConvertError::invalid("GeoRSS polygon requires at least three positions");
    std::vector<GeoJsonValue> rings;
    rings.push_back(geojson_array(std::move(positions)));
    LQ_TRY(push_georss_feature(geojson_geometry("Polygon", geojson_array(std::move(rings))), state));
    return true;
  }
  if (name == "box") {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue polygon, read_georss_box(e.text, state));
    LQ_TRY(push_georss_feature(std::move(polygon), state));
    return true;
  }
  if (name == "where") {
    LQ_TRY(read_georss_where(e, state));
    return true;
  }
  if (name == "circle") {
    // The circle's text is never parsed, so even a malformed one only sets the notice.
    state.unsupported_geometries = true;
    return true;
  }
  // All remaining names in the namespace set the notice, but only the four listed end the visit.
  // For others the false result lets the walk go on into their children, where a geometry may
  // still be found.
  state.non_geographic_properties = true;
  return name == "elev" || name == "floor" || name == "featuretypetag" || name == "relationshiptag";
}

// Visits an element before its children, which keeps features in document order. The first error
// ends the walk at every level.
Status walk_georss_element(const XmlElement& e, GeoRssScanState& state, unsigned depth) {
  if (depth > kMaxGeoRssDepth) return ConvertError::limit("GeoRSS feed nesting limit exceeded");
  if (geo::in_namespace(e, geo::kGeoRssNamespace)) {
    LQ_ASSIGN_OR_RETURN(const bool handled, read_georss_simple(e, state));
    // A handled element ends here: its children are not walked and its attributes are not checked
    // for links.
    if (handled) return {};
  } else if (e.name == "title" || e.name == "author" || e.name == "updated" || e.name == "published" ||
             e.name == "description") {
    state.non_geographic_properties = true;
  }
  // An `href` on any element that gets this far counts as a link, whatever the element's name.
  if (e.name == "enclosure" || e.name == "link" || xml::element_attr(e, "href")) state.linked_resources = true;
  for (const XmlElement& child : e.children) LQ_TRY(walk_georss_element(child, state, depth + 1));
  return {};
}

// An `rss` root must have no namespace, while the other roots must be in their own. Of the GeoRSS
// elements only these four may stand alone; a lone `where` or `circle` is refused.
bool is_georss_root(const XmlElement& root) {
  if (root.name == "rss") return !root.namespace_uri.has_value();
  if (root.name == "RDF") return geo::in_namespace(root, geo::kRdfNamespace);
  if (root.name == "feed") return geo::in_namespace(root, geo::kAtomNamespace);
  return (root.name == "point" || root.name == "line" || root.name == "polygon" || root.name == "box") &&
         geo::in_namespace(root, geo::kGeoRssNamespace);
}

}  // namespace

ConvertResult convert_georss_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const XmlElement root,
                      xml::parse_xml_tree(text, geo::map_xml_limits(geo::map_xml_event_limit(options)), "GeoRSS"));
  if (!is_georss_root(root)) {
    return ConvertError::invalid("GeoRSS root must be RSS, Atom, RDF, or a GeoRSS Simple geometry");
  }
  GeoRssScanState state;
  LQ_TRY(walk_georss_element(root, state, 0));
  // A feed holding only circles, for example, ends here with an error, so the notices collected
  // for it are not shown.
  if (state.features.empty()) return ConvertError::invalid("feed contains no supported GeoRSS Simple geometry");
  Warnings notices;
  notices.emplace_back(
      "GeoRSS Simple coordinates are latitude/longitude in WGS 84 and are projected with Web Mercator");
  if (state.non_geographic_properties) {
    notices.emplace_back(
        "feed titles, descriptions, timestamps, and other non-geographic properties are not displayed");
  }
  if (state.linked_resources) notices.emplace_back("RSS/Atom linked resources and enclosures are not fetched");
  if (state.unsupported_geometries) {
    notices.emplace_back("GeoRSS curved or unsupported geometries such as circle were omitted");
  }
  if (state.unsupported_extensions) notices.emplace_back("unsupported GeoRSS extension elements were omitted");
  if (state.gml_extra_ordinates)
    notices.emplace_back("GeoRSS GML extra coordinate ordinates were validated and omitted");
  // The features are moved out of the state, so nothing may read them from it after this line.
  const GeoJsonValue collection = geojson_feature_collection(std::move(state.features));
  return render_geojson_map(collection, "georss", "GeoRSS Feed Map Preview", "GeoRSS", std::move(notices), sink);
}

ConvertResult convert_georss(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // `bytes` must outlive the call below, which works on a view of it.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      geo::read_map_xml_input(input_path, options, "GeoRSS input"));
  return convert_georss_text(geo::bytes_view(bytes), options, sink);
}

}  // namespace lq
