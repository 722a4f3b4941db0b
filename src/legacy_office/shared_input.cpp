// Pieces shared by the legacy Office readers: the compound-file input test and the UTF-16
// text runs of Word pieces and PowerPoint text atoms.
#include <algorithm>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "legacy_office/internal.hpp"
#include "zip/opc_package.hpp"

namespace lq::legacy_office {

// Recognises a compound file from its size and first eight bytes, and converts little-endian
// UTF-16 to UTF-8 at the end of the caller's string. The size test runs first, so the eight-byte
// comparison cannot run past a short input.
bool is_compound_input(Bytes input) {
  return input.size() >= 512 && std::equal(input.begin(), input.begin() + 8, kCompoundFileSignature);
}

Utf16Outcome append_utf16le(Bytes bytes, std::string& out, std::uint64_t max_bytes, bool stop_at_nul) {
  const std::size_t units = bytes.size() / 2;
  bool replaced = false;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = load_u16le(bytes, 2 * i);
    if (u == 0 && stop_at_nul) return Utf16Outcome::Nul;
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate in the last unit is paired with 0 and becomes U+FFFD. D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      const char32_t low = i + 1 < units ? load_u16le(bytes, 2 * (i + 1)) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      } else {
        append_utf8(out, 0xFFFD);
        replaced = true;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
      replaced = true;
    } else {
      append_utf8(out, u);
    }
    // Tested after each append, against everything in `out`, including text from before the call.
    if (out.size() > max_bytes) return Utf16Outcome::TooLong;
  }
  return replaced ? Utf16Outcome::Replaced : Utf16Outcome::Clean;
}

}  // namespace lq::legacy_office
