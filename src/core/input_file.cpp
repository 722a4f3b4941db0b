/*
 * Manages the descriptor an InputFile owns, with a negative fd_ meaning none, and passes reads on
 * to the shared functions.
 */
#include "core/input_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/fd_read.hpp"
#include "core/read_input.hpp"
#include "core/temp_file.hpp"

namespace lq {

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this test, self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    // Otherwise both destructors would close the same descriptor.
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<InputFile> InputFile::open(const Path& path) {
  LQ_ASSIGN_OR_RETURN(int fd, open_input_fd(path));
  return InputFile(fd, path);
}

Result<std::vector<std::uint8_t>> InputFile::read_bounded(std::uint64_t max_bytes, std::string_view label) {
  return read_fd_bounded(fd_, max_bytes, label);
}

Result<std::size_t> InputFile::read_some(void* buf, std::size_t size) {
  // The lq:: is needed because the member read_some hides the free function.
  return lq::read_some(fd_, std::span<std::uint8_t>(static_cast<std::uint8_t*>(buf), size));
}

}  // namespace lq
