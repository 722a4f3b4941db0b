/*
 * Decodes Base64 strictly: a table built at compile time maps each byte to its 6-bit value, and
 * the decoder turns each group of four characters into up to three bytes, stopping at the first
 * fault and dropping what it had decoded.
 */
#include <array>

#include "reverse/svg_sanitizer_internal.hpp"

namespace lq::sanitizer_detail {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  // Zero is the value of 'A', so -1 marks the bytes outside the alphabet, '=' among them.
  for (int& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr std::array<int, 256> kDecode = make_decode_table();

std::string byte_text(unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "0x";
  text += kHex[b >> 4];
  text += kHex[b & 0xF];
  return text;
}

}  // namespace

// Empty text passes the length check and decodes to an empty string.
std::variant<std::string, Base64Fault> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) {
    return Base64Fault{"Base64 length " + std::to_string(text.size()) + " is not a multiple of 4"};
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    std::size_t padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Unsigned, so that bytes from 0x80 up cannot index the table negatively.
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      // Once padding has begun only '=' may follow: "QQ=A" fails at offset 3.
      if (padding > 0 || kDecode[c] < 0) {
        return Base64Fault{"invalid Base64 byte " + byte_text(c) + " at offset " + std::to_string(i + k)};
      }
      v[k] = kDecode[c];
    }
    // "QUI=" gives 16, 20, 8, 0, packed as 0x414200: bytes 0x41 and 0x42.
    const unsigned bits = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                          (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    // A canonical encoding leaves the bits below the last byte zero.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) {
      // Points at the last character before the padding: "QR==" packs to 0x411000 and fails at
      // offset 1.
      return Base64Fault{"Base64 text has non-zero trailing bits at offset " + std::to_string(i + 3 - padding)};
    }
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

}  // namespace lq::sanitizer_detail
