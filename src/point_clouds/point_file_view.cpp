/*
 * Serves reads at arbitrary offsets either from a memory block or from a file through a refillable
 * window. A null `file_` selects the memory path. The view owns neither source, so the bytes or
 * the InputFile must outlive it.
 */
#include "point_clouds/point_file_view.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lq {

namespace {

constexpr std::size_t kViewWindow = 65536;

}  // namespace

PointFileView::PointFileView(std::string_view memory) : memory_(memory), length_(memory.size()) {}

PointFileView::PointFileView(InputFile& file, std::uint64_t length) : file_(&file), length_(length) {}

// At least one byte is kept, and the bytes already in the window stay usable, since read_at goes
// by the window's actual size.
void PointFileView::set_window(std::size_t bytes) { window_size_ = std::clamp<std::size_t>(bytes, 1, kViewWindow); }

Result<PointFileView> PointFileView::open(InputFile& file) {
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return ConvertError::from_errno(errno);
  return PointFileView(file, static_cast<std::uint64_t>(info.st_size));
}

Result<std::size_t> PointFileView::read_at(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  // Ruling out offsets at or beyond the end also keeps the subtraction below from wrapping.
  if (offset >= length_ || size == 0) return std::size_t{0};
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - offset));
  if (file_ == nullptr) {
    std::memcpy(out, memory_.data() + offset, size);
    return size;
  }
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    if (at < window_start_ || at >= window_start_ + window_.size()) {
      // Large reads bypass the window; small ones refill it from `at`.
      if (size - done >= window_size_) {
        const ssize_t got = ::pread(file_->fd(), out + done, size - done, static_cast<off_t>(at));
        if (got < 0) {
          if (errno == EINTR) continue;
          return ConvertError::from_errno(errno);
        }
        // The file has become shorter than the length taken at open, so the caller gets the bytes
        // read so far.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        continue;
      }
      window_.resize(window_size_);
      const ssize_t got = ::pread(file_->fd(), window_.data(), window_size_, static_cast<off_t>(at));
      if (got < 0) {
        // The buffer was resized before the read, so it must be emptied on failure, or its
        // contents would later pass for file data.
        window_.clear();
        if (errno == EINTR) continue;
        return ConvertError::from_errno(errno);
      }
      window_.resize(static_cast<std::size_t>(got));
      window_start_ = at;
      if (got == 0) break;
    }
    const std::size_t skip = static_cast<std::size_t>(at - window_start_);
    // A read may straddle the window's end: with bytes 100 to 65635 held, 20 bytes at 65630 take 6
    // here and the next round refills from 65636.
    const std::size_t take = std::min(size - done, window_.size() - skip);
    std::memcpy(out + done, window_.data() + skip, take);
    done += take;
  }
  return done;
}

}  // namespace lq
