// The KML reader: the geometry of Placemarks (Point, LineString, Polygon, MultiGeometry)
// and the track extension (gx:Track, gx:MultiTrack) becomes one Feature per Placemark,
// drawn by the map renderer. Names, styles, overlays, models, network links, times and
// altitude are never drawn and nothing is fetched; what was met of them becomes notices.
//
// The document's KML namespace is its root's: the KML 2.2 namespace or one of the older
// earth.google.com namespaces (2.0, 2.1, 2.2), whose Placemark geometry is the same.
#include <array>
#include <string>
#include <utility>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/map_xml.hpp"

namespace lq {

namespace {

using xml::XmlElement;

// Two passes over the parsed tree share one KmlScanState: the first looks at every element and
// raises notice flags, the second walks from the root to the Placemarks and builds their features.
// Inside a Placemark, collect_placemark_geometries picks the elements that are geometry and
// convert_kml_geometry turns one into GeoJSON; they call each other for nested geometry and pass
// on a depth that bounds it. Geometry with too few positions is left out, while unreadable numbers
// and exceeded limits return as errors that stop the conversion. The namespace in the state must
// be set before either pass.
constexpr std::uint64_t kMaxKmlPlacemarks = 100000;
constexpr std::uint64_t kMaxKmlTuples = 500000;
// Depth starts at 0 for the direct children of a Placemark; 16 is still accepted and 17 fails.
constexpr unsigned kMaxKmlGeometryDepth = 16;

// Lives for one conversion, its counters running over the whole document. An empty ns means that
// the root matched none of the known namespaces.
struct KmlScanState {
  std::string_view ns;  // the document's KML namespace
  std::uint64_t placemark_count = 0;
  std::uint64_t tuple_count = 0;
  bool altitude_present = false;
  bool unsupported_geometry = false;
  bool names_and_styles = false;
  bool linked_resources = false;
  bool track_timestamps = false;
  bool partial_tracks = false;
  bool extension_elements = false;
};

using KmlGeometry = std::optional<GeoJsonValue>;

// Depends on the root's namespace: an element from another of the accepted KML namespaces is
// foreign in this document.
bool in_kml(const XmlElement& e, const KmlScanState& state) { return geo::in_namespace(e, state.ns); }
bool in_gx(const XmlElement& e) { return geo::in_namespace(e, geo::kKmlExtensionNamespace); }

// Shared by both passes: the scan raises the link flag for these names, and the feature walk
// leaves out everything below them.
bool is_linked_overlay(std::string_view name) {
  return name == "NetworkLink" || name == "PhotoOverlay" || name == "GroundOverlay" || name == "ScreenOverlay";
}

// This pass also enters subtrees that the feature walk skips, so an href inside a Style still
// raises the link flag.
void scan_kml_notices(const XmlElement& root, KmlScanState& state) {
  std::vector<const XmlElement*> elements;
  xml::collect_xml_elements(root, elements);
  for (const XmlElement* e : elements) {
    const bool kml = in_kml(*e, state);
    const bool gx = in_gx(*e);
    if (!kml && !gx) {
      state.extension_elements = true;
      continue;
    }
    // altitudeMode counts in the KML and the gx namespace alike, altitude only in the KML one.
    if (e->name == "altitudeMode" || (kml && e->name == "altitude")) state.altitude_present = true;
    if (is_linked_overlay(e->name)) state.linked_resources = true;
    // An href holding only white space points at nothing and raises no flag.
    if (e->name == "href" && !trim_unicode_white_space(e->text).empty()) state.linked_resources = true;
  }
}

Result<double> parse_kml_number(std::string_view piece) {
  return geo::parse_map_number(piece, "KML coordinate is not numeric", "KML coordinate is not finite");
}

// Coordinate tuples and gx:coord values both end here, so one limit covers their sum. The count
// goes up before the test, so tuple 500001 is refused and not stored.
Status push_kml_position(double lon, double lat, KmlScanState& state, std::vector<GeoJsonValue>& out) {
  geo::saturating_increment(state.tuple_count);
  if (state.tuple_count > kMaxKmlTuples) {
    return ConvertError::limit("KML exceeds " + std::to_string(kMaxKmlTuples) + " coordinate tuples");
  }
  out.push_back(geojson_position(lon, lat));
  return {};
}

// Tuples separated by white space; within a tuple every comma separates, so empty pieces
// count.
Result<std::vector<GeoJsonValue>> parse_kml_coordinates(std::string_view text, KmlScanState& state) {
  std::vector<GeoJsonValue> out;
  // The callback can only say whether to go on, so an error is left in status and false stops the
  // walk.
  Status status;
  for_each_unicode_word(text, [&](std::string_view tuple) {
    // White space has already split the text, so "8.5, 47.25" arrives as two tuples, the first
    // with an empty latitude.
    const std::size_t c1 = tuple.find(',');
    if (c1 == std::string_view::npos) {
      status = ConvertError::invalid("KML coordinate tuple needs longitude,latitude");
      return false;
    }
    // For "8.5,47.25,400" the commas are at 3 and 9: longitude is the first 3 characters, latitude
    // the 9 - 3 - 1 = 5 characters from index 4, altitude the rest from index 10.
    const std::size_t c2 = tuple.find(',', c1 + 1);
    const std::string_view lon_text = tuple.substr(0, c1);
    const std::string_view lat_text = tuple.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1);
    Result<double> lon = parse_kml_number(lon_text);
    if (!lon.ok()) {
      status = std::move(lon).error();
      return false;
    }
    Result<double> lat = parse_kml_number(lat_text);
    if (!lat.ok()) {
      status = std::move(lat).error();
      return false;
    }
    // The altitude is parsed only to check it, so a bad one fails the document although its value
    // is dropped. Pieces after a third comma are not looked at.
    if (c2 != std::string_view::npos) {
      const std::size_t c3 = tuple.find(',', c2 + 1);
      Result<double> alt = parse_kml_number(tuple.substr(c2 + 1, c3 == std::string_view::npos ? c3 : c3 - c2 - 1));
      if (!alt.ok()) {
        status = std::move(alt).error();
        return false;
      }
      state.altitude_present = true;
    }
    status = push_kml_position(*lon, *lat, state, out);
    return status.ok();
  });
  // Must come before the return, or the tuples read ahead of an error would pass as a complete
  // list.
  LQ_TRY(std::move(status));
  return out;
}

// The first coordinates element in a pre-order search from the element itself.
const XmlElement* find_kml_coordinates(const XmlElement& e, const KmlScanState& state) {
  if (e.name == "coordinates" && in_kml(e, state)) return &e;
  // The search goes down through children of any namespace; only the coordinates element itself
  // must be KML. The pointer found refers into the parsed tree and lives as long as that does.
  for (const XmlElement& child : e.children) {
    if (const XmlElement* found = find_kml_coordinates(child, state)) return found;
  }
  return nullptr;
}

// A missing coordinates element gives an empty list, not an error. Each caller applies its own
// minimum: one position for a Point, two for a LineString, three for a ring.
Result<std::vector<GeoJsonValue>> read_kml_positions(const XmlElement& e, KmlScanState& state) {
  const XmlElement* coordinates = find_kml_coordinates(e, state);
  if (coordinates == nullptr) return std::vector<GeoJsonValue>{};
  return parse_kml_coordinates(coordinates->text, state);
}

// Descends through any KML wrapper, such as outerBoundaryIs, and gathers rings in document order.
// Foreign children are flagged and their content is not searched.
Status collect_kml_rings(const XmlElement& e, KmlScanState& state, std::vector<GeoJsonValue>& rings) {
  for (const XmlElement& child : e.children) {
    if (!in_kml(child, state)) {
      state.extension_elements = true;
    } else if (child.name == "LinearRing") {
      LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, read_kml_positions(child, state));
      // Two positions cannot enclose an area, so such a ring is left out with a flag instead of
      // failing the document.
      if (positions.size() < 3) {
        state.unsupported_geometry = true;
      } else {
        rings.push_back(geojson_array(std::move(positions)));
      }
    } else {
      LQ_TRY(collect_kml_rings(child, state, rings));
    }
  }
  return {};
}

