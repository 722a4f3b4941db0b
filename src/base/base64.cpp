#include "base64.hpp"

#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LQ_BASE64_WIDE 1
// Decodes runs of 32 digits, 24 bytes each, from `i` on while the whole run is digits and the
// room holds the 32 bytes a run's store writes; returns where it stopped, and moves `out`
// past the bytes it wrote. A run holding any other byte is left to the groups of four.
// The digits are told and valued by their nibbles, and packed as in Muła and Lemire's
// AVX2 decoder.
[[gnu::target("avx2")]] std::size_t decode_wide_runs(const unsigned char* in, std::size_t i, std::size_t end,
                                                     unsigned char*& out) {
  const __m256i lut_lo =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
                       0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                            -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask_2f = _mm256_set1_epi8(0x2f);
  const __m256i pack_bytes = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                              10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i pack_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
  for (; i + 32 <= end; i += 32) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask_2f);
    const __m256i lo = _mm256_shuffle_epi8(lut_lo, _mm256_and_si256(text, mask_2f));
    const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
    if (!_mm256_testz_si256(lo, hi)) break;
    const __m256i slash = _mm256_cmpeq_epi8(text, mask_2f);
    const __m256i values = _mm256_add_epi8(text, _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(slash, hi_nibbles)));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack_bytes), pack_lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    out += 24;
  }
  return i;
}
#endif

// Decodes the groups of four from `i` on into `out`, which has room for three bytes per group.
// Returns the bytes written, or the first fault.
std::variant<std::size_t, Base64Fault> decode_groups(std::string_view text, std::size_t i, unsigned char* out) {
  unsigned char* const first = out;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
#ifdef LQ_BASE64_WIDE
  // Runs of 32 digits stop 16 digits before the end, so that a run's store of 32 bytes stays
  // in the room (12 more bytes are still to come) and the last group is left to the checks.
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && text.size() >= 48) i = decode_wide_runs(in, i, text.size() - 16, out);
#endif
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
