// The order faces are drawn in a view in depth: by depth from the smallest up, equal depths
// (0 and -0 among them) in their order, as a stable sort by depth gives it, for depths of
// every sign and size, many ties, and depths that do not compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "simulation/sim_mesh.hpp"

namespace lq {
namespace {

std::vector<std::uint32_t> stable_order(const std::vector<double>& depth) {
  std::vector<std::uint32_t> order(depth.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return depth[a] < depth[b]; });
  return order;
}

TEST(DepthOrder, IsTheOrderOfAStableSortByDepth) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::vector<double> spread(5000), ties(5000), extremes;
  for (double& d : spread) d = wide(random);
  for (double& d : ties) d = static_cast<double>(random() % 5) - 2;
  for (std::size_t k = 0; k < ties.size(); k += 7) ties[k] = -0.0;
  extremes = {kInf,
              -kInf,
              0.0,
              -0.0,
              1e-310,
              -1e-310,
              std::numeric_limits<double>::max(),
              std::numeric_limits<double>::lowest(),
              3.5,
              -3.5,
              0.0,
              -kInf};
  const std::vector<std::vector<double>> cases = {{}, {2.0}, spread, ties, extremes, std::vector<double>(300, 1.25)};
  for (const std::vector<double>& depth : cases) {
    EXPECT_EQ(depth_order(depth), stable_order(depth)) << depth.size() << " depths";
  }
  // Depths that do not compare leave the order to the comparison sort.
  const std::vector<double> with_nan = {1.0, std::nan(""), 0.5, -2.0};
  EXPECT_EQ(depth_order(with_nan), stable_order(with_nan));
}

}  // namespace
}  // namespace lq
