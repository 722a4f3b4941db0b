// Legacy text decoding for the subtitle and RTF readers. Windows-1252 is decoded here with
// the web's table (so every byte maps to a character); the other encodings go through
// iconv, restarted after each malformed or unmapped sequence, which becomes U+FFFD.
#include <iconv.h>

#include <array>
#include <cerrno>

#include "base/text_utf8.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

// Indexed by the byte minus 0x80, so it covers 0x80 to 0x9F: 0x80 gives U+20AC, the euro sign. The
// five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control
// character of the same number.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Windows1252 and Utf8 have no case because decode_legacy_text handles both before it asks for a
// name. Several names are supersets of the encoding asked for, such as CP932 for Shift_JIS and
// GB18030 for GBK, so vendor extensions decode too.
const char* iconv_name(LegacyEncoding encoding) {
  switch (encoding) {
    case LegacyEncoding::Windows874: return "CP874";
    case LegacyEncoding::Windows1250: return "CP1250";
    case LegacyEncoding::Windows1251: return "CP1251";
    case LegacyEncoding::Windows1253: return "CP1253";
    case LegacyEncoding::Windows1254: return "CP1254";
    case LegacyEncoding::Windows1255: return "CP1255";
    case LegacyEncoding::Windows1256: return "CP1256";
    case LegacyEncoding::Windows1257: return "CP1257";
    case LegacyEncoding::Windows1258: return "CP1258";
    case LegacyEncoding::ShiftJis: return "CP932";
    case LegacyEncoding::Gbk: return "GB18030";
    case LegacyEncoding::EucKr: return "CP949";
    case LegacyEncoding::Big5: return "BIG5-HKSCS";
    case LegacyEncoding::Macintosh: return "MACINTOSH";
    case LegacyEncoding::Ibm437: return "CP437";
    case LegacyEncoding::Ibm850: return "CP850";
    case LegacyEncoding::Iso8859_2: return "ISO-8859-2";
    case LegacyEncoding::Iso8859_7: return "ISO-8859-7";
    case LegacyEncoding::Iso8859_15: return "ISO-8859-15";
    case LegacyEncoding::Utf16Le: return "UTF-16LE";
    case LegacyEncoding::Utf16Be: return "UTF-16BE";
    default: return nullptr;
  }
}

LegacyDecode decode_windows_1252(std::string_view bytes) {
  LegacyDecode out;
  out.text.reserve(bytes.size());
  for (const char b : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test below
    // without this cast.
    const auto u = static_cast<unsigned char>(b);
    if (u < 0x80) {
      out.text.push_back(b);
    } else if (u < 0xA0) {
      append_utf8(out.text, kWindows1252High[u - 0x80]);
    } else {
      // From 0xA0 up the byte equals its code point: 0xE9 is U+00E9.
      append_utf8(out.text, u);
    }
  }
  return out;
}

LegacyDecode decode_with_iconv(std::string_view bytes, const char* name, std::size_t unit) {
  LegacyDecode out;
  iconv_t cd = ::iconv_open("UTF-8", name);
  // When iconv does not offer the encoding, the bytes are read as Windows-1252; no descriptor was
  // opened, so none is closed.
  if (cd == reinterpret_cast<iconv_t>(-1)) return decode_windows_1252(bytes);
  std::string buffer(4096, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* outp = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t rc = ::iconv(cd, &in, &in_left, &outp, &out_left);
    // Appended before the result is checked, since a failing call may already have converted the
    // text ahead of the bad sequence.
    out.text.append(buffer.data(), buffer.size() - out_left);
    if (rc != static_cast<std::size_t>(-1)) break;
    // The buffer filled up; iconv has advanced in and in_left, so the next round resumes there.
    // 10000 ASCII bytes take three rounds: 4096, 4096 and 1808.
    if (errno == E2BIG) continue;
    // A malformed or unmapped sequence, or one cut short by the end: one replacement
    // character stands for one code unit of it, and decoding starts afresh after it.
    append_utf8(out.text, 0xFFFD);
    out.replaced = true;
    // Capped so that in_left cannot wrap below zero: three bytes of UTF-16 leave one byte after
    // the first unit, and skip is then 1, not 2.
    const std::size_t skip = in_left < unit ? in_left : unit;
    in += skip;
    in_left -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

LegacyDecode decode_legacy_text(std::string_view bytes, LegacyEncoding encoding) {
  if (encoding == LegacyEncoding::Windows1252) return decode_windows_1252(bytes);
  if (encoding == LegacyEncoding::Utf8) {
    LegacyDecode out;
    if (is_valid_utf8(bytes)) {
      out.text.assign(bytes);
    } else {
      out.text = utf8_lossy(bytes);
      out.replaced = true;
    }
    return out;
  }
  // UTF-16 must skip two bytes at a time, or all text after a bad unit would be read out of step.
  const bool wide = encoding == LegacyEncoding::Utf16Le || encoding == LegacyEncoding::Utf16Be;
  return decode_with_iconv(bytes, iconv_name(encoding), wide ? 2 : 1);
}

}  // namespace lq
