// The TeX math parser's trees, the layout's boxes and path data, and the LaTeX inline text
// and command readers: the exact shapes the math page and the document converter rely on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>

#include "latex/latex.hpp"
#include "math/tex_math.hpp"

namespace lq {
namespace {

using Kind = MathNode::Kind;

// A compact form of a tree: T(x), ^(..), _(..), F(..,..), S(..), M[open close](rows), R(..).
std::string show(const MathNode& n) {
  // A script node holds only its own content. Its base is the item before it in the row, so x^2
  // prints as R(T(x),^(T(2))).
  switch (n.kind) {
    case Kind::Text: return "T(" + n.text + ")";
    case Kind::Superscript: return "^(" + show(n.children[0]) + ")";
    case Kind::Subscript: return "_(" + show(n.children[0]) + ")";
    case Kind::Fraction: return "F(" + show(n.children[0]) + "," + show(n.children[1]) + ")";
    case Kind::Sqrt: return "S(" + show(n.children[0]) + ")";
    case Kind::Matrix: {
      std::string out = "M[";
      // The opening delimiter is optional and prints as a dash when absent, while the closing one
      // is a plain value. Both are code points, so anything beyond ASCII prints as a question mark
      // instead of being cut to one byte. A cases block gives M[{.] and a plain matrix M[-.].
      out += n.open ? std::string(1, static_cast<char>(*n.open < 0x80 ? *n.open : '?')) : std::string("-");
      out += static_cast<char>(n.close < 0x80 ? n.close : '?');
      out += "](";
      // Rows may differ in length, so each row is walked by its own cell count. A semicolon parts
      // rows and an ampersand parts cells.
      for (std::size_t r = 0; r < n.rows.size(); ++r) {
        if (r > 0) out += ";";
        for (std::size_t c = 0; c < n.rows[r].size(); ++c) {
          if (c > 0) out += "&";
          out += show(n.rows[r][c]);
        }
      }
      return out + ")";
    }
    case Kind::Row: {
      std::string out = "R(";
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        if (i > 0) out += ",";
        out += show(n.children[i]);
      }
      return out + ")";
    }
  }
  // Reached only by a kind outside the cases above, so that each path returns a string.
  return "?";
}

// A function that returns a value can't use the ASSERT macros, so a failed parse is recorded and
// gives an empty string. Since show returns at least one character for each node, that string
// can't equal an expected tree.
std::string parsed(const std::string& text) {
  auto node = parse_tex_math(text, 0);
  EXPECT_TRUE(node.ok()) << text;
  return node.ok() ? show(*node) : "";
}

TEST(TexMathParser, Trees) {
  // A group with one item collapses to that item, so {x} is T(x), while an empty input stays an
  // empty row. An unbraced script takes one character: x^12 raises the 1 and leaves the 2 in the
  // row.
  const std::pair<const char*, const char*> cases[] = {
      {"", "R()"},
      {"  ", "R()"},
      {"x", "T(x)"},
      {"{x}", "T(x)"},
      {"x^2", "R(T(x),^(T(2)))"},
      {"x^{10}", "R(T(x),^(R(T(1),T(0))))"},
      {"x^12", "R(T(x),^(T(1)),T(2))"},
      {"x_i^2", "R(T(x),_(T(i)),^(T(2)))"},
      {"x^\\alpha", "R(T(x),^(T(α)))"},
      {"\\frac{a}{b}", "F(T(a),T(b))"},
      {"\\frac ab", "F(T(a),T(b))"},
      {"\\sqrt[3]{x}", "S(T(x))"},
      {"\\left( x \\right)", "R(T((),T(x),T()))"},
      {"\\left. x \\right|", "R(T(x),T(|))"},
      {"\\vartheta", "T(ϑ)"},
      {"\\notacommand", "T(notacommand)"},
      {"\\a", "T(a)"},
      {"x\\", "R(T(x),T())"},
      {"\\,\\;\\!\\\\\\$", "R(T( ),T( ),T( ),T($))"},
      {"\\mathbb{R}\\mathbb{K}", "R(T(ℝ),T(𝕂))"},
      {"\\mathcal{AB}", "T(𝒜ℬ)"},
      {"\\hat{ab}", "T(ab\xCC\x82)"},
      // A text box is read as text: a symbol command gives its character, a font switch or a
      // size command nothing of its name, a formula between dollars is math again.
      {"\\text{a \\alpha}", "T(a α)"},
      {"\\mbox{\\scriptsize\\rm SPEC}", "T(SPEC)"},
      {"\\text{if $x^2$ else}", "R(T(if ),R(T(x),^(T(2))),T( else))"},
      {"\\text{50\\% \\textbf{off}}", "R(T(50% ),T(off))"},
      {"\\sin x", "R(T(sin),T(x))"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "M[()](T(a)&T(b);T(c)&T(d))"},
      {"\\begin{cases} 1 & x>0 \\\\ 0 & \\text{else} \\end{cases}", "M[{.](T(1)&R(T(x),T(>),T(0));T(0)&T(else))"},
      {"\\begin{array}{cc} 1 & 2 \\end{array}", "M[-.](T(1)&T(2))"},
      {"\\begin{matrix} a & b \\\\ \\end{matrix}", "M[-.](T(a)&T(b))"},
      {"\\begin{matrix} a & b & \\end{matrix}", "M[-.](T(a)&T(b)&R())"},
      {"\\begin{pmatrix} a \\\\ \\\\ b \\end{pmatrix}", "M[()](T(a);T(b))"},
      {"\\begin{matrix} a & b", "M[-.](T(a)&T(b))"},
      {"\\begin{matrix}  \\end{matrix}", "M[-.]()"},
      {"\\begin{pmatrix} \\begin{pmatrix} a & b \\\\ c \\end{pmatrix} & d \\end{pmatrix}",
       "M[()](M[()](T(a)&T(b);T(c))&T(d))"},
      {"\\binom{n}{k}", "M[()](T(n);T(k))"},
      {"\\begin{aligned} a &= b \\end{aligned}", "M[..](T(a)&R(T(=),T(b)))"},
      {"}x", "T(x)"},
  };
  for (const auto& [text, tree] : cases) EXPECT_EQ(parsed(text), tree) << text;
}

// Commands as a reader sees them: the text the formula shows, its parts joined.
TEST(TexMathParser, CommandsShowTheirCharacters) {
  // A lambda can't name itself, so it receives itself as the second argument in order to recurse.
  // It follows children and not matrix rows, so a matrix added to the cases below would show as
  // nothing.
  const auto shown = [](const MathNode& n, const auto& self) -> std::string {
    if (n.kind == Kind::Text) return n.text;
    std::string out;
    for (const MathNode& child : n.children) out += self(child, self);
    return out;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"\\upgamma", "γ"},
      {"\\upalpha\\upbeta", "αβ"},
      {"\\Upgamma \\upGamma \\upOmega \\upDelta", "ΓΓΩΔ"},
      {"\\upvarepsilon", "ε"},
      {"\\uparrow", "↑"},
      {"\\upharpoon", "upharpoon"},
      {"\\upto", "upto"},
      {"\\mathbb{A}", "𝔸"},
      {"\\mathbb{CHNPQRZ}", "ℂℍℕℙℚℝℤ"},
      {"\\mathbb{BKz1}", "𝔹𝕂𝕫𝟙"},
      {"\\mathbb R", "ℝ"},
      {"\\mathfrak{g}\\mathfrak{A}", "𝔤𝔄"},
      {"\\mathfrak{CHIRZ}", "ℭℌℑℜℨ"},
      {"\\mathcal{L}\\mathscr{F}", "ℒℱ"},
      {"\\acute{e}\\grave{a}",
       "e\xCC\x81"
       "a\xCC\x80"},
      {"\\breve{u}\\check{c}",
       "u\xCC\x86"
       "c\xCC\x8C"},
      {"\\ddot{x}\\dot y", "x\xCC\x88y\xCC\x87"},
      {"\\tilde{n}\\bar{z}", "n\xCC\x83z\xCC\x84"},
      {"\\vec{v}\\hat{\\imath}", "v\xE2\x83\x97ı\xCC\x82"},
      {"\\hat\\alpha", "α\xCC\x82"},
      {"\\bar{\\alpha}", "α\xCC\x84"},
      {"\\mathbf{\\alpha}", "α"},
      {"\\mathrm{d}x", "dx"},
      {"\\vartheta\\varsigma", "ϑς"},
      {"\\lfloor x \\rfloor", "⌊x⌋"},
      {"\\nearrow\\searrow", "↗↘"},
      {"\\underbrace{a+b}", "a+b"},
      {"\\big( \\mathstrut x \\big)", "(x)"},
      {"\\mbox{if } x", "if x"},
      {"\\mathbb{A\\dots Z}", "𝔸…ℤ"},
      {"\\mathcal{L\\alpha}", "ℒα"},
      {"\\hbox{$\\mu^+ + \\nu$} a", "μ++νa"},
      {"\\text{if $x$ then}", "if x then"},
      {"\\nearrow\\raise5pt\\hbox{$\\mu$} \\lower 0.5 ex x\\mkern-3mu y", "↗μxy"},
      {"a\\kern x", "ax"},
      {"a\\hspace{1em}\\phantom{b}c", "ac"},
  };
  for (const auto& [text, want] : cases) {
    auto node = parse_tex_math(text, 0);
    // The tree is dereferenced on the next line, so a failed parse has to end the test here.
    ASSERT_TRUE(node.ok()) << text;
    EXPECT_EQ(shown(*node, shown), want) << text;
  }
}

