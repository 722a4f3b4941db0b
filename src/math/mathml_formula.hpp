// The linear formula writer of the MathML reader: presentation markup as one line of text,
// "(a)/(b)" for a fraction, "x_(i)^(2)" for a combined script, "root(x, 3)" for an indexed
// root, "a | b; c | d" for a table, and the counts of the tokens, annotations and structures
// of a document. Nothing is evaluated; annotations and glyphs are left out and a token that
// holds a link shows "[URL omitted]". It stands with the formula layouts below the document
// readers, so that the MathML reader and the HTML reader (a formula where it stands in a
// page's text) write formulas alike.
//
// Only the first kFormulaShown bytes of a formula are ever shown, so every rendering keeps at
// most kRenderedPrefix bytes (a prefix of what it would be whole): a separator or fence text
// repeated between many children cannot make a formula grow beyond what could be shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "xml/xml_tree.hpp"

namespace lq::mathml {

inline constexpr std::size_t kFormulaShown = 2048;
inline constexpr std::size_t kRenderedPrefix = 2 * kFormulaShown;
inline constexpr std::size_t kMaxRows = 20000;

struct MathmlSummary {
  std::string formula;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t tokens = 0;
  std::map<std::string, std::uint64_t> structures;
  std::uint64_t annotations = 0;
};

// Counts the element and every element below it, annotation contents included.
void count_mathml_elements(const xml::XmlElement& element, MathmlSummary& summary);

// How a formula is written. The MathML reader's summary keeps it on one line, the rows of a
// table joined by "; "; a page that shows a formula where it stands in a text (HTML, an
// e-book) puts each row of a table on a line of its own with "\n".
struct MathmlFormulaForm {
  std::string_view row_separator = "; ";
};

// The linear formula of one element and its subtree (its first kRenderedPrefix bytes).
std::string render_mathml_formula(const xml::XmlElement& element, const MathmlFormulaForm& form = {});

// A + marker + "(" + B + ")" of the first two non-empty child renderings; with fewer, the
// children's renderings joined by spaces.
std::string render_mathml_script(const xml::XmlElement& element, std::string_view marker,
                                 const MathmlFormulaForm& form = {});

// The non-empty child renderings joined by `separator`.
std::string join_mathml_children(const xml::XmlElement& element, std::string_view separator,
                                 const MathmlFormulaForm& form = {});

// The formula cut at the last character boundary at or before kFormulaShown bytes, with "…"
// appended when it was longer.
std::string formula_preview(std::string_view formula);

// Appends a row, its kind and value cut as formula_preview cuts; a full list refuses the row
// with LimitExceeded "MathML rows exceed 20000".
Status push_summary_row(std::vector<std::vector<std::string>>& rows, std::string_view kind, std::string_view value,
                        std::string_view detail);

}  // namespace lq::mathml
