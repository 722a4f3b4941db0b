// GeoJSON files: one JSON text, prescanned, parsed and drawn as one map page.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/read_input.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"

namespace lq {

namespace {

// 32 MiB; a lower max_input_bytes in the options takes precedence.
constexpr std::uint64_t kMaxGeoJsonInputBytes = 33554432;

}  // namespace

// The prescan must come first: it refuses deep nesting and huge value counts before parse_json
// builds a tree. Text that passes may still be invalid JSON, which the parser then reports.
ConvertResult convert_geojson_text(std::string_view text, PageSink& sink) {
  LQ_TRY(prescan_geojson_text(text));
  JsonParseResult parsed = parse_json(text);
  if (!parsed.value) return ConvertError::invalid("invalid GeoJSON: " + parsed.error);
  return render_geojson_map(*parsed.value, "geojson", "GeoJSON Map Preview", "GeoJSON", {}, sink);
}

ConvertResult convert_geojson(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, kMaxGeoJsonInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "GeoJSON input"));
  // The view borrows from bytes, which lives until the conversion has returned.
  return convert_geojson_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), sink);
}

}  // namespace lq
