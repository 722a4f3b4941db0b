/*
 * Recolours CSS by scanning for braces and semicolons rather than parsing it, and converts lengths
 * to pixels. recolor_css_text finds the blocks and passes the text of each closed one to
 * recolor_style_declarations, which splits it into declarations and also works alone on a bare
 * list. parse_length_px is independent of both. No state outlives a call.
 */
#include "transform/recolor.hpp"

#include <array>
#include <cmath>

#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

// Pixels per unit as a ratio, applied left to right (value * px / per), so that 10cm is
// 960 / 2.54 rather than 10 times a rounded factor.
struct LengthUnit {
  std::string_view suffix;
  double px;
  double per;
};

// Every suffix is two bytes long because parse_length_px compares just the last two bytes. 72pt
// gives 72 * 96 / 72 = 96.
constexpr std::array<LengthUnit, 6> kLengthUnits = {{
    {"px", 1.0, 1.0},
    {"pt", 96.0, 72.0},
    {"in", 96.0, 1.0},
    {"cm", 96.0, 2.54},
    {"mm", 96.0, 25.4},
    {"pc", 16.0, 1.0},
}};

bool is_paint_property(std::string_view name) {
  return name == "fill" || name == "color" || name == "stroke" || name == "stop-color";
}

}  // namespace

std::string recolor_style_declarations(std::string_view declarations, std::string_view color) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t semi = declarations.find(';', pos);
    const std::string_view piece = trim_unicode_white_space(
        declarations.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    // Empty pieces vanish, so "fill:red;;" with blue gives "fill: blue" without a trailing
    // semicolon.
    if (!piece.empty()) {
      if (!out.empty()) out += "; ";
      const std::size_t colon = piece.find(':');
      const std::string_view name =
          colon == std::string_view::npos ? piece : trim_unicode_white_space(piece.substr(0, colon));
      // A piece without a colon is copied even when it reads "fill".
      if (colon != std::string_view::npos && is_paint_property(name) &&
          trim_unicode_white_space(piece.substr(colon + 1)) != "none") {
        out += name;
        out += ": ";
        out += color;
      } else {
        out += piece;
      }
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

std::string recolor_css_text(std::string_view css, std::string_view color) {
  std::string out;
  out.reserve(css.size());
  bool in_block = false;
  std::size_t block_start = 0;
  for (std::size_t i = 0; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '{') {
      // A brace inside a block: the text so far was a selector or prelude, not declarations.
      if (in_block) out.append(css.substr(block_start, i - block_start));
      out += '{';
      in_block = true;
      block_start = i + 1;
    } else if (c == '}' && in_block) {
      out += recolor_style_declarations(css.substr(block_start, i - block_start), color);
      out += '}';
      in_block = false;
    } else if (!in_block) {
      // Also copies the brace closing an at-rule: in "@media print{a{fill:red}}" the first '}'
      // clears in_block, so the second lands here.
      out += c;
    }
  }
  // A block still open at the end is copied without recolouring.
  if (in_block) out.append(css.substr(block_start));
  return out;
}

std::optional<double> parse_length_px(std::string_view text) {
  text = trim_unicode_white_space(text);
  double px = 1.0;
  double per = 1.0;
  // Shorter text has no room for a suffix, and size() - 2 would wrap around.
  if (text.size() >= 2) {
    const std::string_view tail = text.substr(text.size() - 2);
    for (const LengthUnit& unit : kLengthUnits) {
      if (equals_ascii_ci(tail, unit.suffix)) {
        // Trimming again lets "10 px" parse as 10.
        text = trim_unicode_white_space(text.substr(0, text.size() - 2));
        px = unit.px;
        per = unit.per;
        break;
      }
    }
  }
  const std::optional<double> value = xml::parse_decimal_f64(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // 1e308in overflows: a length that is no finite number of pixels does not parse.
  const double pixels = *value * px / per;
  if (!std::isfinite(pixels)) return std::nullopt;
  return pixels;
}

}  // namespace lq
