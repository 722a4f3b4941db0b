// Runs the Mermaid flowchart and sequence readers over arbitrary text and draws what they
// build; the arrow finder must return an operator that lies inside the text, and a page
// drawn with its nodes written ahead is the page drawn with them held.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "diagram/text_diagrams.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lq::utf8_error_text(text)) return 0;
  if (auto arrow = lq::find_mermaid_arrow(text)) {
    lq::fuzz::check(arrow->length >= 3 && arrow->position + arrow->length <= text.size());
  }
  (void)lq::parse_mermaid_node(text.substr(0, 256));
  if (auto graph = lq::parse_mermaid_flowchart(text); graph.ok()) {
    if (auto page = lq::render_graph_diagram(*graph); page.ok()) {
      lq::fuzz::WritingSink sink;
      (void)sink.emit_page(std::move(*page));
    }
  }
  if (auto diagram = lq::parse_mermaid_sequence(text); diagram.ok()) {
    if (auto page = lq::render_sequence_diagram(*diagram); page.ok()) {
      lq::fuzz::WritingSink sink;
      (void)sink.emit_page(std::move(*page));
    }
  }
  lq::fuzz::check_same_page_ahead(lq::render_text_diagram(text, "input.mmd"),
                                  lq::render_text_diagram(text, "input.mmd", lq::fuzz::kAheadFormat));
  auto page = lq::render_text_diagram(text, "input.mmd");
  if (page.ok()) {
    lq::fuzz::WritingSink sink;
    (void)sink.emit_page(std::move(*page));
  }
  return 0;
}
