/*
 * Turns scheme and preset colour names into colour text, applies colour and alpha modifiers, and
 * reads typefaces, shadows and glows from DrawingML. A modifier goes through apply_color_modifier,
 * which sends alpha changes to the opacity and the rest to apply_color_transform. The colour
 * travels between modifiers as text with eight bits a channel, so each step starts from the
 * rounded result of the one before, and the order of modifiers matters.
 */
#include "ooxml/drawingml/color.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"

namespace lq::dml {

namespace {

// Not-a-number passes through unchanged, since its comparisons are false; clamp_opacity tests for
// it first for that reason.
double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

// Takes channels in 0..1 and rounds halves up: 0.5 becomes 127.5, then 128, written as "80".
std::string hex_color(double r, double g, double b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (double c : {r, g, b}) {
    double v = std::round(clamp01(c) * 255.0);
    v = std::min(std::max(v, 0.0), 255.0);
    const int byte = static_cast<int>(v);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// Hue modulo 360, negative results moved into range.
double wrap_hue(double h) {
  // fmod keeps the sign of its input, so -30 stays -30 and needs the added 360 to become 330.
  double m = std::fmod(h, 360.0);
  if (m < 0) m += 360.0;
  return m;
}

}  // namespace

std::string resolve_scheme_color(const ThemeColors& colors, std::string_view name) {
  // A colour map (p:clrMap) stores what tx1, tx2, bg1 and bg2 stand for under those names;
  // without one they stand for dk1, dk2, lt1 and lt2.
  if (name.size() == 3) {
    // The name's own entry has to be tried before the renaming below, or a colour map's tx1 would
    // be lost to dk1.
    if (const auto it = colors.find(std::string(name)); it != colors.end()) return it->second;
  }
  if (name == "tx1")
    name = "dk1";
  else if (name == "tx2")
    name = "dk2";
  else if (name == "bg1")
    name = "lt1";
  else if (name == "bg2")
    name = "lt2";
  const auto it = colors.find(std::string(name));
  if (it == colors.end()) return "#000000";
  return it->second;
}

std::string preset_color_hex(std::string_view name) {
  if (name == "red") return "#FF0000";
  if (name == "green") return "#008000";
  if (name == "blue") return "#0000FF";
  if (name == "yellow") return "#FFFF00";
  if (name == "white") return "#FFFFFF";
  if (name == "gray" || name == "grey") return "#808080";
  if (name == "ltGray" || name == "ltGrey") return "#D3D3D3";
  if (name == "dkGray" || name == "dkGrey") return "#A9A9A9";
  return "#000000";
}

// Splits the text into three channels in 0..1, then either mixes them in linear light (tint,
// shade) or goes to hue, saturation and lightness, changes one of these and converts back. A
// transformed colour comes out in the "#RRGGBB" form, while an input that is turned down comes
// back exactly as given, with or without its "#".
std::string apply_color_transform(std::string_view color, std::string_view name, std::int64_t val) {
  std::string_view hex = color;
  while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6) return std::string(color);
  double ch[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = ascii_hex_value(hex[2 * i]);
    const int lo = ascii_hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::string(color);
    ch[i] = (hi * 16 + lo) / 255.0;
  }
  // 100000 is the whole, so 50000 gives 0.5. hueOff does not use this share; it reads val as an
  // angle.
  const double p = static_cast<double>(val) / 100000.0;
  // Tints and shades mix in linear light, as the office applications mix them (with the
  // gamma of 2.3 that they use for it): val is the share of the input colour that remains,
  // the rest white for a tint and black for a shade, so a 75% tint of black is a mid grey
  // and a 100% tint the colour itself.
  if (name == "tint" || name == "shade") {
    const double k = clamp01(p);
    for (double& c : ch) {
      const double linear = std::pow(clamp01(c), 2.3);
      // For a 75% tint of black, linear is 0 and k is 0.75, so mixed is 0.25; the inverse gamma
      // makes that about 0.547, which is written as "#8C8C8C".
      const double mixed = name == "tint" ? 1 - (1 - linear) * k : linear * k;
      c = std::pow(clamp01(mixed), 1 / 2.3);
    }
    return hex_color(ch[0], ch[1], ch[2]);
  }
  const bool hsl = name == "hueOff" || name == "hueMod" || name == "satOff" || name == "satMod" || name == "lumOff" ||
                   name == "lumMod";
  if (!hsl) return std::string(color);
  const double r = ch[0], g = ch[1], b = ch[2];
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  double l = (mx + mn) / 2;
  const double d = mx - mn;
  double h = 0, s = 0;
  // A grey has no hue, so h and s stay 0. Hue 0 is red, so a positive satOff on a mid grey moves
  // it towards red, while satMod leaves it grey.
  if (d > 1e-12) {
    // The divisor is the largest channel spread possible at this lightness. It nears zero close to
    // black and white, hence the lower bound.
    s = std::min(d / std::max(1 - std::fabs(2 * l - 1), 1e-12), 1.0);
    if (std::fabs(mx - r) <= 1e-12) {
      // With red the largest channel the quotient lies in -1..1. Channels 1, 0, 0.5 give -0.5,
      // which becomes 5.5 and so 330 degrees.
      double m = std::fmod((g - b) / d, 6.0);
      if (m < 0) m += 6;
      h = 60 * m;
    } else if (std::fabs(mx - g) <= 1e-12) {
      h = 60 * ((b - r) / d + 2);
    } else {
      h = 60 * ((r - g) / d + 4);
    }
  }
  // hueOff counts in 60000ths of a degree: 7200000 is 120 degrees and turns "#FF0000" into
  // "#00FF00".
  if (name == "hueOff")
    h = wrap_hue(h + static_cast<double>(val) / 60000.0);
  else if (name == "hueMod")
    h = wrap_hue(h * p);
  else if (name == "satOff")
    s = clamp01(s + p);
  else if (name == "satMod")
    s = clamp01(s * p);
  else if (name == "lumOff")
    l = clamp01(l + p);
  else
    l = clamp01(l * p);
  // Converts back to channels. For lumMod 50000 on "#FF0000", l drops from 0.5 to 0.25, c is 0.5
  // and x and m are 0, which gives "#800000".
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  // Wrapped once more because adding a full turn to a tiny negative hue can round to exactly 360,
  // which this folds to 0.
  const double hh = wrap_hue(h) / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(hh, 2.0) - 1));
  int sector = static_cast<int>(hh);
  if (sector > 5) sector = 5;
  if (sector < 0) sector = 0;
  double rr = 0, gg = 0, bb = 0;
  switch (sector) {
    case 0: rr = c, gg = x, bb = 0; break;
    case 1: rr = x, gg = c, bb = 0; break;
    case 2: rr = 0, gg = c, bb = x; break;
    case 3: rr = 0, gg = x, bb = c; break;
    case 4: rr = x, gg = 0, bb = c; break;
    default: rr = c, gg = 0, bb = x; break;
  }
  // Raises the three channels together so that the middle between the largest and the smallest is
  // l again.
  const double m = l - c / 2;
  return hex_color(rr + m, gg + m, bb + m);
}

