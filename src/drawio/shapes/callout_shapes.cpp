// Shapes that point at something else: speech bubbles with a pointer on the bottom edge
// (plain, rounded and bar-shaped), the mockup text callout sized from its text, and the
// brace, bracket and crossbar marks.
#include <array>

#include "base/char_advance.hpp"
#include "base/text_utf8.hpp"
#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// The body is everything above `yb`; the last three points are the pointer. Its base is `dy` wide
// and centred on `x + dx`, while its tip lies half a base width left of the base. With dx = 40 and
// dy = 20 the base runs from x + 30 to x + 50 and the tip is at x + 20 on the bottom edge.
Outline paint_rect_callout(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dx = clamped_param(style, "dx", 0.5, 0, f.w);
  const double dy = clamped_param(style, "dy", 0.5, 0, f.h);
  const double yb = f.B - dy;
  return shape_outline(polygon_path({{f.x + dx - dy / 2, yb},
                                     {f.x, yb},
                                     {f.x, f.y},
                                     {f.R, f.y},
                                     {f.R, yb},
                                     {f.x + dx + dy / 2, yb},
                                     {f.x + dx - dy, f.B}}));
}

Outline paint_round_rect_callout(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dy = clamped_param(style, "dy", 0.5, 0, f.h);
  // `dy` has to be known first, because the corners share only the body height left above the
  // pointer. Two of them must fit in that height and in the width: for h = 60, dy = 20 and a wide
  // frame, a size of 30 is cut to 20. When dy equals h the radius falls to 0.
  const double radius = std::min({at_least_param(style, "size", 10, 0), f.h, (f.h - dy) / 2, f.w / 2});
  const double dx = clamped_param(style, "dx", 0.5, 0, f.w);
  // The pointer stays clear of the rounded corners; when both bounds cross the right one wins.
  const double px = std::min(std::max(f.x + dx, f.x + radius + dy / 2), f.R - radius - dy / 2);
  const double yb = f.B - dy, bl = px - dy / 2, br = px + dy / 2;
  // The path starts at the left end of the pointer base, runs clockwise round the body to the
  // right end, then draws the pointer with two arcs. Their sweep flags differ because the second
  // is travelled from the tip back up, so both sides of the pointer bend the same way. Their radii
  // are multiples of `dy`, so the curve keeps its form at any pointer depth. The values must stay
  // in the order of the placeholders.
  return shape_outline(path_template(
      "M {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} "
      "A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} A {} {} 0 0 0 {} {} Z",
      {bl,           yb,           f.x + radius, yb,           radius, radius,       f.x,          yb - radius, f.x,
       f.y + radius, radius,       radius,       f.x + radius, f.y,    f.R - radius, f.y,          radius,      radius,
       f.R,          f.y + radius, f.R,          yb - radius,  radius, radius,       f.R - radius, yb,          br,
       yb,           1.9 * dy,     1.4 * dy,     px - dy,      f.B,    0.9 * dy,     1.4 * dy,     bl,          yb}));
}

Outline paint_bar_callout(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dx = clamped_param(style, "dx", 0.5, 0, f.w);
  const double dy = clamped_param(style, "dy", 0.5, 0, f.h);
  // `hb` follows the depth of the pointer, so its proportions hold: dy = 20 gives 7.
  const double yb = f.B - dy, tx = f.x + dx, hb = 0.35 * dy;
  return shape_outline(pointer_bubble_path(f, yb, tx, hb));
}

// The estimated width of a text at a size of one unit.
double text_advance(std::string_view text) {
  double sum = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    // An undecodable sequence is measured as the replacement character, so damaged text still gets
    // a width.
    sum += estimate_char_advance(step.valid ? step.scalar : U'\uFFFD');
    // The loop ends only because each step, valid or not, moves on by at least one byte.
    at += step.length;
  }
  return sum;
}

