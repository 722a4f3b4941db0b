/*
 * Quotes a text in one pass: a switch writes the short escapes, and a byte that breaks out of it
 * is hex-escaped or copied.
 */
#include "message_quote.hpp"

namespace lq {

std::string quoted_for_message(std::string_view text, NulQuote nul) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 on are negative; unsigned, they miss the control test
    // and UTF-8 stays intact.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0':
        if (nul == NulQuote::Short) {
          out += "\\0";
          continue;
        }
        break;
      default: break;
    }
    if (u < 0x20 || u == 0x7F) {
      out += "\\u{";
      if (u >= 0x10) out += kHex[u >> 4];
      out += kHex[u & 0xF];
      out += '}';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace lq
