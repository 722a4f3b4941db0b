// The kind of a DrawingML font (a:latin, a:ea, a:cs, a:font, a:buFont) as its attributes
// tell it: the pitch-and-family byte of `pitchFamily`, else the serif style and proportion
// of `panose`. The kind picks the generic CSS family that ends a font list.
#pragma once

#include <optional>
#include <string_view>

#include "base/font_family.hpp"
#include "xml/xml_attributes.hpp"

namespace lq::dml {

// Nothing when the attributes say nothing of the kind (absent, zero, or a script or
// decorative family).
std::optional<FontKind> font_kind_from_attributes(const xml::XmlTag& tag);

// The same from the two attribute texts themselves (either may be empty).
std::optional<FontKind> font_kind_from(std::string_view pitch_family, std::string_view panose);

}  // namespace lq::dml
