// The one buffered byte reader of the point-cloud readers: lines and exact byte runs over
// an open file (read through an 8192-byte buffer) or over bytes held in memory. Every read
// is bounded by its caller; an early end of the data is an Io error naming `label`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/input_file.hpp"

namespace lq {

class PointByteReader {
 public:
  explicit PointByteReader(std::string_view memory);
  explicit PointByteReader(InputFile& file);

  // Replaces `line` with the next line, line feed included, and returns the bytes taken
  // (0 at the end of the input). More than `limit` bytes fail with `too_long` as a
  // LimitExceeded error before the rest of the line is buffered.
  Result<std::size_t> read_line(std::string& line, std::size_t limit, std::string_view too_long);
  // Exactly `size` bytes into `out`.
  Status read_exact(std::uint8_t* out, std::size_t size);
  // Up to `size` bytes into `out`; fewer only at the end of the input.
  Result<std::size_t> read_fill(std::uint8_t* out, std::size_t size);
  // Drops exactly `size` bytes.
  Status skip(std::uint64_t size);

 private:
  Result<bool> refill();

  InputFile* file_ = nullptr;
  std::vector<char> buffer_;
  std::string_view window_;
};

}  // namespace lq
