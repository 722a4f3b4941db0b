// Converting CSV files at the reader's limits: 50000 records of 20 cells (both the record
// and the cell limit), fewer records of the same shape (to show that memory does not grow
// with the number of pages), records of 1 MiB up to the 64 MiB read cap, and a pipe table at
// the record and cell limits (one page). Each runs into a sink that drops the pages and into
// the directory sink writing page files.
//
// Counters: `peak_heap_mib` is the largest live heap of one conversion (tracked by the
// counting allocator of heap_count.hpp), `pages` the pages emitted per conversion.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "core/page_sink.hpp"
#include "core/temp_file.hpp"
#include "heap_count.hpp"
#include "table/table_entries.hpp"

namespace {

using lq::bench::DiscardSink;
using lq::bench::input_dir;

// `records` records (the first is the header) of `fields` short numbered cells.
lq::Path grid_file(std::size_t records, std::size_t fields) {
  const lq::Path path = lq::join_path(input_dir(), "grid-" + std::to_string(records) + ".csv");
  std::ofstream out(path, std::ios::binary);
  for (std::size_t r = 0; r < records; ++r) {
    std::string line;
    for (std::size_t f = 0; f < fields; ++f) {
      if (f > 0) line += ',';
      line += r == 0 ? "col" + std::to_string(f) : std::to_string(r * 31 + f);
    }
    line += '\n';
    out << line;
  }
  return path;
}

// Records of exactly 1048576 bytes (16 fields of 65535 bytes, commas and the line feed),
// as many as fit under the 64 MiB read cap.
lq::Path wide_record_file() {
  const lq::Path path = lq::join_path(input_dir(), "wide.csv");
  std::ofstream out(path, std::ios::binary);
  std::string record;
  for (int f = 0; f < 16; ++f) {
    if (f > 0) record += ',';
    record += std::string(65535, static_cast<char>('a' + f));
  }
  record += '\n';
  for (int r = 0; r < 63; ++r) out << record;
  return path;
}

// A pipe table at the record and cell limits (50000 lines of 20 cells) in a file whose name
// chooses no delimiter, so it is drawn as one page.
lq::Path pipe_file() {
  const lq::Path path = lq::join_path(input_dir(), "pipe-grid");
  std::ofstream out(path, std::ios::binary);
  for (std::size_t r = 0; r < 50000; ++r) {
    std::string line = "|";
    for (std::size_t f = 0; f < 20; ++f) line += std::to_string(r * 31 + f) + "|";
    line += '\n';
    out << line;
  }
  return path;
}

const lq::Path& input_for(int which) {
  static const lq::Path full = grid_file(50000, 20);
  static const lq::Path tenth = grid_file(5000, 20);
  static const lq::Path wide = wide_record_file();
  static const lq::Path pipe = pipe_file();
  switch (which) {
    case 0: return full;
    case 1: return tenth;
    case 2: return wide;
    default: return pipe;
  }
}

void report(benchmark::State& state, std::size_t peak, std::size_t pages) {
  state.counters["peak_heap_mib"] = static_cast<double>(peak) / 1048576.0;
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_CsvToDiscardSink(benchmark::State& state) {
  const lq::Path& input = input_for(static_cast<int>(state.range(0)));
  std::size_t peak = 0, pages = 0;
  for (auto _ : state) {
    DiscardSink sink;
    const lq::bench::HeapCount heap;
    auto result = lq::convert_csv(input, lq::ConvertOptions{}, sink);
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    peak = heap.peak_growth();
    pages = sink.pages;
  }
  report(state, peak, pages);
}

void BM_CsvToDirectorySink(benchmark::State& state) {
  const lq::Path& input = input_for(static_cast<int>(state.range(0)));
  std::size_t peak = 0, pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const lq::Path out_dir = lq::create_temp_dir(lq::system_temp_dir()).value();
    state.ResumeTiming();
    const lq::ConvertOptions options;
    lq::DirectoryPageSink sink(out_dir, options);
    const lq::bench::HeapCount heap;
    auto result = lq::convert_csv(input, options, sink);
    peak = heap.peak_growth();
    pages = sink.pages().size();
    state.PauseTiming();
    lq::remove_tree(out_dir);
    state.ResumeTiming();
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
  }
  report(state, peak, pages);
}

// Argument: 0 = 50000 records x 20 cells, 1 = 5000 records x 20 cells, 2 = 63 records of
// 1 MiB, 3 = a pipe table of 50000 lines x 20 cells on one page.
BENCHMARK(BM_CsvToDiscardSink)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvToDirectorySink)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
