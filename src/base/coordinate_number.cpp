#include "coordinate_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lq {

namespace {

// Coordinates are written by the million: the common case (magnitude below 10^6, not within
// 10^-4 of a rounding tie at the fifth decimal) is formatted from the scaled integer, which
// is then exactly what correct rounding gives. Everything else goes through to_chars.
char* coordinate_number_fast(char* out, double value) {
  if (!(value > -1e6 && value < 1e6)) return nullptr;
  const double scaled = value * 1e5;
  // |scaled| < 10^11: the truncating conversion is exact, and one step down makes it floor
  // (without a call into the maths library on baseline x86-64).
  auto units = static_cast<std::int64_t>(scaled);
  if (static_cast<double>(units) > scaled) --units;
  const double fraction = scaled - static_cast<double>(units);
  if (fraction > 0.5 - 1e-4 && fraction < 0.5 + 1e-4) return nullptr;
  if (fraction > 0.5) ++units;
  const bool negative = std::signbit(value);
  if (units < 0) units = -units;
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354"
      "555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  // Written forward in place: the sign, the whole part (at most 7 digits: |units| is at
  // most 10^11), then the point and up to five decimals without trailing zeros.
  char* p = out;
  if (negative) *p++ = '-';
  auto whole = static_cast<std::uint32_t>(units / 100000);
  const auto decimals = static_cast<std::uint32_t>(units % 100000);
  const int digits = whole < 10        ? 1
                     : whole < 100     ? 2
                     : whole < 1000    ? 3
                     : whole < 10000   ? 4
                     : whole < 100000  ? 5
                     : whole < 1000000 ? 6
                                       : 7;
  char* q = p + digits;
  while (whole >= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    std::memcpy(q - 2, kPairs + 2 * whole, 2);
  } else {
    q[-1] = static_cast<char>('0' + whole);
  }
  p += digits;
  if (decimals != 0) {
    p[0] = '.';
    p[1] = static_cast<char>('0' + decimals / 10000);
    const std::uint32_t rest = decimals % 10000;
    std::memcpy(p + 2, kPairs + 2 * (rest / 100), 2);
    std::memcpy(p + 4, kPairs + 2 * (rest % 100), 2);
    int length = 6;
    while (p[length - 1] == '0') --length;
    p += length;
  }
  return p;
}

}  // namespace

char* write_coordinate_number(char* out, double value) {
  // Non-finite values have no coordinate text; they are written as 0.
  if (!std::isfinite(value)) {
    *out = '0';
    return out + 1;
  }
  if (char* end = coordinate_number_fast(out, value)) return end;
  auto [end, ec] = std::to_chars(out, out + kCoordinateNumberCapacity, value, std::chars_format::fixed, 5);
  if (ec != std::errc()) {
    *out = '0';
    return out + 1;
  }
  char* last = end;
  while (last > out && last[-1] == '0') --last;
  if (last > out && last[-1] == '.') --last;
  return last;
}

void append_coordinate_number(std::string& out, double value) {
  char buffer[kCoordinateNumberCapacity];
  out.append(buffer, write_coordinate_number(buffer, value));
}

}  // namespace lq
