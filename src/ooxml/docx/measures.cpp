// Lengths as WordprocessingML writes them: a bare number in the attribute's own unit
// (twentieths of a point, EMU, eighths of a point), or a number with a unit ("595.3pt",
// "1in", "2.54cm", "25.4mm", "6pc", "6pi") as strict packages and some writers give them.

#include <cmath>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/docx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

struct LengthUnit {
  std::string_view name;
  double points;
};

constexpr LengthUnit kLengthUnits[] = {{"pt", 1},  {"in", 72},  {"cm", 72 / 2.54}, {"mm", 72 / 25.4},
                                       {"pc", 12}, {"pi", 12}, {"px", 0.75}};

}  // namespace

std::optional<double> parse_length_points(std::string_view text, double units_per_point) {
  text = trim_unicode_white_space(text);
  std::size_t split = 0;
  while (split < text.size() &&
         (is_ascii_digit(text[split]) || text[split] == '+' || text[split] == '-' || text[split] == '.' ||
          ((text[split] == 'e' || text[split] == 'E') && split > 0 && split + 1 < text.size() &&
           (is_ascii_digit(text[split + 1]) || text[split + 1] == '-' || text[split + 1] == '+')))) {
    ++split;
  }
  const std::string_view number = text.substr(0, split);
  if (number.empty()) return std::nullopt;
  const auto value = parse_f64_text(std::string(number));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const std::string unit = ascii_lower(trim_unicode_white_space(text.substr(split)));
  if (unit.empty()) return *value / units_per_point;
  for (const LengthUnit& known : kLengthUnits) {
    if (unit == known.name) return *value * known.points;
  }
  return std::nullopt;
}

std::optional<double> length_attr(const xml::XmlTag& tag, std::string_view name, double units_per_point) {
  const auto text = xml::attr_local(tag, name);
  if (!text) return std::nullopt;
  return parse_length_points(*text, units_per_point);
}

std::optional<double> font_size_attr(const xml::XmlTag& tag) {
  const auto text = xml::attr_local(tag, "val");
  if (!text) return std::nullopt;
  if (const auto half_points = xml::parse_decimal_i64(trim_unicode_white_space(*text))) {
    return static_cast<double>(*half_points) * 0.5;
  }
  // A bare number that is not a whole count of half-points is no size; a size with a unit is.
  const std::string_view trimmed = trim_unicode_white_space(*text);
  if (trimmed.empty() || !is_ascii_letter(trimmed.back())) return std::nullopt;
  return parse_length_points(trimmed, 2);
}

}  // namespace lq::docx
