// Runs the draw.io library painter over fuzzed cells: the input chooses one of the library
// shape names (or a name of its own), the rectangle, and the rest is the cell's style text,
// so every branch meets arbitrary style values, sizes and special numbers. The painter must
// answer false with nothing appended, or append parts numbered from 1; the parts are then
// serialised by the page writer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drawio/internal.hpp"
#include "drawio/shapes/library_families.hpp"
#include "fuzz_support.hpp"

namespace {

std::vector<std::string> library_names() {
  std::vector<std::string> names = {"mxgraph.eip.messageChannel", "mxgraph.eip.deadLetterChannel",
                                    "mxgraph.eip.customChannel", "mxgraph.archimate3.service",
                                    "mxgraph.archimate3.actor"};
  using lq::drawio::LibraryPainterRow;
  for (auto rows :
       {lq::drawio::ios_library_rows(), lq::drawio::ios7_library_rows(), lq::drawio::mockup_container_rows(),
        lq::drawio::mockup_control_rows(), lq::drawio::mockup_chart_rows(), lq::drawio::infographic_rows(),
        lq::drawio::notation_symbol_rows(), lq::drawio::device_shape_rows()}) {
    for (const LibraryPainterRow& row : rows) names.emplace_back(row.shape);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> kNames = library_names();
  lq::fuzz::FuzzCursor cursor(std::span<const std::uint8_t>(data, size));
  const std::size_t pick = cursor.byte();
  std::string shape = pick < kNames.size() ? kNames[pick] : cursor.text(48);
  lq::drawio::ShapeRect rect;
  rect.x = cursor.number();
  rect.y = cursor.number();
  rect.width = cursor.number();
  rect.height = cursor.number();
  const std::size_t rest = cursor.remaining();
  std::string style_text(reinterpret_cast<const char*>(data) + (size - rest), rest);

  lq::drawio::DrawioCell cell;
  cell.id = "f";
  cell.style = lq::drawio::parse_drawio_style(style_text);
  cell.style.values.insert_or_assign("shape", std::move(shape));
  std::vector<lq::Node> nodes;
  const bool painted = lq::drawio::paint_library_shape(cell, rect, lq::kIdentity, nodes);
  if (!painted) {
    lq::fuzz::check(nodes.empty());
    return 0;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto* path = std::get_if<lq::PathNode>(&nodes[i].v);
    lq::fuzz::check(path != nullptr && path->id == "drawio-f-part-" + std::to_string(i + 1));
  }
  lq::Page page = lq::new_page(1, "drawio", 200, 100);
  page.nodes = std::move(nodes);
  lq::fuzz::WritingSink sink;
  (void)sink.emit_page(std::move(page));
  return 0;
}
