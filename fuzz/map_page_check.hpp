// The page check of the map reader fuzz targets: every page a map reader emits is one
// 1200 by 800 point page of at most three path nodes (polygons, lines, points), each with a
// miter limit of at least 1, and serialises to a well-formed SVG document.
#pragma once

#include <utility>
#include <variant>

#include "fuzz_support.hpp"

namespace lq::fuzz {

class MapPageSink final : public PageSink {
 public:
  Status emit_page(Page page) override {
    check(page.width == 1200 && page.height == 800 && page.nodes.size() <= 3);
    for (const Node& node : page.nodes) {
      const auto* path = std::get_if<PathNode>(&node.v);
      check(path != nullptr && path->stroke.miter_limit >= 1);
    }
    return writer.emit_page(std::move(page));
  }
  WritingSink writer;
};

}  // namespace lq::fuzz
