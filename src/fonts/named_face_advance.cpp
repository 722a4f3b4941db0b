/*
 * Finds a character's advance in em for a family and style. The family name is folded and matched
 * against a few named faces, and family_widths keeps the result beside the standard face, so the
 * names are matched once for many characters. Each advance then searches the named face's table
 * and falls back to the standard face for a character the table lacks.
 */
#include "fonts/named_face_advance.hpp"

#include <algorithm>
#include <string>

#include "base/ascii.hpp"
#include "base/char_advance.hpp"

namespace lq::fonts {

std::optional<NamedFace> named_face_of(std::string_view family) {
  std::string folded;
  for (const char c : family) {
    if (c != ' ' && c != '-') folded.push_back(ascii_lower(c));
  }
  // The whole folded name must match: "DejaVu Sans" folds to "dejavusans", but "Calibri Bold"
  // gives no named face, as style comes in separately.
  if (folded == "calibri" || folded == "calibrilight" || folded == "carlito") return NamedFace::calibri;
  if (folded == "cambria" || folded == "caladea") return NamedFace::cambria;
  if (folded == "verdana" || folded == "dejavusans") return NamedFace::dejavu_sans;
  return std::nullopt;
}

FamilyWidths family_widths(std::string_view family, bool bold, bool italic) {
  return {named_face_of(family), metric_face_of(family, bold, italic), bold, italic};
}

double FamilyWidths::advance(char32_t c) const {
  if (named) {
    // Controls, tabs and combining marks as the estimate has them, as the standard faces do.
    const double estimate = estimate_char_advance(c);
    if (estimate == 0.0 || c == U'\t') return estimate;
    const std::span<const FaceAdvance> table = named_face_table(*named, bold, italic);
    // The search relies on the table being sorted by character. Widths are in thousandths of an
    // em, so 500 gives 0.5.
    const auto it =
        std::lower_bound(table.begin(), table.end(), c, [](const FaceAdvance& a, char32_t key) { return a.c < key; });
    if (it != table.end() && it->c == c) return it->width / 1000.0;
  }
  return face_char_advance(face, c);
}

double family_char_advance(std::string_view family, bool bold, bool italic, char32_t c) {
  return family_widths(family, bold, italic).advance(c);
}

}  // namespace lq::fonts
