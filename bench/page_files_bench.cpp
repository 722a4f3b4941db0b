// Writing many small page files into one directory: the directory sink against the bare
// system calls it is built on. 62,735 pages of 28 text lines each, the count and about the
// size of the XML record listing's pages (10.7 KB of SVG each).
//
// `BM_BareFiles` writes files of that size the least costly way that still names every file
// only once it is whole, and in page order: four threads make and fill anonymous files, one
// names them. It is the floor for the sink on this file system, however fast everything
// before the sink is. `BM_DirectorySink` emits the pages into the sink, which serialises,
// writes and names them with its whole pipeline. Counters: `per_file` (wall time per file),
// `pages` and `page_bytes` (the size of one page).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "core/temp_file.hpp"

namespace {

constexpr std::size_t kPages = 62735;
constexpr std::size_t kLines = 28;
constexpr std::size_t kFileBytes = 10729;
constexpr unsigned kWriters = 4;
constexpr std::size_t kAhead = 64;  // files made but not yet named, at most

std::size_t file_bytes(const lq::Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Seconds of wall time per file, shown with its unit prefix (u for microseconds).
benchmark::Counter per_file() {
  return benchmark::Counter(static_cast<double>(kPages),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

lq::Page listing_page(std::uint64_t n) {
  lq::Page page = lq::new_page(n, "xml", 595, 842);
  page.title = "XML document";
  for (std::size_t i = 0; i < kLines; ++i) {
    lq::TextNode t;
    t.id = "p_" + std::to_string(n) + "_" + std::to_string(i + 1);
    t.x = 54;
    t.y = 63.35 + 26.0 * static_cast<double>(i);
    lq::TextRun run;
    run.text = "/records/record[" + std::to_string(n * 4 + i / 7) + "]/value[1]/text = \"" + std::to_string(n) + ".5\"";
    run.font_family = "sans-serif";
    run.font_size = 11;
    run.fill = lq::PaintSolid{"#334155", 1};
    t.runs.push_back(std::move(run));
    t.meta.semantic_role = "paragraph";
    page.nodes.emplace_back().v = std::move(t);
  }
  return page;
}

void BM_BareFiles(benchmark::State& state) {
  const std::string bytes(kFileBytes, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    const lq::Path out_dir = lq::create_temp_dir(lq::system_temp_dir()).value();
    state.ResumeTiming();
    const int dir = ::open(out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::atomic<int>> files(kPages);
    for (std::atomic<int>& fd : files) fd.store(-1);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> named{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> writers;
    for (unsigned w = 0; w < kWriters; ++w) {
      writers.emplace_back([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < kPages && !failed.load();) {
          while (i >= named.load() + kAhead && !failed.load()) std::this_thread::yield();
          const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
          if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            failed.store(true);
            if (fd >= 0) ::close(fd);
            files[i].store(-2);
            continue;
          }
          files[i].store(fd);
        }
      });
    }
    char name[40];
    for (std::size_t i = 0; i < kPages && !failed.load(); ++i) {
      int fd;
      while ((fd = files[i].load()) == -1) std::this_thread::yield();
      if (fd < 0) break;
      std::snprintf(name, sizeof name, "page-%04zu.svg", i + 1);
      if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) != 0) failed.store(true);
      ::close(fd);
      named.store(i + 1);
    }
    for (std::thread& w : writers) w.join();
    ::close(dir);
    state.PauseTiming();
    lq::remove_tree(out_dir);
    state.ResumeTiming();
    if (failed.load()) {
      state.SkipWithError("anonymous files cannot be made or named here (needs root for linking by descriptor)");
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(kPages);
  state.counters["per_file"] = per_file();
}

void BM_DirectorySink(benchmark::State& state) {
  std::size_t pages = 0;
  std::size_t first_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const lq::Path out_dir = lq::create_temp_dir(lq::system_temp_dir()).value();
    std::vector<lq::Page> made;
    made.reserve(kPages);
    for (std::size_t n = 1; n <= kPages; ++n) made.push_back(listing_page(n));
    state.ResumeTiming();
    lq::ConvertOptions options;
    options.max_pages = kPages;
    lq::Status status = lq::ok_status();
    {
      lq::DirectoryPageSink sink(out_dir, options);
      for (lq::Page& page : made) {
        status = sink.emit_page(std::move(page));
        if (!status.ok()) break;
      }
      if (status.ok()) status = sink.finish();
      pages = sink.pages().size();
    }
    state.PauseTiming();
    first_bytes = file_bytes(lq::join_path(out_dir, lq::page_file_name(1)));
    lq::remove_tree(out_dir);
    state.ResumeTiming();
    if (!status.ok()) {
      state.SkipWithError(status.error().message.c_str());
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["page_bytes"] = static_cast<double>(first_bytes);
  state.counters["per_file"] = per_file();
}

BENCHMARK(BM_BareFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_DirectorySink)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace
