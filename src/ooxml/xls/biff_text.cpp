// Text decoding of BIFF strings: BIFF8 keeps UTF-16 (halved to one byte per character when
// every character fits), BIFF5 keeps 8-bit text in the code page its CODEPAGE record names.
#include <iconv.h>

#include "base/byte_cursor.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/xls/internal.hpp"

namespace lq::xls {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint16_t kUtf16CodePage = 1200;

// The iconv name of a Windows code page number as the CODEPAGE record gives it.
std::string codepage_name(std::uint16_t codepage) {
  switch (codepage) {
    case 367: return "ASCII";
    case 10000:
    case 32768: return "MACINTOSH";
    case 32769: return "CP1252";
    case 10001: return "SHIFT_JIS";
    case 10007: return "MAC-CYRILLIC";
    default: return "CP" + std::to_string(codepage);
  }
}

}  // namespace

// high_ holds a high surrogate until its partner arrives, zero meaning none. D83D then DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
void Utf16Text::append_unit(std::uint16_t unit) {
  if (high_ != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out_, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return;
    }
    // The waiting half has no partner: it becomes a replacement character, and the current unit is
    // then handled on its own below.
    append_utf8(out_, kReplacement);
    high_ = 0;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_ = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    append_utf8(out_, kReplacement);
  } else if (unit < 0x80) {
    out_.push_back(static_cast<char>(unit));
  } else {
    append_utf8(out_, unit);
  }
}

// A surrogate pair may be split between two calls, since high_ outlives each one. An odd last byte
// of wide text is dropped.
void Utf16Text::append_biff8(Bytes bytes, bool wide) {
  if (!wide) {
    for (const std::uint8_t b : bytes) append_unit(b);
    return;
  }
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) append_unit(load_u16le(bytes, i));
}

std::string Utf16Text::take() {
  // A high surrogate still waiting here would otherwise be lost, or pair up with the first unit of
  // the next string.
  if (high_ != 0) {
    append_utf8(out_, kReplacement);
    high_ = 0;
  }
  return std::move(out_);
}

CodepageDecoder::CodepageDecoder(std::uint16_t codepage) {
  if (codepage == kUtf16CodePage) {
    utf16_ = true;
    return;
  }
  iconv_t cd = ::iconv_open("UTF-8", codepage_name(codepage).c_str());
  // A code page iconv does not know falls back to CP1252; if that fails too, iconv_ stays null and
  // decode turns each byte into the code point of the same value.
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = ::iconv_open("UTF-8", "CP1252");
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_ = cd;
}

CodepageDecoder::~CodepageDecoder() {
  if (iconv_ != nullptr) ::iconv_close(static_cast<iconv_t>(iconv_));
}

std::string CodepageDecoder::decode(Bytes bytes) const {
  if (utf16_) {
    Utf16Text text;
    text.append_biff8(bytes, true);
    return text.take();
  }
  std::string out;
  bool ascii = true;
  for (const std::uint8_t b : bytes) ascii = ascii && b < 0x80;
  // Text wholly below 0x80 bypasses iconv and comes out unchanged, whichever 8-bit code page was
  // named.
  if (ascii || iconv_ == nullptr) {
    for (const std::uint8_t b : bytes) append_utf8(out, b);
    return out;
  }
  (void)iconv_decode_append(iconv_, bytes, out);
  return out;
}

}  // namespace lq::xls
