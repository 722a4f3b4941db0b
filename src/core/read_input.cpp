#include "read_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "base/text_utf8.hpp"
#include "core/temp_file.hpp"
#include "fd_read.hpp"

namespace lq {
namespace {

// Closes the descriptor whatever the outcome.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

ConvertError over_cap(std::string_view label, std::uint64_t max_bytes) {
  std::string msg(label);
  msg += " exceeds maximum bytes (";
  msg += std::to_string(max_bytes);
  msg += ")";
  return ConvertError::limit(std::move(msg));
}

thread_local const SharedInputBytes* current_shared = nullptr;

}  // namespace

SharedInputBytes::SharedInputBytes(const Path& path, std::span<const std::uint8_t> bytes)
    : path_(path), bytes_(bytes), outer_(current_shared) {
  current_shared = this;
}

SharedInputBytes::~SharedInputBytes() { current_shared = outer_; }

const std::span<const std::uint8_t>* SharedInputBytes::find(const Path& path) {
  for (const SharedInputBytes* s = current_shared; s != nullptr; s = s->outer_) {
    if (s->path_ == path) return &s->bytes_;
  }
  return nullptr;
}

Result<int> open_input_fd(const Path& path) {
  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(path));
  int fd;
  do {
    fd = ::open(c.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A file that cannot be opened is named, with the system's reason.
    const int err = errno;
    return ConvertError::io(os_error_description(err) + ": " + utf8_lossy(path), err);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

namespace {

// The loop of both descriptor readers, into a byte vector or into memory of its own.
template <typename Buffer>
Result<Buffer> read_fd_into(int fd, std::uint64_t max_bytes, std::string_view label) {
  // Stop after one byte past the cap; at the largest value the limit stays there.
  const std::uint64_t stop = max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
  Buffer out;
  // A regular file's size is only a hint (it may grow or shrink while read): reserve it, up
  // to the cap, so the buffer does not double past the data; the cap is still enforced on
  // the bytes actually read.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    std::uint64_t hint = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, stop);
    if (hint <= (std::uint64_t(1) << 31)) out.reserve(static_cast<std::size_t>(hint));
  }
  std::uint64_t total = 0;
  std::size_t chunk = 8192;
  while (total < stop) {
    std::uint64_t want64 = std::min<std::uint64_t>(stop - total, chunk);
    std::size_t want = static_cast<std::size_t>(want64);
    std::size_t old = out.size();
    if (out.capacity() - old < want && out.capacity() > old) want = out.capacity() - old;
    out.resize(old + want);
    Result<std::size_t> n = read_some(fd, std::span<std::uint8_t>(out.data(), out.size()).subspan(old, want));
    if (!n.ok()) return std::move(n).error();
    out.resize(old + *n);
    if (*n == 0) break;
    total += *n;
    // Grow the read size geometrically so large files take few system calls.
    if (chunk < (std::size_t(1) << 24)) chunk *= 2;
  }
  if (total > max_bytes) return over_cap(label, max_bytes);
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_fd_bounded(int fd, std::uint64_t max_bytes, std::string_view label) {
  return read_fd_into<std::vector<std::uint8_t>>(fd, max_bytes, label);
}

Result<LargeBytes> read_fd_bounded_large(int fd, std::uint64_t max_bytes, std::string_view label) {
  return read_fd_into<LargeBytes>(fd, max_bytes, label);
}

Result<std::vector<std::uint8_t>> read_input_bounded(const Path& path, std::uint64_t max_bytes,
                                                     std::string_view label) {
  if (const std::span<const std::uint8_t>* shared = SharedInputBytes::find(path)) {
    if (shared->size() > max_bytes) return over_cap(label, max_bytes);
    return std::vector<std::uint8_t>(shared->begin(), shared->end());
  }
  LQ_ASSIGN_OR_RETURN(int fd, open_input_fd(path));
  FdCloser closer{fd};
  return read_fd_bounded(fd, max_bytes, label);
}

std::uint64_t input_cap(std::uint64_t default_cap, const ConvertOptions& options) {
  return options.max_input_bytes == ConvertOptions{}.max_input_bytes ? default_cap : options.max_input_bytes;
}

std::string input_cap_message(std::string_view label, std::uint64_t cap) {
  return std::string(label) + " exceeds max_input_bytes (" + std::to_string(cap) +
         "); raise max_input_bytes to read more";
}

Result<std::vector<std::uint8_t>> read_input_under_option(const Path& path, const ConvertOptions& options,
                                                          std::uint64_t default_cap, std::string_view label) {
  const std::uint64_t cap = input_cap(default_cap, options);
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(path, cap, label);
  if (!bytes && bytes.error().kind == ErrorKind::LimitExceeded)
    return ConvertError::limit(input_cap_message(label, cap));
  return bytes;
}

Result<std::vector<std::uint8_t>> read_head(const Path& path) { return read_prefix(path, kHeadBytes); }

Result<std::vector<std::uint8_t>> read_prefix(const Path& path, std::size_t max_bytes) {
  if (const std::span<const std::uint8_t>* shared = SharedInputBytes::find(path)) {
    const std::span<const std::uint8_t> prefix = shared->first(std::min<std::size_t>(shared->size(), max_bytes));
    return std::vector<std::uint8_t>(prefix.begin(), prefix.end());
  }
  LQ_ASSIGN_OR_RETURN(int fd, open_input_fd(path));
  FdCloser closer{fd};
  std::vector<std::uint8_t> buf(max_bytes);
  LQ_ASSIGN_OR_RETURN(const std::size_t got, read_full(fd, buf));
  buf.resize(got);
  return buf;
}

}  // namespace lq
