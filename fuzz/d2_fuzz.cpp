// Runs the D2 reader over arbitrary text and draws the graph it builds; a graph that parses
// has at least one node, unique ids and edges between existing nodes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"
#include "diagram/d2/d2_diagram.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lq::utf8_error_text(text)) return 0;
  (void)lq::parse_d2_shape(text.substr(0, 32));
  auto graph = lq::parse_d2(text);
  if (!graph.ok()) return 0;
  std::set<std::string> ids;
  for (const lq::GraphNode& node : graph->nodes) lq::fuzz::check(ids.insert(node.id).second);
  lq::fuzz::check(!ids.empty());
  for (const lq::GraphEdge& edge : graph->edges) lq::fuzz::check(ids.count(edge.from) == 1 && ids.count(edge.to) == 1);
  if (auto page = lq::render_graph_diagram(*graph); page.ok()) {
    lq::fuzz::WritingSink sink;
    (void)sink.emit_page(std::move(*page));
  }
  return 0;
}