std::uint64_t count_kml_descendants(const XmlElement& e, std::string_view local, std::string_view ns) {
  std::vector<const XmlElement*> elements;
  xml::collect_xml_elements(e, elements);
  std::uint64_t n = 0;
  // Index 0 is the element itself, which is not its own descendant.
  for (std::size_t i = 1; i < elements.size(); ++i) {
    if (geo::is_element(*elements[i], ns, local)) ++n;
  }
  return n;
}

bool has_blank_gx_coord(const XmlElement& e) {
  std::vector<const XmlElement*> elements;
  xml::collect_xml_elements(e, elements);
  for (const XmlElement* d : elements) {
    if (d->name == "coord" && in_gx(*d) && trim_unicode_white_space(d->text).empty()) return true;
  }
  return false;
}

// Passes through KML and gx wrappers but not foreign ones, and adds positions in document order.
Status collect_gx_track_positions(const XmlElement& e, KmlScanState& state, std::vector<GeoJsonValue>& out) {
  for (const XmlElement& child : e.children) {
    if (child.name == "coord" && in_gx(child)) {
      const std::vector<std::string_view> pieces = geo::split_coordinate_tokens(child.text);
      // A blank or one-number coord is passed over, unlike a one-number tuple in coordinates,
      // which is an error.
      if (pieces.size() < 2) continue;
      LQ_ASSIGN_OR_RETURN(const double lon, parse_kml_number(pieces[0]));
      LQ_ASSIGN_OR_RETURN(const double lat, parse_kml_number(pieces[1]));
      if (pieces.size() >= 3) {
        LQ_TRY(parse_kml_number(pieces[2]));
        state.altitude_present = true;
      }
      LQ_TRY(push_kml_position(lon, lat, state, out));
    } else if (in_kml(child, state) || in_gx(child)) {
      LQ_TRY(collect_gx_track_positions(child, state, out));
    }
  }
  return {};
}

