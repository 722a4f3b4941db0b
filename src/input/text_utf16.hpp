// UTF-16 text in either byte order decoded strictly to UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// The UTF-8 text of UTF-16 code units in `bytes` from byte `skip` on (2 passes over a
// byte-order mark). An odd byte count fails with InvalidInput "<what> UTF-16LE input has an
// odd byte length", an unpaired surrogate with "<what> UTF-16LE input is invalid: unpaired
// surrogate 0xD800 at byte N" (UTF-16BE for big-endian input).
Result<std::string> decode_utf16_text(std::string_view bytes, bool little_endian, std::size_t skip,
                                      std::string_view what);

}  // namespace lq
