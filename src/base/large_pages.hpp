// Large pages for big buffers that are written once, soon after they are made (a file read
// whole, the element lists of a mesh): backing them with 2 MiB pages, where the system
// offers them, spares the thousands of small page faults their first writes would take.
// Nothing read or written depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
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

// Room of a mebibyte or more mapped at a 2 MiB boundary, whole large pages of it, with large
// pages asked for; null when none is left. Given back by unmap_large with the same size.
void* map_large(std::size_t bytes);
void unmap_large(void* data, std::size_t bytes);
// Whether room of this size comes from map_large (else from new).
constexpr bool mapped_large(std::size_t bytes) { return bytes >= (std::size_t{1} << 20); }

// An allocator for the long lists of a mesh: room of a mebibyte or more from map_large.
template <typename T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: allocators convert
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (!mapped_large(bytes)) return static_cast<T*>(::operator new(bytes));
    void* at = map_large(bytes);
    if (at == nullptr) throw std::bad_alloc();
    return static_cast<T*>(at);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (mapped_large(bytes)) {
      unmap_large(p, bytes);
    } else {
      ::operator delete(p);
    }
  }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

// Bytes in memory of their own, from map_large from a mebibyte on, so that every page of it
// can be a large one. Bytes added by resize are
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
