#include "ooxml/drawingml/font_kind.hpp"

#include <cstdint>
#include <string>

#include "xml/xml_attr.hpp"

namespace lq::dml {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte `i` of a panose text of 20 hexadecimal digits, or -1.
int panose_byte(std::string_view panose, std::size_t i) {
  if (panose.size() != 20 || 2 * i + 1 >= panose.size()) return -1;
  const int hi = hex_digit(panose[2 * i]), lo = hex_digit(panose[2 * i + 1]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

}  // namespace

std::optional<FontKind> font_kind_from(std::string_view pitch_family, std::string_view panose) {
  if (!pitch_family.empty() && pitch_family.size() <= 6) {
    std::uint32_t v = 0;
    bool digits = true;
    for (char c : pitch_family) {
      if (c < '0' || c > '9')
        digits = false;
      else
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (digits) {
      if (auto kind = font_kind_from_pitch_family(v)) return kind;
    }
  }
  // Family kind 2 (Latin text): proportion 9 is monospaced; serif styles 11 to 15 are the
  // sans-serif ones (normal, obtuse, perpendicular, flared, rounded), 2 to 10 the serif ones.
  if (panose_byte(panose, 0) == 2) {
    if (panose_byte(panose, 3) == 9) return FontKind::monospace;
    const int serif = panose_byte(panose, 1);
    if (serif >= 11 && serif <= 15) return FontKind::sans_serif;
    if (serif >= 2 && serif <= 10) return FontKind::serif;
  }
  return std::nullopt;
}

std::optional<FontKind> font_kind_from_attributes(const xml::XmlTag& tag) {
  return font_kind_from(xml::attr_local(tag, "pitchFamily").value_or(""), xml::attr_local(tag, "panose").value_or(""));
}

}  // namespace lq::dml
