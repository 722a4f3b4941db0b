// Drawing of the graph renderer: the cluster frames, then one curve per edge (with its
// arrowhead and label), then one outline and one label per node, so that edges lie under
// the boxes. Path numbers have exactly two decimals; the look is fixed so that every graph
// format renders alike, apart from the colours a reader sets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/writer/page_body.hpp"
#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/internal.hpp"

namespace lq {
namespace {

using diagram::append_point;

constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";
constexpr std::string_view kEdgeColor = "#4b5563";
constexpr std::string_view kEdgeLabelColor = "#374151";
constexpr std::string_view kNodeFill = "#f3f4f6";
constexpr std::string_view kNodeStroke = "#2563eb";
constexpr std::string_view kNodeLabelColor = "#1e293b";
constexpr std::string_view kClusterFill = "#f8fafc";
constexpr std::string_view kClusterStroke = "#94a3b8";
constexpr std::string_view kClusterLabelColor = "#334155";
// Control distance of a quarter circle drawn as one cubic curve, for radius 23, and the
// same as a share of the radius.
constexpr double kCircleK = 12.7025492454;
constexpr double kEllipseK = 0.5522847498;
// Room between the outlines of a node drawn with several (a double circle).
constexpr double kPeripheryGap = 4;

struct Pt {
  double x;
  double y;
};

template <typename Points>
std::string polygon_of(const Points& points) {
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

std::string polygon(std::initializer_list<Pt> points) { return polygon_of(points); }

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

// The outline of a node in its box. Boxes of 130 x 46 give the fixed patterns; wider boxes
// stretch them (the circle becomes an ellipse filling the box once its label is wider than
// the circle). An `inner` outline is one of the further rings inside a node's first.
std::string node_outline(GraphNodeShape shape, const diagram::PageBox& box, bool circle_fits, bool inner = false) {
  const double x = box.x;
  const double y = box.y;
  const double r = x + box.w;
  const double b = y + box.h;
  const double cx = x + box.w / 2;
  const double cy = y + box.h / 2;
  switch (shape) {
    case GraphNodeShape::Rectangle: return polygon({{x, y}, {r, y}, {r, b}, {x, b}});
    case GraphNodeShape::Diamond: return polygon({{cx, y}, {r, cy}, {cx, b}, {x, cy}});
    case GraphNodeShape::Octagon: {
      const double cut = std::min(box.w, box.h) * 0.29;
      return polygon({{x + cut, y},
                      {r - cut, y},
                      {r, y + cut},
                      {r, b - cut},
                      {r - cut, b},
                      {x + cut, b},
                      {x, b - cut},
                      {x, y + cut}});
    }
    case GraphNodeShape::RoundedRectangle:
      return PathText()
          .cmd('M')
          .pt(x + 8, y)
          .cmd('L')
          .pt(r - 8, y)
          .cmd('Q')
          .pt(r, y)
          .pt(r, y + 8)
          .cmd('L')
          .pt(r, b - 8)
          .cmd('Q')
          .pt(r, b)
          .pt(r - 8, b)
          .cmd('L')
          .pt(x + 8, b)
          .cmd('Q')
          .pt(x, b)
          .pt(x, b - 8)
          .cmd('L')
          .pt(x, y + 8)
          .cmd('Q')
          .pt(x, y)
          .pt(x + 8, y)
          .close();
    case GraphNodeShape::Circle: {
      const double ry = box.h / 2;
      const double rx = circle_fits ? ry : box.w / 2;
      // The quarter-circle control of the fixed radius; other circles' of their own radius.
      const bool fixed = circle_fits && !inner && box.h == diagram::kBoxHeight;
      const double kx = fixed ? kCircleK : rx * kEllipseK;
      const double ky = fixed ? kCircleK : ry * kEllipseK;
      return PathText()
          .cmd('M')
          .pt(cx, cy - ry)
          .cmd('C')
          .pt(cx + kx, cy - ry)
          .pt(cx + rx, cy - ky)
          .pt(cx + rx, cy)
          .cmd('C')
          .pt(cx + rx, cy + ky)
          .pt(cx + kx, cy + ry)
          .pt(cx, cy + ry)
          .cmd('C')
          .pt(cx - kx, cy + ry)
          .pt(cx - rx, cy + ky)
          .pt(cx - rx, cy)
          .cmd('C')
          .pt(cx - rx, cy - ky)
          .pt(cx - kx, cy - ry)
          .pt(cx, cy - ry)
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
          .pt(x, b - 6)
          .cmd('C')
          .pt(x, b + 1.98)
          .pt(r, b + 1.98)
          .pt(r, b - 6)
          .cmd('C')
          .pt(r, b - 13.98)
          .pt(x, b - 13.98)
          .pt(x, b - 6)
          .cmd('Z')
          .cmd('M')
          .pt(r, y + 6)
          .cmd('L')
          .pt(r, b - 6)
          .take();
  }
  return polygon({{x, y}, {r, y}, {r, b}, {x, b}});
}

// The page's occupied rectangles (node boxes and the edge labels placed so far) in a grid
// of square cells, so that a label is checked against its neighbourhood only.
class LabelSpace {
 public:
  struct Rect {
    double x0, y0, x1, y1;
  };

  void add(const Rect& r) {
    const auto id = static_cast<std::uint32_t>(rects_.size());
    rects_.push_back(r);
    right_ = std::max(right_, r.x1);
    bottom_ = std::max(bottom_, r.y1);
    for_cells(r, [&](std::uint64_t cell) {
      cells_[cell].push_back(id);
      return true;
    });
  }

  bool free(const Rect& r) const {
    return for_cells(r, [&](std::uint64_t cell) {
      const auto it = cells_.find(cell);
      if (it == cells_.end()) return true;
      for (const std::uint32_t id : it->second) {
        const Rect& o = rects_[id];
        if (o.x0 < r.x1 && r.x0 < o.x1 && o.y0 < r.y1 && r.y0 < o.y1) return false;
      }
      return true;
    });
  }

  // The right and bottom edges of the labels placed so far.
  double right() const { return right_; }
  double bottom() const { return bottom_; }

 private:
  double right_ = 0;
  double bottom_ = 0;
  static constexpr double kCell = 64;
  // A rectangle over more cells than this (a label of many thousand characters) is not
  // indexed and never counts as taken, so that one huge label cannot fill the index.
  static constexpr double kMaxCells = 4096;
  template <typename F>
  static bool for_cells(const Rect& r, F&& visit) {
    const double cells = (std::floor(r.x1 / kCell) - std::floor(r.x0 / kCell) + 1) *
                         (std::floor(r.y1 / kCell) - std::floor(r.y0 / kCell) + 1);
    if (!(cells <= kMaxCells)) return true;
    const auto lo_x = static_cast<std::int64_t>(std::floor(r.x0 / kCell));
    const auto hi_x = static_cast<std::int64_t>(std::floor(r.x1 / kCell));
    const auto lo_y = static_cast<std::int64_t>(std::floor(r.y0 / kCell));
    const auto hi_y = static_cast<std::int64_t>(std::floor(r.y1 / kCell));
    for (std::int64_t gx = lo_x; gx <= hi_x; ++gx) {
      for (std::int64_t gy = lo_y; gy <= hi_y; ++gy) {
        const std::uint64_t cell = (static_cast<std::uint64_t>(gx) << 32) ^ static_cast<std::uint32_t>(gy);
        if (!visit(cell)) return false;
      }
    }
    return true;
  }
  std::vector<Rect> rects_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

// Steps of one label height tried above and below an edge's first spot when its own spots
// are taken.
constexpr int kLabelSteps = 6;

// Room between the curves of edges that join the same two nodes.
constexpr double kLaneGap = 22;

// The lane of each edge: edges that join the same two nodes (either way) are spread
// `kLaneGap` apart, centred on the straight course; a lone edge keeps lane 0.
std::vector<double> edge_lanes(const diagram::GraphLayout& layout, const Graph& graph) {
  std::vector<double> lanes(graph.edges.size(), 0);
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> groups;  // count, next index
  const auto key = [&](std::size_t e) {
    const auto [from, to] = layout.edge_ends[e];
    const std::uint64_t lo = std::min(from, to);
    const std::uint64_t hi = std::max(from, to);
    return (lo << 32) | hi;
  };
  const auto drawn = [&](std::size_t e) {
    return layout.edge_ends[e].first != diagram::kNoNode && !graph.edges[e].invisible;
  };
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    if (drawn(e)) ++groups[key(e)].first;
  }
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    if (!drawn(e)) continue;
    auto& [count, next] = groups[key(e)];
    if (count < 2) continue;
    const auto [from, to] = layout.edge_ends[e];
    const std::uint32_t index = next++;
    // A self-loop grows outwards; other edges spread to both sides.
    lanes[e] = from == to ? kLaneGap * index : kLaneGap * (index - (count - 1) / 2.0);
  }
  return lanes;
}

// Path data of a route mapped onto the page.
std::string route_path(const diagram::GraphLayout& layout, const diagram::EdgeRoute& route) {
  PathText path;
  for (const diagram::RouteStep& step : route.steps) {
    path.cmd(step.command);
    const int points = step.command == 'C' ? 3 : 1;
    for (int i = 0; i < points; ++i) {
      const auto p = layout.to_page(step.points[i].o, step.points[i].r);
      path.pt(p.x, p.y);
    }
  }
  return path.take();
}

// Whether a mark is an entity-relationship cardinality, drawn over the line by strokes.
bool is_cardinality(GraphEdgeMark mark) {
  return mark >= GraphEdgeMark::ExactlyOne && mark <= GraphEdgeMark::ZeroOrMore;
}

// Whether the line goes on to touch the node under a mark (none, a bar, a crow's foot, a
// cardinality), instead of stopping under the mark.
bool line_reaches_tip(GraphEdgeMark mark) {
  return mark == GraphEdgeMark::None || mark == GraphEdgeMark::Tee || mark == GraphEdgeMark::Crow ||
         is_cardinality(mark);
}

// A mark drawn as one polygon: its corners as (distance back from the tip, distance to the
// left of the line) pairs, its length along the line, and whether it is hollow.
struct MarkShape {
  std::vector<std::pair<double, double>> corners;
  double length = 0;
  bool hollow = false;
};

// A circle of radius 4 touching the tip, as 16 corners.
std::vector<std::pair<double, double>> dot_corners() {
  std::vector<std::pair<double, double>> corners;
  constexpr int kSides = 16;
  for (int k = 0; k < kSides; ++k) {
    const double a = 2 * 3.14159265358979323846 * k / kSides;
    corners.emplace_back(4 - 4 * std::cos(a), 4 * std::sin(a));
  }
  return corners;
}

// The arrowhead 7 long and 8 wide; a hollow triangle 12 by 12; a diamond 16 long and 9
// wide; the further DOT shapes about as large as the arrowhead.
MarkShape mark_shape(GraphEdgeMark mark) {
  switch (mark) {
    case GraphEdgeMark::Arrow: return {{{0, 0}, {7, -4}, {7, 4}}, 7, false};
    case GraphEdgeMark::HollowTriangle: return {{{0, 0}, {12, -6}, {12, 6}}, 12, true};
    case GraphEdgeMark::FilledDiamond:
    case GraphEdgeMark::HollowDiamond:
      return {{{0, 0}, {8, -4.5}, {16, 0}, {8, 4.5}}, 16, mark == GraphEdgeMark::HollowDiamond};
    case GraphEdgeMark::Inv:
    case GraphEdgeMark::HollowInv: return {{{0, -4}, {7, 0}, {0, 4}}, 7, mark == GraphEdgeMark::HollowInv};
    case GraphEdgeMark::Dot:
    case GraphEdgeMark::HollowDot: return {dot_corners(), 8, mark == GraphEdgeMark::HollowDot};
    case GraphEdgeMark::Vee: return {{{0, 0}, {8, -4.5}, {5, 0}, {8, 4.5}}, 8, false};
    case GraphEdgeMark::Tee: return {{{1.5, -5}, {4, -5}, {4, 5}, {1.5, 5}}, 5, false};
    case GraphEdgeMark::Box:
    case GraphEdgeMark::HollowBox: return {{{0, -3}, {6, -3}, {6, 3}, {0, 3}}, 6, mark == GraphEdgeMark::HollowBox};
    case GraphEdgeMark::Crow: return {{{7, 0}, {0, -4.5}, {3, 0}, {0, 4.5}}, 7, false};
    default: return {};
  }
}

// Where the route leaves its source, and the direction pointing back into the source.
std::pair<diagram::AxisPoint, diagram::AxisPoint> route_start(const diagram::EdgeRoute& route) {
  if (route.steps.empty()) return {{}, {0, -1}};
  const diagram::AxisPoint start = route.steps.front().points[0];
  for (std::size_t i = 1; i < route.steps.size(); ++i) {
    const diagram::AxisPoint next = route.steps[i].points[0];
    const double length = std::hypot(next.o - start.o, next.r - start.r);
    if (length > 1e-9) return {start, {(start.o - next.o) / length, (start.r - next.r) / length}};
  }
  return {start, {0, -1}};
}

// An entity-relationship end with its tip on the entity: a crow's foot spreading onto it
// for many or a bar across the line 6 back for one, then a bar 12 back for "one" or a ring
// 16 back for "zero".
void draw_cardinality(Page& page, const diagram::GraphLayout& layout, GraphEdgeMark mark, diagram::AxisPoint tip,
                      diagram::AxisPoint along, const std::string& color) {
  const diagram::AxisPoint across{along.r, -along.o};
  const auto at = [&](double back, double side) {
    return layout.to_page(tip.o - back * along.o + side * across.o, tip.r - back * along.r + side * across.r);
  };
  const bool many = mark == GraphEdgeMark::OneOrMore || mark == GraphEdgeMark::ZeroOrMore;
  const bool zero = mark == GraphEdgeMark::ZeroOrOne || mark == GraphEdgeMark::ZeroOrMore;
  PathText path;
  const auto segment = [&](double b1, double s1, double b2, double s2) {
    const auto p = at(b1, s1);
    const auto q = at(b2, s2);
    path.cmd('M');
    path.pt(p.x, p.y);
    path.cmd('L');
    path.pt(q.x, q.y);
  };
  if (many) {
    segment(12, 0, 0, -7);
    segment(12, 0, 0, 7);
  } else {
    segment(6, -6, 6, 6);
  }
  if (!zero) segment(12, -6, 12, 6);
  page.nodes.emplace_back(
      diagram::path_node(path.take(), PaintNone{}, diagram::solid_stroke(color, 1.5, LineCap::Round, LineJoin::Round)));
  if (zero) {
    const auto c = at(16, 0);
    std::string ring = "M ";
    diagram::append_point(ring, c.x - 4, c.y, 2);
    ring += " A 4 4 0 1 0 ";
    diagram::append_point(ring, c.x + 4, c.y, 2);
    ring += " A 4 4 0 1 0 ";
    diagram::append_point(ring, c.x - 4, c.y, 2);
    ring += " Z";
    PathNode circle = diagram::path_node(std::move(ring), solid_paint("#ffffff"),
                                         diagram::solid_stroke(color, 1.5, LineCap::Round, LineJoin::Round));
    circle.id = "edge-mark";
    page.nodes.emplace_back(std::move(circle));
  }
}

// Draws one mark `back` behind the tip, or the half of it that `half` asks for: filled in
// the edge colour, or white inside a stroke of it; a cardinality as strokes. Returns its
// length along the line.
double draw_edge_mark(Page& page, const diagram::GraphLayout& layout, GraphMarkPart part, diagram::AxisPoint tip,
                      diagram::AxisPoint along, double back, const std::string& color) {
  if (part.mark == GraphEdgeMark::Default || part.mark == GraphEdgeMark::None) return 0;
  const diagram::AxisPoint at_tip{tip.o - back * along.o, tip.r - back * along.r};
  if (is_cardinality(part.mark)) {
    draw_cardinality(page, layout, part.mark, at_tip, along, color);
    return 16;
  }
  const MarkShape shape = mark_shape(part.mark);
  const diagram::AxisPoint across{along.r, -along.o};
  std::vector<Pt> corners;
  corners.reserve(shape.corners.size());
  for (auto [b, side] : shape.corners) {
    if (part.half == GraphMarkHalf::Left) side = std::max(side, 0.0);
    if (part.half == GraphMarkHalf::Right) side = std::min(side, 0.0);
    const auto p = layout.to_page(at_tip.o - b * along.o + side * across.o, at_tip.r - b * along.r + side * across.r);
    corners.push_back({p.x, p.y});
  }
  if (!shape.hollow) {
    page.nodes.emplace_back(diagram::path_node(polygon_of(corners), solid_paint(color), Stroke{}));
  } else {
    PathNode outline = diagram::path_node(polygon_of(corners), solid_paint("#ffffff"),
                                          diagram::solid_stroke(color, 1.5, LineCap::Round, LineJoin::Round));
    outline.id = "edge-mark";
    page.nodes.emplace_back(std::move(outline));
  }
  return shape.length;
}

// Draws the marks of one end, the first at the tip and the others behind it.
void draw_edge_end(Page& page, const diagram::GraphLayout& layout, GraphMarkPart first,
                   const std::vector<GraphMarkPart>& behind, diagram::AxisPoint tip, diagram::AxisPoint along,
                   const std::string& color) {
  double back = draw_edge_mark(page, layout, first, tip, along, 0, color);
  for (const GraphMarkPart& part : behind) back += draw_edge_mark(page, layout, part, tip, along, back, color);
}

// A short text beside an edge's end: 9 back from the tip and 8 to the side, clear of the
// line and of a mark there.
void draw_end_label(Page& page, const diagram::GraphLayout& layout, const std::string& text, diagram::AxisPoint tip,
                    diagram::AxisPoint along) {
  const diagram::AxisPoint across{along.r, -along.o};
  const auto at = layout.to_page(tip.o - 9 * along.o + 8 * across.o, tip.r - 9 * along.r + 8 * across.r);
  const auto line = layout.to_page(tip.o - 9 * along.o, tip.r - 9 * along.r);
  const TextAnchor anchor = at.x >= line.x ? TextAnchor::Start : TextAnchor::End;
  page.nodes.emplace_back(
      diagram::text_node(at.x, at.y + 4, anchor, text, kFont, diagram::kEdgeFontSize - 1, false, kEdgeLabelColor));
}

// A class box's name row, rules and member lines over its outline.
void draw_class_box(Page& page, const GraphNode& node, const diagram::PageBox& b, const Stroke& stroke) {
  // The stereotype, in guillemets, on a row of its own above the name.
  const double name_top = node.stereotype.empty() ? b.y : b.y + diagram::kClassLine;
  if (!node.stereotype.empty()) {
    page.nodes.emplace_back(diagram::text_node(b.x + b.w / 2, b.y + 17, TextAnchor::Middle,
                                               "\u00AB" + node.stereotype + "\u00BB", kFont, diagram::kMemberFontSize,
                                               false, kNodeLabelColor));
  }
  page.nodes.emplace_back(diagram::text_node(b.x + b.w / 2, name_top + 19, TextAnchor::Middle, node.label, kFont,
                                             diagram::kNodeFontSize, true, kNodeLabelColor));
  double y = name_top + diagram::kClassNameRow;
  for (const std::vector<std::string>& lines : node.compartments) {
    page.nodes.emplace_back(
        diagram::path_node(PathText().cmd('M').pt(b.x, y).cmd('L').pt(b.x + b.w, y).take(), PaintNone{}, stroke));
    y += diagram::kClassPadding;
    for (const std::string& line : lines) {
      page.nodes.emplace_back(diagram::text_node(b.x + diagram::kLabelPadding, y + 12, TextAnchor::Start, line, kFont,
                                                 diagram::kMemberFontSize, false, kNodeLabelColor));
      y += diagram::kClassLine;
    }
    if (lines.empty()) y += diagram::kClassLine / 2;
    y += diagram::kClassPadding;
  }
}

// Places an edge label at the first of its spots (each tried above, right of, left of and
// below the path; an edge bowed to one side tries that side first) where it overlaps no node
// and no label placed before; where every spot is taken, at the first free one of a few
// steps further above or below the first spot, else at the first.
TextNode place_edge_label(const diagram::GraphLayout& layout, const diagram::EdgeRoute& route, const std::string& text,
                          double lane, std::string_view color, LabelSpace& space) {
  const double w = diagram::label_width(text, diagram::kEdgeFontSize);
  struct Candidate {
    double x, y;
    TextAnchor anchor;
  };
  std::vector<Candidate> candidates;
  for (const diagram::AxisPoint& spot : route.label_spots) {
    const auto p = layout.to_page(spot.o, spot.r);
    // The side the bow leaves on the page, whatever the graph's direction.
    const auto beyond = layout.to_page(spot.o + lane, spot.r);
    const double side = beyond.x - p.x;
    const Candidate above{p.x, p.y - 4, TextAnchor::Middle};
    const Candidate right{p.x + 6, p.y + 4, TextAnchor::Start};
    const Candidate left{p.x - 6, p.y + 4, TextAnchor::End};
    const Candidate below{p.x, p.y + 13, TextAnchor::Middle};
    if (side > 0) {
      candidates.insert(candidates.end(), {right, above, left, below});
    } else if (side < 0) {
      candidates.insert(candidates.end(), {left, above, right, below});
    } else {
      candidates.insert(candidates.end(), {above, right, left, below});
    }
  }
  if (!route.label_spots.empty()) {
    const auto p = layout.to_page(route.label_spots.front().o, route.label_spots.front().r);
    for (int step = 1; step <= kLabelSteps; ++step) {
      candidates.push_back({p.x, p.y - 4 - 13 * step, TextAnchor::Middle});
      candidates.push_back({p.x, p.y + 13 + 13 * step, TextAnchor::Middle});
    }
  }
  const auto rect_of = [&](const Candidate& c) {
    const double left = c.anchor == TextAnchor::Middle ? c.x - w / 2 : c.anchor == TextAnchor::Start ? c.x : c.x - w;
    return LabelSpace::Rect{left - 1, c.y - 9, left + w + 1, c.y + 3};
  };
  Candidate chosen = candidates.empty() ? Candidate{0, 0, TextAnchor::Middle} : candidates.front();
  for (const Candidate& c : candidates) {
    if (space.free(rect_of(c))) {
      chosen = c;
      break;
    }
  }
  space.add(rect_of(chosen));
  return diagram::text_node(chosen.x, chosen.y, chosen.anchor, text, kFont, diagram::kEdgeFontSize, false, color);
}

}  // namespace

namespace {

// The nodes a page with a body holds before it writes them ahead.
constexpr std::size_t kNodesAhead = 1024;

// Turns the drawing a quarter anticlockwise: its top goes to the left, its left to the
// bottom, on a page of swapped sides; the drawing goes into one group under the turn.
void turn_to_landscape(Page& page) {
  GroupNode group;
  group.id = "graph-landscape";
  group.transform = {0, -1, 1, 0, 0, page.width};
  group.nodes = std::move(page.nodes);
  page.nodes.clear();
  page.nodes.emplace_back(std::move(group));
  std::swap(page.width, page.height);
}

// Scales the drawing into the graph's page limit: down when it is larger, up with `fill`
// when it is smaller; the drawing goes into one group under the scale. The scale is kept
// within 1/100 and 100 so that a page never shrinks to nothing.
void fit_page_limit(Page& page, const GraphPageLimit& limit) {
  if (!(page.width > 0) || !(page.height > 0)) return;
  double scale = std::min(limit.width / page.width, limit.height / page.height);
  if (!std::isfinite(scale) || (scale >= 1 && !limit.fill)) return;
  scale = std::clamp(scale, 0.01, 100.0);
  GroupNode group;
  group.id = "graph-scaled";
  group.transform = {scale, 0, 0, scale, 0, 0};
  group.nodes = std::move(page.nodes);
  page.nodes.clear();
  page.nodes.emplace_back(std::move(group));
  page.width *= scale;
  page.height *= scale;
}

// Cluster frames: a box filled and outlined in the cluster's colours, its label at the top.
// A dashed line halfway between two neighbouring regions, along the side they face each
// other with, as long as the two reach together.
void draw_region_divider(Page& page, const diagram::PageBox& a, const diagram::PageBox& b) {
  PathText path;
  if (b.x >= a.x + a.w - 0.5 || a.x >= b.x + b.w - 0.5) {
    const double x = b.x >= a.x ? (a.x + a.w + b.x) / 2 : (b.x + b.w + a.x) / 2;
    path.cmd('M');
    path.pt(x, std::min(a.y, b.y));
    path.cmd('L');
    path.pt(x, std::max(a.y + a.h, b.y + b.h));
  } else {
    const double y = b.y >= a.y ? (a.y + a.h + b.y) / 2 : (b.y + b.h + a.y) / 2;
    path.cmd('M');
    path.pt(std::min(a.x, b.x), y);
    path.cmd('L');
    path.pt(std::max(a.x + a.w, b.x + b.w), y);
  }
  Stroke line = diagram::solid_stroke(std::string(kClusterStroke), 1, LineCap::Round, LineJoin::Round);
  line.dash_array = {5, 4};
  PathNode divider = diagram::path_node(path.take(), PaintNone{}, std::move(line));
  divider.id = "cluster-divider";
  page.nodes.emplace_back(std::move(divider));
}

void draw_cluster_frames(Page& page, const diagram::GraphLayout& layout, const Graph& graph) {
  // Per parent cluster, the region drawn last, which the next one is parted from.
  std::unordered_map<std::uint32_t, const diagram::PageBox*> last_region;
  for (const diagram::ClusterFrame& frame : layout.frames) {
    if (!frame.drawn) continue;
    const GraphCluster& cluster = graph.clusters[frame.cluster];
    const diagram::PageBox& b = frame.box;
    if (cluster.region) {
      const diagram::PageBox*& before = last_region[cluster.parent];
      if (before != nullptr) draw_region_divider(page, *before, b);
      before = &b;
      continue;
    }
    PathNode outline =
        diagram::path_node(polygon({{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}}),
                           solid_paint(cluster.fill_color.value_or(std::string(kClusterFill))),
                           diagram::solid_stroke(cluster.stroke_color.value_or(std::string(kClusterStroke)), 1,
                                                 LineCap::Round, LineJoin::Round));
    outline.id = "cluster-" + std::to_string(frame.cluster + 1);
    page.nodes.emplace_back(std::move(outline));
    if (!cluster.label.empty()) {
      page.nodes.emplace_back(diagram::text_node(b.x + b.w / 2, b.y + 15, TextAnchor::Middle, cluster.label, kFont,
                                                 diagram::kEdgeFontSize + 1, false, kClusterLabelColor));
    }
  }
}

// The boxes of the visible nodes, which edge labels keep clear of.
LabelSpace node_label_space(const diagram::GraphLayout& layout, const Graph& graph) {
  LabelSpace space;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (layout.canonical[i] != i || graph.nodes[i].invisible) continue;
    const diagram::PageBox& b = layout.boxes[i];
    space.add({b.x, b.y, b.x + b.w, b.y + b.h});
  }
  return space;
}

// The drawn frame of the cluster a node stands for, if any.
const diagram::PageBox* frame_stood_for(const diagram::GraphLayout& layout, const Graph& graph, std::uint32_t node) {
  const std::uint32_t c = graph.nodes[node].stands_for;
  if (c >= layout.frames.size() || !layout.frames[c].drawn) return nullptr;
  return &layout.frames[c].box;
}

// One edge: its curve, the marks at its ends and its labels (the middle one placed where
// `space` is free).
void draw_edge(Page& page, const diagram::GraphLayout& layout, const Graph& graph, std::size_t e, double lane,
               LabelSpace& space) {
  const GraphEdge& edge = graph.edges[e];
  const auto [from, to] = layout.edge_ends[e];
  if (from == diagram::kNoNode || edge.invisible) return;
  diagram::EdgeRoute route = diagram::route_edge(layout, static_cast<std::uint32_t>(e), from, to, lane);
  const diagram::PageBox* source_frame = frame_stood_for(layout, graph, from);
  const diagram::PageBox* target_frame = frame_stood_for(layout, graph, to);
  if (source_frame != nullptr || target_frame != nullptr) {
    route = diagram::clip_route_at_frames(layout, route, source_frame, target_frame);
  }
  const std::string color = edge.color.value_or(std::string(kEdgeColor));
  Stroke line = diagram::solid_stroke(color, 1.5, LineCap::Round, LineJoin::Round);
  if (edge.dashed) line.dash_array = {6, 4};
  GraphEdgeMark head = edge.head;
  if (head == GraphEdgeMark::Default) {
    head = graph.directed && !edge.undirected ? GraphEdgeMark::Arrow : GraphEdgeMark::None;
  }
  std::string d = route_path(layout, route);
  if (line_reaches_tip(head)) {
    // Without a mark at the target (or with one drawn over the line) the line itself goes
    // on to touch it.
    const auto tip = layout.to_page(route.tip.o, route.tip.r);
    PathText rest;
    rest.cmd('L');
    rest.pt(tip.x, tip.y);
    d += " " + rest.take();
  }
  page.nodes.emplace_back(diagram::path_node(std::move(d), PaintNone{}, std::move(line)));
  draw_edge_end(page, layout, {head, edge.head_half}, edge.head_behind, route.tip, route.along, color);
  if (edge.tail != GraphEdgeMark::Default && edge.tail != GraphEdgeMark::None) {
    const auto [start, back] = route_start(route);
    draw_edge_end(page, layout, {edge.tail, edge.tail_half}, edge.tail_behind, start, back, color);
  }
  if (edge.label) page.nodes.emplace_back(place_edge_label(layout, route, *edge.label, lane, kEdgeLabelColor, space));
  if (edge.head_label) draw_end_label(page, layout, *edge.head_label, route.tip, route.along);
  if (edge.tail_label) {
    const auto [start, back] = route_start(route);
    draw_end_label(page, layout, *edge.tail_label, start, back);
  }
}

// A node's label centred in its box, one text per line, the lines centred on the box together.
void draw_node_label(Page& page, const GraphNode& node, const diagram::PageBox& b) {
  const std::size_t lines = diagram::label_line_count(node.label);
  if (lines == 1) {
    page.nodes.emplace_back(diagram::text_node(b.x + b.w / 2, b.y + b.h / 2 + 4.5, TextAnchor::Middle, node.label,
                                               kFont, diagram::kNodeFontSize, false, kNodeLabelColor));
    return;
  }
  double y = b.y + b.h / 2 - diagram::kNodeLineHeight * static_cast<double>(lines - 1) / 2 + 4.5;
  for (std::size_t start = 0;;) {
    const std::size_t end = node.label.find('\n', start);
    page.nodes.emplace_back(
        diagram::text_node(b.x + b.w / 2, y, TextAnchor::Middle,
                           node.label.substr(start, end == std::string::npos ? std::string::npos : end - start), kFont,
                           diagram::kNodeFontSize, false, kNodeLabelColor));
    if (end == std::string::npos) break;
    start = end + 1;
    y += diagram::kNodeLineHeight;
  }
}

// A line of a field: one text of its runs (bold and italic kept), at the field's left, middle
// or right.
void draw_field_line(Page& page, const GraphLabelLine& line, const diagram::PageBox& b, double y) {
  if (line.runs.empty()) return;
  const double x = line.align == GraphLineAlign::Left    ? b.x + diagram::kFieldPaddingX
                   : line.align == GraphLineAlign::Right ? b.x + b.w - diagram::kFieldPaddingX
                                                         : b.x + b.w / 2;
  const TextAnchor anchor = line.align == GraphLineAlign::Left    ? TextAnchor::Start
                            : line.align == GraphLineAlign::Right ? TextAnchor::End
                                                                  : TextAnchor::Middle;
  TextNode text = diagram::text_node(x, y, anchor, line.runs.front().text, kFont, diagram::kNodeFontSize,
                                     line.runs.front().bold, kNodeLabelColor);
  text.runs.front().italic = line.runs.front().italic;
  for (std::size_t k = 1; k < line.runs.size(); ++k) {
    TextRun run = text.runs.front();
    run.text = line.runs[k].text;
    run.bold = line.runs[k].bold;
    run.italic = line.runs[k].italic;
    text.runs.push_back(std::move(run));
  }
  page.nodes.emplace_back(std::move(text));
}

// The rules between a node's fields, as subpaths drawn with its outline: one before every
// field but the first of its parent, across the parent.
std::string field_rules(const GraphNode& node, const std::vector<diagram::PageBox>& boxes) {
  PathText rules;
  std::vector<char> first_seen(node.fields.size(), 0);
  for (std::size_t i = 1; i < node.fields.size(); ++i) {
    const std::uint32_t p = node.fields[i].parent;
    if (p >= i) continue;
    if (first_seen[p] != 0) {
      const diagram::PageBox& b = boxes[i];
      const bool across = node.fields[p].across;
      rules.cmd('M');
      rules.pt(b.x, b.y);
      rules.cmd('L');
      rules.pt(across ? b.x : b.x + b.w, across ? b.y + b.h : b.y);
    }
    first_seen[p] = 1;
  }
  std::string d = rules.take();
  return d.empty() ? d : " " + d;
}

// The text of a node drawn as fields: each leaf's lines centred on it together.
void draw_field_texts(Page& page, const GraphNode& node, const std::vector<diagram::PageBox>& boxes) {
  std::vector<char> has_children(node.fields.size(), 0);
  for (const GraphRecordField& f : node.fields) {
    if (f.parent < node.fields.size()) has_children[f.parent] = 1;
  }
  for (std::size_t i = 0; i < node.fields.size(); ++i) {
    const GraphRecordField& f = node.fields[i];
    if (has_children[i] != 0 || f.lines.empty()) continue;
    const diagram::PageBox& b = boxes[i];
    double y = b.y + b.h / 2 - diagram::kNodeLineHeight * static_cast<double>(f.lines.size() - 1) / 2 + 4.5;
    for (const GraphLabelLine& line : f.lines) {
      draw_field_line(page, line, b, y);
      y += diagram::kNodeLineHeight;
    }
  }
}

// One node in the box of its canonical node: its outlines (one per periphery) and its
// label, or its class compartments.
void draw_node(Page& page, const diagram::GraphLayout& layout, const Graph& graph, std::size_t i) {
  const GraphNode& node = graph.nodes[i];
  const std::uint32_t c = layout.canonical[i];
  if (graph.nodes[c].invisible) return;
  const diagram::PageBox& b = layout.boxes[c];
  const std::vector<diagram::PageBox> boxes = diagram::record_boxes(node, b);
  if (node.outlined) {
    const bool circle_fits = diagram::label_width(node.label, diagram::kNodeFontSize) + 8 <= b.h;
    const Stroke stroke = diagram::solid_stroke(node.stroke_color.value_or(std::string(kNodeStroke)), 1.5,
                                                LineCap::Round, LineJoin::Round);
    std::string outline = node_outline(node.shape, b, circle_fits);
    if (!boxes.empty()) outline += field_rules(node, boxes);
    page.nodes.emplace_back(
        diagram::path_node(std::move(outline), solid_paint(node.fill_color.value_or(std::string(kNodeFill))), stroke));
    // Further outlines inside the first, each 4 in from the one around it.
    for (std::uint8_t ring = 1; ring < node.peripheries; ++ring) {
      const double inset = kPeripheryGap * ring;
      if (2 * inset >= std::min(b.w, b.h)) break;
      const diagram::PageBox inner{b.x + inset, b.y + inset, b.w - 2 * inset, b.h - 2 * inset};
      page.nodes.emplace_back(
          diagram::path_node(node_outline(node.shape, inner, circle_fits, true), PaintNone{}, stroke));
    }
    if (!node.compartments.empty()) {
      draw_class_box(page, node, b, stroke);
      return;
    }
  }
  if (!node.fields.empty()) {
    if (!node.outlined && node.framed_fields) {
      // A table framed by itself, its rules with its frame.
      const Stroke stroke = diagram::solid_stroke(node.stroke_color.value_or(std::string(kNodeStroke)), 1.5,
                                                  LineCap::Round, LineJoin::Round);
      page.nodes.emplace_back(
          diagram::path_node(node_outline(GraphNodeShape::Rectangle, b, false) + field_rules(node, boxes),
                             solid_paint(node.fill_color.value_or("#ffffff")), stroke));
    }
    draw_field_texts(page, node, boxes);
    return;
  }
  draw_node_label(page, node, b);
}

}  // namespace

Result<Page> render_graph_diagram(const Graph& graph, const std::optional<PageBodyFormat>& ahead) {
  if (graph.nodes.size() > kMaxGraphNodes) return graph_nodes_limit_error("graph diagram");
  if (graph.edges.size() > kMaxGraphEdges) return graph_edges_limit_error("graph diagram");
  const diagram::GraphLayout layout = diagram::layout_graph(graph);

  Page page = new_page(1, "diagram", layout.width, layout.height);
  page.embedded_source = graph.source_text;
  // A page turned or scaled puts its drawing into one group at the end: it keeps its nodes.
  if (ahead && !graph.landscape && !graph.page_limit) {
    page.body = std::make_shared<PageBody>(*ahead, page.number);
    page.nodes.reserve(kNodesAhead + 16);
  } else {
    page.nodes.reserve(graph.nodes.size() * 2 + graph.edges.size() * 3 + layout.frames.size() * 2);
  }

  draw_cluster_frames(page, layout, graph);
  LabelSpace space = node_label_space(layout, graph);
  const std::vector<double> lanes = edge_lanes(layout, graph);
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    draw_edge(page, layout, graph, e, lanes[e], space);
  }
  if (graph.margin) {
    // A page sized to its drawing holds the edge labels beside it too.
    page.width = std::max(page.width, space.right() + *graph.margin);
    page.height = std::max(page.height, space.bottom() + *graph.margin);
  }
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    draw_node(page, layout, graph, i);
  }
  LQ_TRY(write_nodes_ahead(page, 1));
  if (graph.landscape) turn_to_landscape(page);
  if (graph.page_limit) fit_page_limit(page, *graph.page_limit);
  return page;
}

}  // namespace lq
