/*
 * Bounds what an XML map document may cost and turns its coordinate text into numbers. The
 * caller's options can lower the byte and event ceilings but not raise them. Splitting comes
 * before number parsing, which trims nothing itself; no state is kept between calls.
 */
#include "geospatial/map_xml.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "xml/xml_attr.hpp"

namespace lq::geo {

std::uint64_t map_xml_event_limit(const ConvertOptions& options) {
  return std::min<std::uint64_t>(options.max_xml_events, 1000000);
}

xml::XmlLimits map_xml_limits(std::uint64_t event_limit) { return xml::XmlLimits{event_limit, 200000, 64, 33554432}; }

Result<std::vector<std::uint8_t>> read_map_xml_input(const Path& path, const ConvertOptions& options,
                                                     std::string_view label) {
  return read_input_bounded(path, std::min<std::uint64_t>(options.max_input_bytes, kMaxMapXmlInputBytes), label);
}

std::vector<std::string_view> split_coordinate_tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  std::size_t start = 0;
  bool in_token = false;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    // A byte that is not valid UTF-8 is no separator: it stays in its token, so the number parser
    // can refuse it instead of it vanishing here. Separators in a row yield no empty token: "1,,
    // 2" gives "1" and "2".
    const bool separator = step.valid && (step.scalar == U',' || is_unicode_white_space(step.scalar));
    if (separator && in_token) {
      out.push_back(text.substr(start, i - start));
      in_token = false;
    } else if (!separator && !in_token) {
      start = i;
      in_token = true;
    }
    i += step.length;
  }
  if (in_token) out.push_back(text.substr(start));
  return out;
}

Result<double> parse_map_number(std::string_view text, std::string_view not_numeric, std::string_view not_finite) {
  const std::optional<double> value = xml::parse_decimal_f64(text);
  if (!value) return ConvertError::invalid(std::string(not_numeric));
  if (!std::isfinite(*value)) return ConvertError::invalid(std::string(not_finite));
  return *value;
}

}  // namespace lq::geo
