// Transfer and character-set decoding of the MIME parser, and its conversions between the
// HTML and plain-text bodies. Decoders never fail: bytes they cannot read are skipped or
// replaced and the caller is told.
#include <iconv.h>

#include <array>
#include <memory>

#include "base/ascii.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "mail/mime.hpp"

namespace lq::mime {
namespace {

// Gives the six-bit value 0 to 63 of a base64 letter and -1 for everything else. '=' and the
// URL-safe letters '-' and '_' give -1 too, so a caller has to deal with padding before it asks.
int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The entities that mail HTML uses for text; others stay as written.
void append_entity(std::string& out, std::string_view name) {
  if (name == "amp") {
    out.push_back('&');
  } else if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "quot") {
    out.push_back('"');
  } else if (name == "apos") {
    out.push_back('\'');
  } else if (name == "nbsp") {
    out.push_back(' ');
  } else if (name.size() > 1 && name[0] == '#') {
    // Digits start at index 2 in "#x41" and at index 1 in "#65"; both come out as 'A'.
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::uint32_t value = 0;
    for (const char c : name.substr(hex ? 2 : 1)) {
      const int d = ascii_digit_value(c, hex);
      // The range test runs before the multiplication, so value is at most 0x10FFFF there and
      // sixteen times it still fits 32 bits. A character that is no digit ends the entity with
      // nothing appended.
      if (d < 0 || value > 0x10FFFF) return;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // Surrogates have no UTF-8 form. They, zero and values past 0x10FFFF leave no output.
    if (value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) append_utf8(out, value);
  } else {
    out.push_back('&');
    out += name;
    out.push_back(';');
  }
}

}  // namespace

// Shifts six bits per letter into acc and emits a byte as soon as eight are waiting: "TWFu" gives
// "Man". The flag is only ever set here, so the caller must start it at false and may share it
// between calls.
std::string decode_base64_lenient(std::string_view text, bool& problem) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0;
  bool padded = false;
  for (const char c : text) {
    if (c == '=') {
      padded = true;
      continue;
    }
    const int d = base64_digit(c);
    if (d < 0) {
      // White space is ordinary line wrapping and passes silently; any other foreign character is
      // skipped but flagged.
      if (!is_ascii_white_space(c)) problem = true;
      continue;
    }
    if (padded) problem = true;  // data after padding
    acc = (acc << 6) | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already emitted stay in acc above the wanted ones; the mask cuts them off, and later
      // shifts push them out of the unsigned value.
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Two letters leave 4 spare bits and three leave 2, which is only fill. One letter leaves 6
  // bits, too few for a byte.
  if (bits >= 6) problem = true;  // a lone sextet cannot end a quantum
  return out;
}

// Takes soft line breaks out first and hex pairs second, so "a=3Db=\r\nc" gives "a=bc". The flag
// is raised only for a '=' that fits neither form, and is not reset.
std::string decode_quoted_printable(std::string_view text, bool& problem) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '=') {
      out.push_back(c);
      continue;
    }
    // A soft line break: "=" then optional trailing white space and the line end.
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && (text[j] == '\r' || text[j] == '\n')) {
      if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
      // Rests on the last character of the line end, since the loop's own ++i steps past it.
      i = j;
      continue;
    }
    // A '=' followed by nothing but blanks up to the end counts as a soft break and is dropped
    // without a flag.
    if (j == text.size()) {
      i = j;
      continue;
    }
    if (i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) && is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2])));
      i += 2;
      continue;
    }
    // Only the stray '=' is consumed, so the text after it is read normally: "a=zz" comes out
    // unchanged with the flag raised.
    problem = true;
    out.push_back(c);
  }
  return out;
}

