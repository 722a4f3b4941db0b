// The converter of the dot and mermaid formats: one entry for both tags, which reads the
// text, picks its parser from the text and the file name, and emits the one page drawn.
#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;

// The part of the path's last component after its last '.', when that component is a
// plain name whose only dot is not its first character.
std::string_view path_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string_view skip_white_space(std::string_view text) {
  const std::string_view trimmed = diagram::trim(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

// Whether the head opens a DOT graph: "strict", "digraph", or "graph" followed by an
// optional name and then "{". Mermaid's "graph TD" never has a brace there.
bool dot_header(std::string_view head) {
  if (starts_with(head, "digraph") || starts_with(head, "strict")) {
    const std::size_t keyword = starts_with(head, "digraph") ? 7 : 6;
    return head.size() == keyword || !is_ascii_alnum(head[keyword]);
  }
  if (!starts_with(head, "graph")) return false;
  std::string_view rest = skip_white_space(head.substr(5));
  if (!rest.empty() && rest[0] == '{') return true;
  if (head.size() > 5 && is_ascii_alnum(head[5])) return false;  // "graphviz", "graphs"
  if (!rest.empty() && rest[0] == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    rest = rest.substr(close + 1);
  } else {
    std::size_t i = 0;
    while (i < rest.size() && (is_ascii_alnum(rest[i]) || rest[i] == '_' || rest[i] == '.' ||
                               static_cast<unsigned char>(rest[i]) >= 0x80)) {
      ++i;
    }
    if (i == 0) return false;
    rest = rest.substr(i);
  }
  rest = skip_white_space(rest);
  return !rest.empty() && rest[0] == '{';
}

// Whether a DOT text declares a Latin-1 character set ("charset=latin1" and its other
// names), the one legacy encoding the language defines besides UTF-8.
bool declares_latin1(std::string_view text) {
  for (std::size_t at = text.find("charset"); at != std::string_view::npos; at = text.find("charset", at + 7)) {
    std::size_t i = at + 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"')) ++i;
    std::size_t end = i;
    while (end < text.size() && (is_ascii_alnum(text[end]) || text[end] == '-' || text[end] == '_')) ++end;
    const std::string_view name = text.substr(i, end - i);
    for (std::string_view latin1 : {"latin1", "latin-1", "l1", "iso-8859-1", "iso_8859-1", "iso8859-1", "iso-ir-100"}) {
      if (equals_ascii_ci(name, latin1)) return true;
    }
  }
  return false;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace

TextDiagramParser choose_text_diagram_parser(std::string_view text, std::string_view path) {
  const std::string_view head = skip_white_space(text);
  if (starts_with(head, "sequenceDiagram")) return TextDiagramParser::MermaidSequence;
  const std::string_view extension = path_extension(path);
  if (equals_ascii_ci(extension, "mmd") || equals_ascii_ci(extension, "mermaid"))
    return TextDiagramParser::MermaidFlowchart;
  // A graph file by its name, or a text that opens a DOT graph, is DOT whatever its words.
  if (equals_ascii_ci(extension, "dot") || equals_ascii_ci(extension, "gv") || dot_header(head)) {
    return TextDiagramParser::Dot;
  }
  for (std::string_view keyword :
       {"graph", "flowchart", "classDiagram", "stateDiagram", "erDiagram", "gantt", "pie", "mindmap", "gitGraph"}) {
    if (starts_with(head, keyword)) return TextDiagramParser::MermaidFlowchart;
  }
  return TextDiagramParser::Dot;
}

Result<Page> render_text_diagram(std::string_view text, std::string_view path,
                                 const std::optional<PageBodyFormat>& ahead) {
  switch (choose_text_diagram_parser(text, path)) {
    case TextDiagramParser::MermaidSequence: {
      LQ_ASSIGN_OR_RETURN(const SequenceDiagram diagram, parse_mermaid_sequence(text));
      return render_sequence_diagram(diagram, ahead);
    }
    case TextDiagramParser::MermaidFlowchart: {
      // A sequence diagram behind front matter or comments, in a file named .mmd.
      const MermaidHead head = read_mermaid_head(text);
      if (head.kind == MermaidKind::Sequence) {
        LQ_ASSIGN_OR_RETURN(const SequenceDiagram diagram, parse_mermaid_sequence(text));
        return render_sequence_diagram(diagram, ahead);
      }
      const std::size_t start =
          head.word.empty() ? head.body_offset : static_cast<std::size_t>(head.word.data() - text.data());
      if (head.kind == MermaidKind::Pie) return render_mermaid_pie(text, start);
      if (head.kind == MermaidKind::Gantt) return render_mermaid_gantt(text, start);
      if (head.kind == MermaidKind::Git) return render_mermaid_git(text, start);
      LQ_ASSIGN_OR_RETURN(const Graph graph, parse_mermaid_flowchart(text));
      return render_graph_diagram(graph, ahead);
    }
    case TextDiagramParser::Dot: break;
  }
  LQ_ASSIGN_OR_RETURN(const Graph graph, parse_dot_graph(text));
  return render_graph_diagram(graph, ahead);
}

ConvertResult convert_dot_mermaid(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_graph_text_input(input_path, options.max_input_bytes, kTextDiagramLabel));
  std::string text(bytes.begin(), bytes.end());
  if (auto fault = utf8_error_text(text)) {
    // A DOT graph may declare Latin-1; every other text must be UTF-8.
    if (choose_text_diagram_parser(text, input_path) != TextDiagramParser::Dot || !declares_latin1(text)) {
      return ConvertError::invalid("diagram file is not valid UTF-8: " + *fault);
    }
    text = latin1_to_utf8(text);
  }
  LQ_ASSIGN_OR_RETURN(Page page, render_text_diagram(text, input_path, sink.body_format()));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
