// Large pages for big buffers that are written once, soon after they are made (a file read
// whole, the element lists of a mesh): backing them with 2 MiB pages, where the system
// offers them, spares the thousands of small page faults their first writes would take.
// Nothing read or written depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lq {

// Asks for large pages for the whole 2 MiB pages inside the `bytes` bytes at `data`; a
// refusal (no such pages, or an older kernel) leaves the ordinary pages.
void advise_large_pages(const void* data, std::size_t bytes);

// Reserves room for `n` elements in `v` and asks for large pages for room not yet written.
template <typename T>
void reserve_large(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  const std::size_t used = v.size();
  v.reserve(n);
  advise_large_pages(v.data() + used, (v.capacity() - used) * sizeof(T));
}

// Bytes in memory of their own: from a mebibyte on, mapped at a 2 MiB boundary with large
// pages asked for, so that every page of it can be a large one. Bytes added by resize are
// not set (the caller writes them). Move-only.
class LargeBytes {
 public:
  LargeBytes() = default;
  LargeBytes(LargeBytes&& other) noexcept { *this = static_cast<LargeBytes&&>(other); }
  LargeBytes& operator=(LargeBytes&& other) noexcept;
  LargeBytes(const LargeBytes&) = delete;
  LargeBytes& operator=(const LargeBytes&) = delete;
  ~LargeBytes() { release(); }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Room for `n` bytes, the bytes held kept; throws std::bad_alloc when none is left.
  void reserve(std::size_t n);
  // The first `n` bytes (growing the room when needed).
  void resize(std::size_t n) {
    if (n > capacity_) reserve(n > capacity_ * 2 ? n : capacity_ * 2);
    size_ = n;
  }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  operator std::span<std::uint8_t>() { return {data_, size_}; }
  // Gives the memory back.
  void release();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped from map_, 0 when the room came from new
  std::uint8_t* map_ = nullptr;
};

}  // namespace lq
