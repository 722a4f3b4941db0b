// Opening and prefix reading of the header converters' inputs.
#include "text_records/header_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fd_read.hpp"
#include "core/read_input.hpp"

namespace lq::text_records {

// Opens an input, measures it through the descriptor and reads its leading bytes into a buffer.
// The HeaderFile owns the descriptor once constructed, so an early return for an oversized file
// closes it through the destructor.
Result<HeaderFile> HeaderFile::open(const Path& path, std::uint64_t cap, std::string_view label) {
  LQ_ASSIGN_OR_RETURN(const int fd, open_input_fd(path));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return ConvertError::from_errno(err);
  }
  HeaderFile file(fd, st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0, std::string(label));
  if (file.size_ > cap)
    return ConvertError::limit(std::string(label) + " input exceeds maximum bytes (" + std::to_string(cap) + ")");
  return file;
}

HeaderFile::~HeaderFile() {
  // A moved-from object holds -1 and must not close the descriptor its successor now owns.
  if (fd_ >= 0) ::close(fd_);
}

Result<std::vector<std::uint8_t>> HeaderFile::read_prefix(std::size_t count) {
  // The whole buffer is allocated before reading, so callers bound the count first.
  std::vector<std::uint8_t> out(count);
  LQ_ASSIGN_OR_RETURN(const std::size_t got, read_full(fd_, out));
  if (got < count)
    return ConvertError::io(label_ + " header needs " + std::to_string(count) + " bytes; the file has " +
                            std::to_string(got));
  return out;
}

}  // namespace lq::text_records
