// The replay runner: the fuzz targets in builds without libFuzzer. All targets are linked
// into this one program, each target's LLVMFuzzerTestOneInput renamed at compile time to
// lq_fuzz_entry_NAME and listed in the generated table (fuzz_registry.cpp), so that a tree
// links one runner instead of one program per target. `lq_fuzz_replay NAME ARG...` feeds
// every file of the directories (or the files) ARG to target NAME, one call per file in name
// order, so that the suite replays the kept crash inputs and the seed corpora in the normal
// and the sanitizer build alike.
//
// A directory that does not exist holds no inputs (a target whose runs never crashed has no
// regressions directory); files whose names begin with '.' are skipped. The run fails when
// no input is found at all, when a file cannot be read, or when the target returns
// non-zero; a fault inside the target ends the process the way the sanitizers report it.
// Each input is copied into a heap block of exactly its size, so that a read past its end
// is caught by AddressSanitizer.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_registry.hpp"

namespace {

namespace fs = std::filesystem;

bool hidden(const fs::path& p) { return p.filename().string().starts_with('.'); }

// The inputs under one argument, sorted; false when the argument cannot be listed.
bool collect(const fs::path& arg, std::vector<fs::path>& out) {
  std::error_code ec;
  const fs::file_status status = fs::status(arg, ec);
  if (ec || status.type() == fs::file_type::not_found) return !ec || ec == std::errc::no_such_file_or_directory;
  if (!fs::is_directory(status)) {
    out.push_back(arg);
    return true;
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
    if (!hidden(it->path()) && it->is_regular_file(ec)) found.push_back(it->path());
  }
  if (ec) return false;
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

bool read_file(const fs::path& p, std::vector<char>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TARGET [DIRECTORY-OR-FILE ...]\n", argv[0]);
    return 2;
  }
  const std::string_view wanted = argv[1];
  const LqFuzzTarget* const end = lq_fuzz_targets + lq_fuzz_target_count;
  const LqFuzzTarget* const target =
      std::find_if(lq_fuzz_targets, end, [&](const LqFuzzTarget& t) { return t.name == wanted; });
  if (target == end) {
    std::fprintf(stderr, "replay: no fuzz target named %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    if (!collect(argv[i], inputs)) {
      std::fprintf(stderr, "replay: cannot list %s\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs found\n");
    return 1;
  }
  std::vector<char> bytes;
  for (const fs::path& p : inputs) {
    if (!read_file(p, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s: %s\n", p.c_str(), std::strerror(errno));
      return 1;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", p.c_str(), bytes.size());
    // new[] of zero bytes still gives a distinct pointer, as libFuzzer passes for an empty input.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    if (target->entry(copy.get(), bytes.size()) != 0) {
      std::fprintf(stderr, "replay: the target refused %s\n", p.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "replay: %zu inputs passed\n", inputs.size());
  return 0;
}