// Times and positions are meant to pair up, so unequal counts mark the track as partial. With 3
// when and 2 coord elements the flag is raised and both positions are still drawn.
Result<KmlGeometry> convert_gx_track(const XmlElement& track, KmlScanState& state) {
  const std::uint64_t w = count_kml_descendants(track, "when", state.ns);
  const std::uint64_t c = count_kml_descendants(track, "coord", geo::kKmlExtensionNamespace);
  if (w > 0) state.track_timestamps = true;
  bool blank = false;
  for (const XmlElement& child : track.children) blank = blank || has_blank_gx_coord(child);
  if (w != c || blank) state.partial_tracks = true;
  std::vector<GeoJsonValue> positions;
  LQ_TRY(collect_gx_track_positions(track, state, positions));
  // A line needs two positions. The empty result tells the caller to leave the track out and go
  // on.
  if (positions.size() < 2) {
    state.unsupported_geometry = true;
    return KmlGeometry();
  }
  return KmlGeometry(geojson_geometry("LineString", geojson_array(std::move(positions))));
}

// Declared ahead because this function and convert_kml_geometry call each other.
Status collect_placemark_geometries(const XmlElement& e, KmlScanState& state, unsigned depth,
                                    std::vector<GeoJsonValue>& out);

// Expects an element that collect_placemark_geometries has accepted. That is why a gx element
// other than Track is taken as MultiTrack, and a KML name left over at the end as MultiGeometry.
// An empty result means nothing to draw, not failure.
Result<KmlGeometry> convert_kml_geometry(const XmlElement& e, KmlScanState& state, unsigned depth) {
  const std::string& name = e.name;
  if (in_gx(e)) {
    if (name == "Track") return convert_gx_track(e, state);
    // MultiTrack.
    std::vector<GeoJsonValue> tracks;
    for (const XmlElement& child : e.children) {
      if (child.name != "Track" || !in_gx(child)) continue;
      // Tracks are converted directly here, without the depth test at the top of
      // collect_placemark_geometries, so the limit is applied by hand.
      if (depth + 1 > kMaxKmlGeometryDepth) return ConvertError::limit("KML geometry nesting limit exceeded");
      LQ_ASSIGN_OR_RETURN(KmlGeometry track, convert_gx_track(child, state));
      if (track) tracks.push_back(std::move(*track));
    }
    if (tracks.empty()) return KmlGeometry();
    return KmlGeometry(geojson_collection(std::move(tracks)));
  }
  if (name == "Point") {
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, read_kml_positions(e, state));
    if (positions.empty()) return KmlGeometry();
    // More than one tuple in a Point is kept as a MultiPoint instead of being cut to the first.
    if (positions.size() == 1) return KmlGeometry(geojson_geometry("Point", std::move(positions[0])));
    return KmlGeometry(geojson_geometry("MultiPoint", geojson_array(std::move(positions))));
  }
  if (name == "LineString") {
    LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> positions, read_kml_positions(e, state));
    if (positions.size() < 2) {
      state.unsupported_geometry = true;
      return KmlGeometry();
    }
    return KmlGeometry(geojson_geometry("LineString", geojson_array(std::move(positions))));
  }
  if (name == "Polygon") {
    std::vector<GeoJsonValue> rings;
    LQ_TRY(collect_kml_rings(e, state, rings));
    if (rings.empty()) {
      state.unsupported_geometry = true;
      return KmlGeometry();
    }
    return KmlGeometry(geojson_geometry("Polygon", geojson_array(std::move(rings))));
  }
  // MultiGeometry.
  std::vector<GeoJsonValue> members;
  // Members go back through the collecting function, so nested geometry gets the same filtering
  // and depth limit one level deeper.
  for (const XmlElement& child : e.children) LQ_TRY(collect_placemark_geometries(child, state, depth + 1, members));
  if (members.empty()) return KmlGeometry();
  return KmlGeometry(geojson_collection(std::move(members)));
}

