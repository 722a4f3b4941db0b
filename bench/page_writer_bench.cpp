// Serialisation speed of the page writer and the cost of page warnings.
//
// Allocations are counted by the counting allocator of heap_count.hpp; the counters
// report allocations per node (or per warning) of the measured loop alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "core/out_buffer.hpp"
#include "core/page.hpp"
#include "core/writer/page_writer.hpp"
#include "heap_count.hpp"

namespace lq {
namespace {

// Accepts and drops the bytes, so that only serialisation is measured.
class DiscardTarget final : public ByteTarget {
 public:
  Status write_all(const char*, std::size_t) override { return {}; }
};

constexpr std::size_t kPageFileBuffer = 262144;  // as the page sink's buffer

// Builds `count` small triangles that all lie inside the 612 x 792 page: x starts at most at
// 599.125 and y at about 769.38, and the other corners add 10.5 and 7.25. Positions repeat with
// periods 600 and 780, while the ids stay distinct.
Page page_of_paths(std::size_t count) {
  Page page = new_page(1, "pdf", 612, 792);
  page.nodes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    PathNode p;
    p.id = "pdf-path-" + std::to_string(i);
    const double x = static_cast<double>(i % 600) + 0.125;
    const double y = static_cast<double>(i % 780) * 0.987654;
    // `std::to_string` prints six decimals, so node 1 gets "M1.125000 0.987654L11.625000
    // 0.987654L11.625000 8.237654Z".
    p.d = "M" + std::to_string(x) + " " + std::to_string(y) + "L" + std::to_string(x + 10.5) + " " +
          std::to_string(y) + "L" + std::to_string(x + 10.5) + " " + std::to_string(y + 7.25) + "Z";
    p.fill = PaintSolid{"#1F4E79", 0.8};
    p.stroke.paint = PaintSolid{"#000000", 1};
    p.stroke.width = 0.48;
    p.transform = {1, 0, 0, -1, 0.333333, 792};
    page.nodes.push_back(std::move(p));
  }
  return page;
}

void BM_WritePathPage(benchmark::State& state) {
  const std::size_t nodes = static_cast<std::size_t>(state.range(0));
  const Page page = page_of_paths(nodes);
  DiscardTarget target;
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    OutBuffer out(target, kPageFileBuffer);
    // Read after the buffer is constructed, so whatever that construction allocates stays out of
    // the difference.
    const std::uint64_t before = lq::bench::heap_allocation_count();
    Status status = write_page_svg(out, page, 5, true);
    allocations += lq::bench::heap_allocation_count() - before;
    if (!status.ok()) state.SkipWithError(status.error().message.c_str());
    bytes += out.written();
    benchmark::DoNotOptimize(out.flush());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // The rate flag multiplies by the iterations and divides by the time: 100000 nodes, 20
  // iterations and 2 s give 1,000,000 nodes per second.
  state.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["allocs_per_node"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WritePathPage)->Arg(100000)->Unit(benchmark::kMillisecond);

// A text page drawn as glyph outlines: few nodes, each a run's long path data, written to a
// file (the kernel's copy included), as the page sink writes it.
void BM_WriteOutlinePageToFile(benchmark::State& state) {
  const std::size_t runs = static_cast<std::size_t>(state.range(0));
  Page page = new_page(1, "pdf", 612, 792);
  for (std::size_t i = 0; i < runs; ++i) {
    PathNode p;
    p.id = "pdf-text-" + std::to_string(i);
    // Each segment takes 40 or 41 bytes, so a run holds about 80 KB of path data, and 100 runs
    // make a page of some 8 MB that fills the 256 KiB buffer many times over.
    for (int k = 0; k < 2000; ++k) p.d += "C 12.34567 -3.21 45.6789 10.5 " + std::to_string(k % 97) + ".125 7.5 ";
    p.d += "Z";
    p.fill = PaintSolid{"#000000", 1};
    p.transform = {1, 0, 0, -1, 72, 700 - static_cast<double>(i)};
    page.nodes.push_back(std::move(p));
  }
  // `mkstemp` writes the chosen name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char name[] = "/tmp/lq-page-writer-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  // The open descriptor keeps the file alive without a name; the system frees its storage on
  // close, even if the program dies during the run.
  unlink(name);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // Both calls are needed: truncating does not move the file offset, so without the seek the
    // next page would start at the old end, behind a hole.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) state.SkipWithError("cannot rewind");
    // A new target wraps the same descriptor in each iteration, so the loop relies on the target
    // leaving it open; it is closed once after the loop.
    FdTarget target(fd);
    OutBuffer out(target, kPageFileBuffer);
    Status status = write_page_svg(out, page, 5, true);
    if (!status.ok()) state.SkipWithError(status.error().message.c_str());
    bytes += out.written();
    benchmark::DoNotOptimize(out.flush());
  }
  close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteOutlinePageToFile)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PageJsonSize(benchmark::State& state) {
  const std::size_t nodes = static_cast<std::size_t>(state.range(0));
  const Page page = page_of_paths(nodes);
  std::uint64_t measured = 0;
  for (auto _ : state) {
    measured = page_json_size(page);
    benchmark::DoNotOptimize(measured);
  }
  // The page is const, so the last measured size stands for every iteration and is multiplied by
  // their number.
  state.SetBytesProcessed(static_cast<std::int64_t>(measured * state.iterations()));
}
BENCHMARK(BM_PageJsonSize)->Arg(100000)->Unit(benchmark::kMillisecond);

// The index makes each text distinct, and the length exceeds the usual small-string capacity, so a
// copy of one costs a heap allocation.
std::string warning_text(std::size_t i) {
  return "table row " + std::to_string(i) + " exceeded the column budget; cells beyond 64 are not rendered";
}

void BM_AddDistinctWarnings(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back(warning_text(i));
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    // A fresh page each time, since on a reused one the first pass would meet only duplicates from
    // the second iteration on.
    Page page = new_page(1, "csv", 595, 842);
    const std::uint64_t before = lq::bench::heap_allocation_count();
    for (const std::string& t : texts) add_warning_str(page, t);
    // Every text once more: all duplicates, so nothing is appended.
    for (const std::string& t : texts) add_warning_str(page, t);
    allocations += lq::bench::heap_allocation_count() - before;
    benchmark::DoNotOptimize(page.warnings.data());
  }
  state.counters["warnings_per_s"] =
      benchmark::Counter(static_cast<double>(2 * count), benchmark::Counter::kIsIterationInvariantRate);
  // Divides by both passes, 20000 calls for 10000 texts, so the allocations of appending are
  // averaged with the cost of rejecting duplicates.
  state.counters["allocs_per_warning"] = benchmark::Counter(
      static_cast<double>(allocations) / static_cast<double>(2 * count), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AddDistinctWarnings)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteWarningPage(benchmark::State& state) {
  Page page = new_page(1, "csv", 595, 842);
  // The suffix puts `<` and `&` into every warning, which XML does not allow raw in text.
  for (std::int64_t i = 0; i < state.range(0); ++i) add_warning(page, warning_text(static_cast<std::size_t>(i)) + " \"<&>\"");
  DiscardTarget target;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    OutBuffer out(target, kPageFileBuffer);
    Status status = write_page_svg(out, page, 5, true);
    if (!status.ok()) state.SkipWithError(status.error().message.c_str());
    bytes += out.written();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteWarningPage)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lq
