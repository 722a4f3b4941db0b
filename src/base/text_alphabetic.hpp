// The Unicode Alphabetic property, for readers whose command names are runs of letters.
#pragma once

namespace lq {

// The Alphabetic property as the C library's UTF-8 locale knows it; below U+0080 only the
// ASCII letters.
bool is_unicode_alphabetic(char32_t c);

// Whether a line may break after a hyphen-minus that follows `before` and precedes `after`, as
// Unicode line breaking allows it inside a word: a letter or digit before it and a letter
// after it (never before a number, so "-123-456" stays whole).
bool breaks_after_hyphen(char32_t before, char32_t after);

}  // namespace lq