double clamp_opacity(double value) {
  if (std::isnan(value)) return 0;
  return clamp01(value);
}

// For example, alphaMod 50000 takes 0.8 to 0.4, and alphaOff -30000 takes 1 to 0.7. The clamp
// applies after each modifier, so an excess over 1 is not carried into the next.
double apply_alpha_modifier(std::string_view name, double opacity, std::int64_t val) {
  const double p = static_cast<double>(val) / 100000.0;
  if (name == "alphaOff") return clamp_opacity(opacity + p);
  if (name == "alphaMod") return clamp_opacity(opacity * p);
  return opacity;
}

// Writes in place through the slot, so the pointer that the name selects must point to a live
// value.
void apply_color_modifier(ColorSlot slot, std::string_view name, std::int64_t val) {
  if (name == "alphaOff" || name == "alphaMod") {
    *slot.opacity = apply_alpha_modifier(name, *slot.opacity, val);
  } else {
    *slot.color = apply_color_transform(*slot.color, name, val);
  }
}

bool is_color_modifier_name(std::string_view name) {
  return name == "tint" || name == "shade" || name == "hueOff" || name == "hueMod" || name == "satOff" ||
         name == "satMod" || name == "lumOff" || name == "lumMod" || name == "alphaOff" || name == "alphaMod";
}

