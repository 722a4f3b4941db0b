// Heap bytes of a benchmark program, kept by the global operator new and delete that
// bench/support/heap_count.cpp replaces (linked into the programs that count). Blocks are
// counted by their usable size. Heap growth, unlike the resident set, is not hidden by memory
// that earlier runs freed and the allocator kept.
#pragma once

#include <cstddef>

namespace lq::bench {

std::size_t heap_live_bytes();
std::size_t heap_allocated_bytes();
// Blocks allocated since the program started.
std::size_t heap_allocation_count();
// Sets the peak to what is live now, and gives the peak since the last reset.
void heap_reset_peak();
std::size_t heap_peak_bytes();

// Counts the heap of one run from its construction: the growth of the peak over what was
// live before, and all the bytes allocated in between (memory freshly taken costs page faults
// where the allocator hands it back to the system in between).
class HeapCount {
 public:
  HeapCount() : base_(heap_live_bytes()), allocated_(heap_allocated_bytes()) { heap_reset_peak(); }
  std::size_t peak_growth() const { return heap_peak_bytes() - base_; }
  std::size_t allocated() const { return heap_allocated_bytes() - allocated_; }

 private:
  std::size_t base_;
  std::size_t allocated_;
};

}  // namespace lq::bench
