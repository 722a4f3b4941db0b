// Format detection over a list of real files, one path per line (as `file -f` reads it).
//
//   detect_real_bench ids LIST         prints "<format id>\t<path>" per file, in list order;
//                                      "-" stands for "cannot determine format", "!" for any
//                                      other error (an unreadable file, a limit)
//   detect_real_bench time LIST [N]    runs detection over the whole list N times (default 3)
//                                      and prints the best pass as "files=... seconds=...
//                                      files_per_second=..."
//
// Detection alone is measured: the list is read before the clock starts, and nothing is
// converted. bench/detect_real.py lays out the files and compares the rate with libmagic's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/format_tag.hpp"
#include "detect/detect.hpp"

namespace {

std::vector<std::string> read_list(const char* list_path) {
  std::vector<std::string> paths;
  std::ifstream in(list_path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) paths.push_back(line);
  }
  return paths;
}

bool undetermined(const lq::ConvertError& error) {
  return error.kind == lq::ErrorKind::Unsupported && error.message.starts_with("cannot determine format");
}

int print_ids(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const lq::Result<lq::FormatTag> tag = lq::detect_format(path);
    if (tag.ok()) {
      std::printf("%.*s\t%s\n", static_cast<int>(lq::format_id(*tag).size()), lq::format_id(*tag).data(), path.c_str());
    } else {
      std::printf("%s\t%s\n", undetermined(tag.error()) ? "-" : "!", path.c_str());
    }
  }
  return 0;
}

int time_list(const std::vector<std::string>& paths, int passes) {
  double best = 0;
  std::size_t answered = 0;
  for (int pass = 0; pass < passes; ++pass) {
    answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
      if (lq::detect_format(path).ok()) ++answered;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (pass == 0 || took.count() < best) best = took.count();
  }
  const double rate = best > 0 ? static_cast<double>(paths.size()) / best : 0;
  std::printf("files=%zu answered=%zu seconds=%.4f files_per_second=%.0f\n", paths.size(), answered, best, rate);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ids|time LIST [PASSES]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::vector<std::string> paths = read_list(argv[2]);
  if (mode == "ids") return print_ids(paths);
  if (mode == "time") return time_list(paths, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
