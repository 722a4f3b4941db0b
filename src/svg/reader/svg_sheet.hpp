// The part of a document's style sheets that the SVG reader applies: the fill, stroke, their
// opacities, opacity, stroke width, dashes, caps, joins, fill and clip rules, clip-path,
// display, colour and font settings that rules give to elements chosen by one simple selector (an element type, a
// class, an id, or a type with a class), as drawing programs write them
// (".st0{fill:#FF0000;}"). Other selectors and at-rules are passed over.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "svg/color/svg_color.hpp"

namespace lq {

class SvgStyleSheet {
 public:
  // Adds the rules of one style sheet, after those added before.
  void add_css(std::string_view css);
  bool empty() const { return rules_ == 0; }
  // Whether a rule gives a clip-path.
  bool has_clips() const { return has_clips_; }
  // Whether a rule gives a display.
  bool has_display() const { return has_display_; }

  // The declarations of the rules that choose an element, merged in cascade order (by
  // specificity, then by place in the sheets). `element` is the element's name as written,
  // `classes` its class attribute.
  SvgStyle style_for(std::string_view element, std::string_view id, std::string_view classes) const;

 private:
  struct Entry {
    SvgStyle style;
    std::size_t order = 0;
  };
  void add_rule(std::string_view selector, const SvgStyle& style);

  std::unordered_map<std::string, Entry> types_, classes_, ids_, typed_classes_;
  std::size_t rules_ = 0;
  bool has_clips_ = false;
  bool has_display_ = false;
};

}  // namespace lq
