// The PlantUML converter: the text is a class-style diagram as soon as one line shows a
// declaration that only class-style diagrams have or an inheritance arrow, or when it links
// with direction words or declares its elements through included macros; else a sequence
// diagram when one line declares a participant or carries a message, else a class-style
// diagram. The readers see the statements that prepare_plantuml_text leaves.
#include "base/text_lines.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/internal.hpp"
#include "diagram/plantuml/plantuml.hpp"
#include "diagram/plantuml/plantuml_internal.hpp"

namespace lq {
namespace {

using diagram::contains;
using diagram::starts_with;
using diagram::trim;

bool class_line(std::string_view line) {
  for (std::string_view head : {"class ", "abstract class ", "interface ", "enum ", "component ", "node ", "package ",
                                "usecase ", "rectangle ", "state ", "artifact ", "cloud ", "folder ", "frame ",
                                "storage ", "card ", "object ", "namespace "}) {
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

// The error of a text whose statements gave nothing to draw, named by what it held instead.
ConvertError nothing_drawn(const PreparedPlantuml& p, ConvertError fallback) {
  if (fallback.kind != ErrorKind::InvalidInput) return fallback;
  if (!p.has_start_marker && p.definitions) {
    return ConvertError::invalid("PlantUML file holds only procedure or sprite definitions and no diagram");
  }
  if (p.macro_calls || p.includes) {
    return ConvertError::unsupported("PlantUML diagram draws only through included macros, which are not expanded");
  }
  return fallback;
}

Result<Page> render_plantuml(std::string_view text, const std::optional<PageBodyFormat>& ahead) {
  const PreparedPlantuml p = prepare_plantuml_text(text);
  const bool macro_elements = (p.macro_calls && p.includes) || p.expanded_macros;
  if (!macro_elements && !p.direction_hints && is_plantuml_sequence_text(p.text)) {
    Result<SequenceDiagram> diagram = parse_plantuml_sequence_diagram(p.text);
    if (!diagram.ok()) return nothing_drawn(p, diagram.error());
    diagram->source_text = std::string(text);
    return render_sequence_diagram(*diagram, ahead);
  }
  Result<Graph> graph = parse_plantuml_class_diagram(p.text);
  if (!graph.ok()) return nothing_drawn(p, graph.error());
  graph->source_text = std::string(text);
  LQ_ASSIGN_OR_RETURN(Page page, render_graph_diagram(*graph, ahead));
  if (p.unexpanded_macros > 0 && p.expanded_macros) {
    add_warning(page, std::to_string(p.unexpanded_macros) +
                          " PlantUML macro call(s) of an unknown library were not expanded and were omitted");
  }
  return page;
}

ConvertResult convert_plantuml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      diagram::read_diagram_text(input_path, options, kPlantumlLabel, "plantuml file"));
  LQ_ASSIGN_OR_RETURN(Page page, render_plantuml(text, sink.body_format()));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