// The faces of a tree's texts, in order: "d/R x/N" for an upright d and a normal x. A face
// holds for the subtree of the node that names it, unless a node inside names its own.
std::string faces(const MathNode& n, MathFont inherited = MathFont::Normal) {
  // Indexed by the numeric value of the font, so the letters must keep the order of the MathFont
  // enumerators. A new enumerator needs its letter at the same position.
  static constexpr char kLetters[] = "NRBISMbs";
  // Normal doubles as the mark for no face of its own, so such a node takes the face handed down,
  // and any other value replaces it for the whole subtree.
  const MathFont font = n.font != MathFont::Normal ? n.font : inherited;
  if (n.kind == Kind::Text) return n.text + "/" + kLetters[static_cast<int>(font)] + " ";
  std::string out;
  for (const MathNode& c : n.children) out += faces(c, font);
  // Matrix cells live in rows and not in children, so they need a walk of their own with the same
  // face.
  for (const auto& row : n.rows) {
    for (const MathNode& c : row) out += faces(c, font);
  }
  return out;
}

// Follows the same pattern as parsed, with an empty string for a failed parse. The face strings
// end in a space after each text, and the expected values must carry that last space too.
std::string parsed_faces(const std::string& text) {
  auto node = parse_tex_math(text, 0);
  EXPECT_TRUE(node.ok()) << text;
  return node.ok() ? faces(*node) : "";
}

