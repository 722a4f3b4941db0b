// GeoJSON text sequences: RFC 8142 records (each text after an ASCII Record Separator and
// ending in a line feed) or, for files named .geojsonl, one GeoJSON text per line. The
// geometries of every record are merged into one FeatureCollection and drawn as one map.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "core/read_input.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kMaxSequenceInputBytes = 33554432;
// 8 MiB for one record, measured without its line ending or separator.
constexpr std::size_t kMaxSequenceRecordBytes = 8388608;
constexpr std::uint64_t kMaxSequenceRecords = 100000;
constexpr std::size_t kMaxSequenceFeatures = 100000;
constexpr char kRecordSeparator = '\x1E';

ConvertError invalid_geojson_sequence(std::string_view message) {
  return ConvertError::invalid("invalid GeoJSON Text Sequence: " + std::string(message));
}

bool is_geometry_type(std::string_view type) {
  return type == "Point" || type == "LineString" || type == "Polygon" || type == "MultiPoint" ||
         type == "MultiLineString" || type == "MultiPolygon" || type == "GeometryCollection";
}

// Wraps one geometry in a bare Feature, so that every record type ends up in the same form. The
// size is tested before the push, so the list never holds more than 100000 entries; the limit
// spans all records together.
Status push_sequence_feature(GeoJsonValue geometry, std::vector<GeoJsonValue>& features) {
  if (features.size() >= kMaxSequenceFeatures) {
    return ConvertError::limit("GeoJSON Text Sequence exceeds " + std::to_string(kMaxSequenceFeatures) +
                               " expanded features");
  }
  features.push_back(geojson_feature(std::move(geometry)));
  return {};
}

// A Feature keeps only its geometry (null when absent); properties, id, bbox and foreign
// members are dropped.
Status push_record_feature(GeoJsonValue& record, std::vector<GeoJsonValue>& features) {
  // Stays JSON null when the record has no geometry member. Should the name occur more than once,
  // the last one wins.
  GeoJsonValue geometry;
  for (JsonMember& m : record.members) {
    if (m.name == "geometry") geometry = std::move(m.value);
  }
  return push_sequence_feature(std::move(geometry), features);
}

// Checks one record and appends what it holds to features: a bare geometry or a Feature adds one
// entry, a FeatureCollection one per element. After an error the entries already appended stay in
// the list, but the callers return the error and the list is never drawn.
Status parse_sequence_record(std::string_view text, std::vector<GeoJsonValue>& features) {
  // Blank lines never get here from the newline reader, but the RFC 8142 reader can pass an empty
  // record, for instance when a separator is followed by a line feed alone.
  if (text.empty() || text.size() > kMaxSequenceRecordBytes) {
    return ConvertError::limit("GeoJSON sequence record is empty or exceeds " +
                               std::to_string(kMaxSequenceRecordBytes) + " bytes");
  }
  // The prescan counts afresh for each record, so its value and nesting limits apply per record
  // and not to the whole sequence.
  LQ_TRY(prescan_geojson_text(text));
  JsonParseResult parsed = parse_json(text);
  if (!parsed.value) return invalid_geojson_sequence("invalid JSON sequence record: " + parsed.error);
  GeoJsonValue& record = *parsed.value;
  if (!record.is_object()) return invalid_geojson_sequence("each sequence record must be a GeoJSON object");
  const std::string* type_member = geo::string_member(record, "type");
  if (type_member == nullptr) return invalid_geojson_sequence("GeoJSON sequence object is missing a string type");
  // A copy, because type_member points into the record, whose contents are moved out below.
  const std::string type = *type_member;
  if (is_geometry_type(type)) return push_sequence_feature(std::move(record), features);
  if (type == "Feature") return push_record_feature(record, features);
  if (type == "FeatureCollection") {
    // The pointer is not const, so that the geometries can be moved out of the elements instead of
    // copied. The last member named "features" is the one used.
    GeoJsonValue* list = nullptr;
    for (JsonMember& m : record.members) {
      if (m.name == "features") list = &m.value;
    }
    if (list == nullptr || !list->is_array())
      return invalid_geojson_sequence("GeoJSON FeatureCollection has no features array");
    // An empty array is accepted and adds nothing; the record still counts.
    for (GeoJsonValue& element : list->elements) {
      const std::string* element_type = geo::string_member(element, "type");
      if (element_type == nullptr || *element_type != "Feature") {
        return invalid_geojson_sequence("GeoJSON FeatureCollection contains a non-Feature member");
      }
      LQ_TRY(push_record_feature(element, features));
    }
    return {};
  }
  return ConvertError::unsupported("GeoJSON Text Sequence record type '" + type + "' is unsupported");
}

// True for an empty line as well, since all_of holds on an empty range.
bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; });
}

