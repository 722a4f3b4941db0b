// Opening a package of 100000 entries (the entry-count cap) and refusing one of 150000,
// from a file and from memory. The counter peak_heap_kb is the growth of the peak live
// heap during one open (the package is dropped at its end).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "../tests/cpp/scratch_dir.hpp"
#include "../tests/cpp/zip_fixture.hpp"
#include "heap_count.hpp"
#include "zip/opc_package.hpp"

namespace {

std::vector<std::uint8_t> archive_with(std::size_t n) {
  lq::test::ZipFixture z;
  z.reserve(n);
  for (std::size_t i = 0; i < n; ++i) z.add("ppt/slides/slide" + std::to_string(i) + ".xml", "<p:sld/>");
  return z.build();
}

const std::vector<std::uint8_t>& fixture(std::size_t n) {
  static const std::vector<std::uint8_t> at_cap = archive_with(100000);
  static const std::vector<std::uint8_t> over_cap = archive_with(150000);
  return n == 100000 ? at_cap : over_cap;
}

const std::string& fixture_path(std::size_t n) {
  static const lq::test::ScratchDir dir;
  static const std::string at_cap = dir.write("at_cap.zip", fixture(100000));
  static const std::string over_cap = dir.write("over_cap.zip", fixture(150000));
  return n == 100000 ? at_cap : over_cap;
}

// The growth of the peak live heap (KiB) while `work` runs.
double peak_heap_growth_kb(const std::function<void()>& work) {
  const lq::bench::HeapCount heap;
  work();
  return static_cast<double>(heap.peak_growth()) / 1024.0;
}

void BM_OpenPackageFile(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& path = fixture_path(n);
  bool opened = false;
  for (auto _ : state) {
    auto package = lq::open_opc_package(path, 1 << 20);
    opened = package.ok();
    benchmark::DoNotOptimize(package);
  }
  state.counters["opened"] = opened ? 1 : 0;
  state.counters["peak_heap_kb"] = peak_heap_growth_kb([&] {
    auto package = lq::open_opc_package(path, 1 << 20);
    benchmark::DoNotOptimize(package);
  });
}
BENCHMARK(BM_OpenPackageFile)->Arg(100000)->Arg(150000)->Unit(benchmark::kMillisecond);

void BM_OpenPackageBytes(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto& bytes = fixture(n);
  bool opened = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint8_t> copy = bytes;
    state.ResumeTiming();
    auto package = lq::open_opc_package_bytes(std::move(copy), 1 << 20);
    opened = package.ok();
    benchmark::DoNotOptimize(package);
  }
  state.counters["opened"] = opened ? 1 : 0;
  // The buffer handed over is the caller's; only what the open adds is counted.
  std::vector<std::uint8_t> copy = bytes;
  state.counters["peak_heap_kb"] = peak_heap_growth_kb([&] {
    auto package = lq::open_opc_package_bytes(std::move(copy), 1 << 20);
    benchmark::DoNotOptimize(package);
  });
}
BENCHMARK(BM_OpenPackageBytes)->Arg(100000)->Arg(150000)->Unit(benchmark::kMillisecond);

}  // namespace
