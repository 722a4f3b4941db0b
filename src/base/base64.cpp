#include "base64.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lq {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a Base64 digit, or -1.
constexpr std::array<int, 256> make_base64_decode_table() {
  std::array<int, 256> table{};
  for (int& v : table) v = -1;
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

namespace {

// Each table gives a digit's value already shifted to its place in the 24 bits of a group of
// four, or kBadDigit for a byte that is no digit; the four are OR-ed, so one test finds a bad
// byte anywhere in the group.
constexpr std::uint32_t kBadDigit = 0x80000000u;
using ShiftedDigits = std::array<std::uint32_t, 256>;
constexpr ShiftedDigits make_shifted_digits(unsigned shift) {
  ShiftedDigits table{};
  for (std::size_t c = 0; c < 256; ++c) {
    const int v = kBase64Decode[c];
    table[c] = v < 0 ? kBadDigit : static_cast<std::uint32_t>(v) << shift;
  }
  return table;
}
constexpr std::array<ShiftedDigits, 4> kShiftedDigits = {make_shifted_digits(18), make_shifted_digits(12),
                                                         make_shifted_digits(6), make_shifted_digits(0)};

// Decodes the groups of four from `i` on into `out`, which has room for three bytes per group.
// Returns the bytes written, or the first fault.
std::variant<std::size_t, Base64Fault> decode_groups(std::string_view text, std::size_t i, unsigned char* out) {
  unsigned char* const first = out;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // Every group but the last holds four digits; a bad byte stops the fast loop at its group,
  // where the checked loop below finds and names it.
  const std::size_t fast_end = text.size() >= 4 ? text.size() - 4 : 0;
  for (; i < fast_end; i += 4) {
    const std::uint32_t bits = kShiftedDigits[0][in[i]] | kShiftedDigits[1][in[i + 1]] | kShiftedDigits[2][in[i + 2]] |
                               kShiftedDigits[3][in[i + 3]];
    if ((bits & kBadDigit) != 0) break;
    out[0] = static_cast<unsigned char>(bits >> 16);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits);
    out += 3;
  }
  for (; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    std::size_t padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0 || kBase64Decode[c] < 0) {
        return Base64Fault{"invalid Base64 byte " + base64_byte_text(c) + " at offset " + std::to_string(i + k)};
      }
      v[k] = kBase64Decode[c];
    }
    const unsigned bits = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                          (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    // A canonical encoding leaves the bits below the last byte zero.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) {
      return Base64Fault{"Base64 text has non-zero trailing bits at offset " + std::to_string(i + 3 - padding)};
    }
    *out++ = static_cast<unsigned char>((bits >> 16) & 0xFF);
    if (padding < 2) *out++ = static_cast<unsigned char>((bits >> 8) & 0xFF);
    if (padding < 1) *out++ = static_cast<unsigned char>(bits & 0xFF);
  }
  return static_cast<std::size_t>(out - first);
}

std::optional<Base64Fault> length_fault(std::string_view text) {
  if (text.size() % 4 == 0) return std::nullopt;
  return Base64Fault{"Base64 length " + std::to_string(text.size()) + " is not a multiple of 4"};
}

// Appends the decoded bytes to `out` (a string or a byte vector); on a fault `out` is left
// as it was.

template <class Bytes>
std::optional<Base64Fault> append_decoded(std::string_view text, Bytes& out) {
  if (auto fault = length_fault(text)) return fault;
  const std::size_t before = out.size();
  out.resize(before + text.size() / 4 * 3);
  auto written = decode_groups(text, 0, reinterpret_cast<unsigned char*>(out.data()) + before);
  if (auto* fault = std::get_if<Base64Fault>(&written)) {
    out.resize(before);
    return std::move(*fault);
  }
  out.resize(before + std::get<std::size_t>(written));
  return std::nullopt;
}

}  // namespace

std::variant<std::string, Base64Fault> decode_base64_strict(std::string_view text) {
  std::string out;
  if (auto fault = append_decoded(text, out)) return std::move(*fault);
  return out;
}

std::optional<Base64Fault> append_base64_strict(std::string_view text, std::vector<std::uint8_t>& out) {
  return append_decoded(text, out);
}

std::variant<std::size_t, Base64Fault> decode_base64_strict_into(std::string_view text, std::uint8_t* out) {
  if (auto fault = length_fault(text)) return std::move(*fault);
  return decode_groups(text, 0, out);
}

}  // namespace lq
