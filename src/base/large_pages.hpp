// Large pages for big buffers that are written once, soon after they are made (a file read
// whole, the element lists of a mesh): backing them with 2 MiB pages, where the system
// offers them, spares the thousands of small page faults their first writes would take.
// Nothing read or written depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace lq {

// Asks for large pages for the whole 2 MiB pages within [data, data + bytes) (a buffer from
// new that is about to be written).
void advise_large_pages(const void* data, std::size_t bytes);

// Reserves room for `n` elements in `v` and asks for large pages for room not yet written.
template <typename T>
void reserve_large(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  const std::size_t used = v.size();
  v.reserve(n);
  advise_large_pages(v.data() + used, (v.capacity() - used) * sizeof(T));
}

// Room mapped at a 2 MiB boundary, whole large pages of it, with large pages asked for; null
// when none is left. Given back by unmap_large with the same size, which keeps up to 64 MiB
// of such room for later calls; room from map_large holds whatever was last written to it.
void* map_large(std::size_t bytes);
void unmap_large(void* data, std::size_t bytes);
// Gives every kept room back to the system: for a caller that wants the memory back at once,
// and for a test that needs to start with none kept.
void release_kept_large();
// Room from 256 KiB on comes from map_large, smaller room from new. A fresh large page costs
// about as much as 35 fresh small ones (some 110 us against 3 us each here), so that from
// about 140 KiB on one large page is the cheaper.
inline constexpr std::size_t kLargeRoomFrom = std::size_t{1} << 18;
constexpr bool mapped_large(std::size_t bytes) { return bytes >= kLargeRoomFrom; }

// An allocator for the long lists of a mesh: room from kLargeRoomFrom on from map_large.
// Elements that resize adds are default-initialised (a number is left unset), since each
// such list is written in full right after it grows: zeroing it first would touch every
// page twice.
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
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

// Bytes in memory of their own, from map_large from kLargeRoomFrom on, so that every page of
// it can be a large one. Bytes added by resize are not set (the caller writes them).
// Move-only.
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
};

}  // namespace lq