Outline paint_mockup_text_callout(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double ts = at_least_param(style, "textsize", 17, 1);
  // The frame does not set the text width; it is estimated from the text and only capped by the
  // frame. A text with no advance, such as an empty one, gets 70 instead of a callout of zero
  // width.
  double tw = 1.2 * ts * text_advance(style_string_or(style, "linktext", "Callout"));
  tw = tw > 0 ? std::min(tw, f.w) : 70;
  const std::string direction = style_string_or(style, "calldir", "NW");
  // The last letter picks the side and the first picks top or bottom, so anything not ending in W
  // counts as east and anything not starting with S as north. The empty checks are needed because
  // front() and back() are undefined on an empty string.
  const bool west = !direction.empty() && direction.back() == 'W';
  const bool south = !direction.empty() && direction.front() == 'S';
  // The text sits on the named side and the pointer ends at the opposite corner. For NW in a 200
  // by 100 frame at the origin with text size 17, the band is 25.5 high, the line lies at y = 25.5
  // and the pointer ends at (200, 100).
  const double ls = west ? f.x : f.R - tw, le = west ? f.x + tw : f.R, px = west ? f.R : f.x;
  const double band = 1.5 * ts;
  // `yl` is the band edge that faces the pointer: the lower edge for a northern callout, the upper
  // one for a southern.
  const double yl = south ? f.B - band : f.y + band, yt = south ? f.B - band : f.y, py = south ? f.y : f.B;
  const std::string call_style = style_string_or(style, "callstyle", "line");
  if (call_style == "rect" || call_style == "roundRect") {
    const ShapeRect box{ls, yt, tw, band};
    std::string outline = call_style == "rect" ? drawio_rect_path(box) : rounded_rect_path(box, band / 4, band / 4);
    return shape_outline(std::move(outline), {line_path((ls + le) / 2, yl, px, py)});
  }
  // Any other call style takes this path: one open stroke along the text and on to the far corner,
  // with no filled box.
  return shape_outline({}, {polyline_path({{ls, yl}, {le, yl}, {px, py}})}, false);
}

Outline paint_curly_brace(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The width limit leaves each straight arm at least a quarter of the width, and the height limit
  // keeps the ends and the tip inside the frame. For 80 by 40, k is 10 and each arm is 20 long.
  const double k = std::min(f.w / 8, f.h / 2);
  return shape_outline(
      {},
      {path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 0 {} {} A {} {} 0 0 0 {} {} L {} {} "
                     "A {} {} 0 0 1 {} {}",
                     {f.x,      f.cy + k, k, k,        f.x + k, f.cy,    f.cx - k, f.cy, k, k,   f.cx,
                      f.cy - k, k,        k, f.cx + k, f.cy,    f.R - k, f.cy,     k,    k, f.R, f.cy + k})},
      false);
}

// One stroke draws the whole mark, so it runs out to the left edge at mid-height and back over the
// same line before going down. `size` is a fraction of the width: 0.5 of 40 puts the spine at x +
// 20, and 1 puts it on the right edge, where the arms vanish.
Outline paint_curly_bracket(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double d = f.w * clamped_param(style, "size", 0.5, 0, 1);
  return shape_outline(
      {},
      {polyline_path(
          {{f.R, f.y}, {f.x + d, f.y}, {f.x + d, f.cy}, {f.x, f.cy}, {f.x + d, f.cy}, {f.x + d, f.B}, {f.R, f.B}})},
      false);
}

Outline paint_crossbar(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(
      {}, {line_path(f.x, f.y, f.x, f.B), line_path(f.R, f.y, f.R, f.B), line_path(f.x, f.cy, f.R, f.cy)}, false);
}

// The array length is written by hand and has to match the rows: too many rows fail to compile,
// too few leave blank ones at the end.
constexpr std::array<NamedPainterRow, 7> kCalloutShapesRows = {{
    {"rectCallout", paint_rect_callout},
    {"roundRectCallout", paint_round_rect_callout},
    {"barCallout", paint_bar_callout},
    {"mockupTextCallout", paint_mockup_text_callout},
    {"curlyBrace", paint_curly_brace},
    {"curlyBracket", paint_curly_bracket},
    {"crossbar", paint_crossbar},
}};

}  // namespace

// The span refers to an array with static storage, so callers may keep it.
std::span<const NamedPainterRow> callout_shape_rows() { return kCalloutShapesRows; }

}  // namespace lq::drawio
