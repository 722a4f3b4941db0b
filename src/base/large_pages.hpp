// Large pages for big buffers that are written once, soon after they are made (a file read
// whole, the element lists of a mesh): backing them with 2 MiB pages, where the system
// offers them, spares the thousands of small page faults their first writes would take.
// Nothing read or written depends on it.
#pragma once

#include <cstddef>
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

}  // namespace lq
