// Throughput of the SVG post-processor on large generated drawings: 50,000 paths (about
// 10 MB) through transform_svg_bytes with minify, precision 3 and clean_paths, reported as
// bytes per second (MB/s). A second case runs with every switch off, a third adds the
// remaining switches, so that the cost of each layer shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "transform/transform.hpp"

namespace lq {
namespace {

constexpr int kPaths = 50000;

// A drawing of the kind exporters write: indented groups of paths with long decimals,
// curves, arcs, repeated points that cleaning drops, comments and metadata.
std::vector<std::uint8_t> generated_svg() {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" data-source-format=\"bench\">\n";
  svg += "  <desc>generated drawing</desc>\n  <style>.a{fill:#123456;stroke:red}</style>\n";
  char buf[512];
  std::uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 65536.0;
  };
  for (int i = 0; i < kPaths; ++i) {
    if (i % 100 == 0) svg += i == 0 ? "  <g id=\"layer-0\">\n" : "  </g>\n  <!-- next layer -->\n  <g id=\"layer\">\n";
    const double x = next(), y = next();
    std::snprintf(buf, sizeof buf,
                  "    <path class=\"a\" data-index=\"%d\" stroke-width=\"%.6f\" "
                  "d=\"M%.6f,%.6f L%.6f,%.6f L%.6f,%.6f C%.6f %.6f %.6f %.6f %.6f %.6f "
                  "L%.6f,%.6f A12.5 12.5 0 0 1 %.6f %.6f h0 z\"/>\n",
                  i, next() / 100, x, y, x, y, x + next(), y + next(), x + next(), y - next(), x + next(), y + next(),
                  x + next(), y + next(), x + next(), y, x - next(), y + next());
    svg += buf;
  }
  svg += "  </g>\n  <g>\n  </g>\n</svg>\n";
  return std::vector<std::uint8_t>(svg.begin(), svg.end());
}

const std::vector<std::uint8_t>& input() {
  static const std::vector<std::uint8_t> svg = generated_svg();
  return svg;
}

void run(benchmark::State& state, const TransformOptions& options) {
  const std::vector<std::uint8_t>& svg = input();
  // One untimed call first, so that the allocator's first touch of the large buffers is
  // not part of the measurement.
  (void)transform_svg_bytes(svg, options);
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    auto result = transform_svg_bytes(svg, options);
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    out_bytes = result->size();
    benchmark::DoNotOptimize(result->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
  state.counters["input_MB"] = static_cast<double>(svg.size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(out_bytes) / 1e6;
}

void BM_TransformMinifyPrecisionClean(benchmark::State& state) {
  TransformOptions options;
  options.minify = true;
  options.precision = 3;
  options.clean_paths = true;
  run(state, options);
}

void BM_TransformNoSwitch(benchmark::State& state) { run(state, TransformOptions{}); }

void BM_TransformEverySwitch(benchmark::State& state) {
  TransformOptions options;
  options.minify = true;
  options.precision = 3;
  options.clean_paths = true;
  options.monochrome = "#000";
  options.responsive = true;
  options.remove_metadata = true;
  options.strip_empty_groups = true;
  run(state, options);
}

BENCHMARK(BM_TransformMinifyPrecisionClean)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TransformNoSwitch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TransformEverySwitch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace lq
