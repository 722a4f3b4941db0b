#include "svg/color/svg_color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

struct NamedColor {
  std::string_view name;
  SvgColor rgb;
};

constexpr std::array<NamedColor, 23> kNamedColors = {{
    {"red", 0xFF0000},    {"lime", 0x00FF00},   {"blue", 0x0000FF},   {"cyan", 0x00FFFF},  {"aqua", 0x00FFFF},
    {"gray", 0x808080},   {"grey", 0x808080},   {"magenta", 0xFF00FF}, {"teal", 0x008080}, {"gold", 0xFFD700},
    {"pink", 0xFFC0CB},   {"black", 0x000000},  {"white", 0xFFFFFF},  {"green", 0x008000}, {"navy", 0x000080},
    {"fuchsia", 0xFF00FF}, {"olive", 0x808000}, {"brown", 0xA52A2A},  {"yellow", 0xFFFF00}, {"silver", 0xC0C0C0},
    {"maroon", 0x800000}, {"purple", 0x800080}, {"orange", 0xFFA500},
}};

// Rounded half away from zero and clamped to a channel; NaN counts as 0.
SvgColor channel(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= 0) return 0;
  if (r >= 255) return 255;
  return static_cast<SvgColor>(r);
}

std::string_view strip_trailing(std::string_view text, std::string_view suffix) {
  while (!suffix.empty() && text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
    text.remove_suffix(suffix.size());
  }
  return text;
}

}  // namespace

std::optional<SvgColor> parse_svg_hex_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (text.empty() || text[0] != '#') return std::nullopt;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  if (text.size() == 4) {
    SvgColor rgb = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      const int d = ascii_hex_value(text[i]);
      if (d < 0) return std::nullopt;
      rgb = (rgb << 8) | static_cast<SvgColor>(d * 17);
    }
    return rgb;
  }
  if (text.size() == 7) {
    SvgColor rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const int d = ascii_hex_value(text[i]);
      if (d < 0) return std::nullopt;
      rgb = (rgb << 4) | static_cast<SvgColor>(d);
    }
    return rgb;
  }
  return std::nullopt;
}

std::optional<double> next_rgb_component(RgbArgs& args) {
  while (!args.done) {
    const std::size_t cut = args.rest.find_first_of(" ,");
    std::string_view piece = args.rest.substr(0, cut);
    if (cut == std::string_view::npos) {
      args.done = true;
    } else {
      args.rest.remove_prefix(cut + 1);
    }
    piece = trim_unicode_white_space(piece);
    while (!piece.empty() && piece.back() == '%') piece.remove_suffix(1);
    if (auto value = xml::parse_decimal_f64(piece)) return value;
  }
  return std::nullopt;
}

std::optional<SvgColor> parse_svg_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (text.empty() || equals_ascii_ci(text, "none") || equals_ascii_ci(text, "transparent")) return std::nullopt;
  if (text[0] == '#') return parse_svg_hex_color(text);
  const std::string lower = ascii_lower(text);
  if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
    const std::size_t open = lower.find('(');
    const std::size_t close = lower.find(')', open + 1);
    if (close == std::string::npos) return std::nullopt;
    RgbArgs args{std::string_view(lower).substr(open + 1, close - open - 1)};
    std::array<double, 3> v{};
    for (double& component : v) {
      auto next = next_rgb_component(args);
      if (!next) return std::nullopt;
      component = *next;
    }
    return (channel(v[0]) << 16) | (channel(v[1]) << 8) | channel(v[2]);
  }
  for (const NamedColor& named : kNamedColors) {
    if (lower == named.name) return named.rgb;
  }
  return std::nullopt;
}

SvgStylePaint parse_svg_paint(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (equals_ascii_ci(text, "none") || equals_ascii_ci(text, "transparent")) return SvgPaintNone{};
  if (equals_ascii_ci(text, "currentcolor")) return SvgColor{0};
  if (starts_with_ascii_ci(text, "url(")) {
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return SvgPaintUnset{};
    std::optional<SvgColor> fallback = parse_svg_color(text.substr(close + 1));
    std::string_view target = trim_unicode_white_space(text.substr(4, close - 4));
    if (target.size() >= 2 && (target.front() == '\'' || target.front() == '"') && target.back() == target.front()) {
      target = trim_unicode_white_space(target.substr(1, target.size() - 2));
    }
    if (target.size() > 1 && target.front() == '#') return SvgPaintServer{std::string(target.substr(1)), fallback};
    if (fallback) return *fallback;
    return SvgPaintNone{};
  }
  if (auto color = parse_svg_color(text)) return *color;
  return SvgPaintUnset{};
}

