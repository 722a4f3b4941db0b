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

// The face a node is set in. `Normal` leaves it to the text (letters italic, function
// names, digits and signs upright); the others are the faces of \mathrm (and \rm, \text),
// \mathbf, \mathit, \mathsf, \mathtt and \boldsymbol. `Script` marks letters already
// mapped to the script alphabet, set as `Normal` is. A face holds for the node's subtree
// except where a node inside names its own.
enum class MathFont : std::uint8_t { Normal, Roman, Bold, Italic, Sans, Mono, BoldSymbol, Script };

struct MathNode {
  enum class Kind : std::uint8_t { Text, Superscript, Subscript, Fraction, Sqrt, Matrix, Row };

  Kind kind = Kind::Row;
  std::string text;                         // Text
  std::vector<MathNode> children;           // Row; one child of a script or root; two of a fraction
  std::vector<std::vector<MathNode>> rows;  // Matrix cells
  std::optional<char32_t> open;             // Matrix: absent, or ( [ { | U+2016 .
  char32_t close = U'.';                    // Matrix: ) ] } | U+2016 .
  MathFont font = MathFont::Normal;

  static MathNode make_text(std::string t, MathFont font = MathFont::Normal) {
    MathNode n;
    n.kind = Kind::Text;
    n.text = std::move(t);
    n.font = font;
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
// The node's box at `size`, measured without drawing it or keeping the boxes of its parts.
MathBox measure_math(const MathNode& node, double size);

// How many scene nodes layout_math_svg appends for the node (its texts and strokes).
std::uint64_t count_math_nodes(const MathNode& node);

// The places a display may be cut at, where it is too long or too wide for a page.
//
// A display of rows (an alignment, a gathering, a matrix without delimiters: a Matrix whose
// open delimiter is absent or "." and whose close is ".") is laid out a row at a time: its
// column widths and each row's ascent and descent at `size`, measured one row at a time so
// that no more than one row's boxes are held. Its rows stand a row height plus 8 apart, as
// the layout of the whole matrix sets them.
struct MathRows {
  std::vector<double> widths;              // each column's
  std::vector<double> ascents;             // each row's
  std::vector<double> descents;            // each row's
  std::vector<double> extents;             // each row's reach to the right of the display's left edge
  std::vector<std::uint64_t> node_counts;  // each row's scene nodes
  double width = 0;                        // the display's
  bool left_aligned = false;               // the cells start at their column's left (alignments)
};
inline constexpr double kMathRowGap = 8;
// Nothing for a node that is no display of rows, or one without cells.
std::optional<MathRows> measure_math_rows(const MathNode& node, double size);
// Draws row `row` of the display measured as `rows`, its left edge at x, its baseline at y.
void draw_math_row(const MathNode& node, const MathRows& rows, std::size_t row, std::vector<Node>& nodes, double x,
                   double y, double size);

// A Row's items, each measured on its own at `size`; a Row sets them its kMathItemGap apart.
inline constexpr double kMathItemGap = 2;
std::vector<MathBox> measure_math_items(const MathNode& row, double size);
// Draws the Row's items from `begin` up to `end`, the first with its left edge at x, all on
// the baseline y, as the whole Row would set them.
void draw_math_items(const MathNode& row, std::size_t begin, std::size_t end, std::vector<Node>& nodes, double x,
                     double y, double size);
// Whether a displayed Row may be broken into lines before the item: a binary operator or a
// relation (+, −, =, ≤, →, ...), which then begins the next line.
bool is_math_break_point(const MathNode& item);

// The one page of a whole-file formula: source format "latex_math", the formula text as its
// embedded source.
Page build_math_page(const MathNode& node, std::string_view source_text);

}  // namespace lq