Status collect_placemark_geometries(const XmlElement& e, KmlScanState& state, unsigned depth,
                                    std::vector<GeoJsonValue>& out) {
  if (depth > kMaxKmlGeometryDepth) return ConvertError::limit("KML geometry nesting limit exceeded");
  bool geometry = false;
  if (in_kml(e, state)) {
    if (e.name == "Model") {
      state.unsupported_geometry = true;
      return {};
    }
    geometry = e.name == "Point" || e.name == "LineString" || e.name == "Polygon" || e.name == "MultiGeometry";
    // Other KML elements are searched for geometry inside them, and each such level counts towards
    // the depth limit too.
    if (!geometry) {
      for (const XmlElement& child : e.children) LQ_TRY(collect_placemark_geometries(child, state, depth + 1, out));
      return {};
    }
  } else if (in_gx(e)) {
    geometry = e.name == "Track" || e.name == "MultiTrack";
    if (!geometry) {
      state.extension_elements = true;
      return {};
    }
  } else {
    state.extension_elements = true;
    return {};
  }
  LQ_ASSIGN_OR_RETURN(KmlGeometry converted, convert_kml_geometry(e, state, depth));
  if (converted) out.push_back(std::move(*converted));
  return {};
}

// Containers such as Document and Folder are walked through, so features come out in document
// order however deep their Placemarks stand.
Status walk_kml_features(const XmlElement& e, KmlScanState& state, std::vector<GeoJsonValue>& features) {
  if (in_gx(e)) return {};
  if (!in_kml(e, state)) {
    state.extension_elements = true;
    return {};
  }
  if (e.name == "Style" || e.name == "StyleMap") return {};
  if (is_linked_overlay(e.name)) {
    state.linked_resources = true;
    return {};
  }
  if (e.name == "Placemark") {
    // Counted before its geometry is read, so a Placemark without geometry uses up the limit too.
    geo::saturating_increment(state.placemark_count);
    if (state.placemark_count > kMaxKmlPlacemarks) {
      return ConvertError::limit("KML contains more than " + std::to_string(kMaxKmlPlacemarks) + " Placemarks");
    }
    std::vector<GeoJsonValue> geometries;
    for (const XmlElement& child : e.children) LQ_TRY(collect_placemark_geometries(child, state, 0, geometries));
    if (geometries.empty()) {
      state.unsupported_geometry = true;
      return {};
    }
    // Raised for each drawn Placemark, whether or not it has a name or style, so every successful
    // conversion carries this notice.
    state.names_and_styles = true;
    // One Placemark gives one Feature: a single geometry stands bare, several share a collection.
    if (geometries.size() == 1) {
      features.push_back(geojson_feature(std::move(geometries[0])));
    } else {
      features.push_back(geojson_feature(geojson_collection(std::move(geometries))));
    }
    return {};
  }
  for (const XmlElement& child : e.children) LQ_TRY(walk_kml_features(child, state, features));
  return {};
}

}  // namespace