std::optional<double> parse_svg_length_suffix(std::string_view text, std::string_view first, std::string_view second) {
  return xml::parse_decimal_f64(strip_trailing(strip_trailing(text, first), second));
}

std::optional<double> parse_svg_opacity(std::string_view text) {
  std::string_view t = trim_unicode_white_space(text);
  const bool percent = t.ends_with('%');
  if (percent) t.remove_suffix(1);
  const std::optional<double> value = xml::parse_decimal_f64(t);
  if (!value || std::isnan(*value)) return std::nullopt;
  return std::clamp(percent ? *value / 100 : *value, 0.0, 1.0);
}

std::optional<bool> parse_svg_even_odd(std::string_view text) {
  const std::string rule = ascii_lower(trim_unicode_white_space(text));
  if (rule == "evenodd") return true;
  if (rule == "nonzero") return false;
  return std::nullopt;
}

std::optional<SvgLineCap> parse_svg_line_cap(std::string_view text) {
  const std::string cap = ascii_lower(trim_unicode_white_space(text));
  if (cap == "butt") return SvgLineCap::Butt;
  if (cap == "round") return SvgLineCap::Round;
  if (cap == "square") return SvgLineCap::Square;
  return std::nullopt;
}

std::optional<SvgLineJoin> parse_svg_line_join(std::string_view text) {
  const std::string join = ascii_lower(trim_unicode_white_space(text));
  if (join == "miter" || join == "miter-clip" || join == "arcs") return SvgLineJoin::Miter;
  if (join == "round") return SvgLineJoin::Round;
  if (join == "bevel") return SvgLineJoin::Bevel;
  return std::nullopt;
}

std::optional<double> parse_svg_miter_limit(std::string_view text) {
  const std::optional<double> limit = xml::parse_decimal_f64(trim_unicode_white_space(text));
  if (!limit || !(*limit >= 1) || !std::isfinite(*limit)) return std::nullopt;
  return limit;
}

bool apply_svg_stroke_form(std::string_view name, std::string_view value, SvgStrokeForm& form) {
  if (name == "stroke-linecap") {
    if (auto cap = parse_svg_line_cap(value)) form.cap = *cap;
  } else if (name == "stroke-linejoin") {
    if (auto join = parse_svg_line_join(value)) form.join = *join;
  } else if (name == "stroke-miterlimit") {
    if (auto limit = parse_svg_miter_limit(value)) form.miter_limit = limit;
  } else {
    return false;
  }
  return true;
}

void apply_svg_stroke_form(const SvgStyle& style, SvgStrokeForm& form) {
  if (style.line_cap) form.cap = *style.line_cap;
  if (style.line_join) form.join = *style.line_join;
  if (style.miter_limit) form.miter_limit = style.miter_limit;
}

SvgStyle parse_svg_style(std::string_view text) {
  SvgStyle style;
  for_each_svg_style_declaration(text, [&](const std::string& name, std::string_view value) {
    if (name == "fill-rule") {
      if (auto rule = parse_svg_even_odd(value)) style.even_odd = rule;
    } else if (name == "stroke-linecap") {
      if (auto cap = parse_svg_line_cap(value)) style.line_cap = cap;
    } else if (name == "stroke-linejoin") {
      if (auto join = parse_svg_line_join(value)) style.line_join = join;
    } else if (name == "stroke-miterlimit") {
      if (auto limit = parse_svg_miter_limit(value)) style.miter_limit = limit;
    } else if (name == "fill" || name == "stroke") {
      SvgStylePaint& paint = name == "fill" ? style.fill : style.stroke;
      const SvgStylePaint read = parse_svg_paint(value);
      if (!std::holds_alternative<SvgPaintUnset>(read)) paint = read;
    } else if (name == "stroke-width" || name == "font-size") {
      if (auto length = parse_svg_length_suffix(value, "px", "pt")) {
        (name == "stroke-width" ? style.stroke_width : style.font_size) = *length;
      }
    } else if (name == "fill-opacity" || name == "stroke-opacity" || name == "opacity") {
      if (auto opacity = parse_svg_opacity(value)) {
        (name == "opacity"        ? style.opacity
         : name == "fill-opacity" ? style.fill_opacity
                                  : style.stroke_opacity) = *opacity;
      }
    }
  });
  return style;
}

}  // namespace lq
