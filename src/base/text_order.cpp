/*
 * Orders names for sorting and looks for one exact name in a list. Both orderings walk two strings
 * in step and let the first difference decide, with ASCII letters folded to lower case. The
 * natural order also compares digit runs by value and breaks remaining ties by bytes, while the
 * caseless order leaves such ties equal.
 */
#include "text_order.hpp"

#include <algorithm>

#include "ascii.hpp"

namespace lq {

namespace {

unsigned char fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Unsigned, so bytes from 0x80 up sort after ASCII.
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Byte order (as unsigned bytes), then length.
int compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The end of the digit run that starts at i.
std::size_t digit_run_end(std::string_view s, std::size_t i) {
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  return i;
}

// A digit run without its leading zeros, keeping one '0' when the run is all zeros.
std::string_view significant_digits(std::string_view run) {
  const std::size_t nz = run.find_first_not_of('0');
  return nz == std::string_view::npos ? run.substr(run.size() - 1) : run.substr(nz);
}

}  // namespace

bool natural_order_less(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
      const std::size_t ie = digit_run_end(a, i);
      const std::size_t je = digit_run_end(b, j);
      const std::string_view ra = a.substr(i, ie - i);
      const std::string_view rb = b.substr(j, je - j);
      const std::string_view da = significant_digits(ra);
      const std::string_view db = significant_digits(rb);
      // Without leading zeros the longer run is the larger number, so "file2" precedes "file10"
      // and runs of any length compare without overflow.
      if (da.size() != db.size()) return da.size() < db.size();
      if (const int c = compare_bytes(da, db); c != 0) return c < 0;
      // Equal numbers: fewer leading zeros first.
      if (ra.size() != rb.size()) return ra.size() < rb.size();
      i = ie;
      j = je;
      continue;
    }
    const unsigned char ca = fold(a[i]);
    const unsigned char cb = fold(b[j]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // Matched digit runs have equal lengths, so i equals j here and the shorter string is a prefix
  // of the other, case aside.
  if (a.size() != b.size()) return a.size() < b.size();
  // Only case can still differ: "A" precedes "a", and just identical strings tie.
  return compare_bytes(a, b) < 0;
}

bool ascii_caseless_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char ca = fold(a[k]);
    const unsigned char cb = fold(b[k]);
    if (ca != cb) return ca < cb;
  }
  // "ABC" and "abc" are equivalent here, neither being less.
  return a.size() < b.size();
}

bool stack_has_sppr(std::span<const std::string> names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n == "spPr"; });
}

bool stack_has_sppr(std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [](std::string_view n) { return n == "spPr"; });
}

}  // namespace lq