// The families are tried in order and the first match wins. Hiragino and Yu Gothic match anywhere
// in the name, but the Latin spelling of Meiryo must be the whole name, so "Meiryo UI" falls
// through and comes back as the trimmed name.
std::string resolve_font_family(std::string_view typeface) {
  static constexpr std::string_view kHiragino = "'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif";
  static constexpr std::string_view kMeiryo = "Meiryo, 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif";
  static constexpr std::string_view kYuGothic = "'Yu Gothic', YuGothic, 'Hiragino Sans', sans-serif";
  const std::string_view t = trim_unicode_white_space(typeface);
  std::string lower(t);
  for (char& c : lower) c = ascii_lower(c);
  if (t.find("\xE3\x83\x92\xE3\x83\xA9\xE3\x82\xAE\xE3\x83\x8E\xE8\xA7\x92\xE3\x82\xB4") != std::string_view::npos ||
      lower.find("hiragino") != std::string::npos) {
    return std::string(kHiragino);
  }
  if (lower == "meiryo" || t.find("\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA") != std::string_view::npos) {
    return std::string(kMeiryo);
  }
  if (lower.find("yu gothic") != std::string::npos ||
      t.find("\xE6\xB8\xB8\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF") != std::string_view::npos) {
    return std::string(kYuGothic);
  }
  return std::string(t);
}

RotatableShadow read_outer_shadow(const xml::XmlTag& tag) {
  RotatableShadow out;
  out.shadow.color = "#000000";
  out.shadow.opacity = 1;
  const auto blur = xml::attr_i64(xml::attr_local(tag, "blurRad"), 0);
  const auto dist = xml::attr_i64(xml::attr_local(tag, "dist"), 0);
  const auto dir = xml::attr_i64(xml::attr_local(tag, "dir"), 0);
  // Lengths are in EMU, 12700 to the point, so 25400 gives 2. Negative lengths become 0 before the
  // division.
  out.shadow.blur_radius = std::min(static_cast<double>(std::max<std::int64_t>(blur, 0)) / 12700.0, 512.0);
  out.shadow.distance = std::min(static_cast<double>(std::max<std::int64_t>(dist, 0)) / 12700.0, 4096.0);
  // The angle is not wrapped or clamped: 2700000 gives 45, and a negative dir stays negative.
  out.shadow.direction_degrees = static_cast<double>(dir) / 60000.0;
  const auto rot = xml::attr_local(tag, "rotWithShape");
  // The flag is cleared by "false" or "0" alone; a missing attribute or other text leaves it true.
  out.rot_with_shape = !(rot && (*rot == "false" || *rot == "0"));
  return out;
}

Glow read_glow(const xml::XmlTag& tag) {
  Glow g;
  g.color = "#000000";
  g.opacity = 1;
  const auto rad = xml::attr_i64(xml::attr_local(tag, "rad"), 0);
  // Same scale and limits as the shadow's blur: 63500 gives 5 points, a negative radius gives 0.
  g.radius = std::min(static_cast<double>(std::max<std::int64_t>(rad, 0)) / 12700.0, 512.0);
  return g;
}

}  // namespace lq::dml
