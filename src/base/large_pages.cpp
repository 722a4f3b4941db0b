#include "base/large_pages.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace lq {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;

}  // namespace

void* map_large(std::size_t bytes) {
  const std::size_t room = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  if (room < bytes || room > SIZE_MAX - kLargePage) return nullptr;
  // One large page more than the room, so that a boundary lies in the first; the parts
  // before the boundary and past the room are given back at once.
  void* at = mmap(nullptr, room + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t start = (begin + kLargePage - 1) & ~(kLargePage - 1);
  if (start > begin) munmap(at, start - begin);
  if (start + room < begin + room + kLargePage) {
    munmap(reinterpret_cast<void*>(start + room), begin + room + kLargePage - (start + room));
  }
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), room, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(start);
}

void unmap_large(void* data, std::size_t bytes) {
  if (data != nullptr) munmap(data, (bytes + kLargePage - 1) & ~(kLargePage - 1));
}

LargeBytes& LargeBytes::operator=(LargeBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

void LargeBytes::reserve(std::size_t n) {
  if (n <= capacity_) return;
  std::uint8_t* data = nullptr;
  if (mapped_large(n)) {
    data = static_cast<std::uint8_t*>(map_large(n));
    if (data == nullptr) throw std::bad_alloc();
  } else {
    data = static_cast<std::uint8_t*>(::operator new(n));
  }
  if (size_ != 0) std::memcpy(data, data_, size_);
  const std::size_t size = size_;
  release();
  data_ = data;
  capacity_ = n;
  size_ = size;
}

void LargeBytes::release() {
  if (mapped_large(capacity_)) {
    unmap_large(data_, capacity_);
  } else if (data_ != nullptr) {
    ::operator delete(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace lq
