// Bounded input reading. Both readers enforce their caps on the bytes actually read, never
// on the file's metadata, so a growing file, a pipe or a device is bounded the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/large_pages.hpp"
#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

inline constexpr std::size_t kHeadBytes = 4096;

// The whole file if it holds at most max_bytes bytes, else LimitExceeded
// "{label} exceeds maximum bytes ({max})". Never reads more than one byte past the cap.
Result<std::vector<std::uint8_t>> read_input_bounded(const Path& path, std::uint64_t max_bytes, std::string_view label);

// A reader's own byte cap is a default: it holds while max_input_bytes is at its default, and
// any other value of the option is the cap, above the default cap or below it.
std::uint64_t input_cap(std::uint64_t default_cap, const ConvertOptions& options);

// The whole file under input_cap(default_cap, options); over it the refusal names the option:
// LimitExceeded "{label} exceeds max_input_bytes ({cap}); raise max_input_bytes to read more".
Result<std::vector<std::uint8_t>> read_input_under_option(const Path& path, const ConvertOptions& options,
                                                          std::uint64_t default_cap, std::string_view label);
std::string input_cap_message(std::string_view label, std::uint64_t cap);

// The first min(file length, 4096) bytes of the file.
Result<std::vector<std::uint8_t>> read_head(const Path& path);

// The first min(file length, max_bytes) bytes of the file.
Result<std::vector<std::uint8_t>> read_prefix(const Path& path, std::size_t max_bytes);

// Opens a path read-only for input reading. The open never blocks: a FIFO swapped in for a
// checked file opens without waiting for a writer (the descriptor is switched back to
// blocking reads afterwards). Io errors carry the system's error.
Result<int> open_input_fd(const Path& path);

// Reads from an open descriptor until end of file or max_bytes + 1 bytes; shared by the
// path reader and InputFile.
Result<std::vector<std::uint8_t>> read_fd_bounded(int fd, std::uint64_t max_bytes, std::string_view label);
// The same into memory of its own with large pages asked for, for readers that keep a big
// file whole while they read it.
Result<LargeBytes> read_fd_bounded_large(int fd, std::uint64_t max_bytes, std::string_view label);

// The whole content of one input file, read once: while it is in scope, read_input_bounded
// and read_prefix of that very path on this thread answer from it (caps and messages as
// for the file) instead of opening the file again. Scopes nest; the innermost one holds.
// The bytes must outlive the scope.
class SharedInputBytes {
 public:
  SharedInputBytes(const Path& path, std::span<const std::uint8_t> bytes);
  ~SharedInputBytes();
  SharedInputBytes(const SharedInputBytes&) = delete;
  SharedInputBytes& operator=(const SharedInputBytes&) = delete;

  // The bytes shared for `path` on this thread, if any.
  static const std::span<const std::uint8_t>* find(const Path& path);

 private:
  const Path& path_;
  std::span<const std::uint8_t> bytes_;
  const SharedInputBytes* outer_;
};

}  // namespace lq
