/*
 * Turns bytes into Base64 text and strict Base64 text back into bytes, holding three bytes as four
 * 6-bit digits in one integer. Encoding appends to a string the caller owns, and the text variant
 * only wraps that. Decoding walks groups of four and returns at the first fault with its offset,
 * so a caller gets either the whole result or a fault. Both directions share one alphabet, from
 * which the decode table is built at compile time.
 */
#include "base64.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace lq {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a Base64 digit, or -1.
constexpr std::array<int, 256> make_base64_decode_table() {
  std::array<int, 256> table{};
  for (int& v : table) v = -1;
  // sizeof counts the closing NUL, so the bound stops after the 64 digits; otherwise byte 0 would
  // decode as 64.
  for (std::size_t i = 0; i + 1 < sizeof kAlphabet; ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kBase64Decode = make_base64_decode_table();

// "0x" and two upper-case hex digits.
std::string base64_byte_text(unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "0x";
  text += kHex[b >> 4];
  text += kHex[b & 0xF];
  return text;
}

}  // namespace

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // One leftover byte gives two digits and "==", two give three digits and "=": "M" becomes
  // "TQ==".
  std::uint32_t v = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
  out.push_back(kAlphabet[(v >> 18) & 63]);
  out.push_back(kAlphabet[(v >> 12) & 63]);
  out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
  out.push_back('=');
}

std::string base64_encode_text(std::string_view bytes) {
  std::string out;
  append_base64(out, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return out;
}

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
      const auto c = static_cast<unsigned char>(text[i + k]);
      // Padding counts only in the last two places of the final group. Elsewhere '=' falls through
      // to the table, which holds -1 for it.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      // Once padding has begun a digit is refused too, as in "TQ=A".
      if (padding > 0 || kBase64Decode[c] < 0) {
        return Base64Fault{"invalid Base64 byte " + base64_byte_text(c) + " at offset " + std::to_string(i + k)};
      }
      v[k] = kBase64Decode[c];
    }
    const unsigned bits = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                          (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    // A canonical encoding leaves the bits below the last byte zero.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) {
      // "TR==" gives bits 0x4D1000, whose low 16 bits are not zero; the offset is 1, the last
      // digit before the padding.
      return Base64Fault{"Base64 text has non-zero trailing bits at offset " + std::to_string(i + 3 - padding)};
    }
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

}  // namespace lq
