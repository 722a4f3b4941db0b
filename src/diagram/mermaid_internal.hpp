// Private helpers of the Mermaid readers: the diagram kind a text declares, and where its
// statements start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

enum class MermaidKind {
  Other,      // no known kind word: read as flowchart statements
  Flowchart,  // graph, flowchart
  State,      // stateDiagram: flowchart statements plus state declarations and composites
  Class,      // classDiagram: members go into their class box
  Mindmap,    // nodes nested by indentation
  Sequence,   // sequenceDiagram behind front matter or comments
  Pie,        // pie: slices by value
  Undrawn,    // a kind nothing here draws: refused by name
};

struct MermaidHead {
  MermaidKind kind = MermaidKind::Other;
  std::string_view word;      // the kind word as written, empty when there is none
  std::size_t body_offset = 0;  // first byte after the front matter, 0 without one
};

// Reads the kind of a Mermaid text. Nothing fails.
MermaidHead read_mermaid_head(std::string_view text);

// The page of a Mermaid pie chart whose head line starts at `body_offset`: the slices
// clockwise from the top, their shares and a legend. LimitExceeded past 1000 slices.
Result<Page> render_mermaid_pie(std::string_view text, std::size_t body_offset);

// A label with its "<br>", "<br/>" and "<br />" (any letter case) as line breaks.
std::string with_line_breaks(std::string label);

// Unsupported "Mermaid {word} diagrams are not supported".
ConvertError undrawn_mermaid_kind_error(std::string_view word);

}  // namespace lq
