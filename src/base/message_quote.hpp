// A text from the input as a message shows it.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// How a quoted NUL byte is written: as "\0", or as "\u{0}" like the other controls.
enum class NulQuote { Short, Hex };

// `text` in double quotes, a double quote, backslash, line feed, carriage return and tab
// written as \", \\, \n, \r and \t, the NUL byte as `nul` says, and every other byte below
// 0x20 and 0x7F as \u{hex} (lower-case hexadecimal digits, no leading zero). All other bytes
// stand as themselves.
std::string quoted_for_message(std::string_view text, NulQuote nul);

}  // namespace lq
