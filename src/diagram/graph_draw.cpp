// Drawing of the graph renderer: one curve per edge (with its arrowhead and label), then
// one outline and one label per node, so that edges lie under the boxes. Path numbers have
// exactly two decimals; the look is fixed so that every graph format renders alike.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/internal.hpp"

namespace lq {
namespace {

using diagram::append_point;
using diagram::BoxCorner;

constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";
constexpr std::string_view kEdgeColor = "#4b5563";
constexpr std::string_view kEdgeLabelColor = "#374151";
constexpr std::string_view kNodeFill = "#f3f4f6";
constexpr std::string_view kNodeStroke = "#2563eb";
constexpr std::string_view kNodeLabelColor = "#1e293b";
// Control distance of a quarter circle drawn as one cubic curve, for radius 23.
constexpr double kCircleK = 12.7025492454;

struct Pt {
  double x;
  double y;
};

std::string polygon(std::initializer_list<Pt> points) {
  std::string d;
  bool first = true;
  for (const Pt& p : points) {
    d += first ? "M " : " L ";
    append_point(d, p.x, p.y, 2);
    first = false;
  }
  d += " Z";
  return d;
}

// Builds path data as command letters followed by their points.
class PathText {
 public:
  PathText& cmd(char c) {
    if (!d_.empty()) d_.push_back(' ');
    d_.push_back(c);
    return *this;
  }
  PathText& pt(double x, double y) {
    d_.push_back(' ');
    append_point(d_, x, y, 2);
    return *this;
  }
  std::string close() {
    d_ += " Z";
    return std::move(d_);
  }
  std::string take() { return std::move(d_); }

