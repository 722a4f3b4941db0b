// The advance widths of the office faces that the standard face tables do not stand for:
// Calibri and Cambria, at the widths of their metric-compatible twins Carlito and Caladea,
// and Verdana at the widths of DejaVu Sans, the open face drawn in its place. Layout that
// sets text in those faces measures it as they set it; every other family measures by the
// standard faces (face_advance.hpp). Pure functions of static data.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "fonts/face_advance.hpp"

namespace lq::fonts {

enum class NamedFace : std::uint8_t { calibri, cambria, dejavu_sans };

// The named face a family is (Calibri, Calibri Light, Carlito; Cambria, Caladea; Verdana,
// DejaVu Sans; ASCII case, spaces and hyphens folded), or nothing.
std::optional<NamedFace> named_face_of(std::string_view family);

// The face's widths for U+0020-U+024F sorted by character (named_face_advance_tables.cpp).
std::span<const FaceAdvance> named_face_table(NamedFace face, bool bold, bool italic);

// The widths a family in a style measures by: its named face where it is one (falling back
// to the standard face for characters the table lacks), else the standard face.
struct FamilyWidths {
  std::optional<NamedFace> named;
  MetricFace face = MetricFace::sans;
  bool bold = false;
  bool italic = false;
  // The advance of one character in em.
  double advance(char32_t c) const;
};
FamilyWidths family_widths(std::string_view family, bool bold, bool italic);

// family_widths(family, bold, italic).advance(c).
double family_char_advance(std::string_view family, bool bold, bool italic, char32_t c);

}  // namespace lq::fonts
