// The advance widths of common faces that the standard metric faces (face_advance.hpp) do
// not stand for, by the family's name: Calibri and its metric twin Carlito, whose narrower
// figures decide how many digits a spreadsheet cell of the default face shows. Pure
// functions of static data; they never fail.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "fonts/face_advance.hpp"

namespace lq::fonts {

// The advance in em of `c` in the first family of a CSS family list (quotes, case, spaces
// and hyphens aside), when that family is one of the named faces and the face has the
// character; nothing otherwise (the caller takes the metric face's width).
std::optional<double> named_face_char_advance(std::string_view family, bool bold, char32_t c);

// The width in em of `c` as a family list sets it: the named face's width, else that of the
// family's metric face (metric_face_of).
double family_char_advance(std::string_view family, bool bold, bool italic, char32_t c);

// Calibri's (Carlito's) widths sorted by character (named_face_advance_tables.cpp); the
// italics share the upright widths closely enough for fitting text.
std::span<const FaceAdvance> calibri_advance_table(bool bold);

}  // namespace lq::fonts
