// Throughput of the content operators and path painting on operations already tokenised,
// so that the interpreter's own cost shows apart from the tokenizer's: a path-heavy page
// (moves, lines, curves and rectangles, filled and stroked), a clip-heavy page (q, W n, a
// fill, Q) and a state-heavy page (cm, colours, line styles). Each runs at n and 10n
// operations; operations per second should stay flat between the two. Operands are reals,
// as in real content, so reading them through the object layer is part of the cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

PdfObject num(double v) { return PdfObject::real(v); }

std::vector<PdfOperation> path_page(int groups) {
  std::vector<PdfOperation> ops;
  for (int i = 0; i < groups; ++i) {
    const double x = i % 500, y = (i / 500) % 700;
    ops.push_back({"m", {num(x), num(y)}});
    ops.push_back({"l", {num(x + 10.25), num(y)}});
    ops.push_back({"c", {num(x + 12), num(y + 1), num(x + 13.5), num(y + 4), num(x + 10), num(y + 8.125)}});
    ops.push_back({"h", {}});
    ops.push_back({i % 2 ? "S" : "f", {}});
    ops.push_back({"re", {num(x), num(y), num(4.5), num(i % 3 ? 2 : 0)}});
    ops.push_back({"f", {}});
  }
  return ops;
}

std::vector<PdfOperation> clip_page(int groups) {
  std::vector<PdfOperation> ops;
  for (int i = 0; i < groups; ++i) {
    const double x = i % 500;
    ops.push_back({"q", {}});
    ops.push_back({"re", {num(x), num(0), num(50), num(50)}});
    ops.push_back({"W", {}});
    ops.push_back({"n", {}});
    ops.push_back({"re", {num(x), num(1), num(5), num(5)}});
    ops.push_back({"f", {}});
    ops.push_back({"Q", {}});
  }
  return ops;
}

std::vector<PdfOperation> state_page(int groups) {
  std::vector<PdfOperation> ops;
  for (int i = 0; i < groups; ++i) {
    ops.push_back({"q", {}});
    ops.push_back({"cm", {num(1), num(0), num(0), num(1), num(i % 7), num(i % 5)}});
    ops.push_back({"rg", {num(0.25), num(0.5), num(0.75)}});
    ops.push_back({"K", {num(0), num(0.5), num(1), num(0)}});
    ops.push_back({"w", {num(1.5)}});
    ops.push_back({"J", {PdfObject::integer(1)}});
    ops.push_back({"d", {PdfObject::array({num(3), num(1)}), num(0)}});
    ops.push_back({"Q", {}});
  }
  return ops;
}

void run(benchmark::State& state, std::vector<PdfOperation> (*make)(int)) {
  const std::vector<PdfOperation> ops = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Page page = new_page(1, "pdf", 612, 792);
    PdfRenderContext ctx;
    ctx.page = &page;
    ctx.page_matrix = {1, 0, 0, -1, 0, 792};
    Status status = interpret_nested_content(ctx, ops, 0);
    if (!status.ok()) {
      state.SkipWithError(status.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(page.nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
}

void BM_PathOperators(benchmark::State& state) { run(state, path_page); }
void BM_ClipOperators(benchmark::State& state) { run(state, clip_page); }
void BM_StateOperators(benchmark::State& state) { run(state, state_page); }

// 2,500 and 25,000 groups: the larger stays under the page's content-node budget.
BENCHMARK(BM_PathOperators)->Arg(2500)->Arg(25000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipOperators)->Arg(2500)->Arg(25000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateOperators)->Arg(2500)->Arg(25000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lq::pdf
