// Legacy charsets of this folder's text readers: a declared charset decoded through the C
// library's converters, and the Windows-1252 reading of text that declares none.
#include <iconv.h>

#include <algorithm>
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

// Appends a run of bytes read as Windows-1252; the five bytes that charset leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are U+FFFD, not the C1 controls of the same numbers.
void append_windows_1252_run(std::string_view run, std::string& out) {
  const auto undefined = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i <= run.size(); ++i) {
    if (i < run.size() && !undefined(run[i])) continue;
    if (i > start) out += decode_windows_1252(run.substr(start, i - start));
    if (i < run.size()) out += "\xEF\xBF\xBD";
    start = i + 1;
  }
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

std::string_view utf8_or_windows_1252(std::string_view bytes, std::string& storage,
                                      std::optional<std::uint64_t>& stray_line) {
  bytes = drop_leading_bom(bytes);
  stray_line.reset();
  if (is_valid_utf8(bytes)) return bytes;
  // The UTF-8 sequences stay; each run of bytes that are not UTF-8 is read as Windows-1252.
  storage.clear();
  storage.reserve(bytes.size() + bytes.size() / 2);
  std::size_t good = 0;  // start of the pending valid run
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Utf8Step step = decode_utf8_at(bytes, at);
    if (step.valid) {
      at += step.length;
      continue;
    }
    if (!stray_line) {
      stray_line = 1 + static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
    }
    storage.append(bytes.substr(good, at - good));
    std::size_t bad_end = at + step.length;
    while (bad_end < bytes.size() && !decode_utf8_at(bytes, bad_end).valid) {
      bad_end += decode_utf8_at(bytes, bad_end).length;
    }
    append_windows_1252_run(bytes.substr(at, bad_end - at), storage);
    at = good = bad_end;
  }
  storage.append(bytes.substr(good));
  return storage;
}

}  // namespace lq::text_records
