// Ordering of the graph renderer's layers: barycentre sweeps down and up the layers, a
// bounded number of rounds, each linear in the links (sorting aside), keeping the order
// with the fewest crossings seen. With clusters, every layer is sorted by the keys of its
// items' cluster chains first, so that a cluster's items stay together and sibling clusters
// come in the same order in every layer; cluster keys are fixed for a whole sweep.
#include <algorithm>
#include <numeric>

#include "diagram/graph_internal.hpp"

namespace lq::diagram {
namespace {

// Sweeps, and passes of neighbour swaps after each; fewer for large graphs, whose layers
// gain little from the later rounds.
constexpr int kRounds = 24;
constexpr int kLargeRounds = 6;
constexpr int kSwapPasses = 3;
constexpr std::size_t kLargeItems = 50000;

// Inversions of the link ends in the lower layer, the links sorted by their upper end:
// a Fenwick tree over the lower layer's positions.
std::uint64_t crossings_between(const LayerGrid& grid, const std::vector<std::uint32_t>& pos,
                                const std::vector<std::uint32_t>& upper, std::size_t lower_size,
                                std::vector<std::uint32_t>& tree) {
  tree.assign(lower_size + 1, 0);
  std::uint64_t crossings = 0;
  std::uint64_t seen = 0;
  std::vector<std::uint32_t> ends;
  for (const std::uint32_t item : upper) {
    ends.clear();
    for (std::uint32_t l = grid.down_start[item]; l < grid.down_start[item + 1]; ++l) ends.push_back(pos[grid.down[l]]);
    std::sort(ends.begin(), ends.end());
    // Links from one item do not cross each other; count against the earlier items only.
    for (const std::uint32_t p : ends) {
      std::uint64_t not_greater = 0;
      for (std::size_t i = p + 1; i > 0; i -= i & (~i + 1)) not_greater += tree[i];
      crossings += seen - not_greater;
    }
    for (const std::uint32_t p : ends) {
      for (std::size_t i = p + 1; i <= lower_size; i += i & (~i + 1)) ++tree[i];
      ++seen;
    }
  }
  return crossings;
}

class Orderer {
 public:
  Orderer(LayerGrid& grid, const std::vector<std::uint32_t>& cluster_parent)
      : grid_(grid), parent_(cluster_parent) {}

  void run() {
    const std::size_t items = grid_.items.size();
    pos_.assign(items, 0);
    key_.assign(items, 0);
    clustered_ = std::any_of(grid_.items.begin(), grid_.items.end(),
                             [](const LayerItem& it) { return it.cluster != kNoGraphCluster; });
    if (clustered_) build_chains();
    const bool large = items > kLargeItems;
    rounds_ = large ? kLargeRounds : kRounds;
    swap_passes_ = large ? 1 : kSwapPasses;
    // From the breadth-first order, and (for graphs that are not large) once more from a
    // depth-first order of the items, which keeps subtrees together; the better one stays.
    std::uint64_t best_crossings = search();
    std::vector<std::vector<std::uint32_t>> best = grid_.layers;
    if (!large && best_crossings > 0) {
      depth_first_order();
      const std::uint64_t crossings = search();
      if (crossings < best_crossings) {
        best_crossings = crossings;
        best = grid_.layers;
      }
    }
    // And from the mirror of the best order so far, whose sweeps break ties and meet local
    // orders from the other side.
    if (!large && best_crossings > 0) {
      grid_.layers = best;
      for (auto& layer : grid_.layers) std::reverse(layer.begin(), layer.end());
      const std::uint64_t crossings = search();
      if (crossings < best_crossings) best = grid_.layers;
    }
    grid_.layers = std::move(best);
  }

