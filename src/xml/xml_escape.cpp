/*
 * Replaces the references in raw XML text in one left-to-right pass. unescape_xml_into copies the
 * bytes between references, cuts out each name, and either takes the text the caller's resolver
 * gives for it or leaves it to append_reference, which handles character references and the
 * predefined names. Faults travel as optional descriptions, where nullopt means success;
 * unescape_xml wraps one in a ConvertError. Replacement text is appended and never scanned again,
 * so "&amp;lt;" gives the four characters "&lt;".
 */
#include "xml/xml_escape.hpp"

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"

namespace lq::xml {
namespace {

// The reference as an error description shows it: '&name;', lossy UTF-8, long names cut.
std::string quoted_reference(std::string_view name) {
  std::string shown = "'&";
  if (name.size() > kMaxQuotedReferenceBytes) {
    shown += utf8_lossy(name.substr(0, kMaxQuotedReferenceBytes));
    shown += "...";
  } else {
    shown += utf8_lossy(name);
  }
  shown += ";'";
  return shown;
}

// Character references must name an XML character: never NUL, a surrogate or a value past
// U+10FFFF.
bool is_allowed_char(std::uint32_t cp) { return cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

std::optional<std::string> append_char_reference(std::string_view name, std::string& out) {
  // name starts with '#'.
  const bool hex = name.size() > 1 && name[1] == 'x';
  // Only a lowercase 'x' marks hexadecimal: "#X41" leaves "X41" to be read as decimal digits.
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return "invalid character reference " + quoted_reference(name);
  const std::uint32_t base = hex ? 16 : 10;
  std::uint32_t value = 0;
  bool too_big = false;
  for (char c : digits) {
    const int d = ascii_digit_value(c, hex);
    if (d < 0) return "invalid character reference " + quoted_reference(name);
    // Once past the largest code point the value stays there; leading zeros never overflow.
    if (!too_big) {
      value = value * base + static_cast<std::uint32_t>(d);
      // Before this step the value is at most 0x10FFFF, and 0x10FFFF * 16 + 15 = 0x10FFFFFF fits
      // in 32 bits, so the test comes before any wrap. The loop still visits the remaining
      // characters, so a bad digit after a huge number is reported as invalid syntax.
      too_big = value > 0x10FFFF;
    }
  }
  if (too_big || !is_allowed_char(value)) {
    return "character reference " + quoted_reference(name) + " is not a valid XML character";
  }
  append_utf8(out, static_cast<char32_t>(value));
  return std::nullopt;
}

bool ends_reference_name(char c) { return c == '&' || c == '<' || is_xml_white_space(c); }

}  // namespace

bool is_predefined_entity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

std::optional<std::string> append_reference(std::string_view name, std::string& out) {
  if (!name.empty() && name[0] == '#') return append_char_reference(name, out);
  if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "amp") {
    out.push_back('&');
  } else if (name == "apos") {
    out.push_back('\'');
  } else if (name == "quot") {
    out.push_back('"');
  } else {
    return "unknown entity reference " + quoted_reference(name);
  }
  return std::nullopt;
}

std::optional<std::string> unescape_xml_into(std::string_view raw, std::string& out) {
  return unescape_xml_into(raw, out, nullptr);
}

std::optional<std::string> unescape_xml_into(std::string_view raw, std::string& out, XmlEntityResolver* entities) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t amp = raw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(pos));
      break;
    }
    out.append(raw.substr(pos, amp - pos));
    std::size_t end = amp + 1;
    while (end < raw.size() && raw[end] != ';' && !ends_reference_name(raw[end])) ++end;
    // The index counts from the start of raw, not of the document: "a&b c" stops at the space and
    // reports index 1.
    if (end >= raw.size() || raw[end] != ';') return "unterminated entity reference at index " + std::to_string(amp);
    const std::string_view name = raw.substr(amp + 1, end - amp - 1);
    const std::string* declared = nullptr;
    // Predefined names and character references bypass the resolver, so no declaration can change
    // what they mean. When resolve returns null, append_reference reports the name as an unknown
    // entity.
    if (entities != nullptr && !name.empty() && name[0] != '#' && !is_predefined_entity(name)) {
      declared = entities->resolve(name);
    }
    if (declared != nullptr) {
      out.append(*declared);
    } else if (auto fault = append_reference(name, out)) {
      return fault;
    }
    pos = end + 1;
  }
  return std::nullopt;
}

Result<std::string> unescape_xml(std::string_view raw) {
  std::string out;
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  // One allocation is enough: with no resolver, a reference is always longer than its replacement,
  // as "&#x80;" takes six bytes and yields two.
  out.reserve(raw.size());
  if (auto fault = unescape_xml_into(raw, out)) return ConvertError::xml(std::move(*fault));
  return out;
}

}  // namespace lq::xml
