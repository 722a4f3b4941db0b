// Legacy 8-bit and double-byte text encodings, named by their web labels ("windows-1250" to
// "windows-1258", "windows-874", "shift_jis", "gbk", "big5", "euc-kr"), decoded to UTF-8.
// Malformed byte sequences become U+FFFD and the decoder says that one was met; there is no
// byte-order-mark handling. The single-byte encodings decode through a 256-entry table built
// on first use and kept for the life of the process (bytes 0x80 to 0x9F that a code page
// leaves unassigned read as the C1 control of the same value, as the web's indexes have
// them); the double-byte ones go through the C library's converters (iconv).
//
// A decoder is owned by one caller and used from one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lq {

// Runs an open iconv descriptor (an iconv_t converting to UTF-8) over `bytes` and appends
// the UTF-8 text to `out`: a byte that starts no character, or a sequence the end cuts
// off, becomes one U+FFFD and decoding goes on with the next byte. True when any
// replacement was made. The descriptor is reset first; the caller owns it.
bool iconv_decode_append(void* descriptor, std::span<const std::uint8_t> bytes, std::string& out);

class LegacyTextDecoder {
 public:
  // The decoder for a label, or nothing for a label it does not know (or a converter the C
  // library lacks).
  static std::optional<LegacyTextDecoder> open(std::string_view label);

  // Appends the UTF-8 text of `bytes` to `out`; true when any sequence was replaced.
  bool decode_append(std::span<const std::uint8_t> bytes, std::string& out) const;

 private:
  struct Converter;  // an open iconv descriptor, closed with the last copy of the decoder
  using Table = std::array<char32_t, 256>;

  const Table* table_ = nullptr;
  std::shared_ptr<Converter> converter_;
};

// Bytes in a MIME or web character set decoded to UTF-8: Latin-1 is read as Windows-1252,
// as the web reads it; an empty, ASCII or unknown-8bit label reads as UTF-8, or as
// Windows-1252 when the bytes are not UTF-8; a label neither this decoder nor the C
// library knows reads as UTF-8 with replacement. `replaced` is raised when a sequence was
// replaced.
std::string decode_charset(std::string_view bytes, std::string_view charset, bool* replaced = nullptr);

}  // namespace lq
