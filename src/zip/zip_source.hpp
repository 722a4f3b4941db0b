// Random-access byte sources under the ZIP reader: an open read-only file, owned and closed
// when the last reference is dropped, or an owned byte buffer. The size is fixed when the
// source is made; a read past it, or a file that shrank meanwhile, fails instead of
// returning fewer bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace lq {

class ZipSource {
 public:
  virtual ~ZipSource() = default;
  std::uint64_t size() const { return size_; }
  // Fills dst with the bytes at [offset, offset + dst.size()). Fails with Io when that
  // range is not wholly inside the source or the system read fails.
  virtual Status read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const = 0;

 protected:
  explicit ZipSource(std::uint64_t size) : size_(size) {}

 private:
  std::uint64_t size_;
};

// Takes ownership of an open file descriptor (closed on every path). Its size comes from
// fstat; a descriptor that cannot be stat'ed fails with Io.
Result<std::shared_ptr<const ZipSource>> make_file_zip_source(int fd);

std::shared_ptr<const ZipSource> make_memory_zip_source(std::vector<std::uint8_t> bytes);

}  // namespace lq
