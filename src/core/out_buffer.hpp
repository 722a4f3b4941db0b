// A buffered byte writer with a sticky error. Writers append freely; the first failed flush
// is kept, later output is discarded, and the caller checks status() (or flush()) once at
// the end. The buffer drains into a ByteTarget: a file descriptor or a string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

class ByteTarget {
 public:
  virtual ~ByteTarget() = default;
  virtual Status write_all(const char* data, std::size_t size) = 0;
};

// Writes to a file descriptor, repeating short and interrupted writes.
class FdTarget final : public ByteTarget {
 public:
  explicit FdTarget(int fd) : fd_(fd) {}
  Status write_all(const char* data, std::size_t size) override;

 private:
  int fd_;
};

// Appends to a string owned by the caller.
class StringTarget final : public ByteTarget {
 public:
  explicit StringTarget(std::string& out) : out_(out) {}
  Status write_all(const char* data, std::size_t size) override {
    out_.append(data, size);
    return {};
  }

 private:
  std::string& out_;
};

class OutBuffer {
 public:
  OutBuffer(ByteTarget& target, std::size_t capacity);
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;
  ~OutBuffer();

  void put(std::string_view s) {
    const std::size_t n = s.size();
    if (n > cap_ - len_) {
      put_slow(s);
      return;
    }
    char* to = buf_ + len_;
    const char* from = s.data();
    // Most pieces (names, ids, numbers) are short: two overlapping fixed-size copies
    // cover them without a call, each reading and writing only inside the piece.
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0 && n < 4) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else if (n > 16) {
      std::memcpy(to, from, n);
    }
    len_ += n;
  }
  void put(char c) {
    if (len_ == cap_) drain();
    buf_[len_++] = c;
  }
  void put_u64(unsigned long long v);
  // Writes what is buffered into the target; returns the sticky status.
  Status flush();
  const Status& status() const { return status_; }
  bool failed() const { return !status_.ok(); }
  // Total bytes accepted so far (including what is still buffered).
  std::size_t written() const { return total_flushed_ + len_; }

 private:
  void put_slow(std::string_view s);
  void drain();

  ByteTarget& target_;
  char* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  std::size_t total_flushed_ = 0;
  Status status_;
};

}  // namespace lq
