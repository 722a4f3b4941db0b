// Layered layout of the graph renderer. Layers come breadth-first from the sources; each
// edge that crosses layers gets a thread item in every layer between its ends (up to a
// bound), so that ordering and placement keep room for it. The items of each layer are
// then ordered to reduce crossings (graph_order.cpp), layers too wide for a readable page
// wrap onto rows, and the items are placed: packed and centred, then drawn towards the
// nodes they link to without changing their order; with clusters, each cluster is packed
// as a column of its own so that its frame holds its nodes and nothing else.
//
// Every step is linear in nodes plus edges (sorting aside) and the outputs follow the
// node and edge lists only, never hash order.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>

#include "base/char_advance.hpp"
#include "base/text_utf8.hpp"
#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"

namespace lq {

ConvertError graph_nodes_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum nodes (" + std::to_string(kMaxGraphNodes) + ")");
}

ConvertError graph_edges_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum edges (" + std::to_string(kMaxGraphEdges) + ")");
}

GraphNode* find_node_by_id(std::vector<GraphNode>& nodes, std::size_t& cursor, std::string_view key) {
  for (; cursor < nodes.size(); ++cursor) {
    if (nodes[cursor].id == key) return &nodes[cursor++];
  }
  return nullptr;
}

namespace diagram {

double label_width(std::string_view text, double font_size) {
  double sum = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    sum += estimate_char_advance(step.valid ? step.scalar : U'\uFFFD');
    i += step.length;
  }
  return sum * font_size;
}

GraphLayout::Point GraphLayout::to_page(double o, double r) const {
  switch (direction) {
    case GraphRankDirection::TopToBottom: return {o + offset_x, r};
    case GraphRankDirection::BottomToTop: return {o + offset_x, r_extent - r};
    case GraphRankDirection::LeftToRight: return {r + offset_x, o};
    case GraphRankDirection::RightToLeft: return {r_extent - r + offset_x, o};
  }
  return {o, r};
}

AxisPoint GraphLayout::from_page(double x, double y) const {
  switch (direction) {
    case GraphRankDirection::TopToBottom: return {x - offset_x, y};
    case GraphRankDirection::BottomToTop: return {x - offset_x, r_extent - y};
    case GraphRankDirection::LeftToRight: return {y, x - offset_x};
    case GraphRankDirection::RightToLeft: return {y, r_extent - (x - offset_x)};
  }
  return {x, y};
}

double GraphLayout::free_o(std::uint32_t band, double o) const {
  const std::vector<std::pair<double, double>>& spans = bands[band].spans;
  if (spans.empty()) return o;
  if (o <= spans.front().first - 10 || o >= spans.back().second + 10) return o;
  // The first span that ends after o; the gaps on both sides of it are the candidates.
  const auto it = std::lower_bound(spans.begin(), spans.end(), o,
                                   [](const std::pair<double, double>& s, double v) { return s.second < v; });
  const std::size_t j = static_cast<std::size_t>(it - spans.begin());
  const auto gap_before = [&](std::size_t k) {
    return k == 0 ? spans.front().first - kBoxGap / 2 : (spans[k - 1].second + spans[k].first) / 2;
  };
  const auto gap_after = [&](std::size_t k) {
    return k + 1 >= spans.size() ? spans.back().second + kBoxGap / 2 : (spans[k].second + spans[k + 1].first) / 2;
  };
  if (j >= spans.size()) return gap_after(spans.size() - 1);
  if (o < spans[j].first) return gap_before(j);
  const double before = gap_before(j);
  const double after = gap_after(j);
  return o - before <= after - o ? before : after;
}

std::size_t label_line_count(std::string_view label) {
  return 1 + static_cast<std::size_t>(std::count(label.begin(), label.end(), '\n'));
}

double widest_label_line(std::string_view label, double font_size) {
  double widest = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = label.find('\n', start);
    widest = std::max(widest,
                      label_width(label.substr(start, end == std::string_view::npos ? end : end - start), font_size));
    if (end == std::string_view::npos) return widest;
    start = end + 1;
  }
}

double class_box_height(const GraphNode& node) {
  if (node.compartments.empty()) return 0;
  double height = kClassNameRow + (node.stereotype.empty() ? 0 : kClassLine);
  for (const std::vector<std::string>& lines : node.compartments) {
    height += 2 * kClassPadding + kClassLine * std::max<double>(0.5, static_cast<double>(lines.size()));
  }
  return std::ceil(height);
}

namespace {

// The size of a node's box on the page: 130 x 46 (or the least size the reader gives), or
// wider when the label needs it (the inner width of a diamond or an ellipse at the label's
// height is less than the box's).
// Left to right, a circle that holds its label is as wide as it is, so that edges meet it.
std::pair<double, double> node_size(const GraphNode& node, bool sideways, std::pair<double, double> least) {
  const auto [least_width, least_height] = least;
  if (!node.fields.empty()) {
    // Fields: as large as they need (wider in a diamond or an ellipse), or the size asked.
    auto [width, height] = record_size(node);
    if (node.shape == GraphNodeShape::Diamond) width *= 1.4;
    if (node.shape == GraphNodeShape::Circle) width *= 1.1;
    if (node.fixed_size) width = height = 0;
    return {std::ceil(std::max(node.min_width.value_or(least_width), width)),
            std::ceil(std::max(node.min_height.value_or(least_height), height))};
  }
  const std::size_t lines = label_line_count(node.label);
  const double text = lines > 1 ? widest_label_line(node.label, kNodeFontSize) : label_width(node.label, kNodeFontSize);
  if ((node.min_width || node.min_height) && node.compartments.empty()) {
    // A size the reader asked for, grown to hold the label with snug margins.
    double width = 0, height = 0;
    if (!node.label.empty() && !node.fixed_size) {
      const double across = node.shape == GraphNodeShape::Diamond  ? 1.4
                            : node.shape == GraphNodeShape::Circle ? 1.1
                                                                   : 1.0;
      width = across * text + 2 * kSnugPaddingX;
      height = static_cast<double>(lines) * kNodeLineHeight + 2 * kSnugPaddingY;
    }
    return {std::ceil(std::max(node.min_width.value_or(least_width), width)),
            std::ceil(std::max(node.min_height.value_or(least_height), height))};
  }
  if (lines > 1 && node.compartments.empty()) {
    // A label of several lines: as tall as its lines need, as wide as its widest.
    double width = text + 2 * kLabelPadding;
    if (node.shape == GraphNodeShape::Diamond) width = 1.4 * text + 2 * kLabelPadding;
    if (node.shape == GraphNodeShape::Circle) width = 1.1 * text + 2 * kLabelPadding;
    const double height = static_cast<double>(lines) * kNodeLineHeight + 2 * kLabelPadding;
    return {std::max(least_width, std::ceil(width)), std::max(least_height, std::ceil(height))};
  }
  if (sideways && node.shape == GraphNodeShape::Circle && text + 8 <= least_height) return {least_height, least_height};
  double width = text + 2 * kLabelPadding;
  if (node.shape == GraphNodeShape::Diamond) width = 1.4 * text + 2 * kLabelPadding;
  if (node.shape == GraphNodeShape::Circle) width = 1.1 * text + 2 * kLabelPadding;
  if (!node.compartments.empty()) {
    // A class box is as wide as its widest member and as tall as its compartments.
    if (!node.stereotype.empty()) {
      width = std::max(width, label_width("\u00AB" + node.stereotype + "\u00BB", kMemberFontSize) + 2 * kLabelPadding);
    }
    for (const std::vector<std::string>& lines : node.compartments) {
      for (const std::string& line : lines)
        width = std::max(width, label_width(line, kMemberFontSize) + 2 * kLabelPadding);
    }
    return {std::max(least_width, std::ceil(width)), std::max(least_height, class_box_height(node))};
  }
  return {std::max(least_width, std::ceil(width)), least_height};
}

// Pool-adjacent-violators: positions as close to `want` as possible (least squares with the
// weights) that keep item i + 1 at least sep[i] after item i. Linear in the items.
void place_in_order(std::vector<double>& x, const std::vector<double>& want, const std::vector<double>& weight,
                    const std::vector<double>& sep) {
  const std::size_t n = want.size();
  struct Block {
    double w;
    double wt;
    std::size_t count;
  };
  std::vector<Block> blocks;
  blocks.reserve(n);
  double offset = 0;
  std::vector<double> offsets(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) offset += sep[i - 1];
    offsets[i] = offset;
    Block b{weight[i], weight[i] * (want[i] - offset), 1};
    while (!blocks.empty() && blocks.back().wt / blocks.back().w >= b.wt / b.w) {
      b.w += blocks.back().w;
      b.wt += blocks.back().wt;
      b.count += blocks.back().count;
      blocks.pop_back();
    }
    blocks.push_back(b);
  }
  std::size_t i = 0;
  for (const Block& b : blocks) {
    const double y = b.wt / b.w;
    for (std::size_t k = 0; k < b.count; ++k, ++i) x[i] = y + offsets[i];
  }
}

