// What is read from a page's `text` elements, for the table and chart readers, the
// component writers and the reverse conversion: the labels, the UTF-8 check, the TeX
// escape, and the text writers DOT, Mermaid, PlantUML and LaTeX. A page that
// carries its embedded source gives that source back unchanged; otherwise the texts of the
// page are written, escaped for the target language so that page text can never become
// DOT or TeX syntax.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace lq {

// One text of a page and where it stands: its x and y mapped by its own transform.
struct SvgTextItem {
  std::string text;
  double x = 0;
  double y = 0;
};

// The texts of a page in document order: the trimmed, non-empty character data of every
// element named exactly `text` (also from its child elements; character data, CDATA
// sections, and the predefined entities and character references resolved, comments adding
// nothing), and the `aria-label` of every other element of the text role
// (data-semantic-role="text": text drawn as glyph outlines, glyph procedure groups), whose
// content then adds nothing more. An outlined text stands where its own transform, or that
// of its first child with one, puts its origin. Reading ends quietly at the first XML fault.
std::vector<SvgTextItem> collect_svg_text_items(std::string_view svg);

// The pairs of texts (indices into `items`) that a drawn line joins: a line or an open
// stroked path whose two ends reach the shapes (rectangles, circles, closed or filled paths)
// that hold two different texts, from the shape at its start to the one at its end, or the
// other way when only the start has an arrowhead. Text order alone joins nothing.
std::vector<std::pair<std::size_t, std::size_t>> svg_text_connections(std::string_view svg,
                                                                      const std::vector<SvgTextItem>& items);

// The texts of collect_svg_text_items without their places.
std::vector<std::string> collect_svg_text_labels(std::string_view svg);

// "SVG is not valid UTF-8: " and the decoder's description, when the bytes are not UTF-8.
Status check_svg_utf8(std::string_view svg);

// Appends the text of a predefined entity or character reference ("amp", "#233"); a
// reference to any other entity, or to no character, adds nothing.
void append_text_reference(std::string_view name, std::string& out);

Result<std::string> svg_to_dot(std::string_view svg);

// The page's texts as a Mermaid flowchart's statements, chained in document order: one node
// line per text (`n0["label"]`, the label's quote, "#", "<", ">" and "&" written as Mermaid
// entity codes, line breaks as spaces) and one `-->` line per link. `ids` prefixes the
// node ids so that the pages of one file keep theirs apart; no header line is written.
Result<std::string> svg_to_mermaid_statements(std::string_view svg, std::string_view ids);

// The page's texts as one PlantUML document: "@startuml", a `rectangle "label" as n0` line
// per text (quotes written as "&#34;", line breaks as spaces), a `-->` line per link in
// document order, "@enduml".
Result<std::string> svg_to_plantuml(std::string_view svg);
// `dropped_private_use`, when given, counts the private-use characters left out.
Result<std::string> svg_to_latex(std::string_view svg, std::uint64_t* dropped_private_use = nullptr);

// The text with the TeX special characters written as TeX commands; private-use characters
// (bullets of symbol fonts) as the LaTeX form of what they mean, or left out and counted.
std::string escape_latex_text(std::string_view text, std::uint64_t* dropped_private_use = nullptr);

}  // namespace lq
