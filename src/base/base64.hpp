// Base64 (RFC 4648, standard alphabet, '=' padding, no line breaks) for data URIs and
// embedded payloads. Pure. Encoding never fails; the strict decoder returns the first fault
// as a description instead of bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lq {

// Appends the Base64 text of the bytes.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

// The Base64 text of the bytes of a string.
std::string base64_encode_text(std::string_view bytes);

// Strict decoding: the length a multiple of 4, padding only at the end, canonical (no
// stray trailing bits), no other bytes (whitespace included). The decoded bytes, or the
// description of the first fault ("Base64 length 7 is not a multiple of 4", "invalid
// Base64 byte 0x21 at offset 7", "Base64 text has non-zero trailing bits at offset 6").
struct Base64Fault {
  std::string description;
};
std::variant<std::string, Base64Fault> decode_base64_strict(std::string_view text);
// The same decoding, appended to a byte vector; on a fault the vector is left as it was.
std::optional<Base64Fault> append_base64_strict(std::string_view text, std::vector<std::uint8_t>& out);
// The same decoding into `out`, which has room for text.size() / 4 * 3 bytes and need not be
// initialised: the number of bytes written, or the first fault (the bytes are then unspecified).
std::variant<std::size_t, Base64Fault> decode_base64_strict_into(std::string_view text, std::uint8_t* out);

}  // namespace lq