// The old font switches set the face of the rest of their group as their \math... twins set
// their argument's; no switch's letters are drawn.
TEST(TexMathParser, FontSwitchesAndTheirTwins) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"{\\rm d}x", "\\mathrm{d}x", "d/R x/N "}, {"{\\bf v}", "\\mathbf{v}", "v/B "},
      {"{\\it x}", "\\mathit{x}", "x/I "},       {"{\\sf A}", "\\mathsf{A}", "A/S "},
      {"{\\tt x}", "\\mathtt{x}", "x/M "},       {"{\\cal L}", "\\mathcal{L}", "ℒ/s "},
      {"\\mbox{X}", "\\text{X}", "X/R "},        {"\\overline{\\rm X}", "\\overline{\\mathrm{X}}", "X\xCC\x84/R "},
  };
  // The tree printer leaves faces out, so equal trees alone would not show that a switch took
  // effect. The faces of both forms are therefore checked first, and the last line checks that the
  // two forms have the same shape.
  for (const auto& [old_form, twin, expected] : cases) {
    EXPECT_EQ(parsed_faces(old_form), expected) << old_form;
    EXPECT_EQ(parsed_faces(twin), expected) << twin;
    EXPECT_EQ(parsed(old_form), parsed(twin)) << old_form;
  }
  // A switch holds to the end of its group, over scripts; one inside a group ends with it;
  // an inner face wins over an outer one.
  EXPECT_EQ(parsed_faces("a \\rm b^c {\\bf d} e"), "a/N b/R c/R d/B e/R ");
  // Two switches in one group don't nest: the second replaces the first from where it stands.
  EXPECT_EQ(parsed_faces("\\bf x \\it y"), "x/B y/I ");
  EXPECT_EQ(parsed_faces("\\mathbf{a \\mathrm{b}}"), "a/B b/R ");
  EXPECT_EQ(parsed_faces("\\mbox{\\rm X}_{\\mbox{\\scriptsize\\rm SPEC}}"), "X/R SPEC/R ");
  EXPECT_EQ(parsed_faces("\\text{a \\bfseries b {\\itshape c} \\textsf{d}}"), "a /R b /B c/I  /B d/S ");
  // Mapped letters keep their alphabet under an outer face; a script switch maps letters only.
  EXPECT_EQ(parsed_faces("\\bf \\mathbb{R} {\\cal L2}"), "ℝ/s ℒ/s 2/s ");
}