// Rounds of the rank groups' settling: each round moves a group to the lowest layer of
// its nodes and pushes their successors below it; groups chained through one another settle
// in as many rounds as the chain is long.
constexpr std::size_t kRankGroupPasses = 64;

class Layouter {
 public:
  explicit Layouter(const Graph& graph) : graph_(graph) { choose_gaps(); }

  GraphLayout run() {
    layout_.direction = graph_.rank_direction;
    index_nodes();
    build_layers();
    read_clusters();
    build_grid();
    order_layers(grid_, cluster_parent_);
    choose_rows();
    place_order_axis();
    place_rank_axis();
    finish();
    return std::move(layout_);
  }

 private:
  bool sideways() const {
    return graph_.rank_direction == GraphRankDirection::LeftToRight ||
           graph_.rank_direction == GraphRankDirection::RightToLeft;
  }

  // Each node maps to the first node of its id, so that a graph that repeats an id still
  // lays out every distinct id once. Then edge ends and successor lists in edge order.
  void index_nodes() {
    const std::size_t n = graph_.nodes.size();
    std::unordered_map<std::string_view, std::uint32_t> index;
    index.reserve(n);
    layout_.canonical.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto [it, fresh] = index.try_emplace(graph_.nodes[i].id, static_cast<std::uint32_t>(i));
      layout_.canonical[i] = it->second;
      if (fresh) ++distinct_;
    }
    layout_.edge_ends.assign(graph_.edges.size(), {kNoNode, kNoNode});
    in_degree_.assign(n, 0);
    out_start_.assign(n + 1, 0);
    for (std::size_t e = 0; e < graph_.edges.size(); ++e) {
      const auto from = index.find(graph_.edges[e].from);
      const auto to = index.find(graph_.edges[e].to);
      if (from == index.end() || to == index.end()) continue;
      layout_.edge_ends[e] = {from->second, to->second};
      ++in_degree_[to->second];
      ++out_start_[from->second + 1];
    }
    for (std::size_t i = 0; i < n; ++i) out_start_[i + 1] += out_start_[i];
    successors_.resize(out_start_[n]);
    std::vector<std::uint32_t> fill(out_start_.begin(), out_start_.end() - 1);
    for (const auto& [from, to] : layout_.edge_ends) {
      if (from != kNoNode) successors_[fill[from]++] = to;
    }
  }

  // Layers by rank. The edges that close a cycle are set aside: those a depth-first walk
  // meets going back to a node on its path, walking from the sources in node order (from
  // the first node when every node is on a cycle), then from every node not yet reached.
  // On the other edges each node ranks one below its lowest predecessor (longest path from
  // the sources); then, from the last node back, a node with more edges out than in moves
  // down to just above its nearest successor, which shortens more edges than it lengthens.
  // Every edge left runs downwards; the layers list their nodes in the order the ranking
  // reached them.
  void build_layers() {
    const std::size_t n = graph_.nodes.size();
    layers_.assign(1, {});
    layer_of_.assign(n, 0);
    if (distinct_ == 0) return;
    const auto canonical = [&](std::size_t i) { return layout_.canonical[i] == i; };
    std::vector<char> state(n, 0);  // 0 not reached, 1 on the walk's path, 2 done
    std::vector<char> back(successors_.size(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> path;  // node, next successor slot
    const auto walk = [&](std::uint32_t root) {
      if (state[root] != 0) return;
      state[root] = 1;
      path.emplace_back(root, out_start_[root]);
      while (!path.empty()) {
        const std::uint32_t v = path.back().first;
        const std::uint32_t slot = path.back().second;
        if (slot == out_start_[v + 1]) {
          state[v] = 2;
          path.pop_back();
          continue;
        }
        ++path.back().second;
        const std::uint32_t w = successors_[slot];
        if (state[w] == 1) {
          back[slot] = 1;
        } else if (state[w] == 0) {
          state[w] = 1;
          path.emplace_back(w, out_start_[w]);
        }
      }
    };
    bool any_source = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (canonical(i) && in_degree_[i] == 0) {
        any_source = true;
        walk(static_cast<std::uint32_t>(i));
      }
    }
    if (!any_source) walk(layout_.canonical[0]);
    for (std::size_t i = 0; i < n; ++i) {
      if (canonical(i)) walk(static_cast<std::uint32_t>(i));
    }
    // Longest path over the edges kept, in the order nodes become free.
    std::vector<std::uint32_t> ins(n, 0), outs(n, 0);
    for (std::uint32_t v = 0; v < n; ++v) {
      for (std::uint32_t slot = out_start_[v]; slot < out_start_[v + 1]; ++slot) {
        if (back[slot] != 0) continue;
        ++ins[successors_[slot]];
        ++outs[v];
      }
    }
    std::vector<std::uint32_t> rank(n, 0), waiting(ins), order;
    order.reserve(distinct_);
    for (std::size_t i = 0; i < n; ++i) {
      if (canonical(i) && waiting[i] == 0) order.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t at = 0; at < order.size(); ++at) {
      const std::uint32_t v = order[at];
      for (std::uint32_t slot = out_start_[v]; slot < out_start_[v + 1]; ++slot) {
        if (back[slot] != 0) continue;
        const std::uint32_t w = successors_[slot];
        rank[w] = std::max(rank[w], rank[v] + 1);
        if (--waiting[w] == 0) order.push_back(w);
      }
    }
    for (std::size_t at = order.size(); at-- > 0;) {
      const std::uint32_t v = order[at];
      if (outs[v] <= ins[v]) continue;
      std::uint32_t nearest = std::numeric_limits<std::uint32_t>::max();
      for (std::uint32_t slot = out_start_[v]; slot < out_start_[v + 1]; ++slot) {
        if (back[slot] == 0) nearest = std::min(nearest, rank[successors_[slot]]);
      }
      if (nearest != std::numeric_limits<std::uint32_t>::max() && nearest > rank[v] + 1) rank[v] = nearest - 1;
    }
    shorten_edges(rank, back, order);
    if (!graph_.rank_groups.empty()) apply_rank_groups(rank, back, order);
    std::uint32_t deepest = 0;
    for (const std::uint32_t v : order) deepest = std::max(deepest, rank[v]);
    layers_.assign(deepest + 1, {});
    for (const std::uint32_t v : order) {
      layer_of_[v] = rank[v];
      layers_[rank[v]].push_back(v);
    }
  }

  // The groups' own layers (DOT subgraph `rank`). A "same" group takes the lowest layer of
  // its nodes, and every node below one of its nodes moves down to keep its edges running
  // downwards, until the groups settle (bounded: a group whose nodes an edge path joins can
  // never share a layer, and is left as it stands then). "min" and "source" groups go to
  // the first layer, the other nodes one down for a "source"; "max" and "sink" to the
  // last, beyond the other nodes for a "sink".
  void apply_rank_groups(std::vector<std::uint32_t>& rank, const std::vector<char>& back,
                         const std::vector<std::uint32_t>& order) const {
    const std::size_t groups = graph_.rank_groups.size();
    const auto group_of = [&](std::uint32_t v) {
      const std::uint32_t g = graph_.nodes[v].rank_group;
      return g < groups ? g : kNoGraphRankGroup;
    };
    std::vector<std::uint32_t> level(groups);
    for (std::size_t pass = 0; pass < kRankGroupPasses; ++pass) {
      std::fill(level.begin(), level.end(), 0);
      for (const std::uint32_t v : order) {
        if (const std::uint32_t g = group_of(v); g != kNoGraphRankGroup) level[g] = std::max(level[g], rank[v]);
      }
      bool changed = false;
      for (const std::uint32_t v : order) {
        const std::uint32_t g = group_of(v);
        if (g != kNoGraphRankGroup && graph_.rank_groups[g] == GraphRankKind::Same && rank[v] != level[g]) {
          rank[v] = level[g];
          changed = true;
        }
      }
      if (!changed) break;
      // Order lists every node after its predecessors on the kept edges: one pass pushes
      // each successor below its predecessors again.
      for (const std::uint32_t v : order) {
        for (std::uint32_t slot = out_start_[v]; slot < out_start_[v + 1]; ++slot) {
          const std::uint32_t w = successors_[slot];
          const bool flat = group_of(v) != kNoGraphRankGroup && group_of(v) == group_of(w);
          if (back[slot] == 0 && !flat && rank[w] <= rank[v]) rank[w] = rank[v] + 1;
        }
      }
    }
    const auto kind_of = [&](std::uint32_t v) {
      const std::uint32_t g = group_of(v);
      return g == kNoGraphRankGroup ? GraphRankKind::Same : graph_.rank_groups[g];
    };
    const auto in_kinds = [&](std::uint32_t v, GraphRankKind a, GraphRankKind b) {
      return group_of(v) != kNoGraphRankGroup && (kind_of(v) == a || kind_of(v) == b);
    };
    bool sources = false;
    bool sinks = false;
    for (const std::uint32_t v : order) {
      if (in_kinds(v, GraphRankKind::Min, GraphRankKind::Source)) rank[v] = 0;
      sources = sources || (group_of(v) != kNoGraphRankGroup && kind_of(v) == GraphRankKind::Source);
      sinks = sinks || (group_of(v) != kNoGraphRankGroup && kind_of(v) == GraphRankKind::Sink);
    }
    if (sources) {
      for (const std::uint32_t v : order) {
        if (!in_kinds(v, GraphRankKind::Min, GraphRankKind::Source)) ++rank[v];
      }
    }
    std::uint32_t deepest = 0;
    for (const std::uint32_t v : order) {
      if (!in_kinds(v, GraphRankKind::Max, GraphRankKind::Sink)) deepest = std::max(deepest, rank[v]);
    }
    for (const std::uint32_t v : order) {
      if (in_kinds(v, GraphRankKind::Max, GraphRankKind::Sink)) rank[v] = deepest + (sinks ? 1 : 0);
    }
    // Layers left empty by the moves close up.
    std::vector<std::uint32_t> used(deepest + 2, 0);
    for (const std::uint32_t v : order) used[rank[v]] = 1;
    std::vector<std::uint32_t> packed(used.size(), 0);
    for (std::size_t k = 1; k < used.size(); ++k) packed[k] = packed[k - 1] + used[k - 1];
    for (const std::uint32_t v : order) rank[v] = packed[rank[v]];
  }

  // Moves nodes down while that shortens the edges in all: a node moved one layer down
  // lengthens its edges in and shortens its edges out, and pushes down with it every
  // successor it would otherwise meet in its layer. A move is kept when the total length of
  // the edges falls, and passes over the nodes repeat until none is kept. Every edge that
  // spans more than one layer is drawn through a point in each layer it crosses, so fewer
  // of those give fewer crossings. The work is bounded: past a fixed count of nodes pushed
  // (a few tenths of a second), the ranks reached so far stay.
  void shorten_edges(std::vector<std::uint32_t>& rank, const std::vector<char>& back,
                     const std::vector<std::uint32_t>& order) const {
    const std::size_t n = graph_.nodes.size();
    std::vector<std::uint32_t> child_start(n + 1, 0), ins(n, 0);
    for (std::uint32_t v = 0; v < n; ++v) {
      child_start[v + 1] = child_start[v];
      for (std::uint32_t slot = out_start_[v]; slot < out_start_[v + 1]; ++slot) {
        if (back[slot] != 0) continue;
        ++child_start[v + 1];
        ++ins[successors_[slot]];
      }
    }
    std::vector<std::uint32_t> children;
    children.reserve(child_start[n]);
    for (std::uint32_t v = 0; v < n; ++v) {
      for (std::uint32_t slot = out_start_[v]; slot < out_start_[v + 1]; ++slot) {
        if (back[slot] == 0) children.push_back(successors_[slot]);
      }
    }
    // Each move visits the nodes it pushes; the budget counts those visits. A graph of a
    // thousand nodes settles in under a million of them.
    std::uint64_t budget =
        std::min<std::uint64_t>(4000000 + 100 * static_cast<std::uint64_t>(order.size() + children.size()), 60000000);
    std::vector<std::uint32_t> moved;  // nodes pushed by the present move, to undo it
    std::vector<std::uint32_t> stack;
    for (bool improved = true; improved && budget > 0;) {
      improved = false;
      for (const std::uint32_t start : order) {
        if (child_start[start + 1] == child_start[start] || budget == 0) continue;
        // Push `start` one layer down, and with it every successor it meets.
        std::int64_t change = 0;
        moved.clear();
        stack.assign(1, start);
        ++rank[start];
        while (!stack.empty() && budget > 0) {
          const std::uint32_t v = stack.back();
          stack.pop_back();
          moved.push_back(v);
          --budget;
          change += static_cast<std::int64_t>(ins[v]) - (child_start[v + 1] - child_start[v]);
          for (std::uint32_t c = child_start[v]; c < child_start[v + 1]; ++c) {
            const std::uint32_t w = children[c];
            if (rank[w] == rank[v]) {
              ++rank[w];
              stack.push_back(w);
            }
          }
        }
        if (stack.empty() && change < 0) {
          improved = true;
          continue;
        }
        for (const std::uint32_t v : moved) --rank[v];
        for (const std::uint32_t v : stack) --rank[v];
      }
    }
  }

  // The cluster of each node as drawn: clusters deeper than the bound count as their
  // ancestor at the bound; a cluster whose parent does not come before it is a root.
  void read_clusters() {
    const std::size_t count = graph_.clusters.size();
    cluster_depth_.assign(count, 1);
    effective_.resize(count);
    for (std::uint32_t c = 0; c < count; ++c) {
      const std::uint32_t parent = graph_.clusters[c].parent;
      if (parent < c) {
        cluster_depth_[c] = std::min(cluster_depth_[parent] + 1, kMaxClusterDepth + 1);
        effective_[c] = cluster_depth_[c] > kMaxClusterDepth ? effective_[parent] : c;
      } else {
        effective_[c] = c;
      }
    }
    cluster_parent_.resize(count);
    for (std::uint32_t c = 0; c < count; ++c) cluster_parent_[c] = parent_of(c);
    node_cluster_.assign(graph_.nodes.size(), kNoGraphCluster);
    for (std::size_t i = 0; i < graph_.nodes.size(); ++i) {
      const std::uint32_t c = graph_.nodes[i].cluster;
      if (c < count && layout_.canonical[i] == i) {
        node_cluster_[i] = effective_[c];
        has_clusters_ = true;
      }
    }
  }

  std::uint32_t parent_of(std::uint32_t c) const {
    const std::uint32_t p = graph_.clusters[c].parent;
    return p < c ? effective_[p] : kNoGraphCluster;
  }

  std::uint32_t common_cluster(std::uint32_t a, std::uint32_t b) const {
    if (a == kNoGraphCluster || b == kNoGraphCluster) return kNoGraphCluster;
    while (a != b) {
      if (cluster_depth_[a] >= cluster_depth_[b]) {
        a = parent_of(a);
        if (a == kNoGraphCluster) return a;
      } else {
        b = parent_of(b);
        if (b == kNoGraphCluster) return b;
      }
    }
    return a;
  }

  std::uint32_t add_item(std::uint32_t layer, const LayerItem& item) {
    const auto id = static_cast<std::uint32_t>(grid_.items.size());
    grid_.items.push_back(item);
    grid_.layer_of.push_back(layer);
    grid_.layers[layer].push_back(id);
    return id;
  }

  // Items: the nodes of each layer, a thread per layer crossed by each visible edge (up to
  // the bound), and, with clusters, a filler in each layer of a cluster's span where it has
  // no item. Links join the items of each edge between neighbouring layers.
  void build_grid() {
    const std::size_t n = graph_.nodes.size();
    grid_.layers.assign(layers_.size(), {});
    item_of_node_.assign(n, kNoNode);
    sizes_.assign(n, {0, 0});
    for (std::uint32_t k = 0; k < layers_.size(); ++k) {
      for (const std::uint32_t c : layers_[k]) {
        sizes_[c] =
            node_size(graph_.nodes[c], sideways(), graph_.least_node_size.value_or(std::pair(kBoxWidth, kBoxHeight)));
        const double extent = sideways() ? sizes_[c].second : sizes_[c].first;
        item_of_node_[c] = add_item(k, {c, kNoNode, node_cluster_[c], extent});
      }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> flats;
    thread_start_.assign(graph_.edges.size() + 1, 0);
    const std::size_t budget = kThreadBudgetFactor * (n + graph_.edges.size()) + 4096;
    for (std::uint32_t e = 0; e < graph_.edges.size(); ++e) {
      thread_start_[e] = static_cast<std::uint32_t>(threads_.size());
      const auto [from, to] = layout_.edge_ends[e];
      if (from == kNoNode || from == to) continue;
      const std::uint32_t kf = layer_of_[from];
      const std::uint32_t kt = layer_of_[to];
      if (kf == kt) {
        flats.push_back({item_of_node_[from], item_of_node_[to]});
        continue;
      }
      const bool down = kt > kf;
      const std::uint32_t lo = down ? kf : kt;
      const std::uint32_t hi = down ? kt : kf;
      const std::uint32_t top = down ? from : to;
      const std::uint32_t bottom = down ? to : from;
      const std::uint32_t crossed = hi - lo - 1;
      if (graph_.edges[e].invisible || crossed > kMaxThreadedLayers || threads_.size() + crossed > budget) {
        if (hi == lo + 1) links.push_back({item_of_node_[top], item_of_node_[bottom]});
        continue;
      }
      const std::uint32_t cluster = common_cluster(node_cluster_[from], node_cluster_[to]);
      std::uint32_t previous = item_of_node_[top];
      for (std::uint32_t k = lo + 1; k < hi; ++k) {
        const std::uint32_t item = add_item(k, {kNoNode, e, cluster, 0});
        threads_.push_back(item);
        links.push_back({previous, item});
        previous = item;
      }
      links.push_back({previous, item_of_node_[bottom]});
    }
    thread_start_[graph_.edges.size()] = static_cast<std::uint32_t>(threads_.size());
    if (has_clusters_) add_fillers();
    // Links as neighbour lists of both ends.
    const std::size_t items = grid_.items.size();
    grid_.up_start.assign(items + 1, 0);
    grid_.down_start.assign(items + 1, 0);
    for (const auto& [a, b] : links) {
      ++grid_.down_start[a + 1];
      ++grid_.up_start[b + 1];
    }
    for (std::size_t i = 0; i < items; ++i) {
      grid_.down_start[i + 1] += grid_.down_start[i];
      grid_.up_start[i + 1] += grid_.up_start[i];
    }
    grid_.down.resize(links.size());
    grid_.up.resize(links.size());
    std::vector<std::uint32_t> down_fill(grid_.down_start.begin(), grid_.down_start.end() - 1);
    std::vector<std::uint32_t> up_fill(grid_.up_start.begin(), grid_.up_start.end() - 1);
    for (const auto& [a, b] : links) {
      grid_.down[down_fill[a]++] = b;
      grid_.up[up_fill[b]++] = a;
    }
    grid_.flat_start.assign(items + 1, 0);
    for (const auto& [a, b] : flats) {
      ++grid_.flat_start[a + 1];
      ++grid_.flat_start[b + 1];
    }
    for (std::size_t i = 0; i < items; ++i) grid_.flat_start[i + 1] += grid_.flat_start[i];
    grid_.flat.resize(2 * flats.size());
    std::vector<std::uint32_t> flat_fill(grid_.flat_start.begin(), grid_.flat_start.end() - 1);
    for (const auto& [a, b] : flats) {
      grid_.flat[flat_fill[a]++] = b;
      grid_.flat[flat_fill[b]++] = a;
    }
  }

  // The layers each cluster (with its sub-clusters) has items in; a filler goes into each
  // layer of its span that has none, so that the cluster's column is open from its first
  // layer to its last.
  void add_fillers() {
    const std::size_t count = graph_.clusters.size();
    std::vector<std::vector<std::uint32_t>> present(count);
    for (std::uint32_t i = 0; i < grid_.items.size(); ++i) {
      for (std::uint32_t c = grid_.items[i].cluster; c != kNoGraphCluster; c = parent_of(c)) {
        std::vector<std::uint32_t>& layers = present[c];
        if (layers.empty() || layers.back() != grid_.layer_of[i]) layers.push_back(grid_.layer_of[i]);
      }
    }
    cluster_span_.assign(count, {kNoNode, 0});
    // Fillers are bounded like threads: clusters whose columns would need more are drawn
    // without frames (their nodes are laid out as if they had no cluster).
    std::size_t fillers = 0;
    for (std::uint32_t c = 0; c < count; ++c) {
      std::vector<std::uint32_t>& layers = present[c];
      if (layers.empty()) continue;
      std::sort(layers.begin(), layers.end());
      layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
      fillers += layers.back() - layers.front() + 1 - layers.size();
    }
    if (fillers > kThreadBudgetFactor * (graph_.nodes.size() + graph_.edges.size()) + 4096) {
      has_clusters_ = false;
      for (LayerItem& item : grid_.items) item.cluster = kNoGraphCluster;
      std::fill(node_cluster_.begin(), node_cluster_.end(), kNoGraphCluster);
      return;
    }
    for (std::uint32_t c = 0; c < count; ++c) {
      std::vector<std::uint32_t>& layers = present[c];
      if (layers.empty()) continue;
      cluster_span_[c] = {layers.front(), layers.back()};
      for (std::size_t j = 1; j < layers.size(); ++j) {
        for (std::uint32_t k = layers[j - 1] + 1; k < layers[j]; ++k) add_item(k, {kNoNode, kNoNode, c, 0});
      }
    }
  }

  // Rows: a layer wider than a readable page would allow is cut into rows of about the
  // width at which the whole drawing comes out a little wider than high. Not for graphs
  // with clusters, whose frames need their columns whole.
  // The distance between the centres of two neighbouring items of a row.
  // The gaps of a graph whose reader asked for any (the other one as the fixed look's),
  // kept wide enough for the edge labels: a label sits in the gap between two layers beside
  // its edge, so a layer gap holds the longest label along the rank axis and a node gap
  // one label line across. Without a request the fixed look's gaps hold.
  void choose_gaps() {
    if (!graph_.node_gap && !graph_.layer_gap) return;
    double along = 0, across = 0;
    for (const GraphEdge& edge : graph_.edges) {
      if (!edge.label || edge.label->empty() || edge.invisible) continue;
      const double line = kEdgeFontSize + 5;
      const double width = label_width(*edge.label, kEdgeFontSize) + 8;
      along = std::max(along, sideways() ? width : line);
      across = std::max(across, line);
    }
    node_gap_ = std::max(graph_.node_gap.value_or(kBoxGap), across);
    layer_gap_ = std::max(graph_.layer_gap.value_or(kLayerGap), along);
  }

  double node_gap() const { return node_gap_; }

  double separation(std::uint32_t a, std::uint32_t b) const {
    const LayerItem& x = grid_.items[a];
    const LayerItem& y = grid_.items[b];
    const double gap = x.node != kNoNode && y.node != kNoNode ? node_gap() : kThreadGap;
    return (x.extent + y.extent) / 2 + gap;
  }

  // The rule measures the drawing's depth with a fixed gap between layers, wider than the
  // drawn one, so that long layers are cut only where the page would be far wider than deep.
  static constexpr double kWrapLayerGap = 60;

  void choose_rows() {
    double widest = 0;
    double area = 0;
    const double thickness = sideways() ? kBoxWidth : kBoxHeight;
    for (const auto& layer : grid_.layers) {
      double width = layer.empty() ? 0 : (grid_.items[layer.front()].extent + grid_.items[layer.back()].extent) / 2;
      for (std::size_t j = 1; j < layer.size(); ++j) width += separation(layer[j - 1], layer[j]);
      widest = std::max(widest, width);
      area += width * (thickness + kWrapLayerGap);
    }
    const double depth = static_cast<double>(grid_.layers.size()) * (thickness + kWrapLayerGap);
    constexpr double kMinRowWidth = 6000;
    constexpr double kAspect = 2;
    wrapped_ = false;
    if (!has_clusters_ && widest > kMinRowWidth && widest > 2 * kAspect * depth) {
      wrapped_ = true;
      row_width_ = std::max(kMinRowWidth, std::sqrt(area * kAspect));
      layout_.max_crossed = kMaxThreadedRows;
    }
    for (std::uint32_t k = 0; k < grid_.layers.size(); ++k) {
      const auto& layer = grid_.layers[k];
      rows_.emplace_back();
      double width = 0;
      for (std::size_t j = 0; j < layer.size(); ++j) {
        const double step = j == 0 ? 0 : separation(layer[j - 1], layer[j]);
        if (wrapped_ && !rows_.back().empty() && width + step > row_width_) {
          rows_.emplace_back();
          width = 0;
        } else {
          width += step;
        }
        rows_.back().push_back(layer[j]);
      }
    }
    item_o_.assign(grid_.items.size(), 0);
  }

  // Packs a row from 0 and centres it on 0.
  void pack_centred(const std::vector<std::uint32_t>& row) {
    if (row.empty()) return;
    double x = 0;
    item_o_[row[0]] = 0;
    for (std::size_t j = 1; j < row.size(); ++j) {
      x += separation(row[j - 1], row[j]);
      item_o_[row[j]] = x;
    }
    const double shift = x / 2;
    for (const std::uint32_t i : row) item_o_[i] -= shift;
  }

  void place_order_axis() {
    if (has_clusters_) {
      place_clusters();
      return;
    }
    for (const auto& row : rows_) pack_centred(row);
    if (wrapped_) return;
    // Sweeps that draw each item towards the mean of its neighbours in the layer above
    // (going down) or below (going up), keeping order and gaps.
    std::vector<double> want, weight, sep, x;
    constexpr int kRounds = 4;
    for (int round = 0; round < 2 * kRounds; ++round) {
      const bool down = round % 2 == 0;
      const std::size_t count = rows_.size();
      for (std::size_t step = 1; step < count; ++step) {
        const std::vector<std::uint32_t>& row = rows_[down ? step : count - 1 - step];
        want.assign(row.size(), 0);
        weight.assign(row.size(), 1);
        sep.assign(row.size(), 0);
        x.assign(row.size(), 0);
        for (std::size_t j = 0; j < row.size(); ++j) {
          const std::uint32_t item = row[j];
          const auto& start = down ? grid_.up_start : grid_.down_start;
          const auto& list = down ? grid_.up : grid_.down;
          double sum = 0;
          const std::uint32_t links = start[item + 1] - start[item];
          for (std::uint32_t l = start[item]; l < start[item + 1]; ++l) sum += item_o_[list[l]];
          want[j] = links ? sum / links : item_o_[item];
          if (grid_.items[item].node == kNoNode) weight[j] = 2;
          if (links == 0) weight[j] = 0.5;
          if (j + 1 < row.size()) sep[j] = separation(item, row[j + 1]);
        }
        place_in_order(x, want, weight, sep);
        for (std::size_t j = 0; j < row.size(); ++j) item_o_[row[j]] = x[j];
      }
    }
  }

  // ---- Clusters: each container (the root and every cluster) packs its entries, nodes
  // and child clusters, per layer; a child cluster is one column over all its layers, placed
  // by the longest path over the entries' left-to-right order in each layer.
  struct Entry {
    bool cluster;
    std::uint32_t id;  // cluster index or item index
  };

  double cluster_pad_lo() const { return kClusterPadding + (sideways() ? kClusterLabelRoom : 0); }

  void place_clusters() {
    const std::size_t count = graph_.clusters.size();
    const std::uint32_t root = static_cast<std::uint32_t>(count);
    // Entry sequences per container and layer.
    std::vector<std::vector<std::pair<std::uint32_t, std::vector<Entry>>>> seqs(count + 1);
    std::vector<std::uint32_t> chain;
    for (std::uint32_t k = 0; k < grid_.layers.size(); ++k) {
      for (const std::uint32_t item : grid_.layers[k]) {
        chain.clear();
        for (std::uint32_t c = grid_.items[item].cluster; c != kNoGraphCluster; c = parent_of(c)) chain.push_back(c);
        std::reverse(chain.begin(), chain.end());
        for (std::size_t level = 0; level <= chain.size(); ++level) {
          const std::uint32_t container = level == 0 ? root : chain[level - 1];
          const Entry entry = level < chain.size() ? Entry{true, chain[level]} : Entry{false, item};
          auto& list = seqs[container];
          if (list.empty() || list.back().first != k) list.push_back({k, {}});
          auto& row = list.back().second;
          if (!row.empty() && row.back().cluster && entry.cluster && row.back().id == entry.id) continue;
          row.push_back(entry);
        }
      }
    }
    cluster_x_.assign(count, 0);
    cluster_w_.assign(count, 0);
    shifted_.assign(count, 0);
    placed_.assign(count, 0);
    // Children before parents (clusters come after their parents in the list), the root last.
    for (std::uint32_t step = 0; step <= count; ++step) {
      const std::uint32_t c = step == count ? root : static_cast<std::uint32_t>(count - 1 - step);
      if (c != root && cluster_span_[c].first == kNoNode) continue;
      const double lo = c == root ? 0 : cluster_pad_lo();
      double width = pack_container(seqs[c], lo);
      if (c != root) {
        width += kClusterPadding;
        const double label =
            sideways() ? 0 : label_width(graph_.clusters[c].label, kEdgeFontSize + 1) + 2 * kClusterPadding;
        if (label > width) {
          shift_container(seqs[c], (label - width) / 2);
          width = label;
        }
        cluster_w_[c] = width;
      }
    }
    // Absolute positions, parents first.
    resolve_container(seqs, root, 0);
    for (std::uint32_t c = 0; c < count; ++c) {
      if (cluster_span_[c].first != kNoNode) resolve_container(seqs, c, cluster_x_[c]);
    }
    // Centre the whole on 0 like the rows of a graph without clusters.
    auto [left, right, any] = items_span();
    for (std::uint32_t c = 0; c < count; ++c) {
      if (cluster_span_[c].first == kNoNode) continue;
      left = std::min(left, cluster_x_[c]);
      right = std::max(right, cluster_x_[c] + cluster_w_[c]);
    }
    const double shift = -(left + right) / 2;
    for (double& x : item_o_) x += shift;
    for (double& x : cluster_x_) x += shift;
  }

  // The order-axis span of all items: (left end, right end, whether there is any item).
  std::tuple<double, double, bool> items_span() const {
    double low = 0, high = 0;
    bool any = false;
    for (std::uint32_t i = 0; i < grid_.items.size(); ++i) {
      const double half = grid_.items[i].extent / 2;
      low = any ? std::min(low, item_o_[i] - half) : item_o_[i] - half;
      high = any ? std::max(high, item_o_[i] + half) : item_o_[i] + half;
      any = true;
    }
    return {low, high, any};
  }

  double entry_width(const Entry& e) const { return e.cluster ? cluster_w_[e.id] : grid_.items[e.id].extent; }

  double entry_gap(const Entry& a, const Entry& b) const {
    if (a.cluster || b.cluster) return kBoxGap / 2 + 4;
    const LayerItem& x = grid_.items[a.id];
    const LayerItem& y = grid_.items[b.id];
    return x.node != kNoNode && y.node != kNoNode ? node_gap() : kThreadGap;
  }

  // Left edges of the entries relative to the container (in entry_left_), by the longest
  // path from `lo`; returns the right end of the widest layer. Layers without a child
  // cluster are centred in the container afterwards.
  double pack_container(std::vector<std::pair<std::uint32_t, std::vector<Entry>>>& seqs, double lo) {
    // Child clusters: longest path in the order of their left-to-right constraints.
    std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> where;
    std::vector<std::uint32_t> order;
    std::unordered_map<std::uint32_t, std::uint32_t> pending;
    for (std::uint32_t s = 0; s < seqs.size(); ++s) {
      const auto& row = seqs[s].second;
      for (std::uint32_t j = 0; j < row.size(); ++j) {
        if (!row[j].cluster) continue;
        auto& places = where[row[j].id];
        if (places.empty()) order.push_back(row[j].id);
        places.push_back({s, j});
      }
    }
    // Every layer is walked left to right; a cluster is placed once every layer that holds
    // it has reached it. Its left edge is the furthest cursor among those layers.
    std::vector<std::uint32_t> at(seqs.size(), 0);
    std::vector<double> cursor(seqs.size(), lo);
    std::vector<double> last_right(seqs.size(), lo);
    std::vector<Entry> previous(seqs.size(), Entry{false, kNoNode});
    for (const std::uint32_t c : order) pending[c] = static_cast<std::uint32_t>(where[c].size());
    std::vector<std::uint32_t> ready;
    const auto advance = [&](std::uint32_t s) {
      auto& row = seqs[s].second;
      while (at[s] < row.size()) {
        const Entry& e = row[at[s]];
        const double gap = previous[s].id == kNoNode ? 0 : entry_gap(previous[s], e);
        if (e.cluster && placed_[e.id]) {
          // Only when the layers disagree on the order of two clusters: keep clear of it.
          last_right[s] = std::max(last_right[s] + gap, cluster_x_[e.id] + cluster_w_[e.id]);
          previous[s] = e;
          ++at[s];
          continue;
        }
        if (e.cluster) {
          cursor[s] = last_right[s] + gap;
          if (--pending[e.id] == 0) ready.push_back(e.id);
          return;
        }
        const double left = last_right[s] + gap;
        item_o_[e.id] = left + grid_.items[e.id].extent / 2;
        last_right[s] = left + grid_.items[e.id].extent;
        previous[s] = e;
        ++at[s];
      }
    };
    for (std::uint32_t s = 0; s < seqs.size(); ++s) advance(s);
    while (true) {
      if (ready.empty()) {
        // Every layer is done, or layers wait on each other (order disagreement): the
        // first waiting cluster is placed where the layers that reached it allow.
        std::uint32_t stuck = kNoNode;
        for (std::uint32_t s = 0; s < seqs.size() && stuck == kNoNode; ++s) {
          if (at[s] < seqs[s].second.size()) stuck = seqs[s].second[at[s]].id;
        }
        if (stuck == kNoNode) break;
        ready.push_back(stuck);
      }
      const std::uint32_t c = ready.back();
      ready.pop_back();
      if (placed_[c]) continue;
      placed_[c] = 1;
      double left = lo;
      for (const auto& [s, j] : where[c]) {
        if (at[s] == j) left = std::max(left, cursor[s]);
      }
      cluster_x_[c] = left;
      for (const auto& [s, j] : where[c]) {
        if (at[s] != j) continue;
        last_right[s] = left + cluster_w_[c];
        previous[s] = seqs[s].second[j];
        ++at[s];
        advance(s);
      }
    }
    double right = lo;
    for (std::uint32_t s = 0; s < seqs.size(); ++s) right = std::max(right, last_right[s]);
    // Layers without a child cluster are centred within the container.
    for (std::uint32_t s = 0; s < seqs.size(); ++s) {
      const auto& row = seqs[s].second;
      if (row.empty() || std::any_of(row.begin(), row.end(), [](const Entry& e) { return e.cluster; })) continue;
      const double shift = (right - last_right[s]) / 2;
      for (const Entry& e : row) item_o_[e.id] += shift;
    }
    return right;
  }

  // Moves a container's entries along the order axis: each node once, each child cluster
  // once however many layers hold it (its own entries follow when it is resolved).
  void shift_container(std::vector<std::pair<std::uint32_t, std::vector<Entry>>>& seqs, double shift) {
    for (auto& [k, row] : seqs) {
      for (const Entry& e : row) {
        if (e.cluster) {
          if (!shifted_[e.id]) cluster_x_[e.id] += shift;
          shifted_[e.id] = true;
        } else {
          item_o_[e.id] += shift;
        }
      }
    }
    for (auto& [k, row] : seqs) {
      for (const Entry& e : row) {
        if (e.cluster) shifted_[e.id] = false;
      }
    }
  }

  // Turns the container-relative positions of a container's entries into absolute ones.
  void resolve_container(std::vector<std::vector<std::pair<std::uint32_t, std::vector<Entry>>>>& seqs,
                         std::uint32_t container, double origin) {
    if (origin != 0) shift_container(seqs[container], origin);
  }

  // ---- The rank axis: each band as thick as its thickest node, 60 apart, plus the room
  // of the cluster frames that start or end at a band.
  void place_rank_axis() {
    const std::size_t count = graph_.clusters.size();
    std::vector<std::uint32_t> starts(count, 1), ends(count, 1);
    std::vector<std::uint32_t> before(rows_.size() + 1, 0), after(rows_.size() + 1, 0);
    if (has_clusters_) {
      for (std::uint32_t c = static_cast<std::uint32_t>(count); c-- > 0;) {
        if (cluster_span_[c].first == kNoNode) continue;
        const std::uint32_t p = parent_of(c);
        if (p == kNoGraphCluster) continue;
        if (cluster_span_[p].first == cluster_span_[c].first) starts[p] = std::max(starts[p], starts[c] + 1);
        if (cluster_span_[p].second == cluster_span_[c].second) ends[p] = std::max(ends[p], ends[c] + 1);
      }
      for (std::uint32_t c = 0; c < count; ++c) {
        if (cluster_span_[c].first == kNoNode) continue;
        before[cluster_span_[c].first] = std::max(before[cluster_span_[c].first], starts[c]);
        after[cluster_span_[c].second] = std::max(after[cluster_span_[c].second], ends[c]);
      }
    }
    const bool label_near = graph_.rank_direction == GraphRankDirection::TopToBottom;
    const bool label_far = graph_.rank_direction == GraphRankDirection::BottomToTop;
    const double step_near = kClusterPadding + (label_near ? kClusterLabelRoom : 0);
    const double step_far = kClusterPadding + (label_far ? kClusterLabelRoom : 0);
    const double default_thickness = sideways() ? kBoxWidth : kBoxHeight;
    double r = graph_.margin.value_or(kTop);
    band_r_.resize(rows_.size());
    for (std::size_t b = 0; b < rows_.size(); ++b) {
      r += before[b] * step_near;
      double thickness = 0;
      for (const std::uint32_t item : rows_[b]) {
        const std::uint32_t node = grid_.items[item].node;
        if (node == kNoNode) continue;
        thickness = std::max(thickness, sideways() ? sizes_[node].first : sizes_[node].second);
      }
      if (thickness == 0) thickness = default_thickness;
      band_r_[b] = {r, r + thickness};
      r += thickness + after[b] * step_far;
      if (b + 1 < rows_.size()) r += layer_gap_;
    }
    r_end_ = r;
    if (has_clusters_) {
      layout_.frames.resize(count);
      for (std::uint32_t c = 0; c < count; ++c) {
        ClusterFrame& frame = layout_.frames[c];
        frame.cluster = c;
        if (cluster_span_[c].first == kNoNode) continue;
        frame.drawn = true;
        const double r0 = band_r_[cluster_span_[c].first].first - starts[c] * step_near + 4;
        const double r1 = band_r_[cluster_span_[c].second].second + ends[c] * step_far - 4;
        // Stored on the two axes for now; finish() maps it onto the page.
        frame.box = {cluster_x_[c], r0, cluster_w_[c], r1 - r0};
      }
    }
  }

  void finish() {
    const std::size_t n = graph_.nodes.size();
    // Whole points: placement averages would otherwise leave long fractions.
    for (double& o : item_o_) o = std::round(o);
    auto [low, high, any] = items_span();
    for (const ClusterFrame& f : layout_.frames) {
      if (!f.drawn) continue;
      low = std::min(low, f.box.x);
      high = std::max(high, f.box.x + f.box.w);
    }
    const double margin = graph_.margin.value_or(kSideMargin);
    layout_.margin = margin;
    const double shift = margin - low;
    layout_.o_extent = any ? high - low + 2 * margin : 2 * margin;
    layout_.r_extent = r_end_ + graph_.margin.value_or(kBottomMargin);
    const bool side = sideways();
    layout_.width = side ? layout_.r_extent : layout_.o_extent;
    layout_.height = side ? layout_.o_extent : layout_.r_extent;
    if (!graph_.margin && layout_.width < kMinPageWidth) {
      layout_.offset_x = (kMinPageWidth - layout_.width) / 2;
      layout_.width = kMinPageWidth;
    }
    // Bands and their nodes' spans.
    layout_.bands.resize(rows_.size());
    layout_.node_o.assign(n, 0);
    layout_.node_half.assign(n, 0);
    layout_.node_r0.assign(n, 0);
    layout_.node_r1.assign(n, 0);
    layout_.band_of.assign(n, 0);
    layout_.boxes.assign(n, {});
    std::vector<std::uint32_t> band_of_item(grid_.items.size(), 0);
    for (std::uint32_t b = 0; b < rows_.size(); ++b) {
      Band& band = layout_.bands[b];
      band.r0 = band_r_[b].first;
      band.r1 = band_r_[b].second;
      for (const std::uint32_t item : rows_[b]) {
        band_of_item[item] = b;
        const LayerItem& it = grid_.items[item];
        const double o = item_o_[item] + shift;
        if (it.node == kNoNode) continue;
        const std::uint32_t c = it.node;
        const double extent_r = side ? sizes_[c].first : sizes_[c].second;
        layout_.node_o[c] = o;
        layout_.node_half[c] = it.extent / 2;
        layout_.node_r0[c] = (band.r0 + band.r1 - extent_r) / 2;
        layout_.node_r1[c] = layout_.node_r0[c] + extent_r;
        layout_.band_of[c] = b;
        band.spans.push_back({o - it.extent / 2, o + it.extent / 2});
        const GraphLayout::Point a = layout_.to_page(o - it.extent / 2, layout_.node_r0[c]);
        const GraphLayout::Point z = layout_.to_page(o + it.extent / 2, layout_.node_r1[c]);
        layout_.boxes[c] = {std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y)};
      }
    }
    choose_flat_sides();
    // Threads of each edge, in band order from its upper end.
    layout_.way_start.assign(graph_.edges.size() + 1, 0);
    layout_.ways.reserve(threads_.size());
    for (std::uint32_t e = 0; e < graph_.edges.size(); ++e) {
      layout_.way_start[e] = static_cast<std::uint32_t>(layout_.ways.size());
      for (std::uint32_t t = thread_start_[e]; t < thread_start_[e + 1]; ++t) {
        const std::uint32_t item = threads_[t];
        layout_.ways.push_back({band_of_item[item], item_o_[item] + shift});
      }
    }
    layout_.way_start[graph_.edges.size()] = static_cast<std::uint32_t>(layout_.ways.size());
    for (ClusterFrame& f : layout_.frames) {
      if (!f.drawn) continue;
      const GraphLayout::Point a = layout_.to_page(f.box.x + shift, f.box.y);
      const GraphLayout::Point z = layout_.to_page(f.box.x + shift + f.box.w, f.box.y + f.box.h);
      f.box = {std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y)};
    }
  }

  // An edge within a layer arcs past the items between its ends on the side where fewer
  // links meet them.
  void choose_flat_sides() {
    layout_.flat_below.assign(graph_.edges.size(), 0);
    if (wrapped_) return;
    std::vector<std::uint32_t> pos(grid_.items.size(), 0);
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> sums(grid_.layers.size());
    for (std::size_t k = 0; k < grid_.layers.size(); ++k) {
      const auto& layer = grid_.layers[k];
      sums[k].assign(layer.size() + 1, {0, 0});
      for (std::uint32_t j = 0; j < layer.size(); ++j) {
        const std::uint32_t item = layer[j];
        pos[item] = j;
        sums[k][j + 1] = {sums[k][j].first + grid_.up_start[item + 1] - grid_.up_start[item],
                          sums[k][j].second + grid_.down_start[item + 1] - grid_.down_start[item]};
      }
    }
    for (std::uint32_t e = 0; e < graph_.edges.size(); ++e) {
      const auto [from, to] = layout_.edge_ends[e];
      if (from == kNoNode || from == to || layer_of_[from] != layer_of_[to]) continue;
      const std::uint32_t a = pos[item_of_node_[from]];
      const std::uint32_t b = pos[item_of_node_[to]];
      const std::uint32_t lo = std::min(a, b);
      const std::uint32_t hi = std::max(a, b);
      if (hi - lo < 2) continue;
      const auto& s = sums[layer_of_[from]];
      const std::uint64_t above = s[hi].first - s[lo + 1].first;
      const std::uint64_t below = s[hi].second - s[lo + 1].second;
      layout_.flat_below[e] = below < above;
    }
  }

  const Graph& graph_;
  double node_gap_ = kBoxGap;
  double layer_gap_ = kLayerGap;
  GraphLayout layout_;
  std::size_t distinct_ = 0;
  std::vector<std::uint32_t> in_degree_;
  std::vector<std::uint32_t> out_start_;
  std::vector<std::uint32_t> successors_;
  std::vector<std::vector<std::uint32_t>> layers_;
  std::vector<std::uint32_t> layer_of_;
  std::vector<std::pair<double, double>> sizes_;  // page width and height per node
  // Clusters.
  bool has_clusters_ = false;
  std::vector<std::uint32_t> cluster_depth_;
  std::vector<std::uint32_t> cluster_parent_;  // effective parent per cluster
  std::vector<std::uint32_t> effective_;
  std::vector<std::uint32_t> node_cluster_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cluster_span_;
  std::vector<double> cluster_x_;
  std::vector<double> cluster_w_;
  std::vector<char> shifted_;
  std::vector<char> placed_;
  // The grid and its placement.
  LayerGrid grid_;
  std::vector<std::uint32_t> item_of_node_;
  std::vector<std::uint32_t> threads_;       // thread items, per edge in band order
  std::vector<std::uint32_t> thread_start_;  // per edge, into threads_
  bool wrapped_ = false;
  double row_width_ = 0;
  std::vector<std::vector<std::uint32_t>> rows_;
  std::vector<double> item_o_;
  std::vector<std::pair<double, double>> band_r_;
  double r_end_ = 0;
};

}  // namespace

GraphLayout layout_graph(const Graph& graph) { return Layouter(graph).run(); }

}  // namespace diagram
}  // namespace lq
