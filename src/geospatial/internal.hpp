// Private helpers of the geospatial family, shared by its readers and the map renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"

namespace lq::geo {

// A JSON number as a 64-bit float, whichever way the reader held it.
inline double json_number_value(const JsonValue& v) {
  switch (v.number_kind) {
    case JsonValue::NumberKind::Unsigned: return static_cast<double>(v.unsigned_number);
    case JsonValue::NumberKind::Signed: return static_cast<double>(v.signed_number);
    case JsonValue::NumberKind::Float: break;
  }
  return v.float_number;
}

// Adds one to a counter without wrapping.
inline void saturating_increment(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}
inline void saturating_add(std::uint64_t& counter, std::uint64_t n) {
  counter = n > UINT64_MAX - counter ? UINT64_MAX : counter + n;
}

// The value of a string member, or nullptr when it is missing or not a string.
inline const std::string* string_member(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.member(name);
  return v != nullptr && v->is_string() ? &v->string : nullptr;
}

}  // namespace lq::geo
