// Base64 (standard alphabet, '=' padding) for data URIs. Pure; never fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lq {

// Appends the Base64 text of the bytes to `out`, reserving the exact room first.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace lq