TEST(TexMathParser, DepthLimit) {
  // 256 nested groups are the deepest that parse. One more pair of braces below must give an error
  // of the LimitExceeded kind.
  const std::string ok = std::string(256, '{') + "x" + std::string(256, '}');
  EXPECT_TRUE(parse_tex_math(ok, 0).ok());
  const std::string deep = std::string(257, '{') + "x" + std::string(257, '}');
  auto failed = parse_tex_math(deep, 0);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "math recursion depth limit exceeded");
  EXPECT_EQ(failed.error().kind, ErrorKind::LimitExceeded);
}

// std::get throws when the node holds another alternative, so a wrong node type fails the test
// instead of being misread. The reference lives only as long as the node it came from.
const TextNode& text_node(const Node& n) { return std::get<TextNode>(n.v); }
const PathNode& path_node(const Node& n) { return std::get<PathNode>(n.v); }

TEST(TexMathLayout, TextBoxAndFonts) {
  std::vector<Node> nodes;
  // The box follows from the font size of 22: a width of 0.6 em is 13.2, an ascent of 0.8 em is
  // 17.6 and a descent of 0.2 em is 4.4.
  const MathBox box = layout_math_svg(*parse_tex_math("x", 0), nodes, 40, 60, 22);
  EXPECT_DOUBLE_EQ(box.width, 13.2);
  EXPECT_DOUBLE_EQ(box.ascent, 17.6);
  EXPECT_DOUBLE_EQ(box.descent, 4.4);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(text_node(nodes[0]).runs[0].font_family, "Cambria Math, 'Times New Roman', serif");
  EXPECT_TRUE(text_node(nodes[0]).runs[0].italic);
  // Digits, Greek letters and function names stand upright in the sans-serif family. The name sup,
  // tested after the loop, is set in italics, so being longer than one letter does not by itself
  // make a text upright.
  for (const char* upright : {"2", "α", "sin"}) {
    std::vector<Node> n;
    layout_math_svg(MathNode::make_text(upright), n, 0, 0, 22);
    EXPECT_FALSE(text_node(n[0]).runs[0].italic) << upright;
    EXPECT_EQ(text_node(n[0]).runs[0].font_family, "Helvetica, Arial, sans-serif");
  }
  std::vector<Node> n;
  layout_math_svg(MathNode::make_text("sup"), n, 0, 0, 22);
  EXPECT_TRUE(text_node(n[0]).runs[0].italic);
}

