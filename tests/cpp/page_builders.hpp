// Small builders for page-model values in the page writer tests.
#pragma once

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

}  // namespace lq::testing_pages
