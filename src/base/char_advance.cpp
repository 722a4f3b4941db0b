#include "char_advance.hpp"

#include <array>
#include <string_view>

namespace lq {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

template <std::size_t N>
constexpr bool in_ranges(char32_t c, const Range (&ranges)[N]) {
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// Controls, the soft hyphen and combining marks take no room.
constexpr Range kZeroWidth[] = {{0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x0300, 0x036F},
                                {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};

constexpr Range kOtherSpaces[] = {{0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
                                  {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};

constexpr Range kWide[] = {{0x1100, 0x11FF}, {0x2E80, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},
                           {0xFE10, 0xFE6F}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F000, 0x1FAFF}};

constexpr bool in_set(char32_t c, std::string_view set) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr double ascii_advance(char32_t c) {
  if (c == ' ') return 0.28;
  if (in_set(c, "!',.:;Iil`|")) return 0.28;
  if (in_set(c, "%&MWmw@")) return 0.82;
  if (in_set(c, "()[]{}fjrt")) return 0.38;
  if (c >= 'A' && c <= 'Z') return 0.64;
  if (c >= '0' && c <= '9') return 0.56;
  if (c >= 'a' && c <= 'z') return 0.52;
  return 0.5;
}

constexpr double char_advance(char32_t c) {
  // The rows apply in order: U+3000 is a space before it is wide, U+FE20 to U+FE2F are
  // combining before they are wide.
  if (c == 0x09) return 1.5;
  if (in_ranges(c, kZeroWidth)) return 0.0;
  if (c < 0x80) return ascii_advance(c);
  if (in_ranges(c, kOtherSpaces)) return 0.28;
  if (c >= 0xFF61 && c <= 0xFF9F) return 0.5;
  if (in_ranges(c, kWide)) return 1.0;
  return 0.58;
}

// The advances of the ASCII characters, nearly all of a text, worked out once.
template <bool kBold>
constexpr std::array<double, 0x80> ascii_advances() {
  std::array<double, 0x80> advances{};
  for (char32_t c = 0; c < 0x80; ++c) advances[c] = kBold ? char_advance(c) * kBoldAdvanceScale : char_advance(c);
  return advances;
}

constexpr std::array<double, 0x80> kAsciiAdvances = ascii_advances<false>();
constexpr std::array<double, 0x80> kAsciiBoldAdvances = ascii_advances<true>();

}  // namespace

double estimate_char_advance(char32_t c) { return c < 0x80 ? kAsciiAdvances[c] : char_advance(c); }

double estimate_bold_char_advance(char32_t c) {
  return c < 0x80 ? kAsciiBoldAdvances[c] : char_advance(c) * kBoldAdvanceScale;
}

}  // namespace lq