// A face is drawn as its command names it; the normal face keeps its rule by content.
TEST(TexMathLayout, FacesAreDrawnAsNamed) {
  const std::tuple<const char*, const char*, bool, bool> cases[] = {
      {"\\mathrm{d}", "Cambria Math, 'Times New Roman', serif", false, false},
      {"\\mathbf{v}", "Cambria Math, 'Times New Roman', serif", false, true},
      {"{\\it 2}", "Cambria Math, 'Times New Roman', serif", true, false},
      {"\\mathsf{A}", "Helvetica, Arial, sans-serif", false, false},
      {"\\mathtt{x}", "'Courier New', Courier, monospace", false, false},
      {"\\boldsymbol{x}", "Cambria Math, 'Times New Roman', serif", true, true},
      {"x", "Cambria Math, 'Times New Roman', serif", true, false},
  };
  for (const auto& [text, family, italic, bold] : cases) {
    std::vector<Node> nodes;
    layout_math_svg(*parse_tex_math(text, 0), nodes, 0, 0, 20);
    ASSERT_EQ(nodes.size(), 1u) << text;
    const TextRun& run = text_node(nodes[0]).runs[0];
    EXPECT_EQ(run.font_family, family) << text;
    EXPECT_EQ(run.italic, italic) << text;
    EXPECT_EQ(run.bold, bold) << text;
  }
}

// The pieces a display is cut into are drawn where the whole would draw them: an alignment's
// rows a row height plus 8 apart, a row's items after the items before them.
TEST(TexMathLayout, RowsAndItemsDrawAsTheWhole) {
  const auto tree = parse_tex_math("\\begin{align} a &= b \\\\ \\frac{c}{d} &= e_1 + f \\end{align}", 0);
  ASSERT_TRUE(tree.ok());
  std::vector<Node> whole;
  const MathBox box = layout_math_svg(*tree, whole, 0, 0, 20);
  // The result is optional, because only some trees can be cut into rows. The checks further down
  // show that a matrix with delimiters and a plain row have no value here.
  const auto rows = measure_math_rows(*tree, 20);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->ascents.size(), 2u);
  // The counts per row must add up to the nodes of the whole drawing, and count_math_nodes must
  // reach the same number without drawing.
  EXPECT_EQ(rows->node_counts[0] + rows->node_counts[1], whole.size());
  EXPECT_EQ(count_math_nodes(*tree), whole.size());
  std::vector<Node> pieces;
  // The whole was drawn with its baseline at 0, so its box starts at minus the ascent, and the
  // first row begins 4 below that. Each row is then placed by its baseline, which is its top plus
  // its own ascent.
  double top = -box.ascent + 4;
  for (std::size_t i = 0; i < 2; ++i) {
    draw_math_row(*tree, *rows, i, pieces, 0, top + rows->ascents[i], 20);
    top += rows->ascents[i] + rows->descents[i] + kMathRowGap;
  }
  ASSERT_EQ(pieces.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Only text positions are compared; the fraction bar is a path and counts just towards the
    // size. The lookup in pieces uses the same index, so the order of the nodes has to match as
    // well.
    if (const auto* t = std::get_if<TextNode>(&whole[i].v)) {
      EXPECT_NEAR(text_node(pieces[i]).x, t->x, 1e-9);
      EXPECT_NEAR(text_node(pieces[i]).y, t->y, 1e-9);
      EXPECT_EQ(text_node(pieces[i]).runs[0].text, t->runs[0].text);
    }
  }
  EXPECT_NEAR(rows->width, box.width, 1e-9);
  // The second row reaches over the first column and its own last cell.
  EXPECT_LE(rows->extents[0], rows->width);
  EXPECT_FALSE(measure_math_rows(*parse_tex_math("\\begin{pmatrix} a \\end{pmatrix}", 0), 20).has_value());
  EXPECT_FALSE(measure_math_rows(*parse_tex_math("a+b", 0), 20).has_value());

  const auto sum = parse_tex_math("a + b_2 = c", 0);
  std::vector<Node> all;
  layout_math_svg(*sum, all, 0, 0, 20);
  // Each child of the row is one item, scripts included, so the subscript is measured apart from
  // its base b.
  const std::vector<MathBox> items = measure_math_items(*sum, 20);
  ASSERT_EQ(items.size(), 6u);  // a, +, b, _2, =, c
  std::vector<Node> tail;
  double x = 0;
  // Item 4 starts after the widths of items 0 to 3, each followed by one gap. A gap left out here
  // would shift the tail.
  for (std::size_t i = 0; i < 4; ++i) x += items[i].width + kMathItemGap;
  // The end index is exclusive, so 4 and 6 draw the equals sign and c, which are the last two
  // nodes of the full drawing.
  draw_math_items(*sum, 4, 6, tail, x, 0, 20);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_NEAR(text_node(tail[0]).x, text_node(all[all.size() - 2]).x, 1e-9);
  EXPECT_NEAR(text_node(tail[1]).x, text_node(all.back()).x, 1e-9);
  // The plus at index 1 and the equals sign at index 4 allow a break. The letter b at index 2 does
  // not, which also keeps it together with its subscript.
  EXPECT_TRUE(is_math_break_point(sum->children[1]));
  EXPECT_TRUE(is_math_break_point(sum->children[4]));
  EXPECT_FALSE(is_math_break_point(sum->children[2]));
}

