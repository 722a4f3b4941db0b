#include "models/node_list_memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace lq {

void reserve_face_nodes(std::vector<Node>& nodes, std::size_t count) {
  nodes.reserve(count);
  // Only whole 2 MiB pages inside the list are asked for; a refusal (no such pages, or an
  // older kernel) leaves the ordinary pages, so the answer is not checked.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(nodes.data());
  const std::uintptr_t end = begin + nodes.capacity() * sizeof(Node);
  const std::uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = end & ~(kLargePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace lq
