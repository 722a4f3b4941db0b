// Legacy charsets of this folder's text readers: a declared charset decoded through the C
// library's converters, and the Windows-1252 reading of text that declares none.
#include <iconv.h>

#include <memory>
#include <span>

#include "base/ascii.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "text_records/record_support.hpp"

namespace lq::text_records {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A charset name as catalogues write them: letters, digits and "-_.:+" , 1 to 64 bytes.
bool is_charset_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.' && c != ':' && c != '+') return false;
  }
  return true;
}

// Encodings whose bytes do not keep ASCII text as ASCII cannot have written an ASCII
// header that names them.
bool is_ascii_incompatible(std::string_view name) {
  return starts_with_ascii_ci(name, "utf-16") || starts_with_ascii_ci(name, "utf16") ||
         starts_with_ascii_ci(name, "utf-32") || starts_with_ascii_ci(name, "utf32") ||
         starts_with_ascii_ci(name, "ucs-") || starts_with_ascii_ci(name, "ucs2") ||
         starts_with_ascii_ci(name, "ucs4") || starts_with_ascii_ci(name, "utf-7") ||
         starts_with_ascii_ci(name, "utf7");
}

}  // namespace

std::optional<std::string> decode_declared_charset(std::string_view bytes, std::string_view charset, bool& replaced) {
  if (!is_charset_name(charset) || is_ascii_incompatible(charset)) return std::nullopt;
  const std::string name(charset);
  const iconv_t cd = ::iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, ::iconv_close);
  std::string out;
  out.reserve(bytes.size());
  replaced = iconv_decode_append(cd, as_bytes(bytes), out);
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  if (const std::optional<LegacyTextDecoder> decoder = LegacyTextDecoder::open("windows-1252")) {
    decoder->decode_append(as_bytes(bytes), out);
  }
  return out;
}

std::string_view utf8_or_windows_1252(std::string_view bytes, std::string& storage, bool& fell_back) {
  fell_back = !is_valid_utf8(bytes);
  if (!fell_back) return bytes;
  storage = decode_windows_1252(bytes);
  return storage;
}

}  // namespace lq::text_records
