// UTF-8 walking and checking, Unicode trimming and the two-decimal number text of the
// table family.
#include <charconv>
#include <cmath>

#include "table/internal.hpp"

namespace lq::table {
namespace {

// Whether a byte can start a multi-byte sequence (C2 to F4).
bool is_multibyte_lead(unsigned char b) { return b >= 0xC2 && b <= 0xF4; }

}  // namespace

std::optional<std::string> utf8_error_text(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Step step = decode_utf8_at(bytes, pos);
    if (step.valid) {
      pos += step.length;
      continue;
    }
    // A sequence that stopped on a bad byte leaves that byte inside the text; one that ran
    // off the end with a proper lead byte is incomplete.
    const bool incomplete =
        is_multibyte_lead(static_cast<unsigned char>(bytes[pos])) && pos + step.length >= bytes.size();
    if (incomplete) return "incomplete utf-8 byte sequence from index " + std::to_string(pos);
    return "invalid utf-8 sequence of " + std::to_string(step.length) + " bytes from index " + std::to_string(pos);
  }
  return std::nullopt;
}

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
