// The shared graph renderer: a `Graph` of labelled nodes and edges, built by a reader, laid
// out in layers (top to bottom unless the graph asks for another direction) and drawn into
// one page. Boxes are 130 x 46 unless their label needs more room; nodes are ordered within
// their layers to reduce edge crossings, and layers too wide for a readable page wrap onto
// several rows. The renderer ignores any coordinates the input carries; the look is fixed
// apart from the few style fields below that a reader may set.
//
// render_graph_diagram only reads the graph; the caller keeps it. It fails only when the
// graph holds more nodes or edges than the caps below, with LimitExceeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_body_format.hpp"

namespace lq {

// The outline a node is drawn with; readers map their own shape names onto these.
enum class GraphNodeShape : std::uint8_t {
  Rectangle = 0,
  RoundedRectangle = 1,
  Circle = 2,
  Diamond = 3,
  Cylinder = 4,
  Octagon = 5,
};

inline constexpr std::uint32_t kNoGraphCluster = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoGraphRankGroup = 0xFFFFFFFFu;

// What a group of nodes asks of the layers (DOT's subgraph `rank`): one layer for them all
// (same), that layer the first (min) or the first and theirs alone (source), the last (max)
// or the last and theirs alone (sink).
enum class GraphRankKind : std::uint8_t {
  Same = 0,
  Min = 1,
  Source = 2,
  Max = 3,
  Sink = 4,
};

// A run of a label line, bold or italic as an HTML-like label marks it.
struct GraphLabelRun {
  std::string text;
  bool bold = false;
  bool italic = false;
};

// One line of a field's text, placed at the left, the middle or the right of the field.
enum class GraphLineAlign : std::uint8_t { Center = 0, Left = 1, Right = 2 };

struct GraphLabelLine {
  std::vector<GraphLabelRun> runs;
  GraphLineAlign align = GraphLineAlign::Center;
};

inline constexpr std::uint32_t kNoGraphField = 0xFFFFFFFFu;

// One field of a node drawn as fields (a DOT record, an HTML-like table): a leaf holds
// lines of text; a field with children has them side by side (`across`) or one below the
// other, sharing its box, with a rule between neighbours.
struct GraphRecordField {
  std::uint32_t parent = kNoGraphField;
  bool across = true;
  std::vector<GraphLabelLine> lines;
};

struct GraphNode {
  std::string id;
  std::string label;
  // Position and size hints of the reader; the layout ignores them.
  double x = 0;
  double y = 0;
  double width = 130;
  double height = 46;
  GraphNodeShape shape = GraphNodeShape::Rectangle;
  // Outlines drawn one inside the other, 4 apart (a double circle has two); at least one.
  std::uint8_t peripheries = 1;
  // Colours as "#rrggbb"; absent ones take the fixed look.
  std::optional<std::string> stroke_color = std::nullopt;
  std::optional<std::string> fill_color = std::nullopt;
  // Laid out (it keeps its place) but not drawn.
  bool invisible = false;
  // False: the label is drawn without an outline.
  bool outlined = true;
  // Index into Graph::clusters of the innermost cluster holding the node.
  std::uint32_t cluster = kNoGraphCluster;
  // Index into Graph::rank_groups of the group whose layer the node shares.
  std::uint32_t rank_group = kNoGraphRankGroup;
  // Index into Graph::clusters of the cluster whose frame the node stands for (a composite
  // state's entry or exit, laid out inside it and not drawn): its edges end on the frame.
  std::uint32_t stands_for = kNoGraphCluster;
  // A class box: the label is the class name, and each compartment (attributes, then
  // methods) is drawn below it under a rule of its own, one entry per line. Empty for
  // every other node.
  std::vector<std::vector<std::string>> compartments = {};
  // A class box's stereotype ("interface"), drawn as «interface» above its name.
  std::string stereotype = {};
  // The size the reader asks for (DOT `width` and `height`, in points): the box is at least
  // this large, and only as much larger as its label needs, instead of the fixed 130 x 46
  // look. A side not asked for keeps the fixed look's.
  std::optional<double> min_width = std::nullopt;
  std::optional<double> min_height = std::nullopt;
  // The box is exactly the size asked for, however long its label (DOT `fixedsize`).
  bool fixed_size = false;
  // A node drawn as fields, in pre-order (each field after its parent, the children of a
  // field in their order), the whole box first; empty for a node drawn with its label. The
  // label then holds the fields' text, one line each, for the page's text alone.
  std::vector<GraphRecordField> fields = {};
  // The fields are framed even where the node has no outline (an HTML-like table).
  bool framed_fields = false;
};

// What an edge end is drawn with: `Default` is an arrowhead at the target of a directed
// edge (none for an undirected one) and nothing at the source.
enum class GraphEdgeMark : std::uint8_t {
  Default = 0,
  None = 1,
  Arrow = 2,           // filled arrowhead
  HollowTriangle = 3,  // inheritance, realisation
  FilledDiamond = 4,   // composition
  HollowDiamond = 5,   // aggregation
  // Cardinalities of an entity-relationship line, drawn at the entity they describe: bars
  // for one, a crow's foot for many, a ring for zero.
  ExactlyOne = 6,
  ZeroOrOne = 7,
  OneOrMore = 8,
  ZeroOrMore = 9,
  // The further arrow shapes of DOT, each 7 to 8 long: a triangle standing on its base at
  // the tip, a dot, a notched arrowhead, a bar across the line, a square and a crow's foot
  // (the hollow ones white inside).
  Inv = 10,
  HollowInv = 11,
  Dot = 12,
  HollowDot = 13,
  Vee = 14,
  Tee = 15,
  Box = 16,
  HollowBox = 17,
  Crow = 18,
};

// Which half of a mark is drawn (DOT's "l" and "r" modifiers): the part left or right of
// the line, looking along it towards the mark's tip.
enum class GraphMarkHalf : std::uint8_t {
  Whole = 0,
  Left = 1,
  Right = 2,
};

// One mark of an end drawn with several, one behind the other (DOT "invdot").
struct GraphMarkPart {
  GraphEdgeMark mark = GraphEdgeMark::None;
  GraphMarkHalf half = GraphMarkHalf::Whole;
};

struct GraphEdge {
  std::string from;
  std::string to;
  std::optional<std::string> label;
  // True for an edge written without direction (D2 "--") in a directed graph: it is drawn
  // without an arrowhead. Every reader that has no such edges leaves it false.
  bool undirected = false;
  // Laid out but not drawn.
  bool invisible = false;
  std::optional<std::string> color = std::nullopt;  // "#rrggbb"
  GraphEdgeMark head = GraphEdgeMark::Default;      // at `to`
  GraphEdgeMark tail = GraphEdgeMark::Default;      // at `from`
  GraphMarkHalf head_half = GraphMarkHalf::Whole;
  GraphMarkHalf tail_half = GraphMarkHalf::Whole;
  // The marks behind `head` and `tail`, from the tip back; empty for a single mark.
  std::vector<GraphMarkPart> head_behind = {};
  std::vector<GraphMarkPart> tail_behind = {};
  bool dashed = false;
  // Short texts beside the two ends (a class relation's multiplicities, "1" and "0..*").
  std::optional<std::string> head_label = std::nullopt;  // at `to`
  std::optional<std::string> tail_label = std::nullopt;  // at `from`
};

// A labelled frame drawn around its nodes; clusters nest through `parent`, and a parent
// always comes before its children in Graph::clusters.
struct GraphCluster {
  std::string label;
  std::uint32_t parent = kNoGraphCluster;
  std::optional<std::string> stroke_color = std::nullopt;
  std::optional<std::string> fill_color = std::nullopt;
  // One of the concurrent regions of its parent: drawn without a frame or label of its own,
  // a dashed line parting it from the region before it.
  bool region = false;
};

// The direction in which layers follow each other.
enum class GraphRankDirection : std::uint8_t {
  TopToBottom = 0,
  LeftToRight = 1,
  BottomToTop = 2,
  RightToLeft = 3,
};

// The largest page a graph may fill (DOT's `size`, in points): a larger drawing is scaled
// down to fit inside it, keeping its proportions; with `fill`, a smaller one is scaled up
// until one side meets it.
struct GraphPageLimit {
  double width = 0;
  double height = 0;
  bool fill = false;
};

struct Graph {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::string source_text;
  std::optional<std::string> title;
  bool directed = true;
  GraphRankDirection rank_direction = GraphRankDirection::TopToBottom;
  std::vector<GraphCluster> clusters;
  // The kinds of the rank groups that nodes name; a group's nodes share one layer.
  std::vector<GraphRankKind> rank_groups;
  std::optional<GraphPageLimit> page_limit;
  // The gaps the reader asks for (DOT `nodesep` and `ranksep`, in points): between
  // neighbouring nodes of a layer and between layers. Absent ones take the fixed look's.
  std::optional<double> node_gap;
  std::optional<double> layer_gap;
  // The margin round the drawing the reader asks for, in points: the page is then as large
  // as the drawing and its margins, without the fixed look's 40-point margins and
  // 300-point least width.
  std::optional<double> margin;
  // The least size of a node box that asks for none, in place of the fixed look's 130 x 46.
  std::optional<std::pair<double, double>> least_node_size;
  // The drawing is turned a quarter anticlockwise onto a page of swapped sides (DOT
  // landscape).
  bool landscape = false;
};

// Caps of one graph, checked by the renderer and by the readers as they build: without
// them a 512 MiB text could ask for hundreds of millions of boxes.
inline constexpr std::size_t kMaxGraphNodes = 200000;
inline constexpr std::size_t kMaxGraphEdges = 1000000;

// "{label} exceeds maximum nodes (200000)" and "{label} exceeds maximum edges (1000000)".
ConvertError graph_nodes_limit_error(std::string_view label);
ConvertError graph_edges_limit_error(std::string_view label);

// Lays the graph out and draws it into page 1 of format "diagram", with the graph's
// source text as the embedded source. LimitExceeded ("graph diagram exceeds maximum nodes
// (200000)", likewise for edges) for a graph over the caps. With `ahead` (the sink's
// PageSink::body_format) the nodes are written into the page's body as they are drawn, and
// the body's budget may end the drawing early; a graph turned to landscape or fitted to a
// page limit keeps its nodes.
Result<Page> render_graph_diagram(const Graph& graph, const std::optional<PageBodyFormat>& ahead = std::nullopt);

// The first node from the cursor on, in list order, whose id equals the key byte for byte;
// the cursor is left just past it, or at the end of the list when none matches.
GraphNode* find_node_by_id(std::vector<GraphNode>& nodes, std::size_t& cursor, std::string_view key);

// The bytes of a graph text file read under `max_bytes` (the errors of the bounded reader
// under `label`). A file that begins with the gzip magic bytes is decompressed under the
// same bound: "decompressed {label} exceeds maximum bytes ({max_bytes})" past it, an Io
// error with the codec's description for corrupt data.
Result<std::vector<std::uint8_t>> read_graph_text_input(const Path& path, std::uint64_t max_bytes,
                                                        std::string_view label);

}  // namespace lq
