// Attribute and text helpers for readers that walk the pull parser's events themselves.
//
// The attribute helpers match attributes by local name (prefixes are compared or dropped
// as written, never resolved) and never fail: a missing or unusable attribute gives
// nothing or the caller's default. resolve_entity_ref turns one reference event into text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_numbers.hpp"
#include "core/error.hpp"
#include "xml/xml_attributes.hpp"
#include "xml/xml_reader.hpp"

namespace lq::xml {

// The value of the first well-formed attribute whose local name (after the last ':')
// equals `local` byte for byte, as attr_value_text; nothing when none matches. Malformed
// attributes are skipped.
std::optional<std::string> attr_local(const XmlTag& tag, std::string_view local);
inline std::optional<std::string> attr_local(const XmlEvent& event, std::string_view local) {
  return attr_local(event.tag, local);
}

// The value of the attribute whose key is exactly "r:id".
std::optional<std::string> attr_rel_id(const XmlTag& tag);
inline std::optional<std::string> attr_rel_id(const XmlEvent& event) { return attr_rel_id(event.tag); }

// The value as UTF-8 with references resolved; when either step fails, the raw value with
// invalid UTF-8 replaced by U+FFFD.
std::string attr_value_text(const XmlAttribute& attr);

// The whole text as a signed decimal integer (optional '+' or '-', then digits) that fits
// in 64 bits; otherwise, or for nothing, the default.
std::int64_t attr_i64(std::optional<std::string> text, std::int64_t default_value);

// The whole text as a decimal floating-point number (optional sign, digits with an
// optional fraction, optional exponent; or inf, infinity, nan in any case); otherwise, or
// for nothing, the default.
double attr_f64(std::optional<std::string> text, double default_value);

// The syntax checks behind attr_i64 and attr_f64 (the shared number texts' own).
using lq::parse_decimal_f64;
using lq::parse_decimal_i64;

// '#' and six upper-case hexadecimal digits when the text, trimmed of Unicode white space
// and of any leading '#', is six hexadecimal digits; otherwise a copy of the default.
std::string attr_hex_color(std::string_view text, std::string_view default_color);

// The text of one reference event (`name` is the bytes between '&' and ';'): a predefined
// entity or a character reference. Otherwise InvalidInput
// "invalid XML reference in {label}: {error}".
Result<std::string> resolve_entity_ref(std::string_view name, std::string_view label);

}  // namespace lq::xml
