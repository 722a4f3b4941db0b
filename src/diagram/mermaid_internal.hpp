// Private helpers of the Mermaid readers: the diagram kind a text declares, and where its
// statements start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_lines.hpp"
#include "core/error.hpp"
#include "core/page.hpp"
#include "diagram/graph.hpp"

namespace lq {

enum class MermaidKind {
  Other,      // no known kind word: read as flowchart statements
  Flowchart,  // graph, flowchart
  State,      // stateDiagram: flowchart statements plus state declarations and composites
  Class,      // classDiagram: members go into their class box
  Mindmap,    // nodes nested by indentation
  Sequence,   // sequenceDiagram behind front matter or comments
  Pie,        // pie: slices by value
  Er,         // erDiagram: entities with attribute rows, relations with cardinalities
  Gantt,      // gantt: task bars on a time axis by section
  Git,        // gitGraph: commits on branch lanes
  Undrawn,    // a kind nothing here draws: refused by name
};

struct MermaidHead {
  MermaidKind kind = MermaidKind::Other;
  std::string_view word;      // the kind word as written, empty when there is none
  std::size_t body_offset = 0;  // first byte after the front matter, 0 without one
};

// The statements of a Mermaid text after its head line (the kind word and what follows it
// on that line), each trimmed; blank lines and "%%" comments are passed over.
class MermaidStatements {
 public:
  MermaidStatements(std::string_view text, std::size_t body_offset) : lines_(text.substr(body_offset)) {}
  std::optional<std::string_view> next();

 private:
  TextLines lines_;
  bool head_ = true;
};

// Reads the kind of a Mermaid text. Nothing fails.
MermaidHead read_mermaid_head(std::string_view text);

// The page of a Mermaid pie chart whose head line starts at `body_offset`: the slices
// clockwise from the top, their shares and a legend. LimitExceeded past 1000 slices.
Result<Page> render_mermaid_pie(std::string_view text, std::size_t body_offset);

// A label with its "<br>", "<br/>" and "<br />" (any letter case) as line breaks.
std::string with_line_breaks(std::string label);

// The graph of a Mermaid entity-relationship diagram whose head line starts at
// `body_offset`. LimitExceeded past the graph caps.
Result<Graph> read_mermaid_er(std::string_view text, std::size_t body_offset);

// The page of a Mermaid gantt chart: a bar per task on a time axis, grouped by section.
// LimitExceeded past 10000 tasks.
Result<Page> render_mermaid_gantt(std::string_view text, std::size_t body_offset);

// The page of a Mermaid git graph: commits on one lane per branch, with branch and merge
// lines. LimitExceeded past 10000 commits.
Result<Page> render_mermaid_git(std::string_view text, std::size_t body_offset);

// The rest of the line, trimmed, when its first word is `word` ("alt ok" and "alt" for
// "alt"; not "alternative").
std::optional<std::string_view> mermaid_after_word(std::string_view line, std::string_view word);

// Unsupported "Mermaid {word} diagrams are not supported".
ConvertError undrawn_mermaid_kind_error(std::string_view word);

}  // namespace lq
