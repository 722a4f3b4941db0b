// The counting global allocator of bench/heap_count.hpp.
#include "../heap_count.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Routes the operator new and delete forms below through two malloc and free wrappers that keep
// shared atomic totals. The lq::bench functions read these totals; calling heap_reset_peak first
// makes heap_peak_bytes cover only what follows.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_allocated{0};
std::atomic<std::size_t> g_allocations{0};

void* counted_alloc(std::size_t size) {
  // malloc(0) may return null, which the next line would report as bad_alloc.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // Usable rather than requested size, because counted_free can ask for it again and subtract
  // exactly what was added.
  const std::size_t usable = malloc_usable_size(p);
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_allocated.fetch_add(usable, std::memory_order_relaxed);
  const std::size_t now = g_live.fetch_add(usable) + usable;
  std::size_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
  // has stored one at least as large.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  // The size has to be read before the block is freed.
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

namespace lq::bench {

std::size_t heap_live_bytes() { return g_live.load(); }
std::size_t heap_allocated_bytes() { return g_allocated.load(); }
std::size_t heap_allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
void heap_reset_peak() { g_peak.store(g_live.load()); }
std::size_t heap_peak_bytes() { return g_peak.load(); }

}  // namespace lq::bench

// The replacements pair malloc with free themselves; g++ cannot see that through the
// inlined operators and would warn of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
#pragma GCC diagnostic pop
