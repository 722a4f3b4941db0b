/*
 * Decides from the first bytes of an input whether it looks like one of the geospatial formats.
 * Each function takes the same kind of head, keeps no state and answers yes or no, so they can be
 * called in any order. Binary formats are tested by fixed offsets, JSON and line-based ones by
 * marker strings or leading words, and XML ones mainly by root element and namespace. A yes is a
 * cheap guess and not a validation, since the rest of the input is not seen.
 */
#include "geospatial/geospatial_sniff.hpp"

#include <array>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "geospatial/map_xml.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

using geo::kGeoRssNamespace;
using geo::kGml32Namespace;
using geo::kGmlNamespace;

bool sniff_dbf(std::span<const std::uint8_t> head) {
  // The fixed table header must be present in full, which also covers the reads at offsets 8 and
  // 10 below.
  if (head.size() < 32) return false;
  if (head[0] != 0x03 && head[0] != 0x83) return false;
  const std::uint16_t header_length = load_u16le(head, 8);
  // 65 is a table with one field (32 + 32 + 1) and 8193 one with 255 fields (32 + 255 * 32 + 1).
  // The next test needs a remainder of 1 after division by 32: three fields give 129, or 0x81,
  // whose low five bits are 1.
  if (header_length < 65 || header_length > 8193) return false;
  // The header is the 32-byte table header, 32 bytes per field and the terminator byte.
  if ((head[8] & 0x1F) != 1) return false;
  const std::uint16_t record_length = load_u16le(head, 10);
  return record_length >= 1 && record_length <= 4000;
}

bool sniff_esri_ascii_grid(std::span<const std::uint8_t> head) {
  std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool ncols = false, nrows = false, cellsize = false, x_origin = false, y_origin = false;
  TextLines lines(text);
  // Blank lines are skipped but still use up one of the eight visits. The keys may come in any
  // order and letter case.
  for (int visited = 0; visited < 8; ++visited) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) break;
    std::optional<std::string_view> first;
    for_each_unicode_word(*line, [&](std::string_view word) {
      first = word;
      // Returning false stops after the first word, the only one needed to name the key.
      return false;
    });
    if (!first) continue;
    const std::string key = ascii_lower(*first);
    if (key == "ncols") {
      ncols = true;
    } else if (key == "nrows") {
      nrows = true;
    } else if (key == "cellsize") {
      cellsize = true;
    } else if (key == "xllcorner" || key == "xllcenter") {
      x_origin = true;
    } else if (key == "yllcorner" || key == "yllcenter") {
      y_origin = true;
    } else if (key != "nodata_value") {
      break;  // the first cell line ends the header
    }
  }
  // All five keys are required, with either the corner or the centre form for each origin;
  // `nodata_value` is optional and so is not recorded.
  return ncols && nrows && cellsize && x_origin && y_origin;
}

bool sniff_geojson(std::span<const std::uint8_t> head) {
  const std::string_view text = skip_bom_and_white_space(head_view(head));
  if (!text.starts_with('{')) return false;
  // The searches include the quotes, so `"Feature"` does not match inside `"FeatureCollection"`.
  // They ignore where in the text a name stands.
  if (contains(text, "\"FeatureCollection\"") && contains(text, "\"features\"")) return true;
  if (contains(text, "\"Feature\"") && contains(text, "\"geometry\"")) return true;
  // What remains is a bare geometry, which needs both coordinates and a known type name.
  if (!contains(text, "\"coordinates\"")) return false;
  for (std::string_view type : {"\"Point\"", "\"MultiPoint\"", "\"LineString\"", "\"MultiLineString\"", "\"Polygon\"",
                                "\"MultiPolygon\"", "\"GeometryCollection\""}) {
    if (contains(text, type)) return true;
  }
  return false;
}

bool sniff_geojsonseq(std::span<const std::uint8_t> head) {
  if (head.empty() || head[0] != 0x1E) return false;
  std::size_t end = 1;
  while (end < head.size() && head[end] != 0x1E) ++end;
  // Only the first record is tested, without its separators: with the next 0x1E at index 40, bytes
  // 1 to 39 are passed on. If no second separator is in the head, the record runs to its end.
  return sniff_geojson(head.subspan(1, end - 1));
}

bool sniff_geopackage(std::span<const std::uint8_t> head) {
  // The application id takes bytes 68 to 71, so 72 bytes are the least that can be judged.
  if (head.size() < 72) return false;
  const std::string_view bytes = head_view(head);
  // The explicit length of 16 keeps the closing zero byte in the comparison; a view built from the
  // literal alone would stop before it.
  if (bytes.substr(0, 16) != std::string_view("SQLite format 3\0", 16)) return false;
  const std::string_view application_id = bytes.substr(68, 4);
  return application_id == "GPKG" || application_id == "GP10" || application_id == "GP11";
}

