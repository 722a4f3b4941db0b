// The TeX math layout: fixed glyph metrics, fixed offsets and fractions of the font size.
// Boxes are measured once, bottom up, and kept per node, so that drawing a fraction, root
// or matrix reuses the boxes of its parts instead of measuring them again at every level.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text_utf8.hpp"
#include "math/tex_math.hpp"

namespace lq {
namespace {

// Turns a MathNode tree into placed texts and stroked paths in two passes of one MathLayout:
// measure builds a node's box from the boxes of its parts, and draw then sets the parts from the
// stored boxes. The boxes are found by node address, so measuring comes first, at the size drawn
// with later, and the tree must stay where it is in between. Both passes scale the size by the
// same factors for scripts, fractions and cells. The functions at the end wrap this pair for a
// whole formula, for single rows or items of a display that is cut into parts, and for a page.
constexpr double kAdvance = 0.6;
constexpr double kAscent = 0.8;
constexpr double kDescent = 0.2;
constexpr double kRowGap = kMathItemGap;
constexpr double kScriptScale = 0.7;
constexpr double kFractionScale = 0.85;
constexpr double kCellScale = 0.9;
constexpr const char* kInk = "#0f172a";
constexpr const char* kSansStack = "Helvetica, Arial, sans-serif";
constexpr const char* kSerifStack = "Cambria Math, 'Times New Roman', serif";
constexpr const char* kMonoStack = "'Courier New', Courier, monospace";

bool is_upright_function(std::string_view text) {
  static constexpr std::string_view kNames[] = {"ln",   "sin",  "cos",  "tan",    "log",    "exp",   "lim",
                                                "max",  "min",  "det",  "dim",    "ker",    "gcd",   "deg",
                                                "sinh", "cosh", "tanh", "arcsin", "arccos", "arctan"};
  return std::find(std::begin(kNames), std::end(kNames), text) != std::end(kNames);
}

// Counts characters, not bytes, since the width is 0.6 em a character: "α" is two bytes but counts
// 1. The loop ends only because the decoder reports a length of at least one byte.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += decode_utf8_at(text, i).length;
  return n;
}

std::string fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Puts the numbers in turn into the "{}" places: "M {},{}" with 1 and 2.5 gives "M 1.00,2.50".
// Pattern and list must be changed together, as a place without a number is copied literally and a
// number without a place is dropped.
std::string path_data(std::string_view pattern, std::initializer_list<double> numbers) {
  std::string out;
  auto it = numbers.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && it != numbers.end()) {
      out += fixed2(*it++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

// Strokes without filling, so that open shapes show as lines. It appends exactly one scene node,
// which count_math_nodes relies on for bars, roots and delimiters.
void push_path(std::vector<Node>& nodes, std::string d, LineJoin join) {
  PathNode p;
  p.d = std::move(d);
  p.fill_rule.clear();
  p.fill = PaintNone{};
  p.stroke.paint = solid_paint(kInk, 1);
  p.stroke.width = 1.5;
  p.stroke.line_cap = LineCap::Round;
  p.stroke.line_join = join;
  p.stroke.miter_limit = 0;
  nodes.emplace_back(std::move(p));
}

// The family and style a text is drawn in: in the normal face letters are italic serif and
// function names, digits and signs upright sans; the other faces are those their commands
// name (\mathrm upright serif, \mathbf bold upright serif, \mathsf upright sans, ...).
struct MathFace {
  const char* family;
  bool italic;
  bool bold;
};

// Five faces decide by themselves; Normal, BoldSymbol and Script go on to a choice by the text.
// The letter test there looks at ASCII bytes: "x" passes and is italic serif, "α" and "2" fail and
// are upright sans, and "sin" passes but is caught by the name list.
MathFace math_face(std::string_view text, MathFont font) {
  switch (font) {
    case MathFont::Roman: return {kSerifStack, false, false};
    case MathFont::Bold: return {kSerifStack, false, true};
    case MathFont::Italic: return {kSerifStack, true, false};
    case MathFont::Sans: return {kSansStack, false, false};
    case MathFont::Mono: return {kMonoStack, false, false};
    case MathFont::Normal:
    case MathFont::BoldSymbol:
    case MathFont::Script: break;
  }
  const bool letters =
      std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  const bool bold = font == MathFont::BoldSymbol;
  if (is_upright_function(text) || !letters) return {kSansStack, false, bold};
  return {kSerifStack, true, bold};
}

class MathLayout {
 public:
  // A layout that keeps no boxes only measures: draw may not be called on it.
  explicit MathLayout(bool keep = true) : keep_(keep) {}

  // The size is handed down and boxes come back up. Measuring a node again at another size
  // overwrites its stored box, so draw must be given the size measured last. Added distances such
  // as 12 or 16 do not scale with the size.
  MathBox measure(const MathNode& node, double size) {
    MathBox box;
    switch (node.kind) {
      case MathNode::Kind::Text:
        box = {kAdvance * size * static_cast<double>(scalar_count(node.text)), kAscent * size, kDescent * size};
        break;
      // At size 10 the script "2" is set at 7 and reaches 5.6 above its own baseline, which draw
      // raises by 4.5, so the ascent is 10.1. The 0.45 must stay the same in draw.
      case MathNode::Kind::Superscript: {
        const MathBox c = measure(node.children[0], kScriptScale * size);
        box = {c.width, 0.45 * size + c.ascent, 0};
        break;
      }
      case MathNode::Kind::Subscript: {
        const MathBox c = measure(node.children[0], kScriptScale * size);
        box = {c.width, 0, 0.3 * size + c.descent};
        break;
      }
      // For "a" over "b" at size 10 both parts are set at 8.5: 5.1 wide, 6.8 up and 1.7 down. The
      // box is 5.1 + 12 = 17.1 wide and reaches 6.8 + 1.7 + 10 = 18.5 up and down. Both children
      // must exist.
      case MathNode::Kind::Fraction: {
        const MathBox n = measure(node.children[0], kFractionScale * size);
        const MathBox d = measure(node.children[1], kFractionScale * size);
        box = {std::max(n.width, d.width) + 12, n.ascent + n.descent + 10, d.ascent + d.descent + 10};
        break;
      }
      // The 16 is 12 for the sign before the radicand and 4 of line beyond it; of the 6 above, 4
      // lift the line off the radicand and 2 stay free.
      case MathNode::Kind::Sqrt: {
        const MathBox c = measure(node.children[0], size);
        box = {c.width + 16, c.ascent + 6, c.descent};
        break;
      }
      // The ordinary line height is the floor, so an empty Row has no width but keeps a height.
      // The gap follows the last item too: two letters at size 10 give 6 + 2 + 6 + 2 = 16.
      case MathNode::Kind::Row: {
        double width = 0;
        box.ascent = kAscent * size;
        box.descent = kDescent * size;
        for (const MathNode& child : node.children) {
          const MathBox c = measure(child, size);
          width += c.width + kRowGap;
          box.ascent = std::max(box.ascent, c.ascent);
          box.descent = std::max(box.descent, c.descent);
        }
        box.width = width;
        break;
      }
      case MathNode::Kind::Matrix: box = measure_matrix(node, size).box; break;
    }
    if (keep_) boxes_[&node] = box;
    return box;
  }

  // Draws the measured node; `inherited` is the face of the nodes around it, which holds
  // unless the node names its own.
  MathBox draw(const MathNode& node, std::vector<Node>& nodes, double x, double y, double size,
               MathFont inherited = MathFont::Normal) {
    // Throws std::out_of_range for a node that was not measured with keep_ set.
    const MathBox box = boxes_.at(&node);
    const MathFont font = node.font != MathFont::Normal ? node.font : inherited;
    switch (node.kind) {
      case MathNode::Kind::Text: draw_text(node.text, font, nodes, x, y, size); break;
      case MathNode::Kind::Superscript:
        draw(node.children[0], nodes, x, y - 0.45 * size, kScriptScale * size, font);
        break;
      case MathNode::Kind::Subscript:
        draw(node.children[0], nodes, x, y + 0.3 * size, kScriptScale * size, font);
        break;
      // With the parts of size 8.5 from a fraction at size 10, the bar lies at y - 2.8, the upper
      // baseline at y - 2.8 - 1.7 - 4 = y - 8.5 and the lower one at y - 2.8 + 6.8 + 4 = y + 8.
      // Both parts start 6 right of x, and 4 is the clearance from the bar.
      case MathNode::Kind::Fraction: {
        const double f = kFractionScale * size;
        const MathBox n = boxes_.at(&node.children[0]);
        const MathBox d = boxes_.at(&node.children[1]);
        const double w = box.width;
        const double bar = y - 0.28 * size;
        draw(node.children[0], nodes, x + (w - n.width) / 2, bar - n.descent - 4, f, font);
        draw(node.children[1], nodes, x + (w - d.width) / 2, bar + d.ascent + 4, f, font);
        push_path(nodes, path_data("M {},{} L {},{}", {x + 2, bar, x + w - 2, bar}), LineJoin::Round);
        break;
      }
      // The sign dips to 0.35 of the size below the baseline and rises to the line at x + 10. Its
      // top follows the radicand's ascent, so the sign grows with what stands under it.
      case MathNode::Kind::Sqrt: {
        const MathBox c = boxes_.at(&node.children[0]);
        const double top = y - c.ascent - 4;
        push_path(
            nodes,
            path_data("M {},{} L {},{} L {},{} L {},{} L {},{}", {x, y - 0.1 * size, x + 3, y - 0.1 * size - 2, x + 6,
                                                                  y + 0.35 * size, x + 10, top, x + c.width + 16, top}),
            LineJoin::Round);
        draw(node.children[0], nodes, x + 12, y, size, font);
        break;
      }
      case MathNode::Kind::Row: {
        double cx = x;
        // Moves on by the sum that measure made the Row's width from. The children share one
        // baseline; a script shifts itself.
        for (const MathNode& child : node.children) cx += draw(child, nodes, cx, y, size, font).width + kRowGap;
        break;
      }
      case MathNode::Kind::Matrix: draw_matrix(node, nodes, x, y, size, font); break;
    }
    return box;
  }

 private:
  struct MatrixMetrics {
    MathBox box;
    std::vector<double> widths;
    // From each row's top to its baseline.
    std::vector<double> ascents;
    // Ascent, descent and the 8 between rows, so that adding one up leads from a row's top to the
    // next.
    std::vector<double> heights;
    // The sum of the heights without the 8 after the last row.
    double height = 0;
    double pad = 0;
    // The cells of the longest row; a shorter row leaves its last columns empty.
    std::size_t cols = 0;
  };

  // One side other than "." is enough: "cases" has "{" and "." and gets the 12 on both sides. An
  // absent open delimiter gives no room.
  static bool has_side_room(const MathNode& m) { return m.open.has_value() && !(*m.open == U'.' && m.close == U'.'); }

  // Traced for one letter in parentheses at size 10: the cell is set at 9 and is 5.4 wide, 7.2 up
  // and 1.8 down, so the row is 17 high and the matrix 17 - 8 = 9. The box is 5.4 + 24 = 29.4
  // wide, max(4.5, 7.2) + 4 = 11.2 up and max(4.5, 1.8) + 4 = 8.5 down.
  MatrixMetrics measure_matrix(const MathNode& m, double size) {
    MatrixMetrics mm;
    for (const auto& row : m.rows) mm.cols = std::max(mm.cols, row.size());
    // Without a column, cols - 1 below would wrap, as cols is unsigned. The matrix then has a
    // line's height and no width, and draw_matrix returns on the same test.
    if (mm.cols == 0) {
      mm.box = {0, kAscent * size, kDescent * size};
      if (keep_) metrics_[&m] = mm;
      return mm;
    }
    const double s = kCellScale * size;
    mm.widths.assign(mm.cols, 0);
    for (const auto& row : m.rows) {
      double a = kAscent * s;
      double e = kDescent * s;
      for (std::size_t j = 0; j < row.size(); ++j) {
        const MathBox c = measure(row[j], s);
        mm.widths[j] = std::max(mm.widths[j], c.width);
        a = std::max(a, c.ascent);
        e = std::max(e, c.descent);
      }
      mm.ascents.push_back(a);
      mm.heights.push_back(a + e + 8);
    }
    double total = 0;
    for (const double h : mm.heights) total += h;
    mm.height = total - 8;
    double content = 16 * static_cast<double>(mm.cols - 1);
    for (const double w : mm.widths) content += w;
    mm.pad = has_side_room(m) ? 12 : 0;
    mm.box = {content + 2 * mm.pad, std::max(mm.height / 2, kAscent * s) + 4,
              std::max(mm.height / 2, kDescent * s) + 4};
    if (keep_) metrics_[&m] = mm;
    return mm;
  }

  // Appends at most one path. A bracket facing the wrong way for its side draws nothing, and
  // neither does "."; count_math_nodes tests for the same characters, so the two must change
  // together.
  void draw_delimiter(std::vector<Node>& nodes, char32_t c, bool opening, double lx, double rx, double top,
                      double bottom, double y, double h) {
    switch (c) {
      case U'(':
      case U')':
        if ((c == U'(') != opening) return;
        if (opening) {
          push_path(nodes,
                    path_data("M {},{} C {},{} {},{} {},{}",
                              {lx + 5, top - 2, lx - 3, y - 0.2 * h, lx - 3, y + 0.2 * h, lx + 5, bottom + 2}),
                    LineJoin::Round);
        } else {
          push_path(nodes,
                    path_data("M {},{} C {},{} {},{} {},{}",
                              {rx - 5, top - 2, rx + 3, y - 0.2 * h, rx + 3, y + 0.2 * h, rx - 5, bottom + 2}),
                    LineJoin::Round);
        }
        return;
      case U'[':
      case U']':
        if ((c == U'[') != opening) return;
        if (opening) {
          push_path(nodes,
                    path_data("M {},{} L {},{} L {},{} L {},{}",
                              {lx + 6, top - 2, lx, top - 2, lx, bottom + 2, lx + 6, bottom + 2}),
                    LineJoin::Round);
        } else {
          push_path(nodes,
                    path_data("M {},{} L {},{} L {},{} L {},{}",
                              {rx - 6, top - 2, rx, top - 2, rx, bottom + 2, rx - 6, bottom + 2}),
                    LineJoin::Round);
        }
        return;
      case U'{':
      case U'}':
        if ((c == U'{') != opening) return;
        if (opening) {
          push_path(nodes,
                    path_data("M {},{} Q {},{} {},{} Q {},{} {},{} Q {},{} {},{} Q {},{} {},{}",
                              {lx + 6, top - 2, lx + 1, top - 2, lx + 1, top + 10, lx + 1, y - 2, lx - 4, y, lx + 1,
                               y + 2, lx + 1, bottom - 10, lx + 1, bottom + 2, lx + 6, bottom + 2}),
                    LineJoin::Round);
        } else {
          push_path(nodes,
                    path_data("M {},{} Q {},{} {},{} Q {},{} {},{} Q {},{} {},{} Q {},{} {},{}",
                              {rx - 6, top - 2, rx - 1, top - 2, rx - 1, top + 10, rx - 1, y - 2, rx + 4, y, rx - 1,
                               y + 2, rx - 1, bottom - 10, rx - 1, bottom + 2, rx - 6, bottom + 2}),
                    LineJoin::Round);
        }
        return;
      case U'|':
        if (opening) {
          push_path(nodes, path_data("M {},{} L {},{}", {lx + 2, top - 2, lx + 2, bottom + 2}), LineJoin::Miter);
        } else {
          push_path(nodes, path_data("M {},{} L {},{}", {rx - 2, top - 2, rx - 2, bottom + 2}), LineJoin::Miter);
        }
        return;
      // Two strokes in one path, so the double bar is a single scene node.
      case U'\u2016':
        if (opening) {
          push_path(nodes,
                    path_data("M {},{} L {},{} M {},{} L {},{}",
                              {lx + 1, top - 2, lx + 1, bottom + 2, lx + 4.5, top - 2, lx + 4.5, bottom + 2}),
                    LineJoin::Miter);
        } else {
          push_path(nodes,
                    path_data("M {},{} L {},{} M {},{} L {},{}",
                              {rx - 4.5, top - 2, rx - 4.5, bottom + 2, rx - 1, top - 2, rx - 1, bottom + 2}),
                    LineJoin::Miter);
        }
        return;
      default: return;
    }
  }

  void draw_matrix(const MathNode& m, std::vector<Node>& nodes, double x, double y, double size, MathFont font) {
    const MatrixMetrics& mm = metrics_.at(&m);
    if (mm.cols == 0) return;
    const double s = kCellScale * size;
    const double h = mm.height;
    const double total = mm.box.width;
    // The block of rows is centred on y, half its height above and half below.
    const double top = y - h / 2;
    const double bottom = top + h;
    const double lx = x + 3;
    const double rx = x + total - 3;
    if (m.open) {
      draw_delimiter(nodes, *m.open, true, lx, rx, top, bottom, y, h);
      draw_delimiter(nodes, m.close, false, lx, rx, top, bottom, y, h);
    }
    // Alignments and "cases" start their cells at the column's left. Otherwise a cell 5 wide in a
    // column of 9 begins 2 further right.
    const bool left_aligned = m.close == U'.' && m.open && (*m.open == U'.' || *m.open == U'{');
    double row_top = top;
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
      const double baseline = row_top + mm.ascents[i];
      double cx = x + mm.pad;
      for (std::size_t j = 0; j < m.rows[i].size(); ++j) {
        const MathBox c = boxes_.at(&m.rows[i][j]);
        const double cell_x = left_aligned ? cx : cx + (mm.widths[j] - c.width) / 2;
        draw(m.rows[i][j], nodes, cell_x, baseline, s, font);
        // Advances by the column's width and not the cell's, which keeps columns in line from row
        // to row.
        cx += mm.widths[j] + 16;
      }
      row_top += mm.heights[i];
    }
  }

  // Appends one node even for an empty text, which is why count_math_nodes need not look at the
  // text.
  static void draw_text(const std::string& text, MathFont font, std::vector<Node>& nodes, double x, double y,
                        double size) {
    TextNode t;
    t.x = x;
    t.y = y;
    t.anchor = TextAnchor::Start;
    t.stroke = no_stroke();
    TextRun run;
    run.text = text;
    run.font_size = size;
    run.fill = solid_paint(kInk, 1);
    const MathFace face = math_face(text, font);
    run.font_family = face.family;
    run.italic = face.italic;
    run.bold = face.bold;
    t.runs.push_back(std::move(run));
    nodes.emplace_back(std::move(t));
  }

  // When false both maps stay empty, so measuring a long display does not hold boxes for its whole
  // tree.
  bool keep_;
  // Keyed by address: after a tree is copied or moved, or a child vector grows, the boxes no
  // longer belong to its nodes.
  std::unordered_map<const MathNode*, MathBox> boxes_;
  std::unordered_map<const MathNode*, MatrixMetrics> metrics_;
};

}  // namespace

MathBox layout_math_svg(const MathNode& node, std::vector<Node>& nodes, double x, double y, double size) {
  MathLayout layout;
  layout.measure(node, size);
  return layout.draw(node, nodes, x, y, size);
}

MathBox measure_math(const MathNode& node, double size) { return MathLayout(false).measure(node, size); }

// Must agree with what draw appends: one for a text, a fraction bar or a root sign, and one for a
// delimiter with a shape. "x^2" counts 2, and a pmatrix of two letters 4. It keeps a stack of its
// own instead of recursing.
std::uint64_t count_math_nodes(const MathNode& node) {
  std::uint64_t count = 0;
  std::vector<const MathNode*> stack{&node};
  while (!stack.empty()) {
    const MathNode* n = stack.back();
    stack.pop_back();
    if (n->kind == MathNode::Kind::Text || n->kind == MathNode::Kind::Fraction || n->kind == MathNode::Kind::Sqrt) {
      ++count;
    }
    if (n->kind == MathNode::Kind::Matrix && n->open && !n->rows.empty()) {
      // The delimiters that have a shape on their side.
      count += std::u32string_view(U"([{|\u2016").find(*n->open) != std::u32string_view::npos ? 1 : 0;
      count += std::u32string_view(U")]}|\u2016").find(n->close) != std::u32string_view::npos ? 1 : 0;
    }
    for (const MathNode& child : n->children) stack.push_back(&child);
    for (const auto& row : n->rows) {
      for (const MathNode& cell : row) stack.push_back(&cell);
    }
  }
  return count;
}

// The first loop widens the columns and notes each row's figures; the extents wait for a second
// loop, because a later row can still widen a column that an earlier row reaches over.
std::optional<MathRows> measure_math_rows(const MathNode& node, double size) {
  if (node.kind != MathNode::Kind::Matrix || node.close != U'.' || (node.open && *node.open != U'.')) {
    return std::nullopt;
  }
  std::size_t cols = 0;
  for (const auto& row : node.rows) cols = std::max(cols, row.size());
  if (cols == 0) return std::nullopt;
  const double s = kCellScale * size;
  MathRows out;
  out.widths.assign(cols, 0);
  std::vector<double> last_cells;
  for (const auto& row : node.rows) {
    MathLayout layout(false);
    double a = kAscent * s;
    double e = kDescent * s;
    std::uint64_t nodes = 0;
    double last = 0;
    for (std::size_t j = 0; j < row.size(); ++j) {
      const MathBox c = layout.measure(row[j], s);
      out.widths[j] = std::max(out.widths[j], c.width);
      a = std::max(a, c.ascent);
      e = std::max(e, c.descent);
      nodes += count_math_nodes(row[j]);
      last = c.width;
    }
    out.ascents.push_back(a);
    out.descents.push_back(e);
    out.node_counts.push_back(nodes);
    last_cells.push_back(last);
  }
  out.width = 16 * static_cast<double>(cols - 1);
  for (const double w : out.widths) out.width += w;
  // The test at the top lets through an absent open delimiter or ".", so a value here means ".".
  out.left_aligned = node.open.has_value();
  // A row reaches over the columns before its last cell and then over that cell (or, centred,
  // over its whole column).
  for (std::size_t i = 0; i < node.rows.size(); ++i) {
    // With columns of 10 and 20 and a last cell 5 wide, a left-aligned row reaches 10 + 16 + 5 =
    // 31 and a centred one 10 + 16 + 20 = 46.
    double reach = 0;
    const std::size_t n = node.rows[i].size();
    for (std::size_t j = 0; j + 1 < n; ++j) reach += out.widths[j] + 16;
    if (n > 0) reach += out.left_aligned ? last_cells[i] : out.widths[n - 1];
    out.extents.push_back(reach);
  }
  return out;
}

// The column widths come from the whole display, so rows drawn apart still line up. `row` must be
// an index into node.rows, and `size` the one given to measure_math_rows, since the cells are
// measured again here and centred in those widths.
void draw_math_row(const MathNode& node, const MathRows& rows, std::size_t row, std::vector<Node>& nodes, double x,
                   double y, double size) {
  const double s = kCellScale * size;
  MathLayout layout;
  double cx = x;
  const auto& cells = node.rows[row];
  for (std::size_t j = 0; j < cells.size() && j < rows.widths.size(); ++j) {
    const MathBox c = layout.measure(cells[j], s);
    layout.draw(cells[j], nodes, rows.left_aligned ? cx : cx + (rows.widths[j] - c.width) / 2, y, s, node.font);
    cx += rows.widths[j] + 16;
  }
}

std::vector<MathBox> measure_math_items(const MathNode& row, double size) {
  std::vector<MathBox> boxes;
  boxes.reserve(row.children.size());
  for (const MathNode& item : row.children) boxes.push_back(measure_math(item, size));
  return boxes;
}

// An `end` past the last child is cut to it. The Row itself is not drawn, so its face is handed to
// the items here.
void draw_math_items(const MathNode& row, std::size_t begin, std::size_t end, std::vector<Node>& nodes, double x,
                     double y, double size) {
  MathLayout layout;
  for (std::size_t i = begin; i < end && i < row.children.size(); ++i) {
    const MathNode& item = row.children[i];
    const MathBox box = layout.measure(item, size);
    layout.draw(item, nodes, x, y, size, row.font);
    x += box.width + kRowGap;
  }
}

// Compares the whole text of one Text node, so an operator within a group of several items is no
// break point.
bool is_math_break_point(const MathNode& item) {
  static constexpr std::string_view kOperators[] = {"+", "-", "−", "=", "<", ">", "≤", "≥", "≠", "≈",
                                                    "≡", "∼", "≃", "≅", "∝", "±", "∓", "×", "·", "→",
                                                    "⇒", "⇔", "⟹", "←", "↔", "∪", "∩", "⊕", "⊗", "∈"};
  if (item.kind != MathNode::Kind::Text) return false;
  return std::find(std::begin(kOperators), std::end(kOperators), item.text) != std::end(kOperators);
}

// A single letter at size 22 is 13.2 wide, so the page has the least width of 160 and is 17.6 +
// 4.4 + 80 = 102 high. With ascent 100 and descent 50 the baseline is at 120 on a page 230 high,
// which leaves 60 below the formula.
Page build_math_page(const MathNode& node, std::string_view source_text) {
  MathLayout layout;
  const MathBox box = layout.measure(node, 22);
  // The baseline sits at 60, or lower for a formula taller than 40 points, so that its top
  // keeps 20 points of the page above it.
  const double baseline = std::max(60.0, box.ascent + 20);
  std::vector<Node> nodes;
  layout.draw(node, nodes, 40, baseline, 22);
  Page page =
      new_page(1, "latex_math", std::max(box.width + 80, 160.0), std::max(box.ascent + box.descent + 80, 100.0));
  page.embedded_source = std::string(source_text);
  page.nodes = std::move(nodes);
  return page;
}

}  // namespace lq
