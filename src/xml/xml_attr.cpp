/*
 * Turns the attributes and reference events of a tag into text, numbers and colours. The lookups
 * walk an XmlAttrIter, pass over items with a fault and hand the match to attr_value_text, which
 * falls back to the raw text instead of failing. The number helpers take the optional a lookup
 * gives, so an absent and an unparsable attribute both end in the caller's default.
 */
#include "xml/xml_attr.hpp"

#include <charconv>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"

namespace lq::xml {

std::string attr_value_text(const XmlAttribute& attr) {
  if (!find_utf8_fault(attr.raw_value)) {
    // An unknown reference makes this fail, and the whole value then stays as written, with its
    // other references unresolved too.
    auto value = unescape_xml(attr.raw_value);
    if (value.ok()) return std::move(value).value();
  }
  return utf8_lossy(attr.raw_value);
}

std::optional<std::string> attr_local(const XmlTag& tag, std::string_view local) {
  // A repeated key can never be the first match, so the duplicate check is not needed.
  XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (item->ok() && item->attr.local_name() == local) return attr_value_text(item->attr);
  }
  return std::nullopt;
}

std::optional<std::string> attr_rel_id(const XmlTag& tag) {
  XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    // Compares the whole key, so an `id` under another prefix does not match.
    if (item->ok() && item->attr.key == "r:id") return attr_value_text(item->attr);
  }
  return std::nullopt;
}

std::int64_t attr_i64(std::optional<std::string> text, std::int64_t default_value) {
  if (!text) return default_value;
  return parse_decimal_i64(*text).value_or(default_value);
}

double attr_f64(std::optional<std::string> text, double default_value) {
  if (!text) return default_value;
  return parse_decimal_f64(*text).value_or(default_value);
}

std::string attr_hex_color(std::string_view text, std::string_view default_color) {
  // " ##1a2b3c " gives "#1A2B3C", while the three digits of "#fff" give the default.
  std::string_view digits = trim_unicode_white_space(text);
  while (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  if (digits.size() != 6) return std::string(default_color);
  std::string out = "#";
  for (char c : digits) {
    if (!is_ascii_hex_digit(c)) return std::string(default_color);
    out.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

Result<std::string> resolve_entity_ref(std::string_view name, std::string_view label) {
  const auto prefix = [&label] {
    std::string m = "invalid XML reference in ";
    m += label;
    m += ": ";
    return m;
  };
  if (auto fault = utf8_error_text(name)) return ConvertError::invalid(prefix() + *fault);
  // Puts back the '&' and ';' so that unescape_xml can read it: "#65" becomes "&#65;" and yields
  // "A".
  std::string reference = "&";
  reference += name;
  reference += ';';
  auto text = unescape_xml(reference);
  if (!text.ok()) return ConvertError::invalid(prefix() + text.error().message);
  return std::move(text).value();
}

}  // namespace lq::xml
