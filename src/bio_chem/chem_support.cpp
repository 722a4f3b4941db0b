// The small text steps shared by the structure converters (molecule.hpp, namespace chem).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/molecule.hpp"

namespace lq::chem {
namespace {

// The one- and two-letter element symbols (He to Og, and the one-letter ones).
constexpr std::string_view kOneLetterElements = "BCDFHIKNOPSTUVWY";
// The size must equal the number of entries: a larger one would leave empty views at the end, and
// is_element_symbol would then accept an empty symbol. The 104 here and the 14 elements with one
// letter make up the 118; D and T in the string above are isotopes of hydrogen.
constexpr std::array<std::string_view, 104> kTwoLetterElements = {
    "He", "Li", "Be", "Ne", "Na", "Mg", "Al", "Si", "Cl", "Ar", "Ca", "Sc", "Ti", "Cr", "Mn", "Fe", "Co", "Ni",
    "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag",
    "Cd", "In", "Sn", "Sb", "Te", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy",
    "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
    "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

}  // namespace

// The result is a view into bytes, not a copy, so the buffer must outlive it and the lines cut
// from it.
Result<std::string_view> structure_text(std::span<const std::uint8_t> bytes, std::string_view format) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text))
    return ConvertError::invalid(std::string(format) + " input is not UTF-8 or ASCII: " + *fault);
  return text;
}

Result<std::vector<std::string_view>> structure_lines(std::string_view text, std::string_view format) {
  constexpr std::size_t kMaxLines = 1000000;
  constexpr std::size_t kMaxLineBytes = 1048576;
  std::vector<std::string_view> lines;
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    // Tested before the push, so exactly 1000000 lines pass and one more is refused.
    if (lines.size() >= kMaxLines)
      return ConvertError::limit(std::string(format) + " input exceeds " + std::to_string(kMaxLines) + " lines");
    if (line->size() > kMaxLineBytes)
      return ConvertError::limit(std::string(format) + " line exceeds " + std::to_string(kMaxLineBytes) + " bytes");
    lines.push_back(*line);
  }
  return lines;
}

// max_chars counts the characters kept, not bytes, and a dropped control character uses up none of
// it: "A", tab, "B" with a limit of 2 gives "AB".
std::string sanitized_name(std::string_view text, std::size_t max_chars) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  std::string name;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < trimmed.size() && kept < max_chars;) {
    const Utf8Step step = decode_utf8_at(trimmed, i);
    const char32_t c = step.valid ? step.scalar : 0xFFFD;
    if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) {
      name.append(trimmed.substr(i, step.length));
      ++kept;
    }
    i += step.length;
  }
  return name;
}

// Takes digits with at most one leading plus; empty text, a lone plus and a value above max give
// nothing.
std::optional<std::uint64_t> parse_plus_unsigned(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With max 255 and value 25, digit 5 passes as (255 -
    // 5) / 10 is 25, while digit 6 gives 24 and is refused. The subtraction is unsigned, so max
    // must be at least 9.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> parse_signed(std::string_view text, std::int64_t min, std::int64_t max) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // parse_plus_unsigned takes a plus of its own, so without this test "-+5" would be read as -5.
  if (text.starts_with('+')) return std::nullopt;
  const std::optional<std::uint64_t> magnitude = parse_plus_unsigned(text, UINT64_MAX);
  if (!magnitude) return std::nullopt;
  // A magnitude can reach 2^64 - 1, which no 64-bit signed type holds; the wider type lets the
  // range test run before narrowing.
  const __int128 value = negative ? -static_cast<__int128>(*magnitude) : static_cast<__int128>(*magnitude);
  if (value < min || value > max) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Characters other than letters are skipped, not treated as an end: "c1L" gives "Cl", and "12"
// gives "X".
std::string two_letter_element(std::string_view text) {
  std::string symbol;
  for (char c : text) {
    if (!is_ascii_letter(c)) continue;
    symbol += symbol.empty() ? ascii_upper(c) : ascii_lower(c);
    if (symbol.size() == 2) break;
  }
  return symbol.empty() ? "X" : symbol;
}

// The match is case-sensitive, so "CL" is refused.
bool is_element_symbol(std::string_view symbol) {
  if (symbol.size() == 1) return kOneLetterElements.find(symbol[0]) != std::string_view::npos;
  return std::find(kTwoLetterElements.begin(), kTwoLetterElements.end(), symbol) != kTwoLetterElements.end();
}

// std::unique drops adjacent equals only, hence the sort; the warnings come back in byte order,
// not in the order raised.
std::vector<std::string> sorted_unique(std::vector<std::string> warnings) {
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq::chem