// A label missing from the table gives nullopt and leaves the flag alone, which differs from a
// known label with unreadable bytes: that returns text and raises the flag.
std::optional<std::string> decode_web_label(std::string_view bytes, std::string_view label, bool& replaced) {
  // The labels of the web's encoding standard that contact and calendar files use, mapped
  // to the converter that decodes them.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kLabels = {{
      {"utf-8", "utf-8"},
      {"utf8", "utf-8"},
      {"unicode-1-1-utf-8", "utf-8"},
      {"us-ascii", "windows-1252"},
      {"ascii", "windows-1252"},
      {"iso-8859-1", "windows-1252"},
      {"latin1", "windows-1252"},
      {"l1", "windows-1252"},
      {"iso8859-1", "windows-1252"},
      {"cp1252", "windows-1252"},
      {"windows-1252", "windows-1252"},
      {"windows-1250", "windows-1250"},
      {"windows-1251", "windows-1251"},
      {"windows-1253", "windows-1253"},
      {"windows-1254", "windows-1254"},
      {"windows-1255", "windows-1255"},
      {"windows-1256", "windows-1256"},
      {"windows-1257", "windows-1257"},
      {"windows-1258", "windows-1258"},
      {"windows-874", "windows-874"},
      {"iso-8859-2", "ISO-8859-2"},
      {"iso-8859-3", "ISO-8859-3"},
      {"iso-8859-4", "ISO-8859-4"},
      {"iso-8859-5", "ISO-8859-5"},
      {"iso-8859-6", "ISO-8859-6"},
      {"iso-8859-7", "ISO-8859-7"},
      {"iso-8859-8", "ISO-8859-8"},
      {"iso-8859-10", "ISO-8859-10"},
      {"iso-8859-13", "ISO-8859-13"},
      {"iso-8859-15", "ISO-8859-15"},
      {"koi8-r", "KOI8-R"},
      {"koi8-u", "KOI8-U"},
      {"shift_jis", "shift_jis"},
      {"sjis", "shift_jis"},
      {"euc-jp", "EUC-JP"},
      {"gbk", "gbk"},
      {"gb2312", "gbk"},
      {"big5", "big5"},
      {"euc-kr", "euc-kr"},
      {"utf-16le", "UTF-16LE"},
  }};
  // The comparison below is exact, so the names in the table must be written in lower case.
  const std::string lower = ascii_lower(trim_ascii_white_space(label));
  for (const auto& [name, target] : kLabels) {
    if (name != lower) continue;
    if (target == "utf-8") {
      if (!is_valid_utf8(bytes)) replaced = true;
      return utf8_lossy(bytes);
    }
    bool bad = false;
    std::string out = decode_charset(bytes, target, &bad);
    replaced = replaced || bad;
    return out;
  }
  return std::nullopt;
}

// Works in one pass without building a tree: "<p>a &amp; b<br>c" gives "\n\na & b\nc". White space
// of the source is copied as it stands.
std::string mime_html_to_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  bool skip = false;  // inside script or style
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t close = html.find('>', i + 1);
      // A '<' without a '>' swallows the rest of the text, as end then lies at its size and the
      // loop stops.
      const std::size_t end = close == std::string_view::npos ? html.size() : close;
      std::string_view tag = html.substr(i + 1, end - i - 1);
      const bool closing = tag.starts_with('/');
      if (closing) tag.remove_prefix(1);
      std::size_t n = 0;
      while (n < tag.size() && is_ascii_alnum(tag[n])) ++n;
      const std::string name = ascii_lower(tag.substr(0, n));
      if (name == "script" || name == "style") skip = !closing;
      if (name == "br" || name == "p" || name == "div" || name == "tr" || name == "li" ||
          (name.size() == 2 && name[0] == 'h' && is_ascii_digit(name[1]))) {
        // Closing tags add their break as well, so "</p><p>" puts four line feeds between two
        // paragraphs.
        out += name == "br" ? "\n" : "\n\n";
      }
      i = end;
      continue;
    }
    // Tested after the tag branch, because the closing tag must still be read to end the skipping.
    if (skip) continue;
    if (c == '&') {
      const std::size_t semi = html.find(';', i + 1);
      // Bounds the name to nine characters, so a plain '&' with a semicolon much further on stays
      // text.
      if (semi != std::string_view::npos && semi - i <= 10) {
        append_entity(out, html.substr(i + 1, semi - i - 1));
        i = semi;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

// Escapes the text and turns line feeds into markup: "a\nb\n\n\nc" becomes "a<br/>b</p><p>c"
// inside the outer paragraph. Quotes stay bare because the text lands in element content, not in
// an attribute.
std::string mime_text_to_html(std::string_view text) {
  std::string out = "<html><body><p>";
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n':
        // A run of two or more line feeds makes one paragraph break; the inner loop stops on the
        // last of the run.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          out += "</p><p>";
          while (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
          out += "<br/>";
        }
        break;
      default: out.push_back(c); break;
    }
  }
  out += "</p></body></html>";
  return out;
}

}  // namespace lq::mime