TEST(TexMathLayout, ScriptsFractionsRoots) {
  std::vector<Node> nodes;
  layout_math_svg(*parse_tex_math("x^2", 0), nodes, 40, 60, 22);
  ASSERT_EQ(nodes.size(), 2u);
  // The script starts after the base, 0.6 of 22 or 13.2 wide, and a gap of 2. It is raised by 0.45
  // of the size, which is 9.9, and set at 0.7 of it, which is 15.4.
  EXPECT_DOUBLE_EQ(text_node(nodes[1]).x, 40 + 13.2 + 2);
  EXPECT_DOUBLE_EQ(text_node(nodes[1]).y, 60 - 9.9);
  EXPECT_DOUBLE_EQ(text_node(nodes[1]).runs[0].font_size, 15.4);

  // The indexes and counts below refer to one drawing, so the nodes of the one before must go
  // first.
  nodes.clear();
  const MathBox frac = layout_math_svg(*parse_tex_math("\\frac{1}{2}", 0), nodes, 40, 60, 22);
  EXPECT_NEAR(frac.width, 23.22, 1e-9);
  EXPECT_NEAR(frac.ascent, 28.7, 1e-9);
  EXPECT_NEAR(frac.descent, 28.7, 1e-9);
  ASSERT_EQ(nodes.size(), 3u);
  // The bar stops 2 short of the box at both ends: from 40 + 2 = 42 to 40 + 23.22 - 2 = 61.22. It
  // lies 6.16 above the baseline at 60, and the path data is written with two decimals.
  EXPECT_EQ(path_node(nodes[2]).d, "M 42.00,53.84 L 61.22,53.84");
  EXPECT_EQ(path_node(nodes[2]).stroke.width, 1.5);

  nodes.clear();
  const MathBox root = layout_math_svg(*parse_tex_math("\\sqrt{x}", 0), nodes, 40, 60, 22);
  EXPECT_DOUBLE_EQ(root.width, 13.2 + 16);
  ASSERT_EQ(nodes.size(), 2u);
  // Of the 16 added to the width, 12 lie before the content, so it starts at 40 + 12 = 52, and 4
  // remain after it.
  EXPECT_EQ(text_node(nodes[1]).x, 52);
}

