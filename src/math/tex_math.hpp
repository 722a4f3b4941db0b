// TeX math: the forgiving one-pass parser of a formula into a MathNode tree, and the layout
// that draws such a tree as text and stroked paths on a page of its own size.
//
// The parser never rejects syntax: known commands become Unicode characters or structures,
// unknown ones the text of their name, unbalanced braces and open environments run to the
// end. The only error is nesting deeper than 256 levels. The layout measures nothing: every
// glyph is 0.6 em wide, 0.8 em above and 0.2 em below the baseline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

inline constexpr std::uint64_t kMaxMathDepth = 256;

struct MathNode {
  enum class Kind : std::uint8_t { Text, Superscript, Subscript, Fraction, Sqrt, Matrix, Row };

  Kind kind = Kind::Row;
  std::string text;                         // Text
  std::vector<MathNode> children;           // Row; one child of a script or root; two of a fraction
  std::vector<std::vector<MathNode>> rows;  // Matrix cells
  std::optional<char32_t> open;             // Matrix: absent, or ( [ { | U+2016 .
  char32_t close = U'.';                    // Matrix: ) ] } | U+2016 .

  static MathNode make_text(std::string t) {
    MathNode n;
    n.kind = Kind::Text;
    n.text = std::move(t);
    return n;
  }
};

// The tree of one formula; `depth` is 0 for a top-level call.
Result<MathNode> parse_tex_math(std::string_view text, std::uint64_t depth);

struct MathBox {
  double width = 0;
  double ascent = 0;
  double descent = 0;
};

// Lays the node out with its left edge at x and baseline at y, appending its scene nodes.
MathBox layout_math_svg(const MathNode& node, std::vector<Node>& nodes, double x, double y, double size);

// The one page of a whole-file formula: source format "latex_math", the formula text as its
// embedded source.
Page build_math_page(const MathNode& node, std::string_view source_text);

}  // namespace lq
