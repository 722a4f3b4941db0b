// Unicode trimming and the two-decimal number text of the table family.
#include <charconv>
#include <cmath>

#include "table/internal.hpp"

namespace lq::table {

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Step step = decode_utf8_at(text, pos);
    if (!step.valid || !is_unicode_white_space(step.scalar)) break;
    pos += step.length;
  }
  return text.substr(pos);
}

void append_fixed2(std::string& out, double value) {
  if (!std::isfinite(value) || value == 0) value = 0;  // also turns -0 into 0
  // 309 integer digits, a sign, a point and two decimals fit.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (res.ec != std::errc()) {
    out += "0.00";
    return;
  }
  out.append(buf, res.ptr);
}

}  // namespace lq::table
