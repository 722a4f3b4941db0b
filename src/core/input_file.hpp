// An input file opened read-only, owned by value and closed when dropped. The driver opens
// it for the converters of the file call shapes; other readers open their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

class InputFile {
 public:
  InputFile() = default;
  InputFile(int fd, Path path) : fd_(fd), path_(std::move(path)) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Opens the path read-only with no special flags.
  static Result<InputFile> open(const Path& path);

  int fd() const { return fd_; }
  const Path& path() const { return path_; }

  // Reads the rest of the file under a byte cap: at most max_bytes bytes, else
  // LimitExceeded "{label} exceeds maximum bytes ({max})".
  Result<std::vector<std::uint8_t>> read_bounded(std::uint64_t max_bytes, std::string_view label);
  // Reads up to `size` bytes into buf; returns how many were read (0 at end of file).
  Result<std::size_t> read_some(void* buf, std::size_t size);

 private:
  int fd_ = -1;
  Path path_;
};

}  // namespace lq