// Reads one GeoJSON text per line and returns how many were read, skipping blank lines. Any
// invalid line fails the whole input.
Result<std::uint64_t> read_newline_delimited(std::string_view text, std::vector<GeoJsonValue>& features) {
  std::uint64_t records = 0;
  std::size_t start = 0;
  // For "A\n" the first pass reads A and sets start to 2, the text size; the second sees an empty
  // line, finds no further line feed and stops. The <= lets that last pass run, and it also lets
  // empty text reach the check for no records.
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // Takes the carriage return off a CRLF line ending, so that it does not count towards the
    // record size.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!is_blank_line(line)) {
      // The line has at least one character here, because empty lines are blank. Only its first
      // character is tested.
      if (line[0] == kRecordSeparator) {
        return invalid_geojson_sequence("newline-delimited GeoJSON cannot contain RFC 8142 Record Separators");
      }
      LQ_TRY(parse_sequence_record(line, features));
      ++records;
      // Tested after the parse, so record 100001 is still read before the limit error is returned.
      if (records > kMaxSequenceRecords) {
        return ConvertError::limit("newline-delimited GeoJSON exceeds " + std::to_string(kMaxSequenceRecords) +
                                   " records");
      }
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  if (records == 0) return invalid_geojson_sequence("newline-delimited GeoJSON contains no records");
  return records;
}

// Splits the text at every Record Separator without looking inside strings; JSON does not allow
// that control character unescaped in a string. Returns the number of records, which is at least
// one on success.
Result<std::uint64_t> read_rfc8142(std::string_view text, std::vector<GeoJsonValue>& features) {
  if (text.empty() || text[0] != kRecordSeparator) {
    return invalid_geojson_sequence("RFC 8142 sequence must begin with an ASCII Record Separator (0x1E)");
  }
  std::uint64_t records = 0;
  // Skips the separator at index 0, which was checked above.
  std::size_t start = 1;
  while (true) {
    const std::size_t rs = text.find(kRecordSeparator, start);
    const std::size_t end = rs == std::string_view::npos ? text.size() : rs;
    std::string_view record = text.substr(start, end - start);
    // The final record needs its line feed too, so a file cut off in the middle of a record is
    // refused. Two separators in a row, or one at the very end, give an empty record and fail here
    // as well.
    if (record.empty() || record.back() != '\n') {
      return invalid_geojson_sequence("each RFC 8142 GeoJSON text must end with a line feed");
    }
    // Removes exactly one line feed and then one optional carriage return; other surrounding
    // whitespace is left to the JSON parser.
    record.remove_suffix(1);
    if (record.ends_with('\r')) record.remove_suffix(1);
    LQ_TRY(parse_sequence_record(record, features));
    ++records;
    if (records > kMaxSequenceRecords) {
      return ConvertError::limit("GeoJSON Text Sequence exceeds " + std::to_string(kMaxSequenceRecords) + " records");
    }
    if (rs == std::string_view::npos) break;
    start = rs + 1;
  }
  return records;
}

}  // namespace

ConvertResult convert_geojsonseq_text(std::string_view text, bool newline_delimited, PageSink& sink) {
  std::vector<GeoJsonValue> features;
  LQ_ASSIGN_OR_RETURN(std::uint64_t records,
                      newline_delimited ? read_newline_delimited(text, features) : read_rfc8142(text, features));
  // Reached when every record is a FeatureCollection with an empty features array: records is then
  // positive, yet there is nothing to draw.
  if (features.empty()) return invalid_geojson_sequence("sequence contains no GeoJSON features or geometries");
  Warnings notices;
  notices.push_back(std::to_string(records) +
                    " GeoJSON sequence record(s) were merged into one bounded map preview; feature properties and "
                    "identifiers are omitted");
  if (newline_delimited) {
    notices.emplace_back(
        "newline-delimited GeoJSON was read in compatibility mode; RFC 8142 uses RS-delimited records");
  }
  // The merged Features carry only a geometry and null properties, so what the records lost is
  // reported by the notice above.
  const GeoJsonValue collection = geojson_feature_collection(std::move(features));
  return render_geojson_map(collection, "geojsonseq", "GeoJSON Text Sequence Map Preview", "GeoJSON Text Sequence",
                            std::move(notices), sink);
}

ConvertResult convert_geojsonseq(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, kMaxSequenceInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "GeoJSON sequence input"));
  const std::optional<std::string_view> extension = path_extension(input_path);
  // The file extension alone picks the framing; the content is not sniffed. A path without an
  // extension is read as RFC 8142.
  const bool newline_delimited = extension && equals_ascii_ci(*extension, "geojsonl");
  return convert_geojsonseq_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                 newline_delimited, sink);
}

}  // namespace lq
