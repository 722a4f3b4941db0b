// The Unicode Alphabetic property, for readers whose command names are runs of letters.
#pragma once

namespace lq {

// The Alphabetic property as the C library's UTF-8 locale knows it; below U+0080 only the
// ASCII letters.
bool is_unicode_alphabetic(char32_t c);

}  // namespace lq
