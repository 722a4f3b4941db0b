#include "point_clouds/point_sample_budget.hpp"

#include <algorithm>

namespace lq {

std::vector<std::uint64_t> allocate_sample_budget(const std::vector<std::uint64_t>& counts, std::uint64_t budget) {
  std::vector<std::uint64_t> sizes(counts.size(), 0);
  // The total is kept exact (128 bits) so that the shares stay proportional for any counts;
  // every share is also capped by what is left, so the sizes never sum beyond the budget.
  unsigned __int128 total = 0;
  std::uint64_t nonempty = 0;
  for (std::uint64_t c : counts) {
    total += c;
    if (c > 0) ++nonempty;
  }
  const std::uint64_t b = total < budget ? static_cast<std::uint64_t>(total) : budget;
  if (b == 0) return sizes;
  std::uint64_t given = 0;
  if (b < nonempty) {
    for (std::size_t i = 0; i < counts.size() && given < b; ++i) {
      if (counts[i] > 0) sizes[i] = 1, ++given;
    }
    return sizes;
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0) sizes[i] = 1, ++given;
  }
  if (nonempty < b) {
    const std::uint64_t d = b - nonempty;
    const unsigned __int128 t = total - nonempty;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] == 0 || t == 0) continue;
      const std::uint64_t rest = counts[i] - 1;
      const auto share = static_cast<std::uint64_t>((static_cast<unsigned __int128>(d) * rest) / t);
      const std::uint64_t extra = std::min({rest, share, b - given});
      sizes[i] += extra;
      given += extra;
    }
  }
  std::uint64_t left = b > given ? b - given : 0;
  for (std::size_t i = 0; i < counts.size() && left > 0; ++i) {
    if (sizes[i] < counts[i]) ++sizes[i], --left;
  }
  return sizes;
}

}  // namespace lq
