/*
 * Serves exact byte ranges of an archive from a file descriptor or from a buffer in memory, both
 * behind ZipSource. The factories fix the size once, and read_exact tests a range against it
 * before touching any data, so a caller gets the full range or an error.
 */
#include "zip/zip_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fd_read.hpp"
#include "zip/internal.hpp"

namespace lq {

namespace {

class FileZipSource final : public ZipSource {
 public:
  FileZipSource(int fd, std::uint64_t size) : ZipSource(size), fd_(fd) {}
  // A copy would close the same descriptor a second time.
  FileZipSource(const FileZipSource&) = delete;
  FileZipSource& operator=(const FileZipSource&) = delete;
  ~FileZipSource() override { ::close(fd_); }

  Status read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const override {
    // Offset plus length can pass 2^64 and wrap to a small end, so an empty sum is refused just
    // like a range past the size.
    const auto end = checked_add(offset, dst.size());
    if (!end || *end > size()) return ConvertError::io("read beyond the end of the ZIP archive");
    LQ_ASSIGN_OR_RETURN(const std::size_t got, pread_full(fd_, offset, dst));
    if (got < dst.size()) return ConvertError::io("unexpected end of file in the ZIP archive");
    return ok_status();
  }

 private:
  int fd_;
};

class MemoryZipSource final : public ZipSource {
 public:
  // The base is initialised before bytes_, so the size is read before the vector is moved from.
  explicit MemoryZipSource(std::vector<std::uint8_t> bytes) : ZipSource(bytes.size()), bytes_(std::move(bytes)) {}

  Status read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const override {
    const auto end = checked_add(offset, dst.size());
    if (!end || *end > size()) return ConvertError::io("read beyond the end of the ZIP archive");
    // memcpy must not be given a null pointer even for zero bytes, and an empty span may hold one.
    if (!dst.empty()) std::memcpy(dst.data(), bytes_.data() + offset, dst.size());
    return ok_status();
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Result<std::shared_ptr<const ZipSource>> make_file_zip_source(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close() may overwrite errno, so the cause is saved first.
    const int err = errno;
    ::close(fd);
    return ConvertError::from_errno(err);
  }
  // Only a regular file has a meaningful size; anything else is treated as empty and so
  // fails as "not a ZIP archive" instead of being read.
  const std::uint64_t size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return std::shared_ptr<const ZipSource>(std::make_shared<FileZipSource>(fd, size));
}

std::shared_ptr<const ZipSource> make_memory_zip_source(std::vector<std::uint8_t> bytes) {
  return std::make_shared<MemoryZipSource>(std::move(bytes));
}

}  // namespace lq
