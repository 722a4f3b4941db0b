// The number-format language beyond dates: a code's sections (positive; negative; zero;
// text) with their conditions and colours, and the layout of a number under one section
// (digit placeholders 0 # ?, grouping and scaling commas, percent, literal text, exponents
// with sign and digits, engineering exponents, fractions). Shared by the XLSX, XLS and XLSB
// cells and the chart labels through number_format.cpp.
#pragma once

#include <string>
#include <string_view>

namespace lq::xlsx {

// value = 0.digits x 10^exp (digits without leading zeros; empty for zero).
struct Decimal {
  std::string digits;
  int exp = 0;
  bool negative = false;
};

// The shortest decimal digits of a double.
Decimal to_decimal(double value);
// Keeps `keep` significant digits, rounding half away from zero.
void round_digits(Decimal& d, long keep);
// The General text of a value (15 significant digits); `exact` is its Decimal when known.
std::string general_text(double value, const Decimal* exact);

// The section of a code that shows a value, its colour ("#RRGGBB", or empty) and whether
// the value's minus sign is left to the section (the negative section of a plain code
// writes its own). `code` is empty when the code has no section for the value.
struct ChosenSection {
  std::string_view code;
  std::string color;
  bool drop_sign = false;
};

ChosenSection choose_number_section(std::string_view code, double value);
// The section that shows a text value: the fourth, or the only one when it holds '@';
// empty when the code has none.
ChosenSection choose_text_section(std::string_view code);
// The text of a text value under a text section: '@' replaced by the value, literals kept.
std::string layout_text_section(std::string_view section, std::string_view text);

// The text of the finite `value` (with `d` its Decimal) under a number section, minus sign
// included unless `drop_sign`.
std::string layout_number_section(std::string_view section, double value, const Decimal& d, bool drop_sign);

}  // namespace lq::xlsx