 private:
  // Sweeps from the present order; leaves the best order seen in the grid and returns its
  // crossings.
  std::uint64_t search() {
    const std::size_t items = grid_.items.size();
    update_positions();
    if (clustered_) {
      // Group the starting order, so that every order kept is grouped.
      for (std::uint32_t i = 0; i < items; ++i) key_[i] = pos_[i];
      update_cluster_keys();
      for (auto& layer : grid_.layers) sort_layer(layer);
      update_positions();
    }
    std::vector<std::vector<std::uint32_t>> best = grid_.layers;
    std::uint64_t best_crossings = count_crossings(grid_);
    for (int round = 0; round < rounds_ && best_crossings > 0; ++round) {
      const bool down = round % 2 == 0;
      if (clustered_) {
        update_barycentres();
        update_cluster_keys();
        // The layer the sweep starts from is regrouped under the new cluster keys too, so
        // that sibling clusters come in one order in every layer.
        std::vector<std::uint32_t>& start = grid_.layers[down ? 0 : grid_.layers.size() - 1];
        for (const std::uint32_t item : start) key_[item] = pos_[item];
        sort_layer(start);
        for (std::uint32_t j = 0; j < start.size(); ++j) pos_[start[j]] = j;
      }
      const std::size_t count = grid_.layers.size();
      for (std::size_t step = 1; step < count; ++step) {
        std::vector<std::uint32_t>& layer = grid_.layers[down ? step : count - 1 - step];
        for (const std::uint32_t item : layer) key_[item] = round % 4 < 2 ? barycentre(item, down) : median(item, down);
        sort_layer(layer);
        for (std::uint32_t j = 0; j < layer.size(); ++j) pos_[layer[j]] = j;
      }
      transpose(round % 2 == 1);
      const std::uint64_t crossings = count_crossings(grid_);
      if (crossings < best_crossings) {
        best_crossings = crossings;
        best = grid_.layers;
      }
    }
    grid_.layers = std::move(best);
    update_positions();
    return best_crossings;
  }

  // Each layer in the order of a depth-first walk down the links, started from every item
  // not yet reached, layer by layer in the present order (explicit stack).
  void depth_first_order() {
    std::vector<double> order(grid_.items.size(), -1);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // item, next link
    double counter = 0;
    for (const auto& layer : grid_.layers) {
      for (const std::uint32_t root : layer) {
        if (order[root] >= 0) continue;
        order[root] = counter++;
        stack.push_back({root, grid_.down_start[root]});
        while (!stack.empty()) {
          auto& [item, next] = stack.back();
          if (next == grid_.down_start[item + 1]) {
            stack.pop_back();
            continue;
          }
          const std::uint32_t child = grid_.down[next++];
          if (order[child] >= 0) continue;
          order[child] = counter++;
          stack.push_back({child, grid_.down_start[child]});
        }
      }
    }
    for (auto& layer : grid_.layers) {
      std::stable_sort(layer.begin(), layer.end(), [&](std::uint32_t a, std::uint32_t b) { return order[a] < order[b]; });
    }
  }

  void update_positions() {
    for (const auto& layer : grid_.layers) {
      for (std::uint32_t j = 0; j < layer.size(); ++j) pos_[layer[j]] = j;
    }
  }

  // Mean position of the item's neighbours above (going down) or below; an item without
  // any keeps its place.
  // Neighbour positions of an item on one side, sorted, into `out`.
  void sorted_ends(std::uint32_t item, bool above, std::vector<std::uint32_t>& out) const {
    const auto& start = above ? grid_.up_start : grid_.down_start;
    const auto& list = above ? grid_.up : grid_.down;
    out.clear();
    for (std::uint32_t l = start[item]; l < start[item + 1]; ++l) out.push_back(pos_[list[l]]);
    std::sort(out.begin(), out.end());
  }

  // Pairs (x in a, y in b) with x > y: the crossings of two neighbouring items' links to
  // one side when the item of `a` comes first. One merge of the sorted lists.
  static std::uint64_t inversions(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::uint64_t count = 0;
    std::size_t j = 0;
    for (const std::uint32_t x : a) {
      while (j < b.size() && b[j] < x) ++j;
      count += j;
    }
    return count;
  }

