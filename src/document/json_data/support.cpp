// The helpers of internal.hpp that several formats of this folder share.
#include "document/json_data/internal.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "json_reader.hpp"
#include "sniff_head.hpp"

namespace lq::json_data {

// Null is a valid argument here and in the two tests below and answers no, so a member() result
// can be passed in unchecked.
bool is_string_equal(const JsonValue* v, std::string_view text) {
  return v != nullptr && v->is_string() && v->string == text;
}

bool is_array(const JsonValue* v) { return v != nullptr && v->is_array(); }

bool is_object(const JsonValue* v) { return v != nullptr && v->is_object(); }

// Stops at the first hit; an empty list answers no.
bool has_any(const DecodedHead& h, std::initializer_list<std::string_view> needles) {
  for (const std::string_view n : needles) {
    if (h.has(n)) return true;
  }
  return false;
}

// Empty when the text does not parse, which the sniffers take as their cue to search the raw text.
std::optional<JsonValue> parse_rest(const DecodedHead& h) { return parse_json(h.rest()).value; }

}  // namespace lq::json_data
