// The DrawingML colour model: base colours, the tint, shade and HSL transforms, the alpha
// modifiers, typeface families and the outer shadow and glow effect records. Colours are
// "#" and six upper-case hexadecimal digits; opacities are 0..1. Pure functions over
// values; none of them fails (unusable input gives the stated fallback).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/page.hpp"
#include "xml/xml_attributes.hpp"

namespace lq::dml {

// Scheme slot name (dk1, accent1, ...) to colour text.
using ThemeColors = std::unordered_map<std::string, std::string>;

inline constexpr std::string_view kDefaultFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";

// tx1, tx2, bg1, bg2 stand for dk1, dk2, lt1, lt2 unless the map holds them under their own
// names (as a colour map sets them); a name the map lacks gives "#000000".
std::string resolve_scheme_color(const ThemeColors& colors, std::string_view name);

// The named preset colours of the fixed table; any other name is "#000000".
std::string preset_color_hex(std::string_view name);

// tint, shade, hueOff, hueMod, satOff, satMod, lumOff, lumMod with `val` in 1/1000 of a
// percent (hueOff in 60000ths of a degree). Other names, and colour texts that are not six
// hexadecimal digits after their leading '#', give a copy of the input.
std::string apply_color_transform(std::string_view color, std::string_view name, std::int64_t val);

// alphaOff adds val/100000, alphaMod multiplies by it, the result clamped to 0..1; other
// names give the opacity unchanged.
double apply_alpha_modifier(std::string_view name, double opacity, std::int64_t val);

// A colour with its opacity, the slot that effect records and pattern colours hold.
struct ColorSlot {
  std::string* color;
  double* opacity;
};
// alphaOff and alphaMod change the opacity, every other name the colour.
void apply_color_modifier(ColorSlot slot, std::string_view name, std::int64_t val);

// Clamps an opacity into 0..1 (not-a-number gives 0).
double clamp_opacity(double value);

// A typeface as a CSS font-family text: the trimmed name, or the fixed fallback stacks of
// the Hiragino, Meiryo and Yu Gothic families.
std::string resolve_font_family(std::string_view typeface);

// An outer shadow as read from outerShdw, with its rotate-with-shape flag.
struct RotatableShadow {
  OuterShadow shadow;
  bool rot_with_shape = true;
};

// outerShdw: blurRad (at most 512 pt), dist (at most 4096 pt), dir, rotWithShape; colour
// "#000000" at opacity 1.
RotatableShadow read_outer_shadow(const xml::XmlTag& tag);
// glow: rad (at most 512 pt); colour "#000000" at opacity 1.
Glow read_glow(const xml::XmlTag& tag);

// Whether `name` is one of the colour transform names that apply_color_transform or
// apply_alpha_modifier act on.
bool is_color_modifier_name(std::string_view name);

}  // namespace lq::dml
