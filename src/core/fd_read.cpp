/*
 * Wraps read and pread so that EINTR leads to a retry and other failures come back as Io errors.
 * read_full builds on read_some, while pread_full has its own loop. A count below dst.size() from
 * either means end of file; an error midway discards the count of bytes already stored.
 */
#include "fd_read.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/byte_cursor.hpp"

namespace lq {

Result<std::size_t> read_some(int fd, std::span<std::uint8_t> dst) {
  for (;;) {
    const ssize_t n = ::read(fd, dst.data(), dst.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return ConvertError::from_errno(errno);
  }
}

Result<std::size_t> read_full(int fd, std::span<std::uint8_t> dst) {
  std::size_t done = 0;
  while (done < dst.size()) {
    LQ_ASSIGN_OR_RETURN(const std::size_t n, read_some(fd, dst.subspan(done)));
    if (n == 0) break;
    done += n;
  }
  return done;
}

Result<std::size_t> pread_full(int fd, std::uint64_t offset, std::span<std::uint8_t> dst) {
  // Checks the end of the range, not just its start, so that offset + done below can neither wrap
  // nor pass off_t's maximum.
  const auto last = checked_add(offset, dst.size());
  if (!last || *last > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return ConvertError::from_errno(EINVAL);
  }
  std::size_t done = 0;
  while (done < dst.size()) {
    const ssize_t n = ::pread(fd, dst.data() + done, dst.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ConvertError::from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace lq
