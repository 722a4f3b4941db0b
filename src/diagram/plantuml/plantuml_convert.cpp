// The PlantUML converter: the text is a class-style diagram as soon as one line shows a class
// declaration or an inheritance arrow, else a sequence diagram when one line declares a
// participant or carries a message, else a class-style diagram.
#include "diagram/diagram_entries.hpp"
#include "diagram/internal.hpp"
#include "diagram/plantuml/plantuml.hpp"
#include "text_lines.hpp"

namespace lq {
namespace {

using diagram::contains;
using diagram::starts_with;
using diagram::trim;

bool class_line(std::string_view line) {
  for (std::string_view head : {"class ", "abstract class ", "interface ", "enum "}) {
    if (starts_with(line, head)) return true;
  }
  for (std::string_view arrow : {"<|--", "--|>", "..|>", "<|.."}) {
    if (contains(line, arrow)) return true;
  }
  return false;
}

bool sequence_line(std::string_view line) {
  for (std::string_view head :
       {"participant ", "actor ", "boundary ", "control ", "entity ", "database ", "collections ", "queue "}) {
    if (starts_with(line, head)) return true;
  }
  return (contains(line, "->") || contains(line, "<-")) && contains(line, ":") && !starts_with(line, "[");
}

}  // namespace

bool is_plantuml_sequence_text(std::string_view text) {
  if (any_line(text, [](std::string_view line) { return class_line(trim(line)); })) return false;
  return any_line(text, [](std::string_view line) { return sequence_line(trim(line)); });
}

Result<Page> render_plantuml(std::string_view text) {
  if (is_plantuml_sequence_text(text)) {
    LQ_ASSIGN_OR_RETURN(const SequenceDiagram diagram, parse_plantuml_sequence_diagram(text));
    return render_sequence_diagram(diagram);
  }
  LQ_ASSIGN_OR_RETURN(const Graph graph, parse_plantuml_class_diagram(text));
  return render_graph_diagram(graph);
}

ConvertResult convert_plantuml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      diagram::read_diagram_text(input_path, options, kPlantumlLabel, "plantuml file"));
  LQ_ASSIGN_OR_RETURN(Page page, render_plantuml(text));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
