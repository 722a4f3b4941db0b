// The style map of a draw.io cell and the four readers through which every other part of
// the reader looks values up. Parsing never fails: malformed entries degrade to defaults.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

// One built-in style: the bare token that selects it and the pairs it puts into the map. The keys
// are written in lower case to match those parse_drawio_style makes from the text; a key with a
// capital would not be found under the lower-case names the readers are asked for.
struct NamedStyle {
  std::string_view token;
  std::initializer_list<std::pair<std::string_view, std::string_view>> pairs;
};

// The built-in named styles: a bare token equal to one of these inserts its pairs.
const std::array<NamedStyle, 21>& named_styles() {
  // Built once, on the first call, and shared afterwards. The array size has to be raised along
  // with each added entry, since a surplus entry does not compile.
  static const std::array<NamedStyle, 21> kStyles = {{
      {"text",
       {{"fillcolor", "none"},
        {"gradientcolor", "none"},
        {"strokecolor", "none"},
        {"align", "left"},
        {"verticalalign", "top"}}},
      // The label cells the editor puts on edges: text on a white ground, so that the line
      // does not strike through it.
      {"edgeLabel",
       {{"fillcolor", "none"},
        {"gradientcolor", "none"},
        {"strokecolor", "none"},
        {"align", "left"},
        {"verticalalign", "top"},
        {"labelbackgroundcolor", "#ffffff"},
        {"fontsize", "11"}}},
      {"line", {{"strokewidth", "4"}, {"verticalalign", "top"}, {"spacingtop", "8"}}},
      {"label",
       {{"fontstyle", "1"},
        {"align", "left"},
        {"verticalalign", "middle"},
        {"spacing", "2"},
        {"spacingleft", "52"},
        {"imagewidth", "42"},
        {"imageheight", "42"},
        {"rounded", "1"}}},
      {"group", {{"verticalalign", "top"}, {"fillcolor", "none"}, {"strokecolor", "none"}, {"gradientcolor", "none"}}},
      {"image", {{"verticalalign", "top"}, {"verticallabelposition", "bottom"}}},
      {"arrow", {{"edgestyle", "none"}}},
      {"fancy", {{"shadow", "1"}, {"glass", "1"}}},
      {"ellipse", {{"perimeter", "ellipsePerimeter"}}},
      {"rhombus", {{"perimeter", "rhombusPerimeter"}}},
      {"swimlane", {{"fontsize", "12"}, {"fontstyle", "1"}, {"startsize", "23"}}},
      {"triangle", {{"perimeter", "trianglePerimeter"}}},
      {"plain-red", {{"gradientcolor", "#EA6B66"}, {"fillcolor", "#F8CECC"}, {"strokecolor", "#B85450"}}},
      {"plain-gray", {{"gradientcolor", "#B3B3B3"}, {"fillcolor", "#F5F5F5"}, {"strokecolor", "#666666"}}},
      {"plain-blue", {{"gradientcolor", "#7EA6E0"}, {"fillcolor", "#DAE8FC"}, {"strokecolor", "#6C8EBF"}}},
      {"plain-pink", {{"gradientcolor", "#B5739D"}, {"fillcolor", "#E6D0DE"}, {"strokecolor", "#996185"}}},
      {"plain-green", {{"gradientcolor", "#97D077"}, {"fillcolor", "#D5E8D4"}, {"strokecolor", "#82B366"}}},
      {"plain-yellow", {{"gradientcolor", "#FFD966"}, {"fillcolor", "#FFF2CC"}, {"strokecolor", "#D6B656"}}},
      {"plain-orange", {{"gradientcolor", "#FFA500"}, {"fillcolor", "#FFCD28"}, {"strokecolor", "#D79B00"}}},
      {"plain-purple", {{"gradientcolor", "#8C6C9C"}, {"fillcolor", "#E1D5E7"}, {"strokecolor", "#9673A6"}}},
      {"plain-turquoise", {{"gradientcolor", "#67AB9F"}, {"fillcolor", "#D5E8D4"}, {"strokecolor", "#6A9153"}}},
  }};
  return kStyles;
}

}  // namespace

