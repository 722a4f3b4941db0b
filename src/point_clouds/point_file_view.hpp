// Positional reads over an open file (or bytes held in memory) for the point readers whose
// formats are laid out by offsets (LAS, E57): the length, and reads at an offset through a
// 64 KiB window so that nearby reads of a sample cost one system call between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/input_file.hpp"

namespace lq {

class PointFileView {
 public:
  explicit PointFileView(std::string_view memory);
  // The file's length is taken once here; failures are Io errors.
  static Result<PointFileView> open(InputFile& file);

  std::uint64_t length() const { return length_; }
  // The bytes read ahead per system call (at most 64 KiB); a reader that samples records far
  // apart sets it to one record so that no read fetches bytes it will skip.
  void set_window(std::size_t bytes);
  // Up to `size` bytes at `offset`; fewer only at the end of the data.
  Result<std::size_t> read_at(std::uint64_t offset, std::uint8_t* out, std::size_t size);

 private:
  PointFileView(InputFile& file, std::uint64_t length);

  InputFile* file_ = nullptr;
  std::string_view memory_;
  std::uint64_t length_ = 0;
  std::vector<std::uint8_t> window_;
  std::size_t window_size_ = 65536;
  std::uint64_t window_start_ = 0;
};

}  // namespace lq
