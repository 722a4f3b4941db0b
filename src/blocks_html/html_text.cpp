// Small text operations of the HTML reader: reference decoding (HTML's named references),
// attribute lookup by case-insensitive local name, void elements, white-space collapsing of
// text runs and the choice of an image's source.
#include <array>
#include <limits>

#include "base/ascii.hpp"
#include "base/html_entities.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::html {
namespace {

constexpr std::array<std::string_view, 14> kVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
};

// Longest reference name that decode_text_references collects before giving up: the
// longest named reference of HTML ("CounterClockwiseContourIntegral") and a little more.
constexpr std::size_t kMaxReferenceNameBytes = 40;

bool ends_with_space_or_lf(const std::string& buffer) {
  return !buffer.empty() && (buffer.back() == ' ' || buffer.back() == '\n');
}

}  // namespace

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string> lookup_html_entity(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Every named reference of HTML, as a browser reads it.
  if (name[0] != '#') return html_reference_text(name);
  std::string_view digits = name.substr(1);
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const std::uint64_t base = hex ? 16 : 10;
  for (char c : digits) {
    const int d = ascii_digit_value(c, hex);
    if (d < 0) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(d);
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  std::string out;
  append_utf8(out, static_cast<char32_t>(value));
  return out;
}

std::string decode_text_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      const std::size_t amp = text.find('&', i);
      const std::size_t end = amp == std::string_view::npos ? text.size() : amp;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    // Collect the name: ASCII letters, digits and '#'. Non-ASCII letters and numerals would
    // continue a name too, but no name holding one is ever replaced and every unreplaced
    // name is copied literally, so ending the name at them gives the same text.
    std::size_t j = i + 1;
    while (j < text.size() && (is_ascii_alnum(text[j]) || text[j] == '#') && j - i - 1 < kMaxReferenceNameBytes) ++j;
    const std::string_view name = text.substr(i + 1, j - i - 1);
    if (j < text.size() && text[j] == ';') {
      if (auto replacement = lookup_html_entity(name)) {
        out.append(*replacement);
      } else {
        out.append(text.substr(i, j - i + 1));
      }
      i = j + 1;
      continue;
    }
    // Another character, the end, or a name that grew too long: copied as it stands.
    out.append(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<std::string> html_attr_value(const xml::XmlTag& tag, std::string_view name) {
  xml::XmlAttrIter it = tag.attrs();
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    if (equals_ascii_ci(local_name(item->attr.key), name)) return xml::attr_value_text(item->attr);
  }
  return std::nullopt;
}

bool is_void_element(std::string_view name) {
  for (std::string_view v : kVoidElements) {
    if (v == name) return true;
  }
  return false;
}

void append_html_text(std::string& buffer, std::string_view text, bool preformatted) {
  if (preformatted) {
    // Kept as written, except that CR LF and a lone CR are one line break, as in every
    // HTML input stream (saved pages and mail bodies have CR LF line ends).
    buffer.reserve(buffer.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') {
        buffer.push_back(text[i]);
      } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
        buffer.push_back('\n');
      }
    }
    return;
  }
  if (text.empty()) return;
  // Collapsing never makes a run longer than it was; reserving that much lets a long run be
  // copied once rather than through every doubling of the buffer.
  buffer.reserve(buffer.size() + text.size());
  auto space_at = [&](std::size_t pos, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      length = 1;
      return b == ' ' || (b >= 0x09 && b <= 0x0D);
    }
    const Utf8Step s = decode_utf8_at(text, pos);
    length = s.length;
    return s.valid && is_unicode_white_space(s.scalar);
  };
  std::size_t length = 0;
  const bool starts_space = space_at(0, length);
  bool last_space = false;
  bool any_word = false;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space_at(i, length)) {
      i += length;
      last_space = true;
    }
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !space_at(i, length)) i += length;
    last_space = false;
    // A leading space, and the space between words, never follow a space or a line feed.
    const bool want_space = any_word || (starts_space && !buffer.empty());
    if (want_space && !ends_with_space_or_lf(buffer)) buffer.push_back(' ');
    buffer.append(text.substr(start, i - start));
    any_word = true;
  }
  if (!any_word) {
    if (!buffer.empty() && !ends_with_space_or_lf(buffer)) buffer.push_back(' ');
    return;
  }
  if (last_space && !ends_with_space_or_lf(buffer)) buffer.push_back(' ');
}

std::optional<std::pair<std::string, bool>> pick_image_source(const xml::XmlTag& tag) {
  if (auto src = html_attr_value(tag, "src")) {
    if (!trim_unicode_white_space(*src).empty()) return std::make_pair(std::move(*src), false);
  }
  const std::optional<std::string> srcset = html_attr_value(tag, "srcset");
  if (!srcset) return std::nullopt;
  std::string_view rest = *srcset;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = trim_unicode_white_space(rest.substr(0, comma));
    if (!piece.empty()) {
      // The candidate's URL is its first word; a width or density descriptor follows it.
      std::size_t end = 0;
      while (end < piece.size()) {
        const Utf8Step s = decode_utf8_at(piece, end);
        if (s.valid && is_unicode_white_space(s.scalar)) break;
        end += s.length;
      }
      return std::make_pair(std::string(piece.substr(0, end)), true);
    }
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace lq::html