  // Swaps neighbouring items of a layer (of one cluster) while that lowers the crossings of
  // their links on both sides; a bounded number of passes. With `ties`, a swap that keeps
  // their crossings (other than none) is made too, which moves an order off a plateau that
  // the sweeps alone do not leave; the sweeps keep the best order seen either way.
  void transpose(bool ties) {
    std::vector<std::uint32_t> ua, ub, da, db;
    for (int pass = 0; pass < swap_passes_; ++pass) {
      bool improved = false;
      for (auto& layer : grid_.layers) {
        for (std::size_t j = 0; j + 1 < layer.size(); ++j) {
          const std::uint32_t u = layer[j];
          const std::uint32_t v = layer[j + 1];
          if (grid_.items[u].cluster != grid_.items[v].cluster) continue;
          sorted_ends(u, true, ua);
          sorted_ends(v, true, ub);
          sorted_ends(u, false, da);
          sorted_ends(v, false, db);
          const std::uint64_t keep = inversions(ua, ub) + inversions(da, db);
          const std::uint64_t swap = inversions(ub, ua) + inversions(db, da);
          if (swap < keep || (ties && swap == keep && keep > 0)) {
            std::swap(layer[j], layer[j + 1]);
            pos_[layer[j]] = static_cast<std::uint32_t>(j);
            pos_[layer[j + 1]] = static_cast<std::uint32_t>(j + 1);
            improved = true;
          }
        }
      }
      if (!improved) break;
    }
  }

  // Partners in the item's own layer pull it towards them at their present place.
  double barycentre(std::uint32_t item, bool from_above) const {
    const auto& start = from_above ? grid_.up_start : grid_.down_start;
    const auto& list = from_above ? grid_.up : grid_.down;
    const std::uint32_t links = start[item + 1] - start[item];
    const std::uint32_t flats = grid_.flat_start[item + 1] - grid_.flat_start[item];
    if (links + flats == 0) return pos_[item];
    double sum = 0;
    for (std::uint32_t l = start[item]; l < start[item + 1]; ++l) sum += pos_[list[l]];
    if (links > 0 && flats > 0) {
      // Neighbours of the other layer give the main pull; partners count half.
      double flat_sum = 0;
      for (std::uint32_t l = grid_.flat_start[item]; l < grid_.flat_start[item + 1]; ++l) flat_sum += pos_[grid_.flat[l]];
      return (sum + 0.5 * flat_sum) / (links + 0.5 * flats);
    }
    for (std::uint32_t l = grid_.flat_start[item]; l < grid_.flat_start[item + 1]; ++l) sum += pos_[grid_.flat[l]];
    return sum / (links + flats);
  }

  // The median position of the item's neighbours above (going down) or below (the mean of
  // the two middle ones for an even count); partners in its own layer and items without
  // neighbours on that side take the barycentre.
  double median(std::uint32_t item, bool from_above) {
    const auto& start = from_above ? grid_.up_start : grid_.down_start;
    const std::uint32_t links = start[item + 1] - start[item];
    if (links == 0 || grid_.flat_start[item + 1] != grid_.flat_start[item]) return barycentre(item, from_above);
    sorted_ends(item, from_above, scratch_);
    const std::size_t mid = scratch_.size() / 2;
    return scratch_.size() % 2 == 1 ? scratch_[mid] : (scratch_[mid - 1] + scratch_[mid]) / 2.0;
  }

  // Both sides at once, for the cluster keys.
  void update_barycentres() {
    for (std::uint32_t i = 0; i < grid_.items.size(); ++i) {
      const std::uint32_t links =
          grid_.up_start[i + 1] - grid_.up_start[i] + grid_.down_start[i + 1] - grid_.down_start[i];
      if (links == 0) {
        key_[i] = pos_[i];
        continue;
      }
      double sum = 0;
      for (std::uint32_t l = grid_.up_start[i]; l < grid_.up_start[i + 1]; ++l) sum += pos_[grid_.up[l]];
      for (std::uint32_t l = grid_.down_start[i]; l < grid_.down_start[i + 1]; ++l) sum += pos_[grid_.down[l]];
      key_[i] = sum / links;
    }
  }

  // A cluster's key: the mean key of every item inside it, sub-clusters included.
  void update_cluster_keys() {
    std::vector<double> sum(parent_.size(), 0);
    std::vector<double> count(parent_.size(), 0);
    for (std::uint32_t i = 0; i < grid_.items.size(); ++i) {
      for (std::uint32_t c = grid_.items[i].cluster; c != kNoGraphCluster; c = parent_[c]) {
        sum[c] += key_[i];
        count[c] += 1;
      }
    }
    cluster_key_.assign(parent_.size(), 0);
    for (std::size_t c = 0; c < parent_.size(); ++c) cluster_key_[c] = count[c] ? sum[c] / count[c] : 0;
  }

