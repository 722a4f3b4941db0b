/*
 * Decides ASCII characters by range and the others by a C library locale; the hyphen rule builds
 * on that test.
 */
#include "text_alphabetic.hpp"

#include <locale.h>

#include <cwctype>

namespace lq {

bool is_unicode_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  // Made once per process and never freed.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // If newlocale failed, the handle is null and nothing from U+0080 up counts as alphabetic.
  return locale && iswalpha_l(static_cast<wint_t>(c), locale) != 0;
}

bool breaks_after_hyphen(char32_t before, char32_t after) {
  const bool digit = before >= U'0' && before <= U'9';
  return (digit || is_unicode_alphabetic(before)) && is_unicode_alphabetic(after);
}

}  // namespace lq
