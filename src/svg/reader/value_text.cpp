#include "svg/reader/value_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "xml/xml_attr.hpp"

namespace lq {

std::string_view trim_ascii_ws(std::string_view text) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  std::size_t start = 0, end = text.size();
  while (start < end && ws(text[start])) ++start;
  while (end > start && ws(text[end - 1])) --end;
  return text.substr(start, end - start);
}

void append_shortest_decimal(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The longest shortest fixed text of a double (subnormals) is below 400 characters.
  std::array<char, 512> buf{};
  auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) {
    out += "0";
    return;
  }
  out.append(buf.data(), ptr);
}

std::string format_shortest_decimal(double value) {
  std::string out;
  append_shortest_decimal(out, value);
  return out;
}

char32_t next_utf8_scalar(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (pos + len > text.size()) len = text.size() - pos;
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos += len;
  return c;
}

}  // namespace lq
