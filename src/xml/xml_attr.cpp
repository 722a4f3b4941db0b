#include "xml/xml_attr.hpp"

#include <charconv>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"

namespace lq::xml {
namespace {

// Whether `body` (the number without its sign) has the decimal syntax: digits with an
// optional '.' and fraction, at least one digit in all, then an optional exponent.
// `magnitude` receives the power of ten of the first non-zero digit, exponent included
// (0 when every digit is zero); its sign tells an overflow from an underflow.
bool is_decimal_body(std::string_view body, std::int64_t& magnitude) {
  // Exponents are saturated far beyond any double, so the sums below cannot overflow.
  constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
  std::size_t p = 0;
  std::int64_t integer_digits = 0;
  std::int64_t fraction_digits = 0;
  bool seen_point = false;
  // The first non-zero digit: in the integer part (its 1-based position) or the fraction.
  bool nonzero = false;
  bool lead_in_integer = false;
  std::int64_t lead_position = 0;
  for (; p < body.size(); ++p) {
    const char c = body[p];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_ascii_digit(c)) break;
    std::int64_t& count = seen_point ? fraction_digits : integer_digits;
    ++count;
    if (!nonzero && c != '0') {
      nonzero = true;
      lead_in_integer = !seen_point;
      lead_position = count;
    }
  }
  if (integer_digits + fraction_digits == 0) return false;
  std::int64_t exponent = 0;
  if (p < body.size()) {
    if (body[p] != 'e' && body[p] != 'E') return false;
    ++p;
    bool negative = false;
    if (p < body.size() && (body[p] == '+' || body[p] == '-')) negative = body[p++] == '-';
    if (p >= body.size()) return false;
    for (; p < body.size(); ++p) {
      if (!is_ascii_digit(body[p])) return false;
      if (exponent < kExponentCap) exponent = exponent * 10 + (body[p] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (!nonzero) {
    magnitude = 0;
  } else {
    // Integer digit k of n stands for 10^(n-k); fraction digit j for 10^-j.
    magnitude = (lead_in_integer ? integer_digits - lead_position : -lead_position) + exponent;
  }
  return true;
}

}  // namespace

std::string attr_value_text(const XmlAttribute& attr) {
  if (!find_utf8_fault(attr.raw_value)) {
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
    if (item->ok() && item->attr.key == "r:id") return attr_value_text(item->attr);
  }
  return std::nullopt;
}

std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
  std::size_t p = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) p = 1;
  if (p >= text.size()) return std::nullopt;
  for (std::size_t i = p; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i])) return std::nullopt;
  }
  // from_chars takes a '-' but not a '+'.
  const std::string_view number = text[0] == '+' ? text.substr(1) : text;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_decimal_f64(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ascii_ci(body, "inf") || equals_ascii_ci(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ascii_ci(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::int64_t magnitude = 0;
  if (!is_decimal_body(body, magnitude)) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: the nearest value is infinity or zero.
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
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
  std::string reference = "&";
  reference += name;
  reference += ';';
  auto text = unescape_xml(reference);
  if (!text.ok()) return ConvertError::invalid(prefix() + text.error().message);
  return std::move(text).value();
}

}  // namespace lq::xml
