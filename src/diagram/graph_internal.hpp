// Private to the graph renderer: the layout constants, the steps of the layout and their
// results that the router and the drawing read.
//
// The layout works on two axes: the rank axis, along which layers follow each other, and
// the order axis, along which the nodes of a layer sit side by side. Top to bottom the
// order axis is x and the rank axis y; the other directions map the two axes onto the page
// at the end (`to_page`), so that ordering, placement and routing are written once.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram/graph.hpp"

namespace lq::diagram {

inline constexpr double kBoxWidth = 130;
inline constexpr double kBoxHeight = 46;
inline constexpr double kBoxGap = 40;
inline constexpr double kTop = 40;
// Between layers: near the half inch that common graph tools leave between ranks.
inline constexpr double kLayerGap = 36;
inline constexpr double kSideMargin = 40;
inline constexpr double kMinPageWidth = 300;
inline constexpr double kBottomMargin = 40;
// Room between a label and the sides of its box, and the font sizes of the labels.
inline constexpr double kLabelPadding = 12;
// The margins a node of a requested size keeps around its label, across and along it.
inline constexpr double kSnugPaddingX = 8;
inline constexpr double kSnugPaddingY = 4;
inline constexpr double kNodeFontSize = 13;
inline constexpr double kEdgeFontSize = 11;
// Gap beside an edge's thread through a layer.
inline constexpr double kThreadGap = 20;
// Edges that cross more than this many bands run down the page's margin instead of
// threading each band, so that an edge costs a bounded number of path points; and the
// threads of all edges together are bounded by a multiple of nodes plus edges (the edges
// past that budget take the margin too). A graph whose layers wrap onto rows threads at
// most kMaxThreadedRows rows.
inline constexpr std::uint32_t kMaxThreadedLayers = 48;
inline constexpr std::uint32_t kMaxThreadedRows = 8;
inline constexpr std::size_t kThreadBudgetFactor = 2;
// Padding of a cluster frame on each side, and the room of its label.
inline constexpr double kClusterPadding = 12;
inline constexpr double kClusterLabelRoom = 18;
// Clusters nested deeper than this are drawn as part of their ancestor at this depth.
inline constexpr std::uint32_t kMaxClusterDepth = 32;

inline constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

// A class box: the name row, and per compartment a rule, its lines (at least room for one
// half line when empty) and padding, in the member font size.
inline constexpr double kClassNameRow = 28;
inline constexpr double kClassLine = 16;
inline constexpr double kClassPadding = 6;
inline constexpr double kMemberFontSize = 12;

// The height a class box needs for its compartments (0 for a node without any).
double class_box_height(const GraphNode& node);

// Node labels break at "\n": the lines of a label, the width of its widest line, and the
// room of one line.
inline constexpr double kNodeLineHeight = 16;
std::size_t label_line_count(std::string_view label);
double widest_label_line(std::string_view label, double font_size);

// The width of a text in points at the given font size, by the shared character estimate.
double label_width(std::string_view text, double font_size);

// An axis-aligned box on the page.
struct PageBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

// Fields of a node drawn as fields (GraphNode::fields): the room round a field's text,
// the size the fields need together, and the box of each field (in the node's order)
// when the whole takes `box`: every field at least its own size, the room left over shared
// out evenly among neighbours.
inline constexpr double kFieldPaddingX = 8;
inline constexpr double kFieldPaddingY = 5;
double field_line_width(const GraphLabelLine& line);
std::pair<double, double> record_size(const GraphNode& node);
std::vector<PageBox> record_boxes(const GraphNode& node, const PageBox& box);

// One row of boxes across the rank axis: a layer, or one row of a wrapped layer.
struct Band {
  double r0 = 0;  // near side on the rank axis
  double r1 = 0;  // far side
  // The order-axis extents of the band's nodes, in order; the gaps between them are where
  // edges pass through the band.
  std::vector<std::pair<double, double>> spans;
};

// Where an edge passes through one band on its way: the band and the order-axis position.
struct Waypoint {
  std::uint32_t band = 0;
  double o = 0;
};

struct ClusterFrame {
  PageBox box;
  std::uint32_t cluster = 0;
  bool drawn = false;
};

// A point on the two axes.
struct AxisPoint {
  double o = 0;
  double r = 0;
};

struct GraphLayout {
  GraphRankDirection direction = GraphRankDirection::TopToBottom;
  // Per node: the index of the first node with the same id; its box is the box of all.
  std::vector<std::uint32_t> canonical;
  // Per node index (canonical ones are set): centre on the order axis, half its extent
  // along it, its extent on the rank axis, and its band.
  std::vector<double> node_o;
  std::vector<double> node_half;
  std::vector<double> node_r0;
  std::vector<double> node_r1;
  std::vector<std::uint32_t> band_of;
  // Per node index (canonical ones are set): its box on the page.
  std::vector<PageBox> boxes;
  std::vector<Band> bands;
  // Per edge: the canonical indices of its ends, kNoNode when an end names no node.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edge_ends;
  // Per edge, its reserved threads through the bands between its ends (band order),
  // as the range [way_start[e], way_start[e + 1]) of `ways`.
  std::vector<std::uint32_t> way_start;
  std::vector<Waypoint> ways;
  // Per edge within a band: whether its arc runs through the gap after the band (where it
  // crosses fewer edges) rather than the gap before it.
  std::vector<char> flat_below;
  // Frames of the clusters, parents before children.
  std::vector<ClusterFrame> frames;
  // Bands an edge may cross through gaps and threads before it takes the margin.
  std::uint32_t max_crossed = kMaxThreadedLayers;
  // Extent of the drawing on the two axes (margins included), and the page.
  double o_extent = 0;
  double r_extent = 0;
  double offset_x = 0;          // added to every page x (centring on a page at its minimum width)
  double margin = kSideMargin;  // round the drawing on every side
  double width = 0;
  double height = 0;