bool sniff_georss(std::span<const std::uint8_t> head) {
  // The namespace is looked for first, so ordinary feeds without it are refused before the other
  // searches.
  if (!contains(ascii_lower(head_view(head)), kGeoRssNamespace)) return false;
  const std::string text = head_lower_text(head);
  bool marker = false;
  // Covers prefixed names such as `georss:point` as well as names in a default namespace. `where`
  // is not among the markers.
  for (std::string_view m : {":point", ":line", ":polygon", ":box", "<point", "<line", "<polygon", "<box"}) {
    if (contains(text, m)) {
      marker = true;
      break;
    }
  }
  if (!marker) return false;
  const std::string_view bytes = head_view(head);
  for (std::string_view root : {"rss", "feed", "RDF", "point", "line", "polygon", "box"}) {
    if (xml::xml_root_is(bytes, root)) return true;
  }
  return false;
}

bool sniff_gml(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::string_view, 11> kRoots = {
      "FeatureCollection", "Point",        "LineString",   "LinearRing",  "Polygon",      "MultiPoint",
      "MultiLineString",   "MultiCurve",   "MultiPolygon", "MultiSurface", "MultiGeometry"};
  const std::string_view bytes = head_view(head);
  for (std::string_view root : kRoots) {
    if (xml::xml_root_is(bytes, root, kGml32Namespace) || xml::xml_root_is(bytes, root, kGmlNamespace)) return true;
  }
  // A feature collection of another vocabulary that holds GML geometry. The GML 3.2 URI
  // begins with the GML URI, so one search covers both.
  const std::string text = head_lower_text(head);
  // The root may be in any namespace here, so the GML URI must also appear somewhere in the head.
  return contains(text, "featurecollection") && contains(text, kGmlNamespace) &&
         xml::xml_root_is(bytes, "FeatureCollection");
}

bool sniff_gpx(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  // The root name alone is not enough; it must go with one of the two GPX namespaces.
  return xml::xml_root_is(bytes, "gpx", geo::kGpx11Namespace) || xml::xml_root_is(bytes, "gpx", geo::kGpx10Namespace);
}

bool sniff_kml(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  for (std::string_view ns : geo::kKmlNamespaces) {
    if (xml::xml_root_is(bytes, "kml", ns)) return true;
  }
  return false;
}

bool sniff_opencrg(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::size_t start = 0;
  // Looks at no more than 64 lines, and one marker at the start of a line, after white space, is
  // enough.
  for (int visited = 0; visited < 64 && start <= text.size(); ++visited) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string::npos ? text.size() : lf;
    const std::string_view line = skip_unicode_white_space(std::string_view(text).substr(start, end - start));
    if (line.size() >= 3 && (line.starts_with("$CT") || line.starts_with("$ROAD_CRG") || line.starts_with("$KD_"))) {
      return true;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return false;
}

bool sniff_topojson(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // `body` is a view into `text`, so `text` has to stay alive until the last search.
  const std::string_view body = skip_bom_and_white_space(text);
  if (!body.starts_with('{') || !contains(body, "\"Topology\"") || !contains(body, "\"arcs\"")) return false;
  // Writers put the shared arcs before the objects, so in a topology of any size the
  // "objects" member lies beyond the head: a head cut at the detection window that already
  // names the Topology and its arcs is taken as one.
  return contains(body, "\"objects\"") || head.size() >= kHeadBytes;
}

bool sniff_wkt(std::span<const std::uint8_t> head) {
  std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  text = skip_bom_and_white_space(text);
  // Steps over an `SRID=4326;` prefix, in any letter case, to the geometry keyword; a prefix
  // without its semicolon is refused.
  if (starts_with_ascii_ci(text, "srid=")) {
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) return false;
    text = skip_unicode_white_space(text.substr(semicolon + 1));
  }
  std::size_t n = 0;
  // The keyword ends at white space or an opening parenthesis, so `point(1 2)` and `POINT Z (1 2
  // 3)` both give POINT. The whole token must match, so `POINTS` is refused.
  while (n < text.size()) {
    const char c = text[n];
    if (is_ascii_white_space(c) || c == '(') break;
    ++n;
  }
  if (n == 0) return false;
  std::string token(text.substr(0, n));
  for (char& c : token) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::string_view keyword : {"POINT", "LINESTRING", "POLYGON", "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON",
                                   "GEOMETRYCOLLECTION"}) {
    if (token == keyword) return true;
  }
  return false;
}

}  // namespace lq