// Works byte by byte on A to Z only, so the bytes of multi-byte UTF-8 characters pass through
// unchanged and the result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Folds both sides on the fly, so nothing is allocated. The size test comes first because the loop
// uses one index for both views.
bool ascii_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the pieces from left to right and lets a later one overwrite an earlier one. So
// "text;fillColor=#fff" ends with fillcolor "#fff", while "fillColor=#fff;text" ends with "none".
DrawioStyle parse_drawio_style(std::string_view text) {
  DrawioStyle style;
  std::size_t start = 0;
  // The bound is inclusive so that the piece after a trailing ';' is still visited; it is empty
  // and skipped. After the last piece start becomes size + 1, which ends the loop, also for an
  // empty text.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim_unicode_white_space(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    // Only the first '=' splits the piece, so a value may itself contain '='.
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      std::string key = ascii_lower(trim_unicode_white_space(piece.substr(0, eq)));
      // The key is lowered but the value keeps its case, which matters to readers that compare
      // values such as "orthogonalEdgeStyle" exactly. "key=" stores an empty string, which is not
      // the same as a missing key.
      style.values.insert_or_assign(std::move(key), std::string(trim_unicode_white_space(piece.substr(eq + 1))));
      continue;
    }
    for (const NamedStyle& named : named_styles()) {
      // The match is exact, so "Text" selects nothing while "text" does.
      if (named.token != piece) continue;
      for (const auto& [key, value] : named.pairs) style.values.insert_or_assign(std::string(key), std::string(value));
      break;
    }
    // The token is kept whether or not a built-in style matched it. Edge routing depends on this:
    // it looks for bare names such as "elbowEdgeStyle" here.
    style.names.emplace_back(piece);
  }
  return style;
}

// The view points into the string held by the style, so it must not outlive the style or a change
// to that entry. An empty optional means the key is missing; a key with an empty value gives an
// empty view.
std::optional<std::string_view> style_value(const DrawioStyle& style, std::string_view key) {
  if (style.values.empty()) return std::nullopt;
  const auto it = style.values.find(key);
  if (it == style.values.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Only the exact texts "true" and "1" count as set. A missing key, "True" or "2" all read as
// false.
bool style_flag(const DrawioStyle& style, std::string_view key) {
  const auto value = style_value(style, key);
  return value && (*value == "true" || *value == "1");
}

// The fallback stands in for a missing key only; a key present with an empty value returns the
// empty string.
std::string style_string_or(const DrawioStyle& style, std::string_view key, std::string_view fallback) {
  const auto value = style_value(style, key);
  return std::string(value ? *value : fallback);
}

// Takes off the sign, handles the special words, checks the syntax by hand, converts the rest and
// puts the sign back. The whole text must be a number: "+.5e1" gives 5, while "12px" gives
// nothing.
std::optional<double> parse_float_text(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    // Just one sign is removed, so "--5" still starts with '-' below, finds no digit and is
    // rejected.
    body.remove_prefix(1);
  }
  if (ascii_equal_ci(body, "inf") || ascii_equal_ci(body, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (ascii_equal_ci(body, "nan")) return std::nan("");
  // Digits with an optional fraction and exponent; from_chars does not take a '+' sign and
  // refuses ".5" and "5." on some forms, so the syntax is checked here first.
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // The count covers both sides of the point, so "5." and ".5" pass while "." alone does not.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t exp_start = j;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
    // An 'e' without digits after it rejects the whole text; "2e" does not read as 2.
    if (j == exp_start) return std::nullopt;
    i = j;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero: decide by the exponent's sign.
    const std::size_t e = body.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    // So "1e999" becomes infinity, which style_number_text then refuses, and "1e-999" becomes 0,
    // which it accepts.
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// The finite test must come before the clamp: infinity would otherwise turn into the largest
// coordinate, and a NaN would pass through the clamp unchanged.
std::optional<double> style_number_text(std::string_view text) {
  const auto value = parse_float_text(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::clamp(*value, -kMaxCoordinate, kMaxCoordinate);
}

// The fallback serves a missing key as well as a value that is malformed or not finite. It is
// returned as given, without the clamp.
double style_number_or(const DrawioStyle& style, std::string_view key, double fallback) {
  const auto value = style_value(style, key);
  if (!value) return fallback;
  return style_number_text(*value).value_or(fallback);
}

void PageWarnings::add(std::string text) {
  // The set gets a copy and the list takes the original, so text may be moved only after the
  // insert. The list keeps the order of first appearance and repeated texts are dropped.
  if (seen.insert(text).second) list.push_back(std::move(text));
}

}  // namespace lq::drawio
