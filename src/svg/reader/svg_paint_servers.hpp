// The gradients of one document as the SVG reader paints them: each resolved through its
// `href` chain into one definition of the attributes the reader understands (geometry,
// units, transform, spread, stops), bound to a shape when it is painted; and the one colour
// it shows on average, for writers that draw no gradient.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/string_hash.hpp"
#include "svg/color/svg_color.hpp"
#include "svg/reader/svg_geometry.hpp"
#include "svg/reader/svg_sheet.hpp"

namespace lq {

// A gradient coordinate as written: a number, or a percentage of the bounding box (or of
// the viewport, in user space).
struct SvgGradientLength {
  double value = 0;
  bool percent = false;
};

enum class SvgSpread : std::uint8_t { Pad, Reflect, Repeat };

// One gradient with its href chain resolved: every attribute from the first element of the
// chain that has it, the stops from the first that has any.
struct SvgGradientDef {
  bool radial = false;
  bool user_space = false;  // gradientUnits="userSpaceOnUse"; the bounding box otherwise
  SvgSpread spread = SvgSpread::Pad;
  std::array<double, 6> transform = {1, 0, 0, 1, 0, 0};  // gradientTransform
  SvgGradientLength x1{0, true}, y1{0, true}, x2{100, true}, y2{0, true};
  SvgGradientLength cx{50, true}, cy{50, true}, r{50, true}, fr{0, true};
  std::optional<SvgGradientLength> fx, fy;  // the centre's when absent
  std::vector<SvgGradientStop> stops;
  SvgColor mean = 0;  // the stops laid over white by their opacity, averaged
};
using SvgGradientDefRef = std::shared_ptr<const SvgGradientDef>;

// The box, in the painted element's own coordinates, that bounding-box units refer to.
struct SvgBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// The gradient `def` as it paints a shape whose own coordinates `to_page` maps to the page,
// with bounding box `box` (nothing: not known) in a viewport of `viewport_w` by
// `viewport_h` user units. A linear gradient that reflects or repeats is written out period
// by period over the box (at most 64 periods). Nothing when the page cannot show it as SVG
// draws it: a radial gradient that reflects or repeats, one that needs more periods or has
// no box, bounding-box units without a box of width and height, a transform that flattens
// the plane. A gradient of no extent (a linear one from a point to itself, a radial one of
// radius 0) paints its last stop.
SvgGradientRef bind_svg_gradient(const SvgGradientDef& def, const std::optional<SvgBox>& box,
                                 const std::array<double, 6>& to_page, double viewport_w, double viewport_h);

class SvgPaintServers {
 public:
  // The document is read once, when the first gradient is asked for; it and the style sheets
  // (which give the `color` that a stop-color of currentColor takes) must outlive this.
  explicit SvgPaintServers(std::string_view document, const SvgStyleSheet* sheet = nullptr)
      : document_(document), sheet_(sheet) {}

  // The linear or radial gradient with this id, resolved through its href chain (at most
  // 16 references followed). Nothing for an id that names no gradient with stops.
  SvgGradientDefRef gradient(std::string_view id);

  // The mean colour of that gradient (see SvgGradientDef::mean).
  std::optional<SvgColor> mean_color(std::string_view id) {
    const SvgGradientDefRef def = gradient(id);
    return def ? std::optional<SvgColor>(def->mean) : std::nullopt;
  }

 private:
  // One gradient element's own attributes, as written.
  struct Element {
    bool radial = false;
    std::string href;  // the id it refers to, or empty
    std::optional<bool> user_space;
    std::optional<SvgSpread> spread;
    std::optional<std::array<double, 6>> transform;
    // x1 y1 x2 y2 (linear) or cx cy r fx fy fr (radial)
    std::array<std::optional<SvgGradientLength>, 6> lengths;
    std::vector<SvgGradientStop> stops;
    bool has_stops = false;
  };
  void index();
  SvgGradientDefRef resolve(const std::string& id) const;

  std::string_view document_;
  const SvgStyleSheet* sheet_ = nullptr;
  bool indexed_ = false;
  std::unordered_map<std::string, Element> elements_;
  // Every id asked for, with its answer; looked up without a copy of the id.
  std::unordered_map<std::string, SvgGradientDefRef, TransparentStringHash, std::equal_to<>> resolved_;
};

}  // namespace lq