// Serves plain KML and the document taken from a KMZ. The caller's notices stay ahead of the ones
// added here, and format_id and title go unchanged to the renderer.
ConvertResult convert_kml_document(std::string_view text, std::string_view format_id, std::string_view title,
                                   Warnings notices, std::uint64_t event_limit, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const XmlElement root, xml::parse_xml_tree(text, geo::map_xml_limits(event_limit), "KML"));
  KmlScanState state;
  for (std::string_view ns : geo::kKmlNamespaces) {
    if (root.name == "kml" && geo::in_namespace(root, ns)) state.ns = ns;
  }
  // ns is still empty when the root is not kml in a listed namespace; going on would leave in_kml
  // without a namespace to compare with.
  if (state.ns.empty()) return ConvertError::invalid("XML root is not in the KML 2.2 namespace");
  scan_kml_notices(root, state);
  std::vector<GeoJsonValue> features;
  LQ_TRY(walk_kml_features(root, state, features));
  if (features.empty()) return ConvertError::invalid("KML document contains no supported Placemark geometry");
  if (state.names_and_styles) {
    notices.emplace_back("KML placemark names, styles, ExtendedData, overlays, and model styling are not displayed");
  }
  if (state.linked_resources)
    notices.emplace_back("KML linked resources, including NetworkLink targets, are not fetched");
  if (state.unsupported_geometry)
    notices.emplace_back("unsupported KML geometry such as Model or overlays was omitted");
  if (state.extension_elements) {
    notices.emplace_back("KML extension elements outside the supported core and gx:Track subset were omitted");
  }
  if (state.track_timestamps) notices.emplace_back("KML gx:Track timestamps and interpolation are not preserved");
  if (state.partial_tracks) {
    notices.emplace_back("KML tracks with empty or unmatched position tuples were partially omitted");
  }
  if (state.altitude_present) notices.emplace_back("KML altitude and elevation modes are not applied");
  // The features are moved out here, so the check for an empty list has to stay above.
  const GeoJsonValue collection = geojson_feature_collection(std::move(features));
  return render_geojson_map(collection, format_id, title, "KML", std::move(notices), sink);
}

// bytes owns the text behind the view and outlives the call. The notice list starts empty.
ConvertResult convert_kml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, geo::read_map_xml_input(input_path, options, "KML input"));
  return convert_kml_document(geo::bytes_view(bytes), "kml", "KML Map Preview", {}, geo::map_xml_event_limit(options),
                              sink);
}

}  // namespace lq
