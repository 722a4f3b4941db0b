// Grading of signed and floating-point gray TIFF samples (see tiff_graded.hpp). The values of
// one row at a time are widened to double, so that a directory needs no second copy of its
// samples; the range and the grading are the plane document's own.
#include "imaging/tiff_graded.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "base/byte_cursor.hpp"
#include "imaging/plane_document.hpp"

namespace lq::tiff {
namespace {

// Samples are copied out with memcpy, so p needs no alignment for T. A 64-bit integer beyond 2^53
// in magnitude may round to a nearby double, so close large values can end up equal.
template <class T>
void widen_row(const std::uint8_t* p, std::uint32_t width, double* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    T v;
    std::memcpy(&v, p + std::size_t{x} * sizeof(T), sizeof(T));
    out[x] = static_cast<double>(v);
  }
}

void widen(TiffElement element, const std::uint8_t* p, std::uint32_t width, double* out) {
  switch (element) {
    case TiffElement::I8: widen_row<std::int8_t>(p, width, out); break;
    case TiffElement::I16: widen_row<std::int16_t>(p, width, out); break;
    case TiffElement::I32: widen_row<std::int32_t>(p, width, out); break;
    case TiffElement::I64: widen_row<std::int64_t>(p, width, out); break;
    case TiffElement::F32: widen_row<float>(p, width, out); break;
    // F64 lands here, but so would any element not listed above, read at eight bytes per sample.
    // Callers must therefore have asked tiff_samples_graded first.
    default: widen_row<double>(p, width, out); break;
  }
}

// The no-data value as the samples hold it: single-precision samples compare with the
// value rounded to single precision.
std::optional<double> stored_no_data(TiffElement element, std::optional<double> no_data) {
  // A NaN no-data value needs no comparison: NaN equals nothing, and NaN samples are blank
  // already.
  if (!no_data || std::isnan(*no_data)) return std::nullopt;
  if (element != TiffElement::F32 || std::isinf(*no_data)) return no_data;
  // The cast below is made only for values inside the float range, because the language does not
  // define its result outside it.
  if (std::fabs(*no_data) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  // A stored 0.1f widens to about 0.10000000149, so the tag's 0.1 would never match it without
  // this round trip through float.
  return static_cast<double>(static_cast<float>(*no_data));
}

}  // namespace

bool tiff_samples_graded(const TiffColorModel& model, TiffElement element) {
  if (model.kind != TiffModelKind::Gray || model.samples != 1) return false;
  switch (element) {
    case TiffElement::I8:
    case TiffElement::I16:
    case TiffElement::I32:
    case TiffElement::I64:
    case TiffElement::F32:
    // The stored width must fill the element. A signed 12-bit directory decoded into I16 gives 16
    // against 12 and is not graded; the ordinary reduction then refuses it as a signed buffer.
    case TiffElement::F64: return tiff_element_size(element) * 8 == model.bit_depth;
    default: return false;
  }
}

std::optional<double> parse_tiff_no_data(std::string_view text) {
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // Text of padding alone counts as no value, and the length cap keeps the parse short.
  if (text.empty() || text.size() > 64) return std::nullopt;
  // Decimal forms and the words inf, infinity and nan only; no hexadecimal floats.
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
                    std::strchr("infatyINFATY", c) != nullptr;
    if (!ok) return std::nullopt;
  }
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so text with a number only at its start,
  // such as "12-3", is refused here.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

Result<std::vector<std::uint8_t>> grade_tiff_gray(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::optional<double> no_data) {
  const std::size_t size = tiff_element_size(buffer.element);
  if (g.planes != 1 || g.channels != 1 || g.bytes_per_sample != size) {
    return ConvertError::unsupported("TIFF " + std::to_string(g.bits) +
                                     "-bit integer samples use an unsupported decoder buffer type");
  }
  // Every row in bounds and aligned, checked before any value is read.
  const std::uint64_t row_bytes = std::uint64_t{width} * size;
  // load_row below forms its pointers with plain arithmetic and relies on this loop having passed
  // every row, so it must stay ahead of the first load.
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto start = checked_mul(std::uint64_t{y}, g.row_stride);
    const auto end = start ? checked_add(*start, row_bytes) : std::nullopt;
    if (!end) return ConvertError::limit("TIFF row offset overflowed");
    // Only the offset within the buffer is tested: with 4-byte samples and a stride of 10, row 1
    // starts at 10 and is refused.
    if (size > 1 && *start % size != 0)
      return ConvertError::invalid("TIFF " + std::to_string(size * 8) + "-bit sample is misaligned");
    if (*end > buffer.bytes.size()) return ConvertError::invalid("TIFF sample buffer ended early");
  }
  const std::optional<double> blank = stored_no_data(buffer.element, no_data);
  std::vector<double> row(width);
  const auto load_row = [&](std::uint32_t y) {
    widen(buffer.element, buffer.bytes.data() + std::uint64_t{y} * g.row_stride, width, row.data());
    if (blank) {
      // Blank samples become NaN, so the range and the grading need one rule for both. An infinite
      // no-data value blanks the infinities of its sign as well.
      for (double& v : row) v = v == *blank ? std::numeric_limits<double>::quiet_NaN() : v;
    }
  };
  // The range needs every row before any can be graded, so each row is loaded twice and only one
  // widened row is held at a time.
  PlaneValueRange<double> range;
  for (std::uint32_t y = 0; y < height; ++y) {
    load_row(y);
    for (const double v : row) range.add(v);
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::uint64_t{width} * height));
  for (std::uint32_t y = 0; y < height; ++y) {
    load_row(y);
    grade_plane_to_gray(std::span<const double>(row), range,
                        std::span<std::uint8_t>(out.data() + std::uint64_t{y} * width, width));
  }
  return out;
}

}  // namespace lq::tiff
