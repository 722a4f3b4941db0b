// The text diagram parsers of the dot and mermaid formats and their converter. Each parser
// takes the whole decoded text and builds its record under the graph and sequence caps;
// the only failure is LimitExceeded, labelled "diagram input".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "diagram/graph.hpp"
#include "diagram/sequence.hpp"

namespace lq {

struct ArrowMatch {
  std::size_t position = 0;
  std::size_t length = 0;
  bool reverse_too = false;
};

struct ParsedNode {
  std::string id;
  std::string label;
  GraphNodeShape shape = GraphNodeShape::RoundedRectangle;
};

// The leftmost link operator of a Mermaid text, the longest one where several start at the
// same byte; an operator that begins or ends with a circle or cross letter ("o--", "--o")
// counts only where that letter is not part of a name, so "Lo-->Hi" links Lo to Hi.
std::optional<ArrowMatch> find_mermaid_arrow(std::string_view text);
ParsedNode parse_mermaid_node(std::string_view text);

Result<Graph> parse_mermaid_flowchart(std::string_view text);
Result<SequenceDiagram> parse_mermaid_sequence(std::string_view text);
Result<Graph> parse_dot_graph(std::string_view text);

// Which parser reads a text diagram, from its text and the input path's extension.
enum class TextDiagramParser { MermaidSequence, MermaidFlowchart, Dot };
TextDiagramParser choose_text_diagram_parser(std::string_view text, std::string_view path);

// The converter body over a text already read, for the fuzz target and the tests; `ahead` as
// for render_graph_diagram.
Result<Page> render_text_diagram(std::string_view text, std::string_view path,
                                 const std::optional<PageBodyFormat>& ahead = std::nullopt);

inline constexpr std::string_view kTextDiagramLabel = "diagram input";

}  // namespace lq
