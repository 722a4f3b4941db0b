// Content sniffers of the geospatial formats, asked by format detection in its fixed order.
// Each is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an
// input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_dbf(std::span<const std::uint8_t> head);
bool sniff_esri_ascii_grid(std::span<const std::uint8_t> head);
// A GeoJSON object: after byte-order marks and white space the head opens an object that
// holds a FeatureCollection with features, a Feature with a geometry, or a geometry type with
// coordinates.
bool sniff_geojson(std::span<const std::uint8_t> head);
bool sniff_geojsonseq(std::span<const std::uint8_t> head);
bool sniff_geopackage(std::span<const std::uint8_t> head);
bool sniff_georss(std::span<const std::uint8_t> head);
bool sniff_gml(std::span<const std::uint8_t> head);
// A gpx root in the GPX 1.1 or 1.0 namespace.
bool sniff_gpx(std::span<const std::uint8_t> head);
// A kml root in the KML 2.2 namespace or one of the older KML namespaces the reader takes.
bool sniff_kml(std::span<const std::uint8_t> head);
bool sniff_opencrg(std::span<const std::uint8_t> head);
bool sniff_topojson(std::span<const std::uint8_t> head);
bool sniff_wkt(std::span<const std::uint8_t> head);

}  // namespace lq
