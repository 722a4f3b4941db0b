// Small value functions of the PDF renderer: coordinate text, rectangle path data, numbers,
// names, strings and matrices out of PDF objects, colour texts and matrix products.
#include <cmath>
#include <limits>

#include "pdf/internal.hpp"

namespace lq::pdf {

void append_pdf_number(std::string& out, double value) {
  char buffer[kPdfNumberCapacity];
  // The return value serves as the length, so the buffer needs no terminator, and the number lands
  // on the end of whatever the caller has already built.
  out.append(buffer, write_pdf_number(buffer, value));
}

std::string format_pdf_number(double value) {
  std::string out;
  append_pdf_number(out, value);
  return out;
}

// H and V take absolute coordinates, so the far edges are sums: x 10, y 20, w 30, h 5 goes across
// to 40, down to 25 and back to 10, and Z closes the left edge. Negative sizes are kept as they
// come.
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
    // Entries that are not numbers are skipped, not replaced, so later values move up. The limit
    // counts entries looked at, not numbers found: 1, a name, 3 with limit 3 gives {1, 3}.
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
  // Callers read at most six entries, so one non-number among them leaves fewer than six and no
  // matrix results, while entries past the sixth are ignored.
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

// The result applies B first, then A. With A scaling by 2 and B moving x by 5, e is 5 * 2 + 0 =
// 10: the origin goes to 5, then 10.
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
    // The high nibble comes first: 171 gives 10 and 11, "AB". Index 0 keeps its '#'.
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
  // Missing components read as 0 and those past the third are ignored.
  auto at = [&](std::size_t i) { return i < numbers.size() ? numbers[i] : 0.0; };
  return PaintSolid{rgb_hex(color_channel(at(0)), color_channel(at(1)), color_channel(at(2))), opacity};
}

static double clamp01(double v) {
  // The negated test also sends NaN to 0.
  if (!(v >= 0)) return 0;
  return v > 1 ? 1 : v;
}

Paint cmyk_paint(std::span<const double> numbers, double opacity) {
  auto at = [&](std::size_t i) { return i < numbers.size() ? numbers[i] : 0.0; };
  double k = numbers.size() >= 4 ? clamp01(numbers[3]) : 0.0;
  // Black adds to each ink and the sum is capped at 1: ink 0.25 with black 0.5 leaves 0.25, which
  // becomes 64.
  auto channel = [&](double component) { return color_channel(1.0 - std::min(1.0, clamp01(component) + k)); };
  return PaintSolid{rgb_hex(channel(at(0)), channel(at(1)), channel(at(2))), opacity};
}

std::string pdf_color_to_hex(PdfDocument* document, const PdfObject* color_space, std::span<const double> numbers) {
  if (auto rgb = parse_pdf_color_space(document, color_space, numbers, 0)) {
    return rgb_hex(color_channel(rgb->r), color_channel(rgb->g), color_channel(rgb->b));
  }
  // Without a result from the colour space, the count of numbers alone picks the reading.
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
  // The test is strict because -2^63 itself fits. Both bounds must come before the cast, which is
  // undefined for values out of range.
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace lq::pdf
