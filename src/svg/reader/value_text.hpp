// Small text helpers shared by the SVG reader, the sanitizer and the SVG post-processor:
// ASCII white-space trimming, the shortest round-trip decimal text, and UTF-8 decoding of
// single scalar values. With them come the helpers these readers share with the rest:
// ASCII case mapping (ascii.hpp), Unicode trimming (text_utf8.hpp), UTF-8 checks
// (xml_utf8.hpp) and the decimal literal syntax that SVG attribute values are read with
// (xml::parse_decimal_f64).
// All functions are pure and never fail; none of them allocates unless it returns a string.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ascii.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_utf8.hpp"

namespace lq {

// The text without the ASCII bytes 0x09, 0x0A, 0x0C, 0x0D and 0x20 at either end.
std::string_view trim_ascii_ws(std::string_view text);

// The shortest decimal text in fixed notation that reads back as the same double: "10",
// "0.1", "0.30000000000000004", "-0"; non-finite values as "NaN", "inf" and "-inf".
std::string format_shortest_decimal(double value);
void append_shortest_decimal(std::string& out, double value);

// Decodes the scalar value at `pos` and advances `pos` past it; meant for valid UTF-8, and
// never reads past the end of `text` otherwise.
char32_t next_utf8_scalar(std::string_view text, std::size_t& pos);

}  // namespace lq
