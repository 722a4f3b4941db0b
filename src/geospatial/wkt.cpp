// WKT and EWKT geometry texts: one geometry of the linear simple-feature subset, with an
// optional SRID prefix (none or 4326), read by recursive descent into a GeoJSON Feature and
// drawn through the map renderer. Coordinates are never reprojected here.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// Turns the bytes of one geometry text into a map page: convert_wkt reads the file under a size
// cap, and convert_wkt_text checks the encoding, parses the whole text and hands a single feature
// to the renderer. WktParser is one cursor over the text. Its read methods move a shared offset
// forward and never back up, so they must be called in the order of the grammar. Along the way it
// gathers counters, which enforce the limits across the entire input, and flags, which become
// notices once parsing is done. The sink is passed on only after the full text has been accepted.
constexpr std::uint64_t kMaxWktInputBytes = 33554432;
constexpr std::uint64_t kMaxWktGeometries = 200000;
constexpr std::uint64_t kMaxWktPositions = 500000;
// The outermost geometry has depth 0, so 16 nested collections may still hold a point at depth 16,
// while any member at depth 17 is refused. This bounds the recursion and with it the call stack.
constexpr unsigned kMaxWktCollectionDepth = 16;

constexpr bool is_wkt_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
constexpr bool is_identifier_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// ';' and '=' end a token for the sake of the prefix: in "SRID=4326;POINT(1 2)" the token after
// '=' is just "4326".
constexpr bool ends_wkt_token(char c) {
  return is_wkt_space(c) || c == '(' || c == ')' || c == ',' || c == ';' || c == '=';
}

using WktGeometry = std::optional<GeoJsonValue>;  // nothing for a geometry written EMPTY

// Holds a view and not a copy, so the text must outlive the parser. Failures travel up as results,
// and the offset stays where parsing stopped.
class WktParser {
 public:
  explicit WktParser(std::string_view text) : text_(text) {}

  // Byte index into the whole text, public because convert_wkt_text moves it past a byte order
  // mark. It must not exceed the text size: remaining() would wrap around and rest() would throw.
  std::size_t offset = 0;
  std::uint64_t positions = 0;
  std::uint64_t geometries = 0;
  // Set as soon as a geometry has three or four ordinates in force, even if it then turns out to
  // be EMPTY.
  bool has_zm = false;
  bool saw_empty = false;

  ConvertError error_here(std::string_view detail) const { return error_at(offset, detail); }
  static ConvertError error_at(std::size_t at, std::string_view detail) {
    return ConvertError::invalid("invalid WKT at byte " + std::to_string(at) + ": " + std::string(detail));
  }

  void skip_space() {
    while (offset < text_.size() && is_wkt_space(text_[offset])) ++offset;
  }
  bool at_end() const { return offset >= text_.size(); }
  // The end of the text and a real NUL byte both give '\0', which is why callers pair this with
  // at_end().
  char peek() const { return at_end() ? '\0' : text_[offset]; }
  std::size_t remaining() const { return text_.size() - offset; }
  std::string_view rest() const { return text_.substr(offset); }

  std::string_view identifier_here() const {
    std::size_t end = offset;
    while (end < text_.size() && is_identifier_char(text_[end])) ++end;
    return text_.substr(offset, end - offset);
  }

  // Compares the entire run of letters and underscores, so "Z" does not match the start of "ZM".
  // On a mismatch only white space has been skipped, and the caller can try another keyword.
  bool consume_wkt_keyword(std::string_view keyword) {
    skip_space();
    const std::string_view word = identifier_here();
    if (!equals_ascii_ci(word, keyword)) return false;
    offset += word.size();
    return true;
  }

  Status expect_wkt_char(char c) {
    skip_space();
    if (peek() == c && !at_end()) {
      ++offset;
      return {};
    }
    return error_here(std::string("expected '") + c + "'");
  }

  Result<std::string_view> read_wkt_token() {
    skip_space();
    const std::size_t start = offset;
    while (offset < text_.size() && !ends_wkt_token(text_[offset])) ++offset;
    if (offset == start) return error_here("expected a WKT coordinate or identifier");
    return text_.substr(start, offset - start);
  }

