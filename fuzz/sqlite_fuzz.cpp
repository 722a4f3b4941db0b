// Runs the SQLite preview over arbitrary bytes written to a private temporary file, so that
// SQLite, the schema listing, the authorizer and the budgets all see them;
// every input must end in pages or an error without faults, and nothing may be left beside
// the file (no journal, -wal or -shm).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/json_data/json_data.hpp"
#include "fuzz_support.hpp"

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* root = std::getenv("TMPDIR");
  std::string dir = std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/lq-sqlite-fuzz-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 0;
  const std::string path = dir + "/in.db";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    lq::ConvertOptions options;
    lq::fuzz::WritingSink sink;
    (void)lq::convert_sqlite(path, options, sink);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) lq::fuzz::check(!exists(path + suffix));
  }
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
