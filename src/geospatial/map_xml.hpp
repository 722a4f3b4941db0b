// What the XML map readers (GML, GeoRSS, KML and KMZ, GPX) share: the namespaces they
// recognise, their input cap and tree budgets, the element namespace test, the coordinate
// token splitter and the number syntax of coordinates and numeric attributes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "xml/xml_tree.hpp"

namespace lq::geo {

inline constexpr std::string_view kGmlNamespace = "http://www.opengis.net/gml";
inline constexpr std::string_view kGml32Namespace = "http://www.opengis.net/gml/3.2";
inline constexpr std::string_view kGeoRssNamespace = "http://www.georss.org/georss";
inline constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
inline constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kKml22Namespace = "http://www.opengis.net/kml/2.2";
// The older KML namespaces whose Placemark geometry is that of KML 2.2, read alike.
inline constexpr std::array<std::string_view, 4> kKmlNamespaces = {kKml22Namespace, "http://earth.google.com/kml/2.2",
                                                                   "http://earth.google.com/kml/2.1",
                                                                   "http://earth.google.com/kml/2.0"};
inline constexpr std::string_view kKmlExtensionNamespace = "http://www.google.com/kml/ext/2.2";
inline constexpr std::string_view kGpx11Namespace = "http://www.topografix.com/GPX/1/1";
inline constexpr std::string_view kGpx10Namespace = "http://www.topografix.com/GPX/1/0";

// The XML map readers read at most this much of a file (and never more than
// max_input_bytes).
inline constexpr std::uint64_t kMaxMapXmlInputBytes = 33554432;

// The XML event budget of a map document: min(max_xml_events, 1000000).
std::uint64_t map_xml_event_limit(const ConvertOptions& options);
// The tree budgets of a map document: the given events, 200000 nodes, depth 64 and
// 33554432 bytes of names, attribute values and text.
xml::XmlLimits map_xml_limits(std::uint64_t event_limit);

// The whole input under min(max_input_bytes, kMaxMapXmlInputBytes) with the label.
Result<std::vector<std::uint8_t>> read_map_xml_input(const Path& path, const ConvertOptions& options,
                                                     std::string_view label);

inline std::string_view bytes_view(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether the element's resolved namespace URI is exactly `ns` (an element without a
// namespace is in none).
inline bool in_namespace(const xml::XmlElement& element, std::string_view ns) {
  return element.namespace_uri && *element.namespace_uri == ns;
}
inline bool is_element(const xml::XmlElement& element, std::string_view ns, std::string_view local) {
  return element.name == local && in_namespace(element, ns);
}

// The non-empty pieces of the text between separators, a separator being a Unicode
// white-space character or a comma, borrowed from the text in order.
std::vector<std::string_view> split_coordinate_tokens(std::string_view text);

// One coordinate or numeric attribute: an optional sign, then digits with an optional
// fraction or a point and digits, then an optional exponent; or inf, infinity or nan in any
// letter case. Nothing is trimmed. A text outside that syntax fails with InvalidInput
// `not_numeric`; a value that is infinite or not a number (a literal beyond the range of a
// double included) with InvalidInput `not_finite`.
Result<double> parse_map_number(std::string_view text, std::string_view not_numeric, std::string_view not_finite);

}  // namespace lq::geo
