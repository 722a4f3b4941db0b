#include "fonts/named_face_advance.hpp"

#include <algorithm>
#include <string>

#include "base/ascii.hpp"

namespace lq::fonts {

namespace {

// The first family of a list, unquoted, lower case, without spaces or hyphens.
std::string first_family(std::string_view family) {
  family = family.substr(0, family.find(','));
  std::string out;
  for (char c : family) {
    if (c != ' ' && c != '-' && c != '\'' && c != '"') out.push_back(ascii_lower(c));
  }
  return out;
}

}  // namespace

std::optional<double> named_face_char_advance(std::string_view family, bool bold, char32_t c) {
  const std::string name = first_family(family);
  if (name != "calibri" && name != "carlito") return std::nullopt;
  const std::span<const FaceAdvance> table = calibri_advance_table(bold);
  const auto it =
      std::lower_bound(table.begin(), table.end(), c, [](const FaceAdvance& a, char32_t key) { return a.c < key; });
  if (it == table.end() || it->c != c) return std::nullopt;
  return it->width / 1000.0;
}

double family_char_advance(std::string_view family, bool bold, bool italic, char32_t c) {
  if (const std::optional<double> named = named_face_char_advance(family, bold, c)) return *named;
  return face_char_advance(metric_face_of(family, bold, italic), c);
}

}  // namespace lq::fonts
