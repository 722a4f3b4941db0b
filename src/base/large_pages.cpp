#include "base/large_pages.hpp"

#include <sys/mman.h>

#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

namespace lq {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;

// Room given back is kept for the next map_large, within these bounds, so that a process
// converting file after file writes into pages it holds already: a fresh large page costs
// some 110 us to clear, kept room nothing. Kept room is not cleared; every list in it is
// written before it is read.
constexpr std::size_t kKeptRooms = 16;
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

struct KeptRooms {
  std::mutex mutex;
  std::array<std::pair<void*, std::size_t>, kKeptRooms> rooms{};
  std::size_t count = 0;
  std::size_t bytes = 0;
};

KeptRooms& kept_rooms() {
  static KeptRooms* kept = new KeptRooms;  // never destroyed: maps may be given back at exit
  return *kept;
}

// Kept room of `room` bytes, cut from the smallest kept one of at most twice that; null when
// none fits.
void* take_kept(std::size_t room) {
  KeptRooms& kept = kept_rooms();
  void* at = nullptr;
  std::size_t size = 0;
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    std::size_t best = kept.count;
    for (std::size_t k = 0; k < kept.count; ++k) {
      const std::size_t s = kept.rooms[k].second;
      if (s >= room && s / 2 <= room && (best == kept.count || s < kept.rooms[best].second)) best = k;
    }
    if (best == kept.count) return nullptr;
    std::tie(at, size) = kept.rooms[best];
    kept.rooms[best] = kept.rooms[--kept.count];
    kept.bytes -= size;
  }
  if (size > room) munmap(static_cast<std::uint8_t*>(at) + room, size - room);
  return at;
}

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

void* map_large(std::size_t bytes) {
  const std::size_t room = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  if (room < bytes || room > SIZE_MAX - kLargePage) return nullptr;
  if (void* kept = take_kept(room)) return kept;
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
  if (data == nullptr) return;
  const std::size_t room = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  {
    KeptRooms& kept = kept_rooms();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.count < kKeptRooms && room <= kKeptBytes - kept.bytes) {
      kept.rooms[kept.count++] = {data, room};
      kept.bytes += room;
      return;
    }
  }
  munmap(data, room);
}

void release_kept_large() {
  std::array<std::pair<void*, std::size_t>, kKeptRooms> rooms{};
  std::size_t count = 0;
  {
    KeptRooms& kept = kept_rooms();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    rooms = kept.rooms;
    count = std::exchange(kept.count, 0);
    kept.bytes = 0;
  }
  for (std::size_t k = 0; k < count; ++k) munmap(rooms[k].first, rooms[k].second);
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
