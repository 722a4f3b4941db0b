// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "json_reader.hpp"
#include "sniff_head.hpp"

namespace lq::json_data {

bool is_string_equal(const JsonValue* v, std::string_view text);

bool is_array(const JsonValue* v);

bool is_object(const JsonValue* v);

bool has_any(const DecodedHead& h, std::initializer_list<std::string_view> needles);

// The parsed rest of the head when it is one whole JSON value.
std::optional<JsonValue> parse_rest(const DecodedHead& h);

}  // namespace lq::json_data
