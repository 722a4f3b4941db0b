// YAML previews in three steps, to show where the time of a large file goes: the bounded
// loader alone (events to path rows), the whole conversion into a sink that drops the pages
// (loader, block layout and page model), and the whole conversion writing page files.
//
// The input is LQ_YAML_BENCH_FILE when that is set (bench/yaml_speed.py passes the file it
// also gives the peer parser), else a generated file of 10000 mappings of eight scalars and
// a four-item list (about 1 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "api_config/api_config.hpp"
#include "api_config/yaml_loader.hpp"
#include "bench_support.hpp"
#include "core/page_sink.hpp"
#include "core/temp_file.hpp"

namespace {

using lq::bench::DiscardSink;
using lq::bench::input_dir;

lq::Path generated_file() {
  const lq::Path path = lq::join_path(input_dir(), "mappings.yaml");
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 10000; ++i) {
    out << "item" << i << ":\n";
    for (int j = 0; j < 8; ++j) out << "  key" << j << ": value " << (i * 7919 + j * 104729) % 1000003 << " text\n";
    out << "  list:\n";
    for (int j = 0; j < 4; ++j) out << "    - elem" << j << "\n";
  }
  return path;
}

const lq::Path& input_path() {
  static const lq::Path path = [] {
    const char* given = std::getenv("LQ_YAML_BENCH_FILE");
    return given != nullptr && *given != '\0' ? lq::Path(given) : generated_file();
  }();
  return path;
}

const std::string& input_text() {
  static const std::string text = [] {
    std::ifstream in(input_path(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }();
  return text;
}

void BM_YamlLoad(benchmark::State& state) {
  const std::string& text = input_text();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto preview = lq::load_yaml_document(text);
    if (!preview.ok()) {
      state.SkipWithError(preview.error().message.c_str());
      return;
    }
    rows = preview.value().blocks.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["blocks"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_YamlToDiscardSink(benchmark::State& state) {
  std::size_t pages = 0;
  for (auto _ : state) {
    DiscardSink sink;
    auto result = lq::convert_yaml(input_path(), lq::ConvertOptions{}, sink);
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    pages = sink.pages;
  }
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_YamlToDirectorySink(benchmark::State& state) {
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const lq::Path out_dir = lq::create_temp_dir(lq::system_temp_dir()).value();
    state.ResumeTiming();
    const lq::ConvertOptions options;
    lq::DirectoryPageSink sink(out_dir, options);
    auto result = lq::convert_yaml(input_path(), options, sink);
    pages = sink.pages().size();
    state.PauseTiming();
    lq::remove_tree(out_dir);
    state.ResumeTiming();
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
}

BENCHMARK(BM_YamlLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YamlToDiscardSink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YamlToDirectorySink)->Unit(benchmark::kMillisecond);

}  // namespace
