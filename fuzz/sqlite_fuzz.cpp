// Runs the SQLite preview over arbitrary bytes written to a private temporary file, so that
// SQLite, the schema listing, the authorizer and the budgets all see them;
// every input must end in pages or an error without faults, and nothing may be left beside
// the file (no journal, -wal or -shm).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "json_data/json_data.hpp"

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::with_temp_file(data, size, "in.db", [](const std::string& path) {
    lq::ConvertOptions options;
    lq::fuzz::WritingSink sink;
    (void)lq::convert_sqlite(path, options, sink);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) lq::fuzz::check(!exists(path + suffix));
  });
  return 0;
}
