// Base64 encoding (RFC 4648, standard alphabet, '=' padding, no line breaks) for data URIs
// and embedded payloads. Pure; never fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lq {

// Appends the Base64 text of the bytes.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

// The Base64 text of the bytes of a string.
std::string base64_encode_text(std::string_view bytes);

}  // namespace lq
