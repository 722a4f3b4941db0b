#include "ooxml/drawingml/text_caps.hpp"

#include <string>

#include "base/text_utf8.hpp"
#include "base/unicode_uppercase.hpp"

namespace lq::dml {

char32_t capital_of(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F)) {
    return c - 0x20;
  }
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c == 0x3AC) return 0x386;  // the Greek vowels with tonos
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs capital and small letters, the capital first, with the pairs
    // of U+0139 to U+0148 and U+0179 to U+017E one place on.
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (((c & 1) != 0) != shifted) return c - 1;
  }
  return c;
}

void append_in_capitals(const TextRun& run, bool small, std::vector<TextRun>& out) {
  std::string text;
  bool lower = false;  // the letters in `text` were small letters
  auto flush = [&]() {
    if (text.empty()) return;
    TextRun piece = run;
    piece.text = std::move(text);
    if (lower) piece.font_size = run.font_size * kSmallCapsScale;
    out.push_back(std::move(piece));
    text.clear();
  };
  const std::string_view all = run.text;
  for (std::size_t i = 0; i < all.size();) {
    const Utf8Step step = decode_utf8_at(all, i);
    const char32_t c = step.valid ? step.scalar : U'\uFFFD';
    const char32_t capital = capital_of(c);
    // Small letters start a smaller piece, capitals a piece of the run's size; the rest
    // go on in the piece they are in.
    const bool starts_small = capital != c;
    if (small && (starts_small || is_unicode_uppercase(c)) && starts_small != lower) {
      flush();
      lower = starts_small;
    }
    if (capital != c) {
      append_utf8(text, capital);
    } else {
      text += all.substr(i, step.length);
    }
    i += step.length;
  }
  flush();
}

}  // namespace lq::dml
