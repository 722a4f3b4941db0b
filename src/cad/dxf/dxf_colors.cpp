// The AutoCAD Color Index palette (entry 7 black, for a white page) and the two colour
// groups of entities, 62 (palette number) and 420 (24-bit true colour).
#include <array>
#include <cmath>
#include <cstdlib>

#include "cad/dxf/dxf_model.hpp"
#include "cad/dxf/dxf_pairs.hpp"

namespace lq {

namespace {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Fills entries 0 to 9 from a fixed table, 10 to 249 from a hue, saturation and value scheme, and
// 250 to 255 with greys.
std::array<Rgb, 256> build_aci_palette() {
  std::array<Rgb, 256> p{};
  constexpr std::uint32_t kFirst[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                        0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
  for (int i = 0; i < 10; ++i) {
    p[i] = {static_cast<std::uint8_t>(kFirst[i] >> 16), static_cast<std::uint8_t>(kFirst[i] >> 8),
            static_cast<std::uint8_t>(kFirst[i])};
  }
  constexpr double kValues[5] = {255, 204, 153, 127, 76};
  for (int i = 10; i < 250; ++i) {
    // Each run of ten entries shares one of 24 hues, 15 degrees apart; within it the brightness
    // drops every two entries, and odd ones have half saturation. Entry 31 has g 2, j 1, v 255, s
    // 0.5 and h 0.5, giving 255, 191, 127.
    const int g = (i - 10) / 10;
    const int j = (i - 10) % 10;
    const double v = kValues[j / 2];
    const double s = j % 2 == 0 ? 1.0 : 0.5;
    const double h = 15.0 * g / 60.0;  // sector position in [0, 6)
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double pv = v * (1 - s), qv = v * (1 - s * f), tv = v * (1 - s * (1 - f));
    double r = 0, gg = 0, b = 0;
    switch (sector) {
      case 0: r = v, gg = tv, b = pv; break;
      case 1: r = qv, gg = v, b = pv; break;
      case 2: r = pv, gg = v, b = tv; break;
      case 3: r = pv, gg = qv, b = v; break;
      case 4: r = tv, gg = pv, b = v; break;
      default: r = v, gg = pv, b = qv; break;
    }
    // The casts cut the fraction off instead of rounding, so 127.5 becomes 127.
    p[i] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(gg), static_cast<std::uint8_t>(b)};
  }
  for (int k = 0; k < 6; ++k) {
    // Cut off in the same way: entry 251 is 91.8, stored as 91.
    const auto grey = static_cast<std::uint8_t>(51 + 40.8 * k);
    p[250 + k] = {grey, grey, grey};
  }
  return p;
}

std::string rgb_hex(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#000000";
  const std::uint32_t channels[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    out[1 + 2 * i] = kHex[(channels[i] >> 4) & 15];
    out[2 + 2 * i] = kHex[channels[i] & 15];
  }
  return out;
}

}  // namespace

// The palette is built once, on first use. An index outside 1 to 255, including 0, falls back to
// entry 7.
std::string aci_palette_hex(int index) {
  static const std::array<Rgb, 256> kPalette = build_aci_palette();
  if (index < 1 || index > 255) index = 7;
  const Rgb c = kPalette[static_cast<std::size_t>(index)];
  return rgb_hex(c.r, c.g, c.b);
}

// The sign is dropped, so -3 gives the same green as 3. Text that does not parse within the 16-bit
// range gives nullopt, whereas a parsed number beyond the palette, such as 300, gives entry 7.
std::optional<std::string> aci_color_hex(std::string_view value) {
  const std::optional<std::int64_t> n = parse_dxf_integer(value, true, INT16_MIN, INT16_MAX);
  if (!n) return std::nullopt;
  return aci_palette_hex(static_cast<int>(std::llabs(*n)));
}

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 16711935 gives #FF00FF. Higher bits
// are ignored.
std::optional<std::string> true_color_hex(std::string_view value) {
  const std::optional<std::int64_t> n = parse_dxf_integer(value, false, 0, UINT32_MAX);
  if (!n) return std::nullopt;
  const auto v = static_cast<std::uint32_t>(*n);
  return rgb_hex((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

DxfLayer default_dxf_layer() { return DxfLayer{}; }

// Layer "0" exists in every new drawing, before any other layer is added.
DxfDrawing::DxfDrawing() { layers.emplace("0", default_dxf_layer()); }

}  // namespace lq
