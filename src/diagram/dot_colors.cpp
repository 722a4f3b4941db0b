// Colour values of the DOT-like graph language: "#rrggbb" and "#rrggbbaa" (and the short
// "#rgb"), three numbers "H,S,V" (or separated by spaces) between 0 and 1, and colour names.
// Names are the common X11 ones; a name with a trailing digit 1 to 4 (the X11 shades) takes
// its base colour, "grayN" and "greyN" are N percent white. A list "a:b" takes its first
// colour. Unknown values give nothing, so that the fixed look stays.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/ascii.hpp"
#include "diagram/dot_tokens.hpp"
#include "svg/color/svg_color.hpp"

namespace lq::diagram {
namespace {

// One row of the table: the search key and its colour as 0xRRGGBB. A key must be lower case and
// without spaces, because dot_color brings a name to that form before the lookup. Several values
// differ from the CSS colours of the same name ("gray" is c0c0c0 here and 808080 there, "green" is
// 00ff00 and not 008000), so a CSS table cannot stand in for this one.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// Sorted by name for the binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},      {"antiquewhite", 0xfaebd7},   {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},     {"azure", 0xf0ffff},          {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},         {"black", 0x000000},          {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},           {"blueviolet", 0x8a2be2},     {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},      {"cadetblue", 0x5f9ea0},      {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},      {"coral", 0xff7f50},          {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},       {"crimson", 0xdc143c},        {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},       {"darkcyan", 0x008b8b},       {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},       {"darkgreen", 0x006400},      {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},      {"darkmagenta", 0x8b008b},    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},     {"darkorchid", 0x9932cc},     {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},     {"darkseagreen", 0x8fbc8f},   {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},  {"darkslategrey", 0x2f4f4f},  {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},     {"deeppink", 0xff1493},       {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},        {"dimgrey", 0x696969},        {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},      {"floralwhite", 0xfffaf0},    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},        {"gainsboro", 0xdcdcdc},      {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},           {"goldenrod", 0xdaa520},      {"gray", 0xc0c0c0},
    {"green", 0x00ff00},          {"greenyellow", 0xadff2f},    {"grey", 0xc0c0c0},
    {"honeydew", 0xf0fff0},       {"hotpink", 0xff69b4},        {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},         {"ivory", 0xfffff0},          {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},       {"lavenderblush", 0xfff0f5},  {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},   {"lightblue", 0xadd8e6},      {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},      {"lightgoldenrod", 0xeedd82}, {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},      {"lightgreen", 0x90ee90},     {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},      {"lightsalmon", 0xffa07a},    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},   {"lightslateblue", 0x8470ff}, {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},           {"limegreen", 0x32cd32},      {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},        {"maroon", 0xb03060},         {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},     {"mediumorchid", 0xba55d3},   {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},      {"mistyrose", 0xffe4e1},      {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},    {"navy", 0x000080},           {"navyblue", 0x000080},
    {"oldlace", 0xfdf5e6},        {"olive", 0x808000},          {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},         {"orangered", 0xff4500},      {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},  {"palegreen", 0x98fb98},      {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},  {"papayawhip", 0xffefd5},     {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},           {"pink", 0xffc0cb},           {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},     {"purple", 0xa020f0},         {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},      {"royalblue", 0x4169e1},      {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},         {"sandybrown", 0xf4a460},     {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},       {"sienna", 0xa0522d},         {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},        {"slateblue", 0x6a5acd},      {"slategray", 0x708090},
    {"slategrey", 0x708090},      {"snow", 0xfffafa},           {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},      {"tan", 0xd2b48c},            {"teal", 0x008080},
    {"thistle", 0xd8bfd8},        {"tomato", 0xff6347},         {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},         {"violetred", 0xd02090},      {"wheat", 0xf5deb3},
    {"white", 0xffffff},          {"whitesmoke", 0xf5f5f5},     {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

std::string hex_of(std::uint32_t rgb) {
  // Room for "#", six digits and the closing null; the mask below keeps the number to six digits.
  char out[8];
  std::snprintf(out, sizeof out, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return out;
}

// Exact match only, with no folding of case or spaces. A row added out of order could make the
// binary search miss it or its neighbours.
std::optional<std::uint32_t> named(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), name,
                                   [](const NamedColor& c, std::string_view n) { return c.name < n; });
  if (it != std::end(kNamedColors) && it->name == name) return it->rgb;
  return std::nullopt;
}

// "H,S,V" or "H S V", each between 0 and 1.
std::optional<std::uint32_t> hsv(std::string_view text) {
  std::array<double, 3> v{};
  std::size_t i = 0;
  // Each pass skips any run of spaces and commas, then takes a run of digits and dots. Signs and
  // exponents are not part of a number, so "-0.5" leaves the run empty and the whole value is
  // refused.
  for (double& part : v) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < text.size() && (is_ascii_digit(text[i]) || text[i] == '.')) ++i;
    if (i == start) return std::nullopt;
    // Copied because strtod needs a terminated string, which a view into the middle of the text is
    // not.
    const std::string number(text.substr(start, i - start));
    part = std::strtod(number.c_str(), nullptr);
    if (!(part >= 0 && part <= 1)) return std::nullopt;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  // Anything left after the third number, even a fourth number, refuses the value.
  if (i != text.size()) return std::nullopt;
  // The hue is spread over six sectors, with f the position inside one. "0.25,1,1" gives h 1.5,
  // sector 1, f 0.5, p 0 and q 0.5, so red is 0.5, green 1 and blue 0: "#80ff00".
  const double h = v[0] * 6;
  const double s = v[1];
  const double value = v[2];
  // Hue 1 gives h 6, which the remainder brings back to sector 0, so it is the same red as hue 0.
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - s);
  const double q = value * (1 - s * f);
  const double t = value * (1 - s * (1 - f));
  // These starting values are the answer for sector 0, which the switch leaves to its default.
  double r = value, g = t, b = p;
  switch (sector) {
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    case 5: r = value, g = p, b = q; break;
    default: break;
  }
  // Rounds to the nearest step, halves upward: 0.5 becomes 127.5 and then 128.
  const auto byte = [](double c) { return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

}  // namespace