  // After a member: ',' continues the list (true), ')' closes it (false).
  Result<bool> list_continues() {
    skip_space();
    if (peek() == ',' && !at_end()) {
      ++offset;
      return true;
    }
    LQ_TRY(expect_wkt_char(')'));
    return false;
  }

  Result<double> parse_wkt_ordinate() {
    LQ_ASSIGN_OR_RETURN(std::string_view token, read_wkt_token());
    const std::optional<double> value = xml::parse_decimal_f64(token);
    // The token is already consumed here, so the reported byte is the one just after it: "POINT (1
    // x)" fails at byte 10, with the x at byte 9.
    if (!value) return error_here("WKT coordinate ordinate is not numeric");
    if (!std::isfinite(*value)) return error_here("WKT coordinate ordinate is not finite");
    return *value;
  }

  Result<GeoJsonValue> parse_wkt_position(int ordinates) {
    LQ_ASSIGN_OR_RETURN(double x, parse_wkt_ordinate());
    LQ_ASSIGN_OR_RETURN(double y, parse_wkt_ordinate());
    // Z and M must be present and finite although their values are dropped. The count is exact:
    // with two ordinates in force, "(1 2 3)" fails at the 3, where a ',' or ')' is due.
    for (int i = 2; i < ordinates; ++i) LQ_TRY(parse_wkt_ordinate());
    geo::saturating_increment(positions);
    // Counted over the whole input and not per list: position 500000 passes and the next one
    // fails, as a limit error and not as invalid text.
    if (positions > kMaxWktPositions) {
      return ConvertError::limit("WKT exceeds " + std::to_string(kMaxWktPositions) + " coordinate positions");
    }
    return geojson_position(x, y);
  }

  // '(' position { ',' position } ')', with at least `minimum` positions.
  Result<GeoJsonValue> parse_wkt_position_list(int ordinates, std::size_t minimum, std::string_view short_message) {
    LQ_TRY(expect_wkt_char('('));
    std::vector<GeoJsonValue> list;
    // The first position is read unconditionally, so "()" is an error. An empty geometry has to be
    // written with the EMPTY keyword.
    for (bool more = true; more;) {
      LQ_ASSIGN_OR_RETURN(GeoJsonValue position, parse_wkt_position(ordinates));
      list.push_back(std::move(position));
      LQ_ASSIGN_OR_RETURN(more, list_continues());
    }
    if (list.size() < minimum) return error_here(short_message);
    return geojson_array(std::move(list));
  }

  // Returns the bare coordinate array, so that a LineString and each member of a MultiLineString
  // can share it.
  Result<GeoJsonValue> parse_line(int ordinates) {
    return parse_wkt_position_list(ordinates, 2, "a non-empty WKT LineString requires at least two positions");
  }

  Result<GeoJsonValue> parse_wkt_polygon_rings(int ordinates) {
    LQ_TRY(expect_wkt_char('('));
    std::vector<GeoJsonValue> rings;
    for (bool more = true; more;) {
      LQ_ASSIGN_OR_RETURN(
          GeoJsonValue ring,
          parse_wkt_position_list(ordinates, 3, "a non-empty WKT polygon ring requires at least three positions"));
      rings.push_back(std::move(ring));
      LQ_ASSIGN_OR_RETURN(more, list_continues());
    }
    return geojson_array(std::move(rings));
  }

  Result<WktGeometry> parse_wkt_point(int ordinates) {
    LQ_TRY(expect_wkt_char('('));
    LQ_ASSIGN_OR_RETURN(GeoJsonValue position, parse_wkt_position(ordinates));
    LQ_TRY(expect_wkt_char(')'));
    return WktGeometry(geojson_geometry("Point", std::move(position)));
  }

