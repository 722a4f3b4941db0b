// The tests' capturing page sink (capture_sink.hpp) and small accessors for the nodes of a
// captured page.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "core/page.hpp"

namespace lq::testing {

inline const TextNode& text_at(const Page& page, std::size_t index) {
  static const TextNode kMissing{};
  if (index >= page.nodes.size()) {
    ADD_FAILURE() << "page " << page.number << " has no node " << index;
    return kMissing;
  }
  const auto* t = std::get_if<TextNode>(&page.nodes[index].v);
  if (!t) {
    ADD_FAILURE() << "node " << index << " of page " << page.number << " is not a text node";
    return kMissing;
  }
  return *t;
}

inline const PathNode& path_at(const Page& page, std::size_t index) {
  static const PathNode kMissing{};
  if (index >= page.nodes.size()) {
    ADD_FAILURE() << "page " << page.number << " has no node " << index;
    return kMissing;
  }
  const auto* p = std::get_if<PathNode>(&page.nodes[index].v);
  if (!p) {
    ADD_FAILURE() << "node " << index << " of page " << page.number << " is not a path node";
    return kMissing;
  }
  return *p;
}

inline const ImageNode& image_at(const Page& page, std::size_t index) {
  static const ImageNode kMissing{};
  if (index >= page.nodes.size()) {
    ADD_FAILURE() << "page " << page.number << " has no node " << index;
    return kMissing;
  }
  const auto* p = std::get_if<ImageNode>(&page.nodes[index].v);
  if (!p) {
    ADD_FAILURE() << "node " << index << " of page " << page.number << " is not an image node";
    return kMissing;
  }
  return *p;
}

// The concatenated text of a text node's runs.
inline std::string node_text(const TextNode& t) {
  std::string s;
  for (const auto& r : t.runs) s += r.text;
  return s;
}

inline std::string solid_color(const Paint& p) {
  const auto* s = std::get_if<PaintSolid>(&p);
  return s ? s->color : std::string("<not solid>");
}

}  // namespace lq::testing
