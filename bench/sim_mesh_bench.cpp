// Simulation meshes, phase by phase: the reader alone, the renderer alone (on a copy of the
// mesh the reader made), both into a sink that drops the page, and the whole conversion
// into a page file. The inputs are the files named by LQ_SIM_BENCH_FILES (paths separated by
// ':'), for example the cube of tetrahedra bench/mesh_views_bench.py --speed writes as
// binary MSH 4.1, binary MSH 2.2 and zlib VTU; without it nothing is run.
//
// Counters: `peak_heap_mib` is the largest live heap of one run past what was live before
// it, `allocated_mib` all the bytes it allocated (memory freshly taken costs page faults
// where the allocator hands it back to the system in between).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/page_sink.hpp"
#include "core/temp_file.hpp"
#include "heap_count.hpp"
#include "simulation/gmsh_binary.hpp"
#include "simulation/sim_readers.hpp"

namespace {

using lq::bench::DiscardSink;

// The heap counters of one run, counted from `heap`'s construction.
void report_heap(benchmark::State& state, const lq::bench::HeapCount& heap) {
  state.counters["peak_heap_mib"] = static_cast<double>(heap.peak_growth()) / 1048576.0;
  state.counters["allocated_mib"] = static_cast<double>(heap.allocated()) / 1048576.0;
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reader of the content: binary MSH by its header, else VTK XML.
lq::Result<lq::Mesh> read_mesh(std::span<const std::uint8_t> bytes) {
  if (const auto header = lq::probe_binary_msh_header(bytes)) {
    if (header->version == 2.2) return lq::read_gmsh_msh22_binary_mesh(bytes);
    return lq::read_gmsh_msh41_binary_mesh(bytes);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return lq::read_vtk_xml(text, lq::ConvertOptions{}.max_xml_events, std::nullopt);
}

void BM_Read(benchmark::State& state, const std::string& path) {
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  for (auto _ : state) {
    const lq::bench::HeapCount heap;
    lq::Result<lq::Mesh> mesh = read_mesh(bytes);
    report_heap(state, heap);
    if (!mesh) {
      state.SkipWithError(mesh.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(mesh->cells.size());
  }
}

void BM_Render(benchmark::State& state, const std::string& path) {
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  lq::Result<lq::Mesh> mesh = read_mesh(bytes);
  if (!mesh) {
    state.SkipWithError(mesh.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    lq::Mesh copy = *mesh;
    state.ResumeTiming();
    DiscardSink sink;
    benchmark::DoNotOptimize(lq::render_mesh(std::move(copy), sink));
  }
}

void BM_ReadRender(benchmark::State& state, const std::string& path) {
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  for (auto _ : state) {
    const lq::bench::HeapCount heap;
    DiscardSink sink;
    benchmark::DoNotOptimize(lq::render_simulation_bytes(bytes, lq::ConvertOptions{}, sink));
    report_heap(state, heap);
  }
}

void BM_ToDirectory(benchmark::State& state, const std::string& path) {
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  for (auto _ : state) {
    state.PauseTiming();
    const lq::Path out_dir = lq::create_temp_dir(lq::system_temp_dir()).value();
    state.ResumeTiming();
    {
      const lq::ConvertOptions options;
      lq::DirectoryPageSink sink(out_dir, options);
      benchmark::DoNotOptimize(lq::render_simulation_bytes(bytes, options, sink));
      benchmark::DoNotOptimize(sink.finish());
    }
    state.PauseTiming();
    lq::remove_tree(out_dir);
    state.ResumeTiming();
  }
}

const bool registered = [] {
  const char* files = std::getenv("LQ_SIM_BENCH_FILES");
  std::string list = files == nullptr ? "" : files;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string path = list.substr(start, end - start);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!path.empty()) {
      benchmark::RegisterBenchmark(("Read/" + name).c_str(), BM_Read, path)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Render/" + name).c_str(), BM_Render, path)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ReadRender/" + name).c_str(), BM_ReadRender, path)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ToDirectory/" + name).c_str(), BM_ToDirectory, path)
          ->Unit(benchmark::kMillisecond);
    }
    start = end + 1;
  }
  return true;
}();

}  // namespace
