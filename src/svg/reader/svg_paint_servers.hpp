// The gradients of one document as the SVG reader paints them: each in the one colour it
// shows on average, for shapes whose fill or stroke refers to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "svg/color/svg_color.hpp"

namespace lq {

class SvgPaintServers {
 public:
  // The document is read once, when the first colour is asked for; it must outlive this.
  explicit SvgPaintServers(std::string_view document) : document_(document) {}

  // The mean of the stops of the linear or radial gradient with this id (each stop laid
  // over white by its opacity), taking the stops of the gradient it refers to (href) when
  // it has none of its own. Nothing for an id that names no gradient with stops.
  std::optional<SvgColor> mean_color(std::string_view id);

 private:
  struct Gradient {
    std::string href;  // the id it refers to, or empty
    double red = 0, green = 0, blue = 0;
    std::size_t stops = 0;
  };
  void index();

  std::string_view document_;
  bool indexed_ = false;
  std::unordered_map<std::string, Gradient> gradients_;
};

}  // namespace lq