  // Each item's cluster chain from the outermost cluster in.
  void build_chains() {
    chain_start_.assign(grid_.items.size() + 1, 0);
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = 0; i < grid_.items.size(); ++i) {
      chain.clear();
      for (std::uint32_t c = grid_.items[i].cluster; c != kNoGraphCluster; c = parent_[c]) chain.push_back(c);
      chains_.insert(chains_.end(), chain.rbegin(), chain.rend());
      chain_start_[i + 1] = static_cast<std::uint32_t>(chains_.size());
    }
  }

  // Whether item a goes before item b: at the first level where their chains part, by the
  // key of the cluster (or of the item itself when its chain ends there), then clusters by
  // index before items, items by their present position.
  bool before(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t la = chain_start_[a + 1] - chain_start_[a];
    const std::uint32_t lb = chain_start_[b + 1] - chain_start_[b];
    std::uint32_t level = 0;
    while (level < la && level < lb && chains_[chain_start_[a] + level] == chains_[chain_start_[b] + level]) ++level;
    const bool ca = level < la;
    const bool cb = level < lb;
    const double ka = ca ? cluster_key_[chains_[chain_start_[a] + level]] : key_[a];
    const double kb = cb ? cluster_key_[chains_[chain_start_[b] + level]] : key_[b];
    if (ka != kb) return ka < kb;
    if (ca != cb) return ca;
    if (ca) return chains_[chain_start_[a] + level] < chains_[chain_start_[b] + level];
    return pos_[a] < pos_[b];
  }

  void sort_layer(std::vector<std::uint32_t>& layer) {
    if (clustered_) {
      std::sort(layer.begin(), layer.end(), [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
      return;
    }
    std::sort(layer.begin(), layer.end(), [&](std::uint32_t a, std::uint32_t b) {
      return key_[a] != key_[b] ? key_[a] < key_[b] : pos_[a] < pos_[b];
    });
  }

  LayerGrid& grid_;
  const std::vector<std::uint32_t>& parent_;
  bool clustered_ = false;
  int swap_passes_ = kSwapPasses;
  int rounds_ = kRounds;
  std::vector<std::uint32_t> pos_;
  std::vector<double> key_;
  std::vector<double> cluster_key_;
  std::vector<std::uint32_t> chains_;
  std::vector<std::uint32_t> chain_start_;
  std::vector<std::uint32_t> scratch_;
};

}  // namespace

std::uint64_t count_crossings(const LayerGrid& grid) {
  std::vector<std::uint32_t> pos(grid.items.size(), 0);
  for (const auto& layer : grid.layers) {
    for (std::uint32_t j = 0; j < layer.size(); ++j) pos[layer[j]] = j;
  }
  std::vector<std::uint32_t> tree;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k + 1 < grid.layers.size(); ++k) {
    total += crossings_between(grid, pos, grid.layers[k], grid.layers[k + 1].size(), tree);
  }
  // An edge within a layer that does not join neighbours arcs through the gap before the
  // layer: it crosses the links that come into the items between its ends (and passes each).
  std::vector<std::vector<std::uint64_t>> before(grid.layers.size());
  for (std::size_t k = 0; k < grid.layers.size(); ++k) {
    auto& sums = before[k];
    sums.assign(grid.layers[k].size() + 1, 0);
    for (std::size_t j = 0; j < grid.layers[k].size(); ++j) {
      const std::uint32_t item = grid.layers[k][j];
      sums[j + 1] = sums[j] + 1 + (grid.up_start[item + 1] - grid.up_start[item]);
    }
  }
  for (std::uint32_t i = 0; i + 1 < grid.flat_start.size(); ++i) {
    for (std::uint32_t l = grid.flat_start[i]; l < grid.flat_start[i + 1]; ++l) {
      const std::uint32_t j = grid.flat[l];
      if (j <= i) continue;
      const std::uint32_t lo = std::min(pos[i], pos[j]);
      const std::uint32_t hi = std::max(pos[i], pos[j]);
      const auto& sums = before[grid.layer_of[i]];
      total += sums[hi] - sums[lo + 1];
    }
  }
  return total;
}

void order_layers(LayerGrid& grid, const std::vector<std::uint32_t>& cluster_parent) {
  Orderer(grid, cluster_parent).run();
}

}  // namespace lq::diagram
