// Small builders for page-model values in the page writer tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/page.hpp"

namespace lq::testing_pages {

inline PathNode path(std::string id, std::string d = "M0 0L10 0L10 10Z") {
  PathNode p;
  p.id = std::move(id);
  p.d = std::move(d);
  p.fill = PaintSolid{"#336699", 1};
  return p;
}

inline GroupNode group(std::string id, std::vector<Node> children) {
  GroupNode g;
  g.id = std::move(id);
  g.nodes = std::move(children);
  return g;
}

inline TextRun run(std::string text) {
  TextRun r;
  r.text = std::move(text);
  r.font_family = "sans-serif";
  r.font_size = 12;
  return r;
}

inline TextNode text(std::string id, std::vector<TextRun> runs, double x = 10, double y = 20) {
  TextNode t;
  t.id = std::move(id);
  t.x = x;
  t.y = y;
  t.runs = std::move(runs);
  return t;
}

inline Paint linear(double x1, double y1, double x2, double y2) {
  PaintLinearGradient g;
  g.x1 = x1;
  g.y1 = y1;
  g.x2 = x2;
  g.y2 = y2;
  g.stops = {{0, "#FF0000", 1}, {1, "#0000FF", 0.5}};
  return g;
}

inline Paint radial() {
  PaintRadialGradient g;
  g.fx = 5;
  g.fy = 5;
  g.fr = 0;
  g.cx = 5;
  g.cy = 5;
  g.radius = 5;
  g.transform = {1, 0, 0, 1, 2, 3};
  g.stops = {{-0.5, "#FFFFFF", 2}, {0.25, "#808080", 1}, {1.5, "#000000", -1}};
  return g;
}

// `depth` groups nested in each other around `leaf`.
inline Node nested_groups(std::size_t depth, Node leaf = path("leaf")) {
  Node inner = std::move(leaf);
  for (std::size_t i = 0; i < depth; ++i) {
    GroupNode g;
    g.id = "g";
    g.nodes.push_back(std::move(inner));
    inner = std::move(g);
  }
  return inner;
}

// The same outlines as a path set of corner lists over point texts and as one of plain
// outline text: point texts in `texts`, each item's corners and whether it is closed.
struct PointOutlines {
  std::vector<std::string> texts;
  std::vector<std::vector<std::uint32_t>> items;
  std::vector<bool> closed;
};

inline PathSetNode point_set(const PointOutlines& o) {
  PathSetNode set;
  set.id = "mesh-cells";
  PathSetPoints& points = set.points.emplace();
  for (const std::string& t : o.texts) {
    points.text += t;
    points.ends.push_back(points.text.size());
  }
  for (std::size_t i = 0; i < o.items.size(); ++i) {
    points.corners.insert(points.corners.end(), o.items[i].begin(), o.items[i].end());
    set.items.push_back({points.corners.size(), static_cast<std::uint32_t>(i % 2), static_cast<bool>(o.closed[i])});
  }
  set.styles = {{PaintSolid{"#000080", 1}, PaintSolid{"#94a3b8", 1}, 0.75}, {std::nullopt, PaintSolid{"red", 1}, 1.25}};
  return set;
}

inline PathSetNode text_set(const PointOutlines& o) {
  PathSetNode set = point_set(o);
  set.points.reset();
  set.items.clear();
  for (std::size_t i = 0; i < o.items.size(); ++i) {
    for (std::size_t k = 0; k < o.items[i].size(); ++k) set.d_text += (k == 0 ? "M " : " L ") + o.texts[o.items[i][k]];
    if (o.closed[i]) set.d_text += " Z";
    set.items.push_back({set.d_text.size(), static_cast<std::uint32_t>(i % 2)});
  }
  return set;
}

// A set of the outlines written as path nodes (as corner lists or as text), with a role and
// a stroke shape and opacity of its own.
inline PathSetNode path_nodes_set(const PointOutlines& o, bool points) {
  PathSetNode set = points ? point_set(o) : text_set(o);
  set.as_path_nodes = true;
  set.meta.semantic_role = "obj:mesh";
  set.line_cap = LineCap::Round;
  set.line_join = LineJoin::Round;
  set.miter_limit = 2.5;
  set.styles[1].stroke->opacity = 0.5;
  return set;
}

// The group of path nodes a set written as path nodes stands for.
inline GroupNode path_nodes_of(const PathSetNode& set, const PointOutlines& o) {
  GroupNode g;
  g.id = set.id;
  g.transform = set.transform;
  g.opacity = set.opacity;
  g.meta = set.meta;
  for (std::size_t i = 0; i < o.items.size(); ++i) {
    PathNode p;
    for (std::size_t k = 0; k < o.items[i].size(); ++k) p.d += (k == 0 ? "M " : " L ") + o.texts[o.items[i][k]];
    if (o.closed[i]) p.d += " Z";
    p.fill_rule = set.fill_rule;
    const PathSetStyle& style = set.styles[set.items[i].style];
    if (style.fill) p.fill = *style.fill;
    if (style.stroke) p.stroke.paint = *style.stroke;
    p.stroke.width = style.stroke_width;
    p.stroke.line_cap = set.line_cap;
    p.stroke.line_join = set.line_join;
    p.stroke.miter_limit = set.miter_limit;
    g.nodes.emplace_back(std::move(p));
  }
  return g;
}

// A set of the outlines as path nodes of an item path (with an id, a kind and paints of its
// own), its items' paints from the styles or not, numbered or not, grouped or not.
inline PathSetNode item_path_set(const PointOutlines& o, std::string item_id, bool styled, bool numbered,
                                 bool ungrouped) {
  PathSetNode set = text_set(o);
  set.id = "faces";
  set.meta.semantic_role = "model:faces";
  set.opacity = 0.5;
  auto item = std::make_shared<PathNode>();
  item->id = std::move(item_id);
  item->fill = PaintSolid{"#4E8DB4", 1};
  item->stroke.paint = PaintSolid{"#1e293b", 1};
  item->stroke.width = 0.5;
  item->stroke.line_cap = LineCap::Round;
  item->stroke.line_join = LineJoin::Bevel;
  item->stroke.miter_limit = 3;
  item->meta.kind = "3mf:triangle";
  set.item_path = std::move(item);
  set.styled_items = styled;
  set.numbered_items = numbered;
  set.ungrouped = ungrouped;
  return set;
}

// The path nodes a set with an item path stands for (without the group around them).
inline std::vector<Node> item_path_nodes_of(const PathSetNode& set, const PointOutlines& o) {
  std::vector<Node> nodes;
  for (std::size_t i = 0; i < o.items.size(); ++i) {
    PathNode p = *set.item_path;
    p.d.clear();
    for (std::size_t k = 0; k < o.items[i].size(); ++k) p.d += (k == 0 ? "M " : " L ") + o.texts[o.items[i][k]];
    if (o.closed[i]) p.d += " Z";
    if (set.numbered_items) p.id += std::to_string(i);
    if (set.styled_items) {
      const PathSetStyle& style = set.styles[set.items[i].style];
      p.fill = style.fill ? Paint{*style.fill} : Paint{PaintNone{}};
      p.stroke.paint = style.stroke ? Paint{*style.stroke} : Paint{PaintNone{}};
      p.stroke.width = style.stroke_width;
    }
    nodes.emplace_back(std::move(p));
  }
  return nodes;
}

// The nodes [before, the set, after] and the same with the set replaced by what it stands
// for: its path nodes in its place, or a group of them.
inline std::pair<std::vector<Node>, std::vector<Node>> item_path_lists(const PathSetNode& set, const PointOutlines& o) {
  std::vector<Node> by_set{path("before"), set, path("after")};
  std::vector<Node> by_nodes{path("before")};
  std::vector<Node> items = item_path_nodes_of(set, o);
  if (set.ungrouped) {
    for (Node& n : items) by_nodes.push_back(std::move(n));
  } else {
    GroupNode g;
    g.id = set.id;
    g.opacity = set.opacity;
    g.meta = set.meta;
    g.nodes = std::move(items);
    by_nodes.emplace_back(std::move(g));
  }
  by_nodes.push_back(path("after"));
  return {std::move(by_set), std::move(by_nodes)};
}

inline const PointOutlines kPlainOutlines = {
    {"0 0", "10.5 0", "10.5 7.25", "-3 2"}, {{0, 1, 2}, {2, 3}, {3, 0, 1, 2}}, {true, false, true}};
// Texts that need escapes: in the page file and in the page's JSON form.
inline const PointOutlines kEscapedOutlines = {
    {"1 <2", "3 \"4\"", "5\t6", "7 \\8", "\xC3\xA9 9"}, {{0, 1, 2}, {3, 4}, {4, 0}}, {true, false, false}};

}  // namespace lq::testing_pages
