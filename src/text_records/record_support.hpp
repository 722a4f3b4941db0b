// Small text helpers shared by this folder's readers; private to the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq::text_records {

// The longest prefix of a UTF-8 text that is at most `max` bytes long and ends on a
// character boundary (continuation bytes are never split from their lead byte).
inline std::string_view cut_at_char_boundary(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A count that saturates at its largest value instead of wrapping.
inline void saturating_increment(std::uint64_t& count) {
  if (count != UINT64_MAX) ++count;
}

// The text without one leading byte-order mark (U+FEFF as UTF-8).
inline std::string_view drop_leading_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// Bytes in a declared charset (an iconv name such as "ISO-8859-1", "EUC-JP" or "GB18030")
// as UTF-8, malformed sequences replaced (raising `replaced`); nothing for a name the C
// library cannot convert or that cannot have been written in ASCII (UTF-16, UTF-32, ...).
std::optional<std::string> decode_declared_charset(std::string_view bytes, std::string_view charset, bool& replaced);

// Bytes read as Windows-1252, the reading of text that is not UTF-8 and names no charset.
std::string decode_windows_1252(std::string_view bytes);

// The text of a format that declares no charset, without a leading byte-order mark: the
// bytes themselves when they are UTF-8; else, kept in `storage`, their UTF-8 sequences as
// they are and every other byte read as Windows-1252, with `stray_line` the (1-based) line
// of the first such byte.
std::string_view utf8_or_windows_1252(std::string_view bytes, std::string& storage,
                                      std::optional<std::uint64_t>& stray_line);

}  // namespace lq::text_records
