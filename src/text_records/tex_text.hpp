// TeX markup in bibliography values read as the text it stands for: accent commands
// composed with their letter, letter commands, escaped specials, and math kept readable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// Decodes the TeX command that starts at `raw[at]` (a backslash) into `out` and returns
// the offset after it. `in_math` tells whether the command stands between dollar signs:
// there control words keep their backslash. Outside math:
// - accents (\' \` \^ \" \~ \= \. \u \v \H \c \k \r \d \b) before a letter, a braced letter
//   or \i / \j give the composed character (the letter and a combining mark when Unicode
//   has none);
// - \o \O \ss \ae \AE \oe \OE \aa \AA \l \L \i \j give their letters, and the font and
//   emphasis commands (\emph, \textbf, ...) give nothing, so their argument shows;
// - \~ without a letter gives a space, any other control symbol its character (\& \% \$
//   \# \_ \{ \}), and another control word its name;
// - a backslash as the last character gives nothing.
std::size_t decode_tex_command(std::string_view raw, std::size_t at, bool in_math, std::string& out);

// The accent or letter command that starts at `raw[at]` (a backslash), decoded as
// decode_tex_command decodes it outside math: the offset after it, or nothing (and `out`
// untouched) when the command is neither an accent before its letter nor a letter command.
std::optional<std::size_t> decode_tex_letter_command(std::string_view raw, std::size_t at, std::string& out);

}  // namespace lq
