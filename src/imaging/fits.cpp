// The "fits" format: the primary header and primary data array of a FITS file (optionally
// gzip-compressed), scaled and drawn as grayscale planes of a plane document.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/read_input.hpp"
#include "base/text_utf8.hpp"
#include "imaging/imaging.hpp"
#include "imaging/plane_document.hpp"

namespace lq {
namespace {

constexpr std::size_t kBlock = 2880;
constexpr std::size_t kCard = 80;
constexpr std::uint64_t kFitsMaxInput = 134217728;
constexpr std::int64_t kFitsMaxAxis = 8192;
constexpr std::uint64_t kFitsMaxPlanes = 1000;
constexpr std::uint64_t kFitsMaxValues = 300000000;

constexpr PlaneDocumentTexts kFitsTexts = {
    "FITS",
    ".fits.gz",
    "FITS image plane ",
    "FITS grayscale plane ",
    "FITS plane PNG exceeds 16777216 bytes",
    "FITS image data URI bytes exceed 536870912",
    "FITS extension HDUs, tables, WCS, provenance, and instrument metadata are omitted",
    "FITS image planes are rendered as grayscale PNG images",
    true,
};

std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> find_fits_card(std::string_view header, std::string_view keyword) {
  for (std::size_t at = 0; at + kCard <= header.size(); at += kCard) {
    const std::string_view key_field = header.substr(at, 8);
    if (!is_valid_utf8(key_field)) return std::nullopt;
    if (trim_blanks(key_field) != keyword) continue;
    std::string_view value = header.substr(at + 10, kCard - 10);
    if (!is_valid_utf8(value)) return std::nullopt;
    if (const auto slash = value.find('/'); slash != std::string_view::npos) value = value.substr(0, slash);
    return std::string(trim_blanks(value));
  }
  return std::nullopt;
}

Result<std::int64_t> fits_integer_keyword(std::string_view header, std::string_view keyword) {
  const auto text = find_fits_card(header, keyword);
  if (!text) return ConvertError::invalid("FITS header is missing " + std::string(keyword));
  std::string_view s = *text;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
  // Accumulated negatively so that the most negative value fits.
  std::int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
    const std::optional<std::int64_t> tens = checked_mul<std::int64_t>(v, 10);
    const std::optional<std::int64_t> next = tens ? checked_sub<std::int64_t>(*tens, c - '0') : std::nullopt;
    if (!next) return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
    v = *next;
  }
  if (!negative) {
    if (v == INT64_MIN) return ConvertError::invalid("FITS " + std::string(keyword) + " is invalid");
    v = -v;
  }
  return v;
}

std::optional<double> fits_float_keyword(std::string_view header, std::string_view keyword) {
  const auto found = find_fits_card(header, keyword);
  if (!found) return std::nullopt;
  std::string text = *found;
  std::replace(text.begin(), text.end(), 'D', 'E');
  if (text.empty()) return std::nullopt;
  // Only the decimal forms and the words inf, infinity and nan; no hexadecimal floats.
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
                    std::strchr("infatyINFATY", c) != nullptr;
    if (!ok) return std::nullopt;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

Result<std::vector<double>> decode_fits_samples(std::span<const std::uint8_t> data, std::int64_t bitpix, double bscale,
                                                double bzero) {
  const std::size_t size = static_cast<std::size_t>(std::llabs(bitpix) / 8);
  if (size == 0 || data.size() % size != 0) return ConvertError::invalid("FITS pixel data has an invalid stride");
  const std::size_t n = data.size() / size;
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t at = i * size;
    double raw = 0;
    switch (bitpix) {
      case 8: raw = data[at]; break;
      case 16: raw = static_cast<std::int16_t>(load_u16be(data, at)); break;
      case 32: raw = static_cast<std::int32_t>(load_u32be(data, at)); break;
      case 64: raw = static_cast<double>(static_cast<std::int64_t>(load_u64be(data, at))); break;
      case -32: {
        const std::uint32_t bits = load_u32be(data, at);
        float f;
        std::memcpy(&f, &bits, 4);
        raw = f;
        break;
      }
      default: {
        const std::uint64_t bits = load_u64be(data, at);
        std::memcpy(&raw, &bits, 8);
        break;
      }
    }
    out[i] = std::fma(raw, bscale, bzero);
  }
  return out;
}

}  // namespace

ConvertResult convert_fits(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> read,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kFitsMaxInput), "FITS input"));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, gunzip_by_name(input_path, std::move(read), kFitsTexts));
  return convert_fits_bytes(bytes, options, sink);
}

ConvertResult convert_fits_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  if (bytes.size() < kBlock || std::memcmp(bytes.data(), "SIMPLE  ", 8) != 0) {
    return ConvertError::invalid("FITS input is missing a SIMPLE primary header");
  }
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t header_end = 0;
  for (std::size_t block = 0;; block += kBlock) {
    if (bytes.size() - block < kBlock) return ConvertError::invalid("FITS header has no END card");
    bool end = false;
    for (std::size_t card = block; card < block + kBlock && !end; card += kCard) end = all.substr(card, 3) == "END";
    if (end) {
      header_end = block + kBlock;
      break;
    }
  }
  const std::string_view header = all.substr(0, header_end);
  LQ_ASSIGN_OR_RETURN(const std::int64_t bitpix, fits_integer_keyword(header, "BITPIX"));
  LQ_ASSIGN_OR_RETURN(const std::int64_t naxis, fits_integer_keyword(header, "NAXIS"));
  if (naxis < 1 || naxis > 4) {
    return ConvertError::unsupported("FITS NAXIS " + std::to_string(naxis) + " is unsupported; expected 1 through 4");
  }
  std::uint64_t axes[4] = {1, 1, 1, 1};
  for (std::int64_t i = 1; i <= naxis; ++i) {
    const std::string key = "NAXIS" + std::to_string(i);
    LQ_ASSIGN_OR_RETURN(const std::int64_t len, fits_integer_keyword(header, key));
    if (len < 1 || len > kFitsMaxAxis) return ConvertError::limit("FITS " + key + " exceeds 8192");
    axes[i - 1] = static_cast<std::uint64_t>(len);
  }
  const std::uint64_t planes = axes[2] * axes[3];
  if (planes > kFitsMaxPlanes || planes > options.max_pages) {
    return ConvertError::limit("FITS contains " + std::to_string(planes) + " image planes but max_pages is " +
                               std::to_string(options.max_pages));
  }
  const std::uint64_t count = axes[0] * axes[1] * planes;  // at most 8192^2 * 1000: no overflow
  if (count > kFitsMaxValues) return ConvertError::limit("FITS image pixels exceed 300000000");
  if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64) {
    return ConvertError::unsupported("FITS BITPIX " + std::to_string(bitpix) + " is unsupported");
  }
  const std::uint64_t length = static_cast<std::uint64_t>(std::llabs(bitpix) / 8) * count;
  if (length > bytes.size() - header_end) return ConvertError::invalid("FITS primary image data is truncated");
  const double bscale = fits_float_keyword(header, "BSCALE").value_or(1.0);
  const double bzero = fits_float_keyword(header, "BZERO").value_or(0.0);
  LQ_ASSIGN_OR_RETURN(
      const std::vector<double> values,
      decode_fits_samples(std::span<const std::uint8_t>(bytes).subspan(header_end, length), bitpix, bscale, bzero));
  return render_plane_document(values, static_cast<std::uint32_t>(axes[0]), static_cast<std::uint32_t>(axes[1]), planes,
                               kFitsTexts, options, sink);
}

}  // namespace lq
