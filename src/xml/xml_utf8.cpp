#include "xml/xml_utf8.hpp"

#include "base/text_utf8.hpp"

namespace lq::xml {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Width of the sequence that a lead byte starts; 0 for a byte that cannot start one.
std::size_t lead_width(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the second byte of a sequence is allowed after this lead byte. The ranges rule
// out overlong forms, surrogates and code points above U+10FFFF.
bool second_ok(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return is_continuation(b);
  }
}

// Checks the sequence at `pos`. Returns its width when valid; otherwise sets `fault_len`
// (0 for an incomplete sequence at the end) and returns 0.
std::size_t check_sequence(std::string_view bytes, std::size_t pos, std::size_t& fault_len) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  const std::size_t width = lead_width(lead);
  if (width == 1) return 1;
  if (width == 0) {
    fault_len = 1;
    return 0;
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (pos + k >= bytes.size()) {
      fault_len = 0;
      return 0;
    }
    const auto b = static_cast<unsigned char>(bytes[pos + k]);
    const bool ok = k == 1 ? second_ok(lead, b) : is_continuation(b);
    if (!ok) {
      fault_len = k;
      return 0;
    }
  }
  return width;
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Fast path over ASCII.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t fault_len = 0;
    const std::size_t width = check_sequence(bytes, pos, fault_len);
    if (width == 0) return Utf8Fault{pos, fault_len};
    pos += width;
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.error_len == 0) return utf8_cut_short_text(fault.valid_up_to);
  return utf8_bad_sequence_text(fault.error_len, fault.valid_up_to);
}

}  // namespace lq::xml
