// The kind of a DrawingML font (a:latin, a:ea, a:cs, a:font, a:buFont) as its attributes
// tell it: the family nibble and pitch of `pitchFamily`, else the serif style and
// proportion of `panose`. The kind picks the generic CSS family that ends a font list.
#pragma once

#include <optional>
#include <string_view>

#include "xml/xml_attributes.hpp"

namespace lq::dml {

// "serif", "sans-serif" or "monospace", or nothing when the attributes say nothing of the
// kind (absent, zero, or a script or decorative family).
std::optional<std::string_view> font_generic_from_attributes(const xml::XmlTag& tag);

// The same from the two attribute texts themselves (either may be empty).
std::optional<std::string_view> font_generic_from(std::string_view pitch_family, std::string_view panose);

}  // namespace lq::dml
