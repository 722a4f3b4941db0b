// Drawing of the graph renderer: one curve per edge (with its arrowhead and label), then
// one outline and one label per node, so that edges lie under the boxes. Path numbers have
// exactly two decimals; the look is fixed so that every graph format renders alike.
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
    const BoxCorner s = layout.corners[from];
    const BoxCorner t = layout.corners[to];
    const double sx = s.x + 65;
    const double sy = s.y + 46;
    const double ex = t.x + 65;
    const double ey = t.y;
    const double m = (sy + ey) / 2;
    std::string d = PathText().cmd('M').pt(sx, sy).cmd('C').pt(sx, m).pt(ex, m).pt(ex, ey - 4).take();
    page.nodes.emplace_back(diagram::path_node(std::move(d), PaintNone{}, edge_stroke));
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
