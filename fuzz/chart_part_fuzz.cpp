// Feeds arbitrary bytes to the chart part reader under a small and a large event limit and
// draws every model it returns, checking that the lists stay inside the slot budget and
// that every node id carries the caller's prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "ooxml/chart/chart_part.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void run(std::string_view input, std::uint64_t max_events) {
  auto model = lq::parse_chart_part(input, max_events);
  if (!model) return;
  std::uint64_t slots = 0;
  for (const auto& s : model->series) slots += s.categories.size() + s.x_values.size() + s.values.size();
  check(slots <= lq::kChartCacheSlotLimit);
  const auto nodes = lq::render_chart_part(*model, "f", 0, 0, 400, 300);
  for (const auto& node : nodes) {
    std::visit([](const auto& n) { check(std::string_view(n.id).substr(0, 1) == "f"); }, node.v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  run(input, 64);
  run(input, 200000);
  return 0;
}