TEST(TexMathLayout, MatrixAlignmentAndDelimiters) {
  std::vector<Node> nodes;
  const MathBox plain =
      layout_math_svg(*parse_tex_math("\\begin{matrix} a & bb \\\\ ccc \\end{matrix}", 0), nodes, 0, 0, 20);
  EXPECT_EQ(nodes.size(), 6u);  // no delimiters; one text node per character of the cells
  const double s = 18;
  // Columns as wide as "ccc" and "bb" (rows of letters with their gaps), 16 between.
  EXPECT_DOUBLE_EQ(plain.width, (3 * 0.6 * s + 6) + (2 * 0.6 * s + 4) + 16);

  nodes.clear();
  layout_math_svg(*parse_tex_math("\\begin{cases} a & b \\end{cases}", 0), nodes, 0, 0, 20);
  ASSERT_EQ(nodes.size(), 3u);  // the left brace, then two cells
  EXPECT_TRUE(path_node(nodes[0]).d.starts_with("M 9.00,"));
  EXPECT_DOUBLE_EQ(text_node(nodes[1]).x, 12);
}

TEST(TexMathLayout, PagesStayInsideTheirBox) {
  // An empty formula still gives a page of a fixed smallest width, with no nodes on it. Code that
  // reads the first node of a page has to allow for this.
  const Page empty = build_math_page(*parse_tex_math("", 0), "");
  EXPECT_EQ(empty.width, 160);
  EXPECT_EQ(empty.height, 102);
  EXPECT_TRUE(empty.nodes.empty());
  EXPECT_EQ(empty.source_format, "latex_math");
  const Page sub = build_math_page(*parse_tex_math("_x", 0), "_x");
  EXPECT_EQ(sub.height, 100);
  EXPECT_EQ(sub.embedded_source, "_x");

  // A root over nested fractions rises far above 60 points; every glyph stays inside.
  const std::string tall = "\\sqrt{\\frac{\\frac{\\frac{a}{b}}{c}}{\\frac{d}{\\frac{e}{f}}}}";
  const Page page = build_math_page(*parse_tex_math(tall, 0), tall);
  for (const Node& n : page.nodes) {
    if (const auto* t = std::get_if<TextNode>(&n.v)) {
      // A glyph is taken to reach 0.8 of its font size above the baseline and 0.2 below, the same
      // shares as in the text box test. Bars and root signs are paths and are not checked here.
      EXPECT_GE(t->y - 0.8 * t->runs[0].font_size, 0);
      EXPECT_LE(t->y + 0.2 * t->runs[0].font_size, page.height);
    }
  }
}