  struct Point {
    double x;
    double y;
  };
  Point to_page(double o, double r) const;
  // The axis position of a page point: to_page undone.
  AxisPoint from_page(double x, double y) const;
  // The free position nearest to `o` at which a line along the rank axis crosses the band
  // without entering a node: `o` itself beside the band's nodes, else the middle of the
  // nearest gap (or a point in the margin beside the first or last node).
  double free_o(std::uint32_t band, double o) const;
};

// One item of a layer during ordering and placement: a node, the thread of an edge that
// crosses the layer, or a filler that keeps a cluster's column open in a layer where it has
// no node.
struct LayerItem {
  std::uint32_t node = kNoNode;  // canonical node, kNoNode for threads and fillers
  std::uint32_t edge = kNoNode;  // the edge of a thread
  std::uint32_t cluster = kNoGraphCluster;
  double extent = 0;  // along the order axis
};

// The layers' items in order, with the links between items of neighbouring layers.
struct LayerGrid {
  std::vector<std::vector<std::uint32_t>> layers;  // item indices
  std::vector<LayerItem> items;
  std::vector<std::uint32_t> layer_of;  // per item
  // Per item, its neighbours in the layer above and below (CSR ranges).
  std::vector<std::uint32_t> up_start;
  std::vector<std::uint32_t> up;
  std::vector<std::uint32_t> down_start;
  std::vector<std::uint32_t> down;
  // Per item, the items of its own layer that an edge joins it to (CSR range).
  std::vector<std::uint32_t> flat_start;
  std::vector<std::uint32_t> flat;
};

// Orders the items of every layer to reduce the crossings of the links between
// neighbouring layers; with clusters, the items of a cluster stay together in each layer.
// `cluster_parent` gives each cluster's parent (kNoGraphCluster for the outermost ones).
void order_layers(LayerGrid& grid, const std::vector<std::uint32_t>& cluster_parent);

// Crossings of the links between neighbouring layers in the grid's present order, plus for
// each edge within a layer the items between its two ends (which its arc passes over).
std::uint64_t count_crossings(const LayerGrid& grid);

GraphLayout layout_graph(const Graph& graph);

// One command of an edge's path on the two axes: 'M' and 'L' with one point, 'C' with three.
struct RouteStep {
  char command = 'M';
  AxisPoint points[3];
};

struct EdgeRoute {
  std::vector<RouteStep> steps;
  AxisPoint tip;          // where the arrowhead touches the target
  AxisPoint along{0, 1};  // the direction the arrowhead points in (a unit vector)
  // Points of the path in the gaps between bands, best first, where its label may go.
  std::vector<AxisPoint> label_spots;
};

// The path of an edge between two nodes. Between neighbouring bands it is one curve
// from the source's far side to 4 short of the target's near side; otherwise it passes
// each band it must cross at its reserved thread or through a gap between nodes (vertical
// runs joined by S-curves inside the gaps between bands), or down the margin when it would
// cross more than `max_crossed` bands, so that no piece enters a node. An edge to an
// earlier band runs the same way backwards: from the source's near side to the target's
// far side. An edge within a band joins neighbours side to side and arcs through the gap
// before the band otherwise; a self-loop is a loop beside its node.
//
// `lane` parts edges that join the same two nodes: the curve between neighbouring bands
// bows that far across the order axis at its middle (its label spot with it), an edge
// within a band runs that far off the band's middle or its arc, a self-loop grows by it.
EdgeRoute route_edge(const GraphLayout& layout, std::uint32_t edge, std::uint32_t from, std::uint32_t to,
                     double lane = 0);

// A route cut at cluster frames (page boxes), for an edge whose ends stand for a frame: it
// starts where it last leaves `source_frame` and ends 4 short of where it first enters
// `target_frame`, the tip on that frame, as a run of lines. A frame the route never crosses
// cuts nothing; either may be null.
EdgeRoute clip_route_at_frames(const GraphLayout& layout, const EdgeRoute& route, const PageBox* source_frame,
                               const PageBox* target_frame);

}  // namespace lq::diagram
