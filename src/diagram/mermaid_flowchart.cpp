// The Mermaid flowchart reader: one statement per line, node texts with bracketed shapes,
// link chains with labels before the operator, between bars or after a colon. The other
// Mermaid kinds sent here are read by the same rules. Nodes come out sorted by id.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "ascii.hpp"
#include "diagram/internal.hpp"
#include "diagram/text_diagrams.hpp"
#include "text_lines.hpp"

namespace lq {
namespace {

using diagram::contains;
using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

bool name_char(char c) { return is_ascii_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

std::size_t run_of(std::string_view text, std::size_t at, char c) {
  std::size_t n = 0;
  while (at + n < text.size() && text[at + n] == c) ++n;
  return n;
}

// The operator starting exactly at `i`, if any: its length and whether it links both ways.
std::optional<ArrowMatch> arrow_at(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  const auto ends_name = [&](std::size_t len) { return i + len >= text.size() || !name_char(text[i + len]); };
  const bool starts_name = i == 0 || !name_char(text[i - 1]);
  const char c = rest[0];
  if (c == '<') {
    if (starts_with(rest, "<|--")) return ArrowMatch{i, 4, true};
    const std::size_t dashes = run_of(text, i + 1, '-');
    if (dashes >= 2 && i + 1 + dashes < text.size() && text[i + 1 + dashes] == '>')
      return ArrowMatch{i, dashes + 2, true};
    return std::nullopt;
  }
  if (c == '-') {
    if (starts_with(rest, "--|>")) return ArrowMatch{i, 4, false};
    if (starts_with(rest, "-.")) {
      const std::size_t dots = run_of(text, i + 1, '.');
      if (starts_with(text.substr(i + 1 + dots), "->")) return ArrowMatch{i, dots + 3, false};
      return std::nullopt;
    }
    const std::size_t dashes = run_of(text, i, '-');
    if (dashes >= 2 && i + dashes < text.size() && text[i + dashes] == '>') return ArrowMatch{i, dashes + 1, false};
    if (dashes >= 3) return ArrowMatch{i, dashes, false};
    if (dashes == 2 && i + 2 < text.size() && (text[i + 2] == '*' || (text[i + 2] == 'o' && ends_name(3)))) {
      return ArrowMatch{i, 3, false};
    }
    return std::nullopt;
  }
  if (c == '=') {
    const std::size_t bars = run_of(text, i, '=');
    if (bars >= 2 && i + bars < text.size() && text[i + bars] == '>') return ArrowMatch{i, bars + 1, false};
    return std::nullopt;
  }
  if ((c == '*' || (c == 'o' && starts_name)) && starts_with(rest.substr(1), "--")) {
    // "o--" and "*--" are read with the dashes that follow them ("o---" included).
    return ArrowMatch{i, 1 + run_of(text, i + 1, '-'), false};
  }
  return std::nullopt;
}

struct NodeEntry {
  std::string label;
  GraphNodeShape shape;
};

struct BracketPair {
  std::string_view open;
  std::string_view close;
  GraphNodeShape shape;
};

constexpr std::array<BracketPair, 10> kBrackets = {{
    {"[[", "]]", GraphNodeShape::Rectangle},
    {"[(", ")]", GraphNodeShape::Cylinder},
    {"([", "])", GraphNodeShape::RoundedRectangle},
    {"(((", ")))", GraphNodeShape::Circle},
    {"((", "))", GraphNodeShape::Circle},
    {"{{", "}}", GraphNodeShape::Diamond},
    {">", "]", GraphNodeShape::Rectangle},
    {"[", "]", GraphNodeShape::Rectangle},
    {"{", "}", GraphNodeShape::Diamond},
    {"(", ")", GraphNodeShape::RoundedRectangle},
}};

bool skipped_line(std::string_view line) {
  if (line.size() == 1) return false;
  if (starts_with(line, "%%") || line == "end") return true;
  for (std::string_view head : {"graph", "flowchart", "stateDiagram", "classDiagram", "erDiagram", "gitGraph",
                                "subgraph", "direction ", "note "}) {
    if (starts_with(line, head)) return true;
  }
  return false;
}

class FlowchartBuilder {
 public:
  Status add_node(ParsedNode node) {
    if (node.id.empty() || table_.count(node.id) != 0) return ok_status();
    if (table_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kTextDiagramLabel);
    table_.emplace(std::move(node.id), NodeEntry{std::move(node.label), node.shape});
    return ok_status();
  }
  Status add_edge(std::string from, std::string to, std::optional<std::string> label) {
    if (edges_.size() >= kMaxGraphEdges) return graph_edges_limit_error(kTextDiagramLabel);
    edges_.push_back({std::move(from), std::move(to), std::move(label), false});
    return ok_status();
  }

  Status statement(std::string_view line) {
    std::string_view text = line;
    bool handled = false;
    while (true) {
      const std::optional<ArrowMatch> arrow = find_mermaid_arrow(text);
      if (!arrow) {
        if (!handled) return add_node(parse_mermaid_node(line));
        return ok_status();
      }
      handled = true;
      const std::string_view left = trim(text.substr(0, arrow->position));
      std::string_view right = trim(text.substr(arrow->position + arrow->length));
      std::optional<std::string> first;
      std::optional<std::string> second;
      std::optional<std::string> third;
      std::string_view source_text = left;
      if (const std::size_t dd = left.find("--"); dd != std::string_view::npos) {
        source_text = trim(left.substr(0, dd));
        const std::string_view candidate = strip_quotes(trim(left.substr(dd + 2)));
        if (!candidate.empty()) first = std::string(candidate);
      }
      ParsedNode source = parse_mermaid_node(source_text);
      if (!right.empty() && right[0] == '|') {
        const std::size_t bar = right.find('|', 1);
        if (bar != std::string_view::npos) {
          second = std::string(trim(right.substr(1, bar - 1)));
          right = trim(right.substr(bar + 1));
        }
      }
      const std::optional<ArrowMatch> next = find_mermaid_arrow(right);
      std::string_view target_text = right;
      if (next) {
        target_text = trim(right.substr(0, next->position));
      } else if (const std::size_t colon = right.find(':'); colon != std::string_view::npos) {
        target_text = trim(right.substr(0, colon));
        const std::string_view candidate = strip_quotes(trim(right.substr(colon + 1)));
        if (!candidate.empty()) third = std::string(candidate);
      }
      std::optional<std::string> label = second ? std::move(second) : first ? std::move(first) : std::move(third);
      ParsedNode target = parse_mermaid_node(target_text);
      std::string from = source.id;
      std::string to = target.id;
      LQ_TRY(add_node(std::move(source)));
      LQ_TRY(add_node(std::move(target)));
      if (!from.empty() && !to.empty()) {
        LQ_TRY(add_edge(from, to, std::move(label)));
        if (arrow->reverse_too) LQ_TRY(add_edge(to, from, std::nullopt));
      }
      if (!next) return ok_status();
      text = right;
    }
  }

  Graph finish(std::string_view source) {
    Graph graph;
    graph.nodes.reserve(table_.size());
    for (auto& [id, entry] : table_) {
      graph.nodes.push_back({id, std::move(entry.label), 0, 0, 120, 44, entry.shape});
    }
    std::sort(graph.nodes.begin(), graph.nodes.end(),
              [](const GraphNode& a, const GraphNode& b) { return a.id < b.id; });
    graph.edges = std::move(edges_);
    graph.source_text = std::string(source);
    graph.directed = true;
    return graph;
  }

 private:
  std::unordered_map<std::string, NodeEntry> table_;
  std::vector<GraphEdge> edges_;
};

}  // namespace

std::optional<ArrowMatch> find_mermaid_arrow(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '<' && c != '-' && c != '=' && c != '*' && c != 'o') continue;
    if (auto match = arrow_at(text, i)) return match;
    // A run of '=' that is no operator at its start is none later in the run either; skipping
    // it keeps the scan linear.
    if (c == '=') i += run_of(text, i, '=') - 1;
  }
  return std::nullopt;
}

ParsedNode parse_mermaid_node(std::string_view text) {
  if (trim(text) == "[*]") return {"[*]", "\u25CF", GraphNodeShape::Circle};
  for (const BracketPair& pair : kBrackets) {
    const std::size_t open = text.find(pair.open);
    if (open == std::string_view::npos) continue;
    const std::size_t close = text.rfind(pair.close);
    if (close == std::string_view::npos || close < open + pair.open.size()) continue;
    const std::size_t inner = open + pair.open.size();
    return {std::string(trim(text.substr(0, open))), std::string(strip_quotes(trim(text.substr(inner, close - inner)))),
            pair.shape};
  }
  std::string cleaned = diagram::clean_node_text(text);
  return {cleaned, cleaned, GraphNodeShape::RoundedRectangle};
}

Result<Graph> parse_mermaid_flowchart(std::string_view text) {
  FlowchartBuilder builder;
  TextLines lines(text);
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim(*raw);
    if (line.empty() || skipped_line(line)) continue;
    LQ_TRY(builder.statement(line));
  }
  return builder.finish(text);
}

}  // namespace lq