  Result<WktGeometry> parse_wkt_linestring(int ordinates) {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue line, parse_line(ordinates));
    return WktGeometry(geojson_geometry("LineString", std::move(line)));
  }

  Result<WktGeometry> parse_wkt_polygon(int ordinates) {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue rings, parse_wkt_polygon_rings(ordinates));
    return WktGeometry(geojson_geometry("Polygon", std::move(rings)));
  }

  // '(' member { ',' member } ')' where a member may be EMPTY (omitted) or `read` one.
  template <class ReadMember>
  Result<GeoJsonValue> parse_members(ReadMember read) {
    LQ_TRY(expect_wkt_char('('));
    std::vector<GeoJsonValue> members;
    for (bool more = true; more;) {
      if (consume_wkt_keyword("EMPTY")) {
        saw_empty = true;
      } else {
        LQ_ASSIGN_OR_RETURN(GeoJsonValue member, read());
        members.push_back(std::move(member));
      }
      LQ_ASSIGN_OR_RETURN(more, list_continues());
    }
    return geojson_array(std::move(members));
  }

  Result<WktGeometry> parse_wkt_multipoint(int ordinates) {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue points, parse_members([&]() -> Result<GeoJsonValue> {
                          skip_space();
                          // Both spellings are accepted, even mixed in one list: "(1 2, 3 4)" and
                          // "((1 2), (3 4))" give the same points.
                          if (peek() != '(' || at_end()) return parse_wkt_position(ordinates);
                          ++offset;
                          LQ_ASSIGN_OR_RETURN(GeoJsonValue position, parse_wkt_position(ordinates));
                          LQ_TRY(expect_wkt_char(')'));
                          return position;
                        }));
    return WktGeometry(geojson_geometry("MultiPoint", std::move(points)));
  }

  Result<WktGeometry> parse_wkt_multilinestring(int ordinates) {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue lines, parse_members([&] { return parse_line(ordinates); }));
    return WktGeometry(geojson_geometry("MultiLineString", std::move(lines)));
  }

  Result<WktGeometry> parse_wkt_multipolygon(int ordinates) {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue polygons, parse_members([&] { return parse_wkt_polygon_rings(ordinates); }));
    return WktGeometry(geojson_geometry("MultiPolygon", std::move(polygons)));
  }

  Result<WktGeometry> parse_wkt_collection(unsigned depth, int ordinates) {
    LQ_TRY(expect_wkt_char('('));
    std::vector<GeoJsonValue> members;
    for (bool more = true; more;) {
      // Bounded by the nesting limit that parse_wkt_geometry checks on entry.
      LQ_ASSIGN_OR_RETURN(WktGeometry member, parse_wkt_geometry(depth + 1, ordinates));
      if (member) members.push_back(std::move(*member));
      LQ_ASSIGN_OR_RETURN(more, list_continues());
    }
    return WktGeometry(geojson_collection(std::move(members)));
  }

  Result<WktGeometry> parse_wkt_geometry(unsigned depth, int inherited) {
    // Checked before anything is read, so a text of endlessly nested collections stops here
    // instead of recursing on.
    if (depth > kMaxWktCollectionDepth) {
      return ConvertError::limit("WKT GeometryCollection nesting exceeds " + std::to_string(kMaxWktCollectionDepth));
    }
    // Counts every geometry that has its own keyword, including collections themselves and those
    // written EMPTY.
    geo::saturating_increment(geometries);
    if (geometries > kMaxWktGeometries) {
      return ConvertError::limit("WKT contains more than " + std::to_string(kMaxWktGeometries) + " geometries");
    }
    skip_space();
    const std::string_view word = identifier_here();
    if (word.empty()) return error_here("expected a WKT geometry keyword");
    offset += word.size();
    const std::string keyword = ascii_upper(word);
    // A tag on the geometry replaces the inherited count; without one the count stays. The tag
    // must be a separate word, because the type keyword takes in all adjoining letters.
    int ordinates = inherited;
    if (consume_wkt_keyword("ZM")) {
      ordinates = 4;
    } else if (consume_wkt_keyword("Z") || consume_wkt_keyword("M")) {
      ordinates = 3;
    }
    if (ordinates >= 3) has_zm = true;
    if (consume_wkt_keyword("EMPTY")) {
      saw_empty = true;
      return WktGeometry();
    }
    if (keyword == "POINT") return parse_wkt_point(ordinates);
    if (keyword == "LINESTRING") return parse_wkt_linestring(ordinates);
    if (keyword == "POLYGON") return parse_wkt_polygon(ordinates);
    if (keyword == "MULTIPOINT") return parse_wkt_multipoint(ordinates);
    if (keyword == "MULTILINESTRING") return parse_wkt_multilinestring(ordinates);
    if (keyword == "MULTIPOLYGON") return parse_wkt_multipolygon(ordinates);
    if (keyword == "GEOMETRYCOLLECTION") return parse_wkt_collection(depth, ordinates);
    return ConvertError::unsupported("WKT geometry type '" + keyword +
                                     "' is outside the supported linear simple-feature subset");
  }

 private:
  std::string_view text_;
};

