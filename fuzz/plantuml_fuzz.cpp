// Runs the PlantUML converter body over arbitrary text, and both of its parsers whatever the
// kind scan decides; every page is written by the page writer, and a page drawn with its
// nodes written ahead is the page drawn with them held.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "diagram/plantuml/plantuml.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lq::utf8_error_text(text)) return 0;
  lq::fuzz::check_same_page_ahead(lq::render_plantuml(text), lq::render_plantuml(text, lq::fuzz::kAheadFormat));
  if (auto page = lq::render_plantuml(text); page.ok()) {
    lq::fuzz::WritingSink sink;
    (void)sink.emit_page(std::move(*page));
  }
  if (auto graph = lq::parse_plantuml_class_diagram(text); graph.ok()) {
    lq::fuzz::check(!graph->nodes.empty() && graph->nodes.size() <= lq::kMaxGraphNodes);
  }
  if (auto diagram = lq::parse_plantuml_sequence_diagram(text); diagram.ok()) {
    lq::fuzz::check(diagram->participants.size() == diagram->participant_names.size());
    if (auto page = lq::render_sequence_diagram(*diagram); page.ok()) {
      lq::fuzz::WritingSink sink;
      (void)sink.emit_page(std::move(*page));
    }
  }
  return 0;
}
