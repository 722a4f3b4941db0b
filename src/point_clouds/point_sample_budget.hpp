// How a sample of at most `budget` points is spread over several clouds (E57 clouds, PTX
// scans) in proportion to their sizes: every non-empty cloud gets at least one point while
// the budget lasts, the rest by share, the leftover one each in cloud order.
#pragma once

#include <cstdint>
#include <vector>

namespace lq {

std::vector<std::uint64_t> allocate_sample_budget(const std::vector<std::uint64_t>& counts, std::uint64_t budget);

}  // namespace lq
