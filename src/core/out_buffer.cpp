/*
 * Drains buffered output into a byte target; once a write fails its status is kept, and later
 * drains discard their bytes without calling the target again.
 */
#include "core/out_buffer.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace lq {

Status FdTarget::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ConvertError::from_errno(errno);
    }
    if (n == 0) return ConvertError::io("failed to write whole buffer");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// The floor keeps the capacity above zero; with none, put_slow would loop forever and put(char)
// would write outside the buffer.
OutBuffer::OutBuffer(ByteTarget& target, std::size_t capacity)
    : target_(target), buf_(new char[capacity < 16 ? 16 : capacity]), cap_(capacity < 16 ? 16 : capacity) {}

// Bytes not yet flushed are dropped here.
OutBuffer::~OutBuffer() { delete[] buf_; }

void OutBuffer::drain() {
  if (len_ == 0) return;
  if (status_.ok()) {
    Status s = target_.write_all(buf_, len_);
    if (!s.ok()) status_ = std::move(s);
  }
  // Runs after a failure too, so that callers find room again; written() therefore counts
  // discarded bytes.
  total_flushed_ += len_;
  len_ = 0;
}

void OutBuffer::put_slow(std::string_view s) {
  while (!s.empty()) {
    if (len_ == cap_) drain();
    std::size_t n = std::min(s.size(), cap_ - len_);
    std::memcpy(buf_ + len_, s.data(), n);
    len_ += n;
    s.remove_prefix(n);
  }
}

void OutBuffer::put_u64(unsigned long long v) {
  char tmp[24];
  // The largest 64-bit value has 20 digits, so this cannot run out of room.
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  put(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
}

Status OutBuffer::flush() {
  drain();
  return status_;
}

}  // namespace lq
