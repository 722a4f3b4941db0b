#include "svg/geometry/svg_transform.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "svg/reader/path_data.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

constexpr std::size_t kMaxTransformArgs = 6;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The last white-space separated word of the text (empty when there is none).
std::string_view last_word(std::string_view text) {
  text = trim_unicode_white_space(text);
  std::size_t pos = 0;
  std::size_t word_start = 0;
  while (pos < text.size()) {
    std::size_t p = pos;
    const char32_t c = next_utf8_scalar(text, p);
    if (is_unicode_white_space(c)) word_start = p;
    pos = p;
  }
  return text.substr(word_start);
}

Transform function_matrix(std::string_view name, const std::array<double, kMaxTransformArgs>& p, std::size_t n) {
  if (name == "matrix") {
    if (n >= 6) return {p[0], p[1], p[2], p[3], p[4], p[5]};
  } else if (name == "translate") {
    if (n >= 1) return {1, 0, 0, 1, p[0], n == 1 ? 0.0 : p[1]};
  } else if (name == "scale") {
    if (n >= 1) return {p[0], 0, 0, n == 1 ? p[0] : p[1], 0, 0};
  } else if (name == "rotate") {
    if (n >= 1) {
      const double c = std::cos(radians(p[0])), s = std::sin(radians(p[0]));
      if (n <= 2) return {c, s, -s, c, 0, 0};
      return {c, s, -s, c, p[1] - p[1] * c + p[2] * s, p[2] - p[1] * s - p[2] * c};
    }
  } else if (name == "skewX" || name == "skewx") {
    if (n >= 1) return {1, 0, std::tan(radians(p[0])), 1, 0, 0};
  } else if (name == "skewY" || name == "skewy") {
    if (n >= 1) return {1, std::tan(radians(p[0])), 0, 1, 0, 0};
  }
  return kIdentity;
}

// The arguments of one function, read by the number grammar of path data ("translate(-10-10)"
// is two numbers, "scale(1-1)" too): how many there are, the first six kept. An argument
// list holding anything but numbers and separators ("rotate(45deg)") has none, so that the
// function counts as identity.
std::size_t read_arguments(std::string_view text, std::array<double, kMaxTransformArgs>& p) {
  std::size_t n = 0;
  for (;;) {
    const PathToken token = next_svg_list_token(text);
    if (token.kind == PathToken::Kind::End) return std::min(n, kMaxTransformArgs);
    if (token.kind != PathToken::Kind::Number) return 0;
    if (n < kMaxTransformArgs) p[n] = token.number;
    ++n;
  }
}

}  // namespace

Transform svg_matrix_multiply(const Transform& m, const Transform& t) { return compose_transforms(m, t); }

std::pair<double, double> svg_matrix_apply(const Transform& m, double x, double y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

Transform parse_svg_transform(std::string_view text) {
  Transform result = kIdentity;
  std::string_view rest = trim_unicode_white_space(text);
  for (;;) {
    const std::size_t open = rest.find('(');
    if (open == std::string_view::npos) break;
    const std::string_view name = last_word(rest.substr(0, open));
    const std::size_t close = rest.find(')', open + 1);
    if (close == std::string_view::npos) break;
    std::array<double, kMaxTransformArgs> p{};
    const std::size_t n = read_arguments(rest.substr(open + 1, close - open - 1), p);
    result = svg_matrix_multiply(result, function_matrix(name, p, n));
    rest.remove_prefix(close + 1);
  }
  return result;
}

}  // namespace lq
