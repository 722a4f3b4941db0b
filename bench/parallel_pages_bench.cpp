// The ordered parallel page emitter: how rendering time scales with the number of workers
// for pages that take real work, and what the pool costs per page when pages take none.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench_support.hpp"
#include "core/parallel_pages.hpp"

namespace lq {
namespace {

// A page of `paths` small paths, built the way a converter builds one.
Page page_of_paths(std::size_t page_index, std::size_t paths) {
  Page page = new_page(page_index + 1, "bench", 612, 792);
  page.nodes.reserve(paths);
  for (std::size_t i = 0; i < paths; ++i) {
    PathNode p;
    p.id = "path-" + std::to_string(page_index) + "-" + std::to_string(i);
    const double x = static_cast<double>((i * 7 + page_index) % 600) + 0.125;
    const double y = static_cast<double>(i % 780) * 0.987654;
    p.d = "M" + std::to_string(x) + " " + std::to_string(y) + "L" + std::to_string(x + 10.5) + " " + std::to_string(y) +
          "L" + std::to_string(x + 10.5) + " " + std::to_string(y + 7.25) + "Z";
    p.fill = PaintSolid{"#1F4E79", 0.8};
    page.nodes.push_back(std::move(p));
  }
  return page;
}

void run_pages(benchmark::State& state, std::size_t pages, std::size_t paths_per_page) {
  ConvertOptions options;
  options.jobs = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    bench::DiscardSink sink;
    Status st = emit_pages_in_order(
        pages, options, "bench", [](std::size_t worker) -> Result<std::size_t> { return worker; },
        [paths_per_page](std::size_t&, std::size_t page_index) -> Result<Page> {
          return page_of_paths(page_index, paths_per_page);
        },
        sink);
    if (!st.ok() || sink.pages != pages) state.SkipWithError("emission failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
}

// 32 pages of 20000 paths each: the time per iteration should fall with the worker count.
void BM_RenderHeavyPages(benchmark::State& state) { run_pages(state, 32, 20000); }
BENCHMARK(BM_RenderHeavyPages)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1024 empty pages: the pool's own cost per page (thread start, hand-over, wake-ups).
void BM_EmptyPagesOverhead(benchmark::State& state) { run_pages(state, 1024, 0); }
BENCHMARK(BM_EmptyPagesOverhead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace lq