// An optional '+' and ASCII digits, at most 4294967295.
std::optional<std::uint32_t> parse_wkt_srid(std::string_view token) {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot overflow however long the token is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The SRID prefix, when the text starts with "srid" in any case; nothing otherwise.
Result<std::optional<std::uint32_t>> read_srid_prefix(WktParser& p) {
  // Looks at the raw offset, so the caller must have skipped white space first. A word that merely
  // begins with "srid", such as "sridx", is then reported as a bad prefix and not tried as a
  // geometry type.
  if (p.remaining() < 4 || !equals_ascii_ci(p.rest().substr(0, 4), "srid")) return std::optional<std::uint32_t>();
  if (!p.consume_wkt_keyword("SRID")) return p.error_here("expected 'SRID'");
  LQ_TRY(p.expect_wkt_char('='));
  LQ_ASSIGN_OR_RETURN(std::string_view token, p.read_wkt_token());
  const std::optional<std::uint32_t> srid = parse_wkt_srid(token);
  if (!srid) return p.error_here("EWKT SRID must be an unsigned integer");
  LQ_TRY(p.expect_wkt_char(';'));
  return std::optional<std::uint32_t>(*srid);
}

}  // namespace

ConvertResult convert_wkt_text(std::string_view text, PageSink& sink) {
  if (auto fault = utf8_error_text(text)) return ConvertError::invalid("WKT input is not UTF-8: " + *fault);
  WktParser p(text);
  // The mark is stepped over and not cut off, so byte numbers in errors still count from the start
  // of the input.
  if (text.starts_with("\xEF\xBB\xBF")) p.offset = 3;
  p.skip_space();
  LQ_ASSIGN_OR_RETURN(std::optional<std::uint32_t> srid, read_srid_prefix(p));
  if (srid && *srid != 4326) {
    return ConvertError::unsupported("WKT SRID " + std::to_string(*srid) +
                                     " cannot be projected without a coordinate transformation");
  }
  // Starts at depth 0 with two ordinates, the count that applies until a Z, M or ZM tag raises it.
  LQ_ASSIGN_OR_RETURN(WktGeometry geometry, p.parse_wkt_geometry(0, 2));
  if (!geometry) return ConvertError::invalid("WKT input contains no non-empty geometry");
  p.skip_space();
  // Only one geometry is allowed: "POINT (1 2) POINT (3 4)" fails at the second keyword, before
  // anything is rendered.
  if (!p.at_end()) return p.error_here("trailing data after the WKT geometry");

  Warnings notices;
  if (!srid) notices.emplace_back("WKT has no SRID; x/y are assumed to be WGS 84 longitude/latitude for map preview");
  if (p.has_zm) notices.emplace_back("WKT Z/M ordinates were validated and omitted from the 2D map preview");
  if (p.saw_empty) notices.emplace_back("empty WKT geometry members were omitted");
  const GeoJsonValue feature = geojson_feature(std::move(*geometry));
  return render_geojson_map(feature, "wkt", "WKT Geometry Map Preview", "WKT", std::move(notices), sink);
}

ConvertResult convert_wkt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller's option can lower the built-in cap of 32 MiB but not raise it.
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, kMaxWktInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "WKT input"));
  // The view borrows from the byte vector, which stays alive until the conversion returns.
  return convert_wkt_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), sink);
}

}  // namespace lq
