// The text of an LTspice schematic: UTF-8, or UTF-16 in either byte order behind its
// byte-order mark. Shared by the schematic reader and its content sniffer.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// Bytes starting FF FE are UTF-16 little-endian and bytes starting FE FF big-endian; bytes
// without a mark whose first or second byte alone is NUL are UTF-16 in the order that
// pattern shows. UTF-16 code units are decoded strictly (an odd byte count or an unpaired
// surrogate fails, as InvalidInput). Other bytes that are UTF-8 are returned unchanged, a
// UTF-8 byte-order mark included; any other bytes are read as Windows-1252.
Result<std::string> decode_ltspice_text(std::string_view bytes);

}  // namespace lq
