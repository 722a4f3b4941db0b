#include "base/large_pages.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace lq {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
// Below this the room comes from new: a large page for it would cost more than it spares.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

}  // namespace

void advise_large_pages(const void* data, std::size_t bytes) {
  if (data == nullptr || bytes < 2 * kLargePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = (begin + bytes) & ~(kLargePage - 1);
#ifdef MADV_HUGEPAGE
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

LargeBytes& LargeBytes::operator=(LargeBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    mapped_ = other.mapped_;
    map_ = other.map_;
    other.data_ = other.map_ = nullptr;
    other.size_ = other.capacity_ = other.mapped_ = 0;
  }
  return *this;
}

void LargeBytes::reserve(std::size_t n) {
  if (n <= capacity_) return;
  std::uint8_t* data = nullptr;
  std::uint8_t* map = nullptr;
  std::size_t mapped = 0;
  if (n >= kMappedFrom) {
    // Whole large pages, and one more to move the start to a boundary.
    const std::size_t room = (n + kLargePage - 1) & ~(kLargePage - 1);
    if (room < n || room > SIZE_MAX - kLargePage) throw std::bad_alloc();
    mapped = room + kLargePage;
    void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    map = static_cast<std::uint8_t*>(at);
    const auto begin = reinterpret_cast<std::uintptr_t>(map);
    data = map + (((begin + kLargePage - 1) & ~(kLargePage - 1)) - begin);
#ifdef MADV_HUGEPAGE
    madvise(data, room, MADV_HUGEPAGE);
#endif
    n = room;
  } else {
    data = static_cast<std::uint8_t*>(::operator new(n));
  }
  if (size_ != 0) std::memcpy(data, data_, size_);
  const std::size_t size = size_;
  release();
  data_ = data;
  map_ = map;
  mapped_ = mapped;
  capacity_ = n;
  size_ = size;
}

void LargeBytes::release() {
  if (mapped_ != 0) {
    munmap(map_, mapped_);
  } else if (data_ != nullptr) {
    ::operator delete(data_);
  }
  data_ = map_ = nullptr;
  size_ = capacity_ = mapped_ = 0;
}

}  // namespace lq
