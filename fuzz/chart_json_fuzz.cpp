// Feeds arbitrary bytes to the chart JSON reader; every spec it accepts is drawn, and its
// written-back JSON must read again into the same spec.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ooxml/chart/chart_spec.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool same_spec(const lq::ChartSpec& a, const lq::ChartSpec& b) {
  if (a.type != b.type || a.title != b.title || a.labels != b.labels || a.series.size() != b.series.size()) {
    return false;
  }
  for (std::size_t s = 0; s < a.series.size(); ++s) {
    const auto& x = a.series[s];
    const auto& y = b.series[s];
    if (x.name != y.name || x.color != y.color || x.data != y.data) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto spec = lq::parse_chart_spec(input);
  if (!spec) {
    check(spec.error().message.find(" at line ") != std::string::npos);
    return 0;
  }
  const lq::Page page = lq::render_chart(*spec);
  check(page.embedded_source.has_value());
  auto again = lq::parse_chart_spec(*page.embedded_source);
  check(again.ok() && same_spec(*spec, *again));
  return 0;
}
