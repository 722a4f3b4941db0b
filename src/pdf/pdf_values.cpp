// Small value functions of the PDF renderer: coordinate text, rectangle path data, numbers,
// names, strings and matrices out of PDF objects, colour texts and matrix products.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Coordinates are written by the million: the common case (magnitude below 10^6, not within
// 10^-4 of a rounding tie at the fifth decimal) is formatted from the scaled integer, which
// is then exactly what correct rounding gives. Everything else goes through to_chars.
char* pdf_number_fast(char* out, double value) {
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

char* write_pdf_number(char* out, double value) {
  // Non-finite values have no coordinate text; they are written as 0.
  if (!std::isfinite(value)) {
    *out = '0';
    return out + 1;
  }
  if (char* end = pdf_number_fast(out, value)) return end;
  auto [end, ec] = std::to_chars(out, out + kPdfNumberCapacity, value, std::chars_format::fixed, 5);
  if (ec != std::errc()) {
    *out = '0';
    return out + 1;
  }
  char* last = end;
  while (last > out && last[-1] == '0') --last;
  if (last > out && last[-1] == '.') --last;
  return last;
}

void append_pdf_number(std::string& out, double value) {
  char buffer[kPdfNumberCapacity];
  out.append(buffer, write_pdf_number(buffer, value));
}

std::string format_pdf_number(double value) {
  std::string out;
  append_pdf_number(out, value);
  return out;
}

std::string rect_path_data(double x, double y, double w, double h) {
  std::string d = "M ";
  append_pdf_number(d, x);
  d.push_back(' ');
  append_pdf_number(d, y);
  d += " H ";
  append_pdf_number(d, x + w);
  d += " V ";
  append_pdf_number(d, y + h);
  d += " H ";
  append_pdf_number(d, x);
  d += " Z";
  return d;
}

std::vector<double> pdf_number_array(std::span<const PdfObject> objects, std::size_t limit) {
  std::vector<double> out;
  std::size_t n = std::min(limit, objects.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (auto v = objects[i].as_number()) out.push_back(*v);
  }
  return out;
}

std::vector<double> pdf_number_array(const PdfObject& array, std::size_t limit) {
  std::vector<double> out;
  std::size_t n = std::min(limit, array.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (auto v = array.at(i).as_number()) out.push_back(*v);
  }
  return out;
}

static std::optional<Matrix> matrix_of(const std::vector<double>& v) {
  if (v.size() != 6) return std::nullopt;
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::optional<Matrix> read_pdf_matrix(std::span<const PdfObject> objects) {
  return matrix_of(pdf_number_array(objects, 6));
}

std::optional<Matrix> read_pdf_matrix(const PdfObject& array) { return matrix_of(pdf_number_array(array, 6)); }

std::optional<std::string> pdf_name_bytes(const PdfObject* object) {
  if (object == nullptr) return std::nullopt;
  return object->as_name();
}

std::optional<std::string> pdf_string_bytes(const PdfObject* object) {
  if (object == nullptr) return std::nullopt;
  return object->as_string();
}

Matrix concat_matrix(const Matrix& A, const Matrix& B) {
  return Matrix{B[0] * A[0] + B[1] * A[2], B[0] * A[1] + B[1] * A[3],        B[2] * A[0] + B[3] * A[2],
                B[2] * A[1] + B[3] * A[3], B[4] * A[0] + B[5] * A[2] + A[4], B[4] * A[1] + B[5] * A[3] + A[5]};
}

std::uint8_t color_channel(double v) {
  if (!(v >= 0)) v = 0;  // NaN and negatives
  if (v > 1) v = 1;
  double scaled = std::round(v * 255.0);  // std::round rounds halves away from zero
  if (scaled < 0) scaled = 0;
  if (scaled > 255) scaled = 255;
  return static_cast<std::uint8_t>(scaled);
}

std::string rgb_hex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(7, '#');
  const std::uint8_t channels[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    out[1 + 2 * i] = kHex[channels[i] >> 4];
    out[2 + 2 * i] = kHex[channels[i] & 15];
  }
  return out;
}

Paint gray_paint(double gray, double opacity) {
  std::uint8_t c = color_channel(gray);
  return PaintSolid{rgb_hex(c, c, c), opacity};
}

Paint rgb_paint(std::span<const double> numbers, double opacity) {
  auto at = [&](std::size_t i) { return i < numbers.size() ? numbers[i] : 0.0; };
  return PaintSolid{rgb_hex(color_channel(at(0)), color_channel(at(1)), color_channel(at(2))), opacity};
}

static double clamp01(double v) {
  if (!(v >= 0)) return 0;
  return v > 1 ? 1 : v;
}

Paint cmyk_paint(std::span<const double> numbers, double opacity) {
  auto at = [&](std::size_t i) { return i < numbers.size() ? numbers[i] : 0.0; };
  double k = numbers.size() >= 4 ? clamp01(numbers[3]) : 0.0;
  auto channel = [&](double component) { return color_channel(1.0 - std::min(1.0, clamp01(component) + k)); };
  return PaintSolid{rgb_hex(channel(at(0)), channel(at(1)), channel(at(2))), opacity};
}

std::string pdf_color_to_hex(PdfDocument* document, const PdfObject* color_space, std::span<const double> numbers) {
  if (auto rgb = parse_pdf_color_space(document, color_space, numbers, 0)) {
    return rgb_hex(color_channel(rgb->r), color_channel(rgb->g), color_channel(rgb->b));
  }
  switch (numbers.size()) {
    case 0: return "#000000";
    case 1: {
      std::uint8_t c = color_channel(numbers[0]);
      return rgb_hex(c, c, c);
    }
    case 2: return rgb_hex(color_channel(numbers[0]), color_channel(numbers[1]), color_channel(numbers[0]));
    default: return rgb_hex(color_channel(numbers[0]), color_channel(numbers[1]), color_channel(numbers[2]));
  }
}

std::int64_t round_to_i64(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // 2^63 is exactly representable; anything at or above it saturates.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace lq::pdf