// Reduces the value to a single entry, then picks the reading from its first character: "#" for
// hex, a digit or dot for HSV, anything else for a name. A hex or HSV value that fails is not
// tried as a name. The result is always "#" and six lower-case digits, or nothing.
std::optional<std::string> dot_color(std::string_view value) {
  // Only the text before the first colon counts, so "red:blue" is red, and ":blue" is empty and
  // gives nothing.
  const std::size_t colon = value.find(':');
  if (colon != std::string_view::npos) value = value.substr(0, colon);
  const std::size_t semi = value.find(';');  // a weighted list entry "red;0.3"
  if (semi != std::string_view::npos) value = value.substr(0, semi);
  // Must stay ahead of the tests on value[0], since the cuts above can leave nothing.
  if (value.empty()) return std::nullopt;
  if (value[0] == '#') {
    // "#rrggbbaa": the alpha is dropped.
    if (value.size() == 9) value = value.substr(0, 7);
    if (const auto rgb = parse_svg_hex_color(value)) return hex_of(*rgb);
    return std::nullopt;
  }
  if (is_ascii_digit(value[0]) || value[0] == '.') {
    if (const auto rgb = hsv(value)) return hex_of(*rgb);
    return std::nullopt;
  }
  std::string name;
  for (const char c : value) {
    // Dropping spaces lets "Light Blue" match the table's "lightblue".
    if (c != ' ') name.push_back(ascii_lower(c));
  }
  // A colour scheme prefix ("/x11/red") is dropped.
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  // Exact names go first; the two looser readings below see only what the table lacks.
  if (const auto rgb = named(name)) return hex_of(*rgb);
  // "gray40", "grey100": percent of white.
  for (std::string_view grey : {"gray", "grey"}) {
    // This has to run before the shade step: "gray3" is 3 percent white, "#080808", while the
    // shade step would cut the digit and give plain gray. The size test leaves out the bare word,
    // which has no number.
    if (name.size() > grey.size() && name.compare(0, grey.size(), grey) == 0) {
      int percent = 0;
      bool digits = true;
      for (std::size_t i = grey.size(); i < name.size() && digits; ++i) {
        digits = is_ascii_digit(name[i]);
        percent = percent * 10 + (name[i] - '0');
        // Ends the loop as soon as the number passes 100, which also keeps a long row of digits
        // from overflowing the int. "gray101" is therefore no percentage, and the shade step finds
        // no "gray10" either.
        if (percent > 100) digits = false;
      }
      if (digits) {
        // 2.55 is 255 / 100, so 40 percent gives level 102 and "#666666", and 100 percent gives
        // full white.
        const auto level = static_cast<std::uint32_t>(std::lround(percent * 2.55));
        return hex_of(level << 16 | level << 8 | level);
      }
    }
  }
  // X11 shades "lightblue2": the base colour.
  if (name.size() > 1 && name.back() >= '1' && name.back() <= '4') {
    // Only one digit is cut, and the rest must be in the table: "red3" gives the colour of "red",
    // while "red12" leaves "red1" and finds nothing.
    if (const auto rgb = named(std::string_view(name).substr(0, name.size() - 1))) return hex_of(*rgb);
  }
  return std::nullopt;
}

}  // namespace lq::diagram
