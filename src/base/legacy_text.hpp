// Legacy 8-bit and double-byte text encodings, named by their web labels ("windows-1250" to
// "windows-1258", "windows-874", "iso-8859-2" to "iso-8859-16", "koi8-r", "koi8-u", "ibm866",
// "macintosh", "x-mac-cyrillic", "shift_jis", "gbk", "big5", "euc-kr"), decoded to UTF-8.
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

// Bytes in a MIME or web character set decoded to UTF-8. Labels are read in any ASCII case
// with white space around them ignored, under their other names too (the web's encoding
// standard's labels and those mail writers use): Latin-1 is read as Windows-1252, as the web
// reads it, and "ks_c_5601-1987" and its kin as EUC-KR. An empty, ASCII or unknown-8bit
// label reads as UTF-8, or as Windows-1252 when the bytes are not UTF-8; so does a label
// neither this decoder nor the C library knows, which `unknown_label` tells.
struct CharsetText {
  std::string text;
  bool replaced = false;       // a sequence was replaced by U+FFFD
  bool unknown_label = false;  // no decoder knows the label
  bool read_as_utf8 = false;   // the bytes were taken as UTF-8 (else decoded from the charset)
};
CharsetText decode_charset_text(std::string_view bytes, std::string_view charset);

// decode_charset_text's text; `replaced` is raised when a sequence was replaced.
std::string decode_charset(std::string_view bytes, std::string_view charset, bool* replaced = nullptr);

// Whether the label names an encoding of one byte a character that decode_charset reads:
// US-ASCII, Latin-1 and the other ISO 8859 parts, the Windows code pages 874 and 1250 to
// 1258, KOI8-R, KOI8-U, IBM866 and the Macintosh ones, under any of their labels.
bool is_single_byte_charset(std::string_view charset);

}  // namespace lq
