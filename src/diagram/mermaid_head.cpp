// The kind of a Mermaid text: the first word of its first statement, after an optional
// front-matter block ("---" lines) and "%%" comments and directives. The word decides which
// reader draws the text, and which kinds are refused because nothing here draws them.
#include <algorithm>

#include "base/text_lines.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::trim;

// Mermaid kinds that have no reader here. Drawing their lines as flowchart statements
// gives boxes of raw source text, so they are refused by name instead. Every "-beta" kind
// is refused as well.
constexpr std::string_view kUndrawnKinds[] = {
    "journey",
    "C4Context",
    "C4Container",
    "C4Component",
    "C4Dynamic",
    "C4Deployment",
    "sankey",
    "xychart",
    "timeline",
    "quadrantChart",
    "requirementDiagram",
    "block",
    "architecture",
    "kanban",
    "packet",
    "radar",
    "treemap",
    "zenuml",
    "info",
    "eventmodeling",
};

bool kind_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

MermaidKind kind_of_word(std::string_view word) {
  if (word == "graph" || word == "flowchart" || word == "flowchart-elk") return MermaidKind::Flowchart;
  if (word == "stateDiagram" || word == "stateDiagram-v2") return MermaidKind::State;
  if (word == "classDiagram" || word == "classDiagram-v2") return MermaidKind::Class;
  if (word == "mindmap") return MermaidKind::Mindmap;
  if (word == "sequenceDiagram") return MermaidKind::Sequence;
  if (word == "pie") return MermaidKind::Pie;
  if (word == "erDiagram") return MermaidKind::Er;
  if (word == "gantt") return MermaidKind::Gantt;
  if (word == "gitGraph") return MermaidKind::Git;
  if (word.ends_with("-beta")) return MermaidKind::Undrawn;
  for (std::string_view undrawn : kUndrawnKinds) {
    if (word == undrawn) return MermaidKind::Undrawn;
  }
  return MermaidKind::Other;
}

}  // namespace

MermaidHead read_mermaid_head(std::string_view text) {
  MermaidHead head;
  TextLines lines(text);
  std::size_t consumed = 0;
  bool first = true;
  bool in_front_matter = false;
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::size_t line_start = static_cast<std::size_t>(raw->data() - text.data());
    const std::string_view line = trim(*raw);
    consumed = line_start + raw->size();
    if (in_front_matter) {
      if (line == "---") {
        in_front_matter = false;
        head.body_offset = std::min(text.size(), consumed + 1);
      }
      continue;
    }
    if (line.empty()) continue;
    if (first && line == "---") {
      in_front_matter = true;
      first = false;
      continue;
    }
    first = false;
    if (starts_with(line, "%%")) continue;
    std::size_t end = 0;
    while (end < line.size() && kind_char(line[end])) ++end;
    head.word = line.substr(0, end);
    head.kind = kind_of_word(head.word);
    return head;
  }
  // An unclosed front matter holds the whole text: nothing is left to draw.
  if (in_front_matter) head.body_offset = text.size();
  return head;
}

std::optional<std::string_view> MermaidStatements::next() {
  while (const std::optional<std::string_view> raw = lines_.next()) {
    const std::string_view line = trim(*raw);
    if (line.empty() || starts_with(line, "%%")) continue;
    if (head_) {
      head_ = false;
      continue;
    }
    return line;
  }
  return std::nullopt;
}

std::optional<std::string_view> mermaid_after_word(std::string_view line, std::string_view word) {
  if (!starts_with(line, word)) return std::nullopt;
  const std::string_view rest = line.substr(word.size());
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return std::nullopt;
  return trim(rest);
}

ConvertError undrawn_mermaid_kind_error(std::string_view word) {
  return ConvertError::unsupported("Mermaid " + std::string(word) + " diagrams are not supported");
}

}  // namespace lq
