// PDF text strings to UTF-8: the byte-order marks that select UTF-16 or UTF-8, and
// PDFDocEncoding for every other string.
#include "pdf/objects/text_string.hpp"

#include <cstdint>

#include "base/text_utf8.hpp"

namespace lq::pdf {

namespace {

// PDFDocEncoding bytes 0x18..0x1F and 0x80..0xA0, the places where it differs from
// Latin-1. 0x7F and 0x9F are unassigned and keep their own values (control characters,
// dropped by the layout).
constexpr char32_t kDocEncodingLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kDocEncodingHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                           0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                           0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                           0x0142, 0x0153, 0x0161, 0x017E, 0x009F, 0x20AC};

char32_t doc_encoding_scalar(std::uint8_t b) {
  if (b >= 0x18 && b <= 0x1F) return kDocEncodingLow[b - 0x18];
  if (b >= 0x80 && b <= 0xA0) return kDocEncodingHigh[b - 0x80];
  return b;
}

void append_utf16(std::string& out, std::string_view units, bool big_endian) {
  auto unit_at = [&](std::size_t i) -> std::uint32_t {
    auto hi = static_cast<std::uint8_t>(units[i]);
    auto lo = static_cast<std::uint8_t>(units[i + 1]);
    return big_endian ? (std::uint32_t{hi} << 8 | lo) : (std::uint32_t{lo} << 8 | hi);
  };
  const std::size_t n = units.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; i += 2) {
    std::uint32_t u = unit_at(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 < n) {
      std::uint32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    append_utf8(out, static_cast<char32_t>(u));
  }
}

}  // namespace

std::string decode_pdf_text_string(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xFE\xFF") || starts("\xFF\xFE")) {
    std::string_view rest = bytes.substr(2);
    if (bytes.size() % 2 == 1) {
      out = utf8_lossy(rest);
    } else {
      append_utf16(out, rest, bytes[0] == '\xFE');
    }
  } else if (starts("\xEF\xBB\xBF")) {
    out = utf8_lossy(bytes.substr(3));
  } else {
    for (char c : bytes) append_utf8(out, doc_encoding_scalar(static_cast<std::uint8_t>(c)));
  }
  // Line ends become LF; NUL (which no output can carry) becomes the replacement character.
  std::string cleaned;
  cleaned.reserve(out.size());
  for (char c : out) {
    if (c == '\r') {
      cleaned.push_back('\n');
    } else if (c == '\0') {
      cleaned += "\xEF\xBF\xBD";
    } else {
      cleaned.push_back(c);
    }
  }
  return cleaned;
}

}  // namespace lq::pdf
