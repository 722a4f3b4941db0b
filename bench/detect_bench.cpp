// Format detection: the cost of one large input that nothing recognises (how many bytes
// content sniffing reads, which must stay near the head and the archive tail), and the
// rate over a few thousand small inputs of mixed kinds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "detect/detect.hpp"

namespace {

// Bytes this process has read through system calls (rchar of /proc/self/io).
std::optional<std::uint64_t> bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lq-bench-XXXXXX").string();
    if (char* p = ::mkdtemp(tmpl.data())) path_ = p;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  bool ok() const { return !path_.empty(); }
  std::string write(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::string path_;
};

// A 300 MiB extensionless file of no known format. It is sparse: only what detection reads
// matters here, not what the disk holds.
void BM_DetectLargeUnknownInput(benchmark::State& state) {
  static constexpr off_t kSize = 300ll << 20;
  BenchDir dir;
  if (!dir.ok()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = dir.write("large-input", "plain words, nothing to recognise\n");
  if (::truncate(path.c_str(), kSize) != 0) {
    state.SkipWithError("cannot size the input");
    return;
  }
  std::uint64_t read_total = 0;
  for (auto _ : state) {
    const std::optional<std::uint64_t> before = bytes_read_so_far();
    auto result = lq::detect_format(path);
    benchmark::DoNotOptimize(result);
    const std::optional<std::uint64_t> after = bytes_read_so_far();
    if (before && after) read_total += *after - *before;
  }
  state.counters["input_bytes"] = static_cast<double>(kSize);
  state.counters["bytes_read"] =
      benchmark::Counter(static_cast<double>(read_total), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DetectLargeUnknownInput)->Unit(benchmark::kMillisecond);

// Small inputs decided by name, by extension arms and by content, in equal shares.
std::vector<std::string> mixed_inputs(const BenchDir& dir, int count) {
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"report.pdf", "%PDF-1.7\n"},
      {"notes.md", "# Title\n"},
      {"data.csv", "a,b\n1,2\n"},
      {"deck.pptx", "PK"},
      {"sheet.tmx.xml", "<tmx/>"},
      {"ci-a.compose.yml", "services: {}\n"},
      {"map.json", R"({"type":"FeatureCollection","features":[]})"},
      {"plain.json", R"({"a":1})"},
      {"values.yml", "a: 1\n"},
      {"grid.nc", std::string("CDF\x01", 4)},
      {"doc.xml", "<?xml version=\"1.0\"?><root/>"},
      {"noext-pdf", "%PDF-1.4\n"},
      {"noext-png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(16, '\0')},
      {"noext-csv", "x,y\n1,2\n3,4\n"},
      {"noext-markdown", "# Heading\ntext\n"},
      {"noext-unknown", "hello world\n"},
  };
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto& [name, content] = kinds[static_cast<std::size_t>(i) % kinds.size()];
    paths.push_back(dir.write(std::to_string(i) + "-" + name, content));
  }
  return paths;
}

void BM_DetectMixedSmallInputs(benchmark::State& state) {
  BenchDir dir;
  if (!dir.ok()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::vector<std::string> paths = mixed_inputs(dir, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& path : paths) {
      auto result = lq::detect_format(path);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_DetectMixedSmallInputs)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
