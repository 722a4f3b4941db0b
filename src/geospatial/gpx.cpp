// The GPX reader: waypoints become Points, routes LineStrings and tracks one geometry of
// their segments, one Feature each in document order, drawn by the map renderer. GPX 1.1
// and GPX 1.0 documents are read alike: their waypoint, route and track elements are the
// same for drawing. Names, times, elevations, links and extensions only leave notices.
#include <array>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/map_xml.hpp"

namespace lq {

namespace {

using xml::XmlElement;

// The parsed root fixes the document's namespace in GpxScanState, and from then on that namespace
// decides which elements count as GPX. One pass over the whole tree raises notice flags; a second
// pass over the root's direct children builds the features and counts them, with their positions,
// in the same state. Helpers hand errors up through Result or Status, so the first bad coordinate
// or exceeded limit ends the conversion before rendering. The flags become notice texts only once
// at least one feature exists.
constexpr std::uint64_t kMaxGpxFeatures = 100000;
// Counted over the whole document, not per route or track: position 500000 still passes and 500001
// fails.
constexpr std::uint64_t kMaxGpxPositions = 500000;

// Holds the state of one conversion. ns must be set before any helper runs, since in_gpx_namespace
// compares against it. Flags are only ever raised, so both passes may set the same one in any
// order.
struct GpxScanState {
  std::string_view ns;  // the document's GPX namespace (1.1 or 1.0)
  std::uint64_t feature_count = 0;
  std::uint64_t position_count = 0;
  bool metadata_present = false;
  bool elevation_present = false;
  bool linked_resources = false;
  bool extension_data = false;
  bool unsupported_elements = false;
  std::vector<GeoJsonValue> features;
};

bool in_gpx_namespace(const XmlElement& e, const GpxScanState& state) { return geo::in_namespace(e, state.ns); }

// The metadata elements of points, routes, tracks and the document.
bool is_gpx_metadata_name(std::string_view name) {
  // Matched exactly, case included. Elevation, links and extensions are not listed because
  // scan_gpx_notices gives them flags of their own before it asks here.
  static constexpr std::array<std::string_view, 20> kNames = {
      "cmt",  "src",  "sym",   "fix",    "sat",    "time",   "name",   "desc",   "type",      "hdop",
      "vdop", "pdop", "speed", "number", "dgpsid", "course", "bounds", "author", "copyright", "ageofdgpsdata"};
  for (std::string_view n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// GPX 1.0 has no metadata element: the document's own name, author, links and dates stand
// directly under the root.
bool is_gpx10_document_metadata(std::string_view name) {
  // Asked only when the document is GPX 1.0, and only for direct children of the root. The same
  // names under a GPX 1.1 root end in the unsupported branch of read_gpx_root_child.
  static constexpr std::array<std::string_view, 9> kNames = {"name",    "desc", "author",   "email", "url",
                                                             "urlname", "time", "keywords", "bounds"};
  for (std::string_view n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Names are tested wherever they stand in the tree, so a time inside a track point and one inside
// metadata raise the same flag. Counters and features stay untouched.
void scan_gpx_notices(const XmlElement& root, GpxScanState& state) {
  std::vector<const XmlElement*> elements;
  xml::collect_xml_elements(root, elements);
  const bool gpx10 = state.ns == geo::kGpx10Namespace;
  for (const XmlElement* e : elements) {
    const std::string& name = e->name;
    // An element of another namespace is judged by that alone, so a foreign ele does not raise the
    // elevation flag; only href is still looked at.
    if (!in_gpx_namespace(*e, state)) {
      state.extension_data = true;
      if (name == "href") state.linked_resources = true;
    } else if (name == "ele") {
      state.elevation_present = true;
    } else if (name == "link" || (gpx10 && name == "url")) {
      state.metadata_present = true;
      state.linked_resources = true;
    } else if (name == "href") {
      state.linked_resources = true;
    } else if (name == "extensions") {
      state.extension_data = true;
    } else if (is_gpx_metadata_name(name) || (gpx10 && (name == "urlname" || name == "email"))) {
      state.metadata_present = true;
    }
  }
}

// The attribute name serves both the lookup and the messages, so a missing attribute and an
// unreadable number can be told apart in the error.
Result<double> gpx_point_coordinate(const XmlElement& e, std::string_view name) {
  const std::optional<std::string_view> text = xml::element_attr(e, name);
  const std::string n(name);
  if (!text) return ConvertError::invalid("GPX point is missing its " + n + " attribute");
  return geo::parse_map_number(*text, "GPX point " + n + " attribute is not numeric",
                               "GPX point " + n + " attribute is not finite");
}

// Latitude is read first, so a point lacking both attributes reports lat. The range check comes
// before the counter, so only points within bounds use up the position limit.
Result<GeoJsonValue> read_gpx_point(const XmlElement& e, GpxScanState& state) {
  LQ_ASSIGN_OR_RETURN(const double lat, gpx_point_coordinate(e, "lat"));
  LQ_ASSIGN_OR_RETURN(const double lon, gpx_point_coordinate(e, "lon"));
  // The schema's longitude type is the closed range [-180, 180].
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180) {
    return ConvertError::invalid("GPX latitude/longitude is outside WGS 84 bounds");
  }
  geo::saturating_increment(state.position_count);
  if (state.position_count > kMaxGpxPositions) {
    return ConvertError::limit("GPX exceeds " + std::to_string(kMaxGpxPositions) + " waypoint/route/track positions");
  }
  // GeoJSON puts longitude first, so lat 47.5 and lon 8.25 become [8.25, 47.5].
  return geojson_position(lon, lat);
}

// Serves routes (rtept) and track segments (trkpt). Only direct children are looked at; other
// children are skipped, no match gives an empty list, and one bad point fails the whole call.
Result<std::vector<GeoJsonValue>> collect_gpx_points(const XmlElement& parent, std::string_view point_name,
                                                     GpxScanState& state) {
  std::vector<GeoJsonValue> out;
  for (const XmlElement& child : parent.children) {
    if (child.name != point_name || !in_gpx_namespace(child, state)) continue;
    LQ_ASSIGN_OR_RETURN(GeoJsonValue position, read_gpx_point(child, state));
    out.push_back(std::move(position));
  }
  return out;
}

// A GeoJSON LineString needs two positions, so a single one becomes a Point and none gives no
// geometry. Three positions give a LineString of three.
std::optional<GeoJsonValue> gpx_points_geometry(std::vector<GeoJsonValue> positions) {
  if (positions.empty()) return std::nullopt;
  if (positions.size() == 1) return geojson_geometry("Point", std::move(positions[0]));
  return geojson_geometry("LineString", geojson_array(std::move(positions)));
}

// Waypoints, routes and tracks all pass through here, so the limit covers their sum. The check
// precedes the push, which keeps the list from growing past the limit.
Status push_gpx_feature(GeoJsonValue geometry, GpxScanState& state) {
  geo::saturating_increment(state.feature_count);
  if (state.feature_count > kMaxGpxFeatures) {
    return ConvertError::limit("GPX exceeds " + std::to_string(kMaxGpxFeatures) +
                               " rendered waypoints/routes/track segments");
  }
  state.features.push_back(geojson_feature(std::move(geometry)));
  return {};
}

// Segments are never joined, so a gap in the recording stays a gap. Segments of 0, 1 and 4 points
// give a collection of one Point and one LineString, pushed as a single Feature.
Status read_gpx_track(const XmlElement& trk, GpxScanState& state) {
  std::vector<GeoJsonValue> segments;
  for (const XmlElement& child : trk.children) {
    if (child.name != "trkseg") continue;
    if (!in_gpx_namespace(child, state)) {
      state.extension_data = true;
      continue;
    }
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, collect_gpx_points(child, "trkpt", state));
    if (std::optional<GeoJsonValue> geometry = gpx_points_geometry(std::move(positions))) {
      segments.push_back(std::move(*geometry));
    }
  }
  // A track with nothing to draw is no error by itself; the document fails later only if nothing
  // else was drawn.
  if (segments.empty()) {
    state.unsupported_elements = true;
    return {};
  }
  // A lone segment is stored as its bare geometry, without a collection around it.
  if (segments.size() == 1) return push_gpx_feature(std::move(segments[0]), state);
  return push_gpx_feature(geojson_collection(std::move(segments)), state);
}

// The namespace is tested first, so the name comparisons below it concern GPX elements only.
// Metadata and unknown elements raise a flag, while coordinate errors and limits are returned.
Status read_gpx_root_child(const XmlElement& child, GpxScanState& state) {
  if (!in_gpx_namespace(child, state)) {
    state.extension_data = true;
  } else if (child.name == "extensions") {
    state.metadata_present = true;
    state.extension_data = true;
  } else if (child.name == "metadata") {
    state.metadata_present = true;
  } else if (child.name == "wpt") {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue position, read_gpx_point(child, state));
    LQ_TRY(push_gpx_feature(geojson_geometry("Point", std::move(position)), state));
  } else if (child.name == "rte") {
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, collect_gpx_points(child, "rtept", state));
    std::optional<GeoJsonValue> geometry = gpx_points_geometry(std::move(positions));
    if (!geometry) {
      state.unsupported_elements = true;
    } else {
      LQ_TRY(push_gpx_feature(std::move(*geometry), state));
    }
  } else if (child.name == "trk") {
    LQ_TRY(read_gpx_track(child, state));
  } else if (state.ns == geo::kGpx10Namespace && is_gpx10_document_metadata(child.name)) {
    state.metadata_present = true;
  } else {
    state.unsupported_elements = true;
  }
  return {};
}

}  // namespace

ConvertResult convert_gpx_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const XmlElement root,
                      xml::parse_xml_tree(text, geo::map_xml_limits(geo::map_xml_event_limit(options)), "GPX"));
  GpxScanState state;
  // The namespace, not the version attribute, chooses state.ns and with it the GPX 1.0 name rules.
  if (root.name == "gpx" && geo::in_namespace(root, geo::kGpx11Namespace)) {
    state.ns = geo::kGpx11Namespace;
  } else if (root.name == "gpx" && geo::in_namespace(root, geo::kGpx10Namespace)) {
    state.ns = geo::kGpx10Namespace;
  } else {
    return ConvertError::invalid("XML root is not in the GPX 1.1 namespace");
  }
  const std::optional<std::string_view> version = xml::element_attr(root, "version");
  if (!version) return ConvertError::invalid("GPX root is missing its version attribute");
  // The schema collapses white space in the version attribute.
  const std::string_view trimmed = trim_xml_white_space(*version);
  // The comparison is exact after trimming: a padded 1.1 passes and 1.10 does not. The message
  // quotes the untrimmed value.
  if (trimmed != "1.1" && trimmed != "1.0") {
    return ConvertError::unsupported("GPX version " + std::string(*version) +
                                     " is not supported; only GPX 1.0 and 1.1 are supported");
  }
  // Both passes read state.ns, so neither may move above the namespace choice.
  scan_gpx_notices(root, state);
  for (const XmlElement& child : root.children) LQ_TRY(read_gpx_root_child(child, state));
  // A document holding only empty routes or tracks ends here, so the omission notice appears only
  // beside something drawn.
  if (state.features.empty()) {
    return ConvertError::invalid("GPX document contains no waypoint, route, or track geometry");
  }
  Warnings notices;
  notices.emplace_back(
      "GPX WGS 84 latitude/longitude is projected with Web Mercator; route and track order is preserved, but distance "
      "and elevation are not measured");
  if (state.metadata_present) {
    notices.emplace_back("GPX names, descriptions, symbols, timestamps, and other metadata are not displayed");
  }
  if (state.elevation_present) notices.emplace_back("GPX elevation values are not applied");
  if (state.linked_resources) notices.emplace_back("GPX linked resources are not fetched");
  if (state.extension_data) notices.emplace_back("GPX extension data is omitted");
  if (state.unsupported_elements) notices.emplace_back("empty or unsupported GPX route/track elements were omitted");
  // The features are moved out, so state.features must not be read after this.
  const GeoJsonValue collection = geojson_feature_collection(std::move(state.features));
  return render_geojson_map(collection, "gpx", "GPX Map Preview", "GPX", std::move(notices), sink);
}

ConvertResult convert_gpx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, geo::read_map_xml_input(input_path, options, "GPX input"));
  // The view points into bytes, which lives until the conversion has returned.
  return convert_gpx_text(geo::bytes_view(bytes), options, sink);
}

}  // namespace lq