 private:
  std::string d_;
};

std::string node_outline(GraphNodeShape shape, double x, double y) {
  const double cx = x + 65;
  const double cy = y + 23;
  const double r = x + 130;
  const double b = y + 46;
  switch (shape) {
    case GraphNodeShape::Rectangle: return polygon({{x, y}, {r, y}, {r, b}, {x, b}});
    case GraphNodeShape::Diamond: return polygon({{cx, y}, {r, cy}, {cx, b}, {x, cy}});
    case GraphNodeShape::RoundedRectangle:
      return PathText()
          .cmd('M')
          .pt(x + 8, y)
          .cmd('L')
          .pt(x + 122, y)
          .cmd('Q')
          .pt(r, y)
          .pt(r, y + 8)
          .cmd('L')
          .pt(r, y + 38)
          .cmd('Q')
          .pt(r, b)
          .pt(x + 122, b)
          .cmd('L')
          .pt(x + 8, b)
          .cmd('Q')
          .pt(x, b)
          .pt(x, y + 38)
          .cmd('L')
          .pt(x, y + 8)
          .cmd('Q')
          .pt(x, y)
          .pt(x + 8, y)
          .close();
    case GraphNodeShape::Circle: {
      const double k = kCircleK;
      return PathText()
          .cmd('M')
          .pt(cx, cy - 23)
          .cmd('C')
          .pt(cx + k, cy - 23)
          .pt(cx + 23, cy - k)
          .pt(cx + 23, cy)
          .cmd('C')
          .pt(cx + 23, cy + k)
          .pt(cx + k, cy + 23)
          .pt(cx, cy + 23)
          .cmd('C')
          .pt(cx - k, cy + 23)
          .pt(cx - 23, cy + k)
          .pt(cx - 23, cy)
          .cmd('C')
          .pt(cx - 23, cy - k)
          .pt(cx - k, cy - 23)
          .pt(cx, cy - 23)
          .close();
    }
    case GraphNodeShape::Cylinder:
      // Two elliptical caps across the box width joined down the left side, and the right
      // side as a stroke of its own so that the outline is closed on both sides.
      return PathText()
          .cmd('M')
          .pt(x, y + 6)
          .cmd('C')
          .pt(x, y - 1.98)
          .pt(r, y - 1.98)
          .pt(r, y + 6)
          .cmd('C')
          .pt(r, y + 13.98)
          .pt(x, y + 13.98)
          .pt(x, y + 6)
          .cmd('L')
          .pt(x, y + 40)
          .cmd('C')
          .pt(x, y + 47.98)
          .pt(r, y + 47.98)
          .pt(r, y + 40)
          .cmd('C')
          .pt(r, y + 32.02)
          .pt(x, y + 32.02)
          .pt(x, y + 40)
          .cmd('Z')
          .cmd('M')
          .pt(r, y + 6)
          .cmd('L')
          .pt(r, y + 40)
          .take();
  }
  return polygon({{x, y}, {r, y}, {r, b}, {x, b}});
}

// The x nearest to `x` at which a vertical line crosses the layer's band without entering a
// box: x itself beside the layer, else the middle of the nearest gap (or of the margin
// beside the first or last box).
double free_x(const diagram::LayerSpan& layer, double x) {
  if (layer.count == 0) return x;
  const double right = layer.left + diagram::kBoxPitch * layer.count - diagram::kBoxGap;
  if (x <= layer.left - 10 || x >= right + 10) return x;
  const double slot = std::round((x - layer.left + diagram::kBoxGap / 2) / diagram::kBoxPitch);
  const double j = std::clamp(slot, 0.0, static_cast<double>(layer.count));
  return layer.left + diagram::kBoxPitch * j - diagram::kBoxGap / 2;
}

// Edges longer than this many layers run down the page's margin instead of threading a
// gap in each layer, so that an edge costs a bounded number of path points.
constexpr std::uint32_t kMaxThreadedLayers = 8;

// An edge between adjacent layers, top to bottom, is one curve through the gap between
// them. Every other edge would cross boxes on that curve, so it is routed: it leaves its
// source downwards, passes each layer's band it must cross through a gap between boxes
// (vertical runs joined by S-curves inside the gaps between layers) and enters its target
// from above; every piece stays in a gap or a free run, never inside a box.
// The two ends of an edge: the bottom centre of the source box, the top centre of the target.
struct EdgeEnds {
  double sx, sy, ex, ey;
};

EdgeEnds edge_ends(const diagram::GraphLayout& layout, std::uint32_t from, std::uint32_t to) {
  const BoxCorner s = layout.corners[from];
  const BoxCorner t = layout.corners[to];
  return {s.x + 65, s.y + 46, t.x + 65, t.y};
}

std::string edge_path(const diagram::GraphLayout& layout, std::uint32_t from, std::uint32_t to) {
  const auto [sx, sy, ex, ey] = edge_ends(layout, from, to);
  const std::uint32_t ks = layout.layer_of[from];
  const std::uint32_t kt = layout.layer_of[to];
  PathText path;
  path.cmd('M').pt(sx, sy);
  if (kt == ks + 1) {
    const double m = (sy + ey) / 2;
    path.cmd('C').pt(sx, m).pt(ex, m).pt(ex, ey - 4);
    return path.take();
  }
  // The bands to cross, in travel order, each with the x of its crossing.
  const bool down = kt > ks;
  const std::uint32_t first = down ? ks + 1 : ks;
  const std::uint32_t last = down ? kt - 1 : kt;
  const std::uint32_t count = down ? last - first + 1 : first - last + 1;
  std::vector<std::pair<std::uint32_t, double>> passes;
  if (count > kMaxThreadedLayers) {
    const double margin =
        (sx + ex) / 2 < layout.width / 2 ? diagram::kSideMargin / 2 : layout.width - diagram::kSideMargin / 2;
    passes.push_back({first, margin});
    passes.push_back({last, margin});
  } else {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t k = down ? first + i : first - i;
      const double share = count == 1 ? 0.5 : static_cast<double>(i) / (count - 1);
      passes.push_back({k, free_x(layout.layers[k], sx + (ex - sx) * share)});
    }
  }
  double cx = sx;
  double cy = sy;
  // An S-curve whose height stays between its two ends (so inside one gap).
  const auto s_curve = [&](double x, double y) {
    const double m = (cy + y) / 2;
    path.cmd('C').pt(cx, m).pt(x, m).pt(x, y);
    cx = x;
    cy = y;
  };
  if (!down) {
    // Leave the source downwards into the gap below its layer.
    s_curve(passes.front().second, sy + 20);
  }
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const diagram::LayerSpan& band = layout.layers[passes[i].first];
    const double x = passes[i].second;
    const double entry = down ? band.top : band.top + diagram::kBoxHeight;
    const double exit = down ? band.top + diagram::kBoxHeight : band.top;
    if (cx != x || i == 0) {
      if (down || i > 0) s_curve(x, entry);
    }
    if (cy != entry) {
      path.cmd('L').pt(x, entry);
      cy = entry;
    }
    const double next_exit = (i + 1 < passes.size() && passes[i + 1].second == x && count > kMaxThreadedLayers)
                                 ? (down ? layout.layers[passes[i + 1].first].top + diagram::kBoxHeight
                                         : layout.layers[passes[i + 1].first].top)
                                 : exit;
    path.cmd('L').pt(x, next_exit);
    cy = next_exit;
    if (next_exit != exit) break;
  }
  if (down) {
    s_curve(ex, ey - 4);
  } else {
    // Come to the target from the gap above its layer.
    const double above = ey - 20;
    path.cmd('L').pt(cx, above);
    cy = above;
    path.cmd('C').pt(cx, above - 8).pt(ex, above - 8).pt(ex, ey - 4);
  }
  return path.take();
}

}  // namespace