TEST(LatexInline, Texts) {
  // Formulas become one line of text: a fraction is written as (a)/(b), and matrix rows are joined
  // by semicolons. A dollar without a partner stays as typed, and an argument left open at the end
  // of the input gives nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"\\textbf{Bold}", "Bold"},
      {"\\emph{a} and \\cite{key}", "a and key"},
      {"\\textbf{é} word", "é word"},
      {"50\\% of \\$3", "50% of $3"},
      {"a\\\\b", "a b"},
      {"a~b", "a b"},  // a tie is a space, never a tilde
      {"\\dots \\ldots", "… …"},
      {"\\LaTeX", "LaTeX"},
      {"\\LaTeX{} and \\TeX\\ and \\LaTeXe", "LaTeX and TeX and LaTeX2\u03b5"},
      {"\\dots{}", "\u2026"},
      {"\\hyperlink{key}{the text} \\hypertarget{key}{anchor}", "the text anchor"},
      {"\\hypertarget{key}{", ""},
      {"\\texorpdfstring{\\texttt{A}}{B} \\label{k}end", "A end"},
      {"word\\footnote{note}", "word note"},
      {"$\\alpha + \\beta$", "α+β"},
      {"$\\frac{a}{b}$", "(a)/(b)"},
      // Scripts in Unicode's superscript and subscript letters where it has them all.
      {"$x^2 + \\frac{1}{2}$", "x\u00B2+(1)/(2)"},
      {"$a_{n+1} + y^{q}$", "a\u2099\u208A\u2081+y^{q}"},
      {"$\\begin{pmatrix}1 & 2\\\\3 & 4\\end{pmatrix}$", "(1 2; 3 4)"},
      {"$x", "$x"},
      {"see \\href{http://x.example/}{the site} and \\url{http://y.example/a_b}",
       "see the site and http://y.example/a_b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(latex_inline_text(text, 0), expected) << text;
  std::string deep;
  // With 33 nested commands the limit is passed and the whole text comes back empty, not cut at
  // the limit.
  for (int i = 0; i < 33; ++i) deep += "\\textbf{";
  deep += "core";
  for (int i = 0; i < 33; ++i) deep += "}";
  EXPECT_EQ(latex_inline_text(deep, 0), "");
  // Dropping the 8 characters of the first command and the last brace, 9 in all, leaves 32 levels,
  // and these are still read.
  EXPECT_EQ(latex_inline_text(deep.substr(8, deep.size() - 9), 0), "core");
}

TEST(LatexReaders, CommentsGroupsGraphicsLengths) {
  // A percent sign starts a comment unless a backslash escapes it. In the third case the two
  // backslashes form a pair of their own, so the percent sign after them does start one.
  EXPECT_EQ(strip_latex_comment("50% done"), "50");
  EXPECT_EQ(strip_latex_comment("50\\% done"), "50\\% done");
  EXPECT_EQ(strip_latex_comment("a\\\\% c"), "a\\\\");
  // An escaped brace does not close the group. The text comes back without its outer braces but
  // with the escape still in it.
  const auto group = read_brace_group("{a\\}b}", 0);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->first, "a\\}b");
  const auto g = parse_includegraphics("\\includegraphics[width=3cm]{figures/my_plot-1.png}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->target, "figures/my_plot-1.png");
  EXPECT_EQ(g->options, "width=3cm");
  // The alternative text is the file name without folder and extension, with underscores and
  // hyphens turned into spaces. Names with nothing usable, such as the two dots below, get a fixed
  // text, and a leading dot does not count as the start of an extension.
  EXPECT_EQ(g->alt, "my plot 1");
  EXPECT_EQ(parse_includegraphics("\\includegraphics {x.png}")->target, "x.png");
  EXPECT_FALSE(parse_includegraphics("\\includegraphics{}"));
  EXPECT_EQ(parse_includegraphics("\\includegraphics{a/..}")->alt, "Embedded LaTeX image");
  EXPECT_EQ(parse_includegraphics("\\includegraphics{.hidden}")->alt, ".hidden");
  const std::vector<std::string> dirs = {"figs", "img"};
  // The first folder is used and a slash is put between. A path from the root and a full URL
  // already say where the file is, so they stay as they are.
  EXPECT_EQ(apply_graphics_path(dirs, "a.png"), "figs/a.png");
  EXPECT_EQ(apply_graphics_path(dirs, "/abs/a.png"), "/abs/a.png");
  EXPECT_EQ(apply_graphics_path(dirs, "http://x/a.png"), "http://x/a.png");
  // An empty group names no folder and is skipped. A trailing slash, as in the next check, is kept
  // as written.
  EXPECT_EQ(latex_graphics_dirs("\\graphicspath{{a}{}{b}}"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(latex_graphics_dirs("\\graphicspath{{figs/}{img/}}"), (std::vector<std::string>{"figs/", "img/"}));
  // Results are whole points, with a full line taken as 360. So 5cm is 141.7 and rounds to 142,
  // and 100px is 75. Empty braces mean no length: zero is refused, and so is a bare 4097. Yet
  // 4097px passes as 3073, so the upper limit applies to the converted value and not to the number
  // typed.
  const std::pair<const char*, std::optional<std::uint32_t>> lengths[] = {
      {"0.5\\textwidth", 180},  {"\\linewidth", 360}, {"5cm", 142}, {"2in", 144},     {"100px", 75}, {"12 pt", 12},
      {"0.4\\columnwidth", {}}, {"0pt", {}},          {"5000", {}}, {"4097px", 3073}, {"4097", {}},
  };
  for (const auto& [text, px] : lengths) EXPECT_EQ(parse_latex_length(text), px) << text;
}

}  // namespace
}  // namespace lq
