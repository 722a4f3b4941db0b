#include "json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace lq {

std::size_t json_float_chars(char* buf, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(buf, "null", 4);
    return 4;
  }
  std::size_t len = 0;
  if (std::signbit(value)) buf[len++] = '-';
  if (value == 0) {
    std::memcpy(buf + len, "0.0", 3);
    return len + 3;
  }
  // Integers below 2^53 (most coordinates) are exact, and their shortest round-trip digits
  // are their own: no other decimal of as few digits lies within half a unit of them.
  if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
    const auto whole = static_cast<std::uint64_t>(std::fabs(value));
    len = static_cast<std::size_t>(std::to_chars(buf + len, buf + kJsonFloatCapacity, whole).ptr - buf);
    std::memcpy(buf + len, ".0", 2);
    return len + 2;
  }
  // The shortest round-trip digits come from the scientific form "d[.ddd]e±XX".
  char sci[kJsonFloatCapacity];
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
  const char* end = res.ptr;
  const char* e_pos = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
  char digits[20];
  std::size_t ndigits = 0;
  for (const char* c = sci; c < e_pos; ++c) {
    if (*c != '.') digits[ndigits++] = *c;
  }
  int exponent = 0;
  std::from_chars(e_pos + (e_pos[1] == '+' ? 2 : 1), end, exponent);

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      buf[len++] = '0';
      buf[len++] = '.';
      for (int i = -1; i > exponent; --i) buf[len++] = '0';
      std::memcpy(buf + len, digits, ndigits);
      return len + ndigits;
    }
    const std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
    for (std::size_t i = 0; i < int_digits; ++i) buf[len++] = i < ndigits ? digits[i] : '0';
    buf[len++] = '.';
    if (ndigits > int_digits) {
      std::memcpy(buf + len, digits + int_digits, ndigits - int_digits);
      return len + ndigits - int_digits;
    }
    buf[len++] = '0';
    return len;
  }
  buf[len++] = digits[0];
  if (ndigits > 1) {
    buf[len++] = '.';
    std::memcpy(buf + len, digits + 1, ndigits - 1);
    len += ndigits - 1;
  }
  buf[len++] = 'e';
  buf[len++] = exponent < 0 ? '-' : '+';
  auto exp_res = std::to_chars(buf + len, buf + kJsonFloatCapacity, exponent < 0 ? -exponent : exponent);
  return static_cast<std::size_t>(exp_res.ptr - buf);
}

void append_json_number(std::string& out, double value) {
  char buf[kJsonFloatCapacity];
  out.append(buf, json_float_chars(buf, value));
}

void append_json_u64(std::string& out, std::uint64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_json_u128(std::string& out, unsigned __int128 value) {
  if (value <= UINT64_MAX) {
    append_json_u64(out, static_cast<std::uint64_t>(value));
    return;
  }
  // At most 39 digits, written from the last.
  char buf[40];
  std::size_t n = sizeof buf;
  do {
    buf[--n] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(buf + n, sizeof buf - n);
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for_each_json_string_piece(text, [&](std::string_view piece, bool) { out.append(piece); });
  out += '"';
}

}  // namespace lq
