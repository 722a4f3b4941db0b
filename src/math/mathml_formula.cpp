// The formula writer and counting walk of mathml_formula.hpp. The renderer recurses once per
// element level, which the tree's depth budget bounds; each element is rendered once, and
// the forms that fall back to the plain join reuse the child renderings already made.
#include "math/mathml_formula.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"

namespace lq::mathml {
namespace {

using xml::XmlElement;

constexpr std::array<std::string_view, 6> kTokens = {"mi", "mn", "mo", "ms", "mtext", "mspace"};
constexpr std::array<std::string_view, 2> kAnnotations = {"annotation", "annotation-xml"};
constexpr std::array<std::string_view, 14> kStructures = {"mrow",   "mfrac",   "msqrt",  "mroot",  "msub",
                                                          "msup",   "msubsup", "munder", "mover",  "munderover",
                                                          "mtable", "mtr",     "mtd",    "mfenced"};
constexpr std::string_view kCellSeparator = " | ";

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (const std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// Stops at the largest value instead of wrapping to zero.
void bump(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}

// A rendering under construction: it keeps the first kRenderedPrefix bytes of what is
// appended and drops the rest.
class Prefix {
 public:
  Prefix& operator+=(std::string_view piece) {
    // The size test also keeps the subtraction from wrapping. The cut counts bytes, and it stops
    // joined renderings from growing with the size of the tree.
    if (text_.size() < kRenderedPrefix) text_.append(piece.substr(0, kRenderedPrefix - text_.size()));
    return *this;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Empty pieces keep their separators: "a", "" and "b" joined by "|" give "a||b". Callers that want
// no gaps pass the output of nonempty_child_renderings.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  Prefix out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) out += separator;
    out += pieces[i];
  }
  return out.take();
}

// The renderings of all children that are not empty, in order.
std::vector<std::string> nonempty_child_renderings(const XmlElement& element, const MathmlFormulaForm& form) {
  std::vector<std::string> out;
  for (const XmlElement& child : element.children) {
    std::string text = render_mathml_formula(child, form);
    // An empty part leaves no placeholder, so later parts move up. An mspace renders as one space
    // and therefore counts as a part.
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

std::string leaf_text(const XmlElement& token) {
  const std::string deep = xml::element_text_deep(token);
  // One "://" replaces the text of the whole leaf, not just the address within it.
  if (deep.find("://") != std::string::npos) return "[URL omitted]";
  return cut_utf8_with_ellipsis(trim_unicode_white_space(deep), kFormulaShown);
}

// "(A)/(B)", A + marker + "(B)", "root(A, B)" and the combined script all take the first
// non-empty renderings and fall back to their plain join.
std::string two_part(const XmlElement& element, const MathmlFormulaForm& form, std::string_view open,
                     std::string_view middle, std::string_view close) {
  // Parts beyond the second are ignored. With the mfrac pieces, a and b give "(a)/(b)"; if only b
  // renders to something, the result is plain "b".
  const std::vector<std::string> parts = nonempty_child_renderings(element, form);
  if (parts.size() < 2) return joined(parts, " ");
  Prefix out;
  out += open;
  out += parts[0];
  out += middle;
  out += parts[1];
  out += close;
  return out.take();
}

std::string attr_or(const XmlElement& element, std::string_view name, std::string_view fallback) {
  return std::string(xml::element_attr(element, name).value_or(fallback));
}

}  // namespace

void count_mathml_elements(const XmlElement& element, MathmlSummary& summary) {
  // An explicit stack replaces recursion, so a deep tree costs heap and not call stack. The
  // pointers stay valid because the tree is not changed during the walk.
  std::vector<const XmlElement*> stack{&element};
  while (!stack.empty()) {
    const XmlElement* node = stack.back();
    stack.pop_back();
    if (one_of(kTokens, node->name)) {
      bump(summary.tokens);
    } else if (one_of(kAnnotations, node->name)) {
      bump(summary.annotations);
    } else if (one_of(kStructures, node->name)) {
      bump(summary.structures[node->name]);
    }
    // Pushed in reverse, so that children are popped in document order.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(&*child);
  }
}

std::string join_mathml_children(const XmlElement& element, std::string_view separator, const MathmlFormulaForm& form) {
  return joined(nonempty_child_renderings(element, form), separator);
}

std::string render_mathml_script(const XmlElement& element, std::string_view marker, const MathmlFormulaForm& form) {
  // x and i with the marker "_" give "x_(i)"; the base stands without parentheses.
  return two_part(element, form, "", std::string(marker) + "(", ")");
}

// Picks the notation by element name and builds it from the children's renderings through the
// helpers above, which call back into this function. Elements without a branch of their own, such
// as mrow, mtd or munder, end in the space-separated join at the bottom.
std::string render_mathml_formula(const XmlElement& element, const MathmlFormulaForm& form) {
  const std::string_view name = element.name;
  // Comes before the token test, because kTokens contains mspace as well and leaf_text would
  // otherwise handle it.
  if (name == "mspace") return " ";
  if (one_of(kTokens, name)) return leaf_text(element);
  if (name == "mglyph" || one_of(kAnnotations, name)) return {};
  if (name == "semantics") {
    // The first child that is not an annotation stands for the whole element; later ones are not
    // rendered.
    for (const XmlElement& child : element.children) {
      if (!one_of(kAnnotations, child.name)) return render_mathml_formula(child, form);
    }
    return {};
  }
  if (name == "mfrac") return two_part(element, form, "(", ")/(", ")");
  if (name == "mroot") return two_part(element, form, "root(", ", ", ")");
  if (name == "msub") return render_mathml_script(element, "_", form);
  if (name == "msup") return render_mathml_script(element, "^", form);
  if (name == "msqrt") {
    Prefix out;
    out += "sqrt(";
    out += join_mathml_children(element, " ", form);
    out += ")";
    return out.take();
  }
  if (name == "msubsup") {
    const std::vector<std::string> parts = nonempty_child_renderings(element, form);
    // The parts x, i and 2 give "x_(i)^(2)". If one renders empty, the list no longer tells which
    // script is missing, so the others are joined plainly, as in "x 2".
    if (parts.size() < 3) return joined(parts, " ");
    Prefix out;
    out += parts[0];
    out += "_(";
    out += parts[1];
    out += ")^(";
    out += parts[2];
    out += ")";
    return out.take();
  }
  if (name == "mfenced") {
    Prefix out;
    // Without attributes the children a and b give "(a,b)"; an attribute that is present replaces
    // its default.
    out += attr_or(element, "open", "(");
    out += join_mathml_children(element, attr_or(element, "separators", ","), form);
    out += attr_or(element, "close", ")");
    return out.take();
  }
  if (name == "mtable") {
    // The rows, empty ones kept.
    std::vector<std::string> rows;
    for (const XmlElement& child : element.children) {
      if (child.name == "mtr" || child.name == "mlabeledtr") rows.push_back(render_mathml_formula(child, form));
    }
    return joined(rows, form.row_separator);
  }
  if (name == "mtr") {
    std::vector<std::string> cells;
    for (const XmlElement& child : element.children) {
      if (child.name == "mtd" || child.name == "mlabeledtr") cells.push_back(render_mathml_formula(child, form));
    }
    // Empty cells were kept above, so the columns stay in place: a row of a, nothing and c still
    // shows two separators.
    return joined(cells, kCellSeparator);
  }
  return join_mathml_children(element, " ", form);
}

std::string formula_preview(std::string_view formula) { return cut_utf8_with_ellipsis(formula, kFormulaShown); }

Status push_summary_row(std::vector<std::vector<std::string>>& rows, std::string_view kind, std::string_view value,
                        std::string_view detail) {
  // Tested before the push, so this function never takes rows past kMaxRows. kind and value are
  // cut for display, while detail is stored at full length.
  if (rows.size() >= kMaxRows) return ConvertError::limit("MathML rows exceed " + std::to_string(kMaxRows));
  rows.push_back({formula_preview(kind), formula_preview(value), std::string(detail)});
  return {};
}

}  // namespace lq::mathml
