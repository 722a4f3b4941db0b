// The cheap scan of a raw GeoJSON text before the JSON reader builds anything: bracket
// depth, bracket balance and a value count, so that deeply nested or enormous texts are
// refused in one linear pass without allocating.
#include <cstdint>
#include <string>
#include <string_view>

#include "geospatial/geojson_map.hpp"

namespace lq {

namespace {

constexpr bool ends_scalar(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ':' || c == ']' || c == '}';
}

constexpr bool starts_scalar(char c) { return c == '-' || (c >= '0' && c <= '9') || c == 'f' || c == 'n' || c == 't'; }

ConvertError unbalanced() { return ConvertError::invalid("GeoJSON JSON brackets are unbalanced"); }

}  // namespace

Status prescan_geojson_text(std::string_view text) {
  std::uint64_t depth = 0;
  std::uint64_t values = 0;
  const auto counted = [&values]() -> Status {
    ++values;
    if (values > kMaxGeoJsonTextValues) {
      return ConvertError::limit("GeoJSON contains more than " + std::to_string(kMaxGeoJsonTextValues) +
                                 " JSON values");
    }
    return {};
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '[' || c == '{') {
      LQ_TRY(counted());
      ++depth;
      if (depth > kMaxGeoJsonTextNesting) {
        return ConvertError::limit("GeoJSON JSON nesting exceeds " + std::to_string(kMaxGeoJsonTextNesting));
      }
      ++i;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return unbalanced();
      --depth;
      ++i;
    } else if (c == '"') {
      LQ_TRY(counted());
      ++i;
      while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      ++i;  // past the closing quote, or past the end of an unterminated string
    } else if (starts_scalar(c)) {
      LQ_TRY(counted());
      while (i < n && !ends_scalar(text[i])) ++i;
    } else {
      ++i;
    }
  }
  if (depth != 0) return unbalanced();
  return {};
}

}  // namespace lq
