// Runs the DOT-like graph reader over arbitrary text (read as DOT whatever its head says)
// and the text diagram converter body under the three names that steer its choice of
// parser; every page is written by the page writer. Every input must end in a page or a
// limit error without faults, and a parsed graph must respect the graph caps and the
// nesting order of its clusters. A page drawn with its nodes written ahead is the page drawn
// with them held.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "diagram/text_diagrams.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lq::utf8_error_text(text)) return 0;
  auto graph = lq::parse_dot_graph(text);
  if (graph.ok()) {
    lq::fuzz::check(graph->nodes.size() <= lq::kMaxGraphNodes && graph->edges.size() <= lq::kMaxGraphEdges);
    for (std::size_t i = 1; i < graph->nodes.size(); ++i) lq::fuzz::check(graph->nodes[i - 1].id < graph->nodes[i].id);
    // Clusters nest parents first, and each node names a cluster that exists.
    for (std::size_t c = 0; c < graph->clusters.size(); ++c) {
      lq::fuzz::check(graph->clusters[c].parent == lq::kNoGraphCluster || graph->clusters[c].parent < c);
    }
    for (const lq::GraphNode& node : graph->nodes) {
      lq::fuzz::check(node.cluster == lq::kNoGraphCluster || node.cluster < graph->clusters.size());
    }
  }
  lq::fuzz::check_same_page_ahead(lq::render_text_diagram(text, "input.dot"),
                                  lq::render_text_diagram(text, "input.dot", lq::fuzz::kAheadFormat));
  for (const char* name : {"input.dot", "input.gv", "input"}) {
    auto page = lq::render_text_diagram(text, name);
    if (page.ok()) {
      lq::fuzz::WritingSink sink;
      (void)sink.emit_page(std::move(*page));
    }
  }
  return 0;
}
