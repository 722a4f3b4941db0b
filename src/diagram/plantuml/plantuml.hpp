// The PlantUML reader: class-style diagrams (class, component, use-case, deployment and
// state texts) into a Graph, sequence diagrams into a SequenceDiagram, and the choice
// between the two. Start and end markers delimit nothing: several blocks read as one.
#pragma once

#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "diagram/graph.hpp"
#include "diagram/sequence.hpp"

namespace lq {

inline constexpr std::string_view kPlantumlLabel = "plantuml input";

// InvalidInput "no graph nodes or edges found in PlantUML" when no node is declared.
Result<Graph> parse_plantuml_class_diagram(std::string_view text);
// InvalidInput "no sequence elements found in PlantUML" without participant and message.
Result<SequenceDiagram> parse_plantuml_sequence_diagram(std::string_view text);
// True when the lines make the text a sequence diagram.
bool is_plantuml_sequence_text(std::string_view text);
// The converter body over a decoded text; `ahead` as for render_graph_diagram.
Result<Page> render_plantuml(std::string_view text, const std::optional<PageBodyFormat>& ahead = std::nullopt);

}  // namespace lq