Result<Page> render_graph_diagram(const Graph& graph) {
  if (graph.nodes.size() > kMaxGraphNodes) return graph_nodes_limit_error("graph diagram");
  if (graph.edges.size() > kMaxGraphEdges) return graph_edges_limit_error("graph diagram");
  const diagram::GraphLayout layout = diagram::layout_graph(graph);

  Page page = new_page(1, "diagram", layout.width, layout.height);
  page.embedded_source = graph.source_text;
  page.nodes.reserve(graph.nodes.size() * 2 + graph.edges.size() * 3);

  const Stroke edge_stroke = diagram::solid_stroke(kEdgeColor, 1.5, LineCap::Round, LineJoin::Round);
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto [from, to] = layout.edge_ends[e];
    if (from == diagram::kNoNode) continue;
    const auto [sx, sy, ex, ey] = edge_ends(layout, from, to);
    const double m = (sy + ey) / 2;
    page.nodes.emplace_back(diagram::path_node(edge_path(layout, from, to), PaintNone{}, edge_stroke));
    if (graph.directed && !graph.edges[e].undirected) {
      page.nodes.emplace_back(diagram::path_node(polygon({{ex, ey}, {ex - 4, ey - 7}, {ex + 4, ey - 7}}),
                                                 solid_paint(std::string(kEdgeColor)), Stroke{}));
    }
    if (graph.edges[e].label) {
      page.nodes.emplace_back(diagram::text_node((sx + ex) / 2, m - 4, TextAnchor::Middle, *graph.edges[e].label, kFont,
                                                 11, false, kEdgeLabelColor));
    }
  }

  const Stroke node_stroke = diagram::solid_stroke(kNodeStroke, 1.5, LineCap::Round, LineJoin::Round);
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const GraphNode& node = graph.nodes[i];
    const BoxCorner c = layout.corners[layout.canonical[i]];
    page.nodes.emplace_back(
        diagram::path_node(node_outline(node.shape, c.x, c.y), solid_paint(std::string(kNodeFill)), node_stroke));
    page.nodes.emplace_back(
        diagram::text_node(c.x + 65, c.y + 27.5, TextAnchor::Middle, node.label, kFont, 13, false, kNodeLabelColor));
  }
  return page;
}

}  // namespace lq
