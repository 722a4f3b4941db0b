// The text of an LTspice schematic: UTF-8, or UTF-16 in either byte order behind its
// byte-order mark. Shared by the schematic reader and its content sniffer.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// Bytes starting FF FE are UTF-16 little-endian and bytes starting FE FF big-endian: the
// code units after the mark are decoded strictly (an odd byte count or an unpaired
// surrogate fails). Any other bytes must be UTF-8 and are returned unchanged, a UTF-8
// byte-order mark included. Failures are InvalidInput.
Result<std::string> decode_ltspice_text(std::string_view bytes);

}  // namespace lq
