// Small text helpers shared by the SVG reader, the sanitizer and the SVG post-processor:
// UTF-8 decoding of single scalar values. With them come the helpers these readers share
// with the rest: ASCII white space and case mapping (ascii.hpp), Unicode trimming and UTF-8
// checks (text_utf8.hpp), the shortest round-trip decimal text (text_numbers.hpp) and the
// decimal literal syntax that SVG attribute values are read with (xml::parse_decimal_f64).
// All functions are pure and never fail; none of them allocates unless it returns a string.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

// Decodes the scalar value at `pos` and advances `pos` past it; meant for valid UTF-8, and
// never reads past the end of `text` otherwise.
char32_t next_utf8_scalar(std::string_view text, std::size_t& pos);

}  // namespace lq
