// The mockup and Bootstrap controls: scroll bar, spinner, checkbox group, rating, striped
// button, image frame and radio button. None writes text; the checkbox items only decide
// how many boxes are drawn and which are ticked.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

// Repetitions a style can ask for: checkbox items and rating symbols, and the stripes of a
// button much wider than high.
constexpr std::size_t kMaxCheckboxItems = 64;
// A double because it bounds numbers read from the style; the cap is applied before the conversion
// to int, which keeps that conversion in range for large values.
constexpr double kMaxRatingSymbols = 64;
constexpr std::size_t kMaxButtonStripes = 1024;

bool paint_scroll_bar(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                      std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const double x = r.x, y = r.y;
  // The minimum of 40 is the room for the two end boxes of 20. The height is fixed at 20, whatever
  // the cell's own height.
  const double W = std::isnan(r.width) ? 40 : std::max(r.width, 40.0);
  const std::string fill = style_string_or(style, "fillcolor2", "#99DDFF");
  const std::string stroke = style_string_or(style, "strokecolor2", "none");
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path({x, y, W, 20}), library_cell_fill(style), true);
  parts.outline(line_path(x + 20, y, x + 20, y + 20));
  parts.outline(line_path(x + W - 20, y, x + W - 20, y + 20));
  parts.solid_stroked_unless_none(polygon_path({{x + 4, y + 10}, {x + 16, y + 4}, {x + 16, y + 16}}), fill, stroke);
  parts.solid_stroked_unless_none(polygon_path({{x + W - 4, y + 10}, {x + W - 16, y + 4}, {x + W - 16, y + 16}}), fill,
                    stroke);
  const double track = std::max(W - 40, 0.0);
  // The thumb is 60 wide, or as wide as the track if that is shorter. Only the space it leaves
  // free is scaled by barpos: a width of 200 gives a track of 160 and a free space of 100, so
  // barpos 20 puts the thumb at x + 40.
  const double tw = std::min(track, 60.0);
  const double p = std::clamp(style_number_or(style, "barpos", 20), 0.0, 100.0);
  const double off = (track - tw) * p / 100;
  parts.solid_stroked_unless_none(rounded_rect_path({x + 20 + off, y + 3, tw, 14}, 5, 5), fill, stroke);
  return true;
}

bool paint_spinner(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // The layout names the side that holds the strip of 20 with the two buttons; a second line
  // splits the strip in half. An unknown name is treated as "right".
  const std::string layout = style_string_or(cell.style, "spinnerlayout", "right");
  PartWriter parts(context, nodes);
  parts.solid(rounded_rect_path(r, 10, 10), style_string_or(cell.style, "fillcolor2", "#FFFFFF"), true);
  if (layout == "top") {
    parts.outline(line_path(x, y + 20, R, y + 20));
    parts.outline(line_path(cx, y + 20, cx, y));
  } else if (layout == "bottom") {
    parts.outline(line_path(x, B - 20, R, B - 20));
    parts.outline(line_path(cx, B - 20, cx, B));
  } else if (layout == "left") {
    parts.outline(line_path(x + 20, y, x + 20, B));
    parts.outline(line_path(x + 20, cy, x, cy));
  } else {
    parts.outline(line_path(R - 20, y, R - 20, B));
    parts.outline(line_path(R - 20, cy, R, cy));
  }
  return true;
}

bool paint_checkbox_group(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                          std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string text = style_string_or(style, "maintext", "Option 1");
  // Items are separated by commas, so one more than the commas; empty text still counts as one
  // item, which also gets a box.
  const double n = static_cast<double>(std::count(text.begin(), text.end(), ',') + 1);
  // The floor of 15 equals the side of a box, so boxes in neighbouring rows cannot overlap at
  // small text sizes. It also keeps total above zero for the division below. The default size 17
  // gives rows of 25.5.
  const double rh = std::max(1.5 * std::max(style_number_or(style, "textsize", 17), 1.0), 15.0);
  const double total = n * rh;
  const double H = std::isnan(h) ? total : std::max(h, total);
  const auto fill = library_cell_fill(style);
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path({x, y, w, H}), fill, true);
  std::string_view rest = text;
  for (std::size_t i = 0; i < kMaxCheckboxItems; ++i) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    // Spare height is spread evenly over the rows, and 7.5 is half a box. Two items with rows of
    // 25.5 in a height of 102 scale by 2, so the boxes start at 18 and 69 below the top.
    const double by = y + (static_cast<double>(i) * rh + rh / 2) * H / total - 7.5;
    parts.solid(drawio_rect_path({x + 7.5, by, 15, 15}), fill, true);
    // A leading '+' ticks the item. It must be the very first character of the piece, so in "a,
    // +b" the second box stays empty because of the space.
    if (!piece.empty() && piece.front() == '+') {
      parts.outline(polyline_path({{x + 19.5, by + 3}, {x + 13.5, by + 12}, {x + 11.25, by + 9}}));
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return true;
}

// All offsets are fractions of h, and the star is 0.95 h wide, so the symbol's size depends on the
// height alone.
std::string star_path(double sx, double y, double h) {
  return polygon_path({{sx, y + 0.33 * h},
                       {sx + 0.364 * h, y + 0.33 * h},
                       {sx + 0.475 * h, y},
                       {sx + 0.586 * h, y + 0.33 * h},
                       {sx + 0.95 * h, y + 0.33 * h},
                       {sx + 0.66 * h, y + 0.551 * h},
                       {sx + 0.775 * h, y + 0.9 * h},
                       {sx + 0.475 * h, y + 0.684 * h},
                       {sx + 0.175 * h, y + 0.9 * h},
                       {sx + 0.29 * h, y + 0.551 * h}});
}

// Starts at the bottom tip, climbs the right side, passes over both lobes and comes down the left;
// the closing line returns to the tip. Like the star it scales with h only, and is slightly wider
// than high.
std::string heart_path(double sx, double y, double h) {
  return path_template(
      "M {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} Z",
      {sx + 0.519 * h,
       y + 0.947 * h,
       sx + 0.558 * h,
       y + 0.908 * h,
       sx + 0.778 * h,
       y + 0.682 * h,
       sx + 0.916 * h,
       y + 0.54 * h,
       sx + 1.039 * h,
       y + 0.414 * h,
       sx + 1.036 * h,
       y + 0.229 * h,
       sx + 0.924 * h,
       y + 0.115 * h,
       sx + 0.812 * h,
       y,
       sx + 0.631 * h,
       y,
       sx + 0.519 * h,
       y + 0.115 * h,
       sx + 0.408 * h,
       y,
       sx + 0.227 * h,
       y,
       sx + 0.115 * h,
       y + 0.115 * h,
       sx + 0.03 * h,
       y + 0.229 * h,
       sx,
       y + 0.414 * h,
       sx + 0.123 * h,
       y + 0.54 * h});
}

bool paint_rating(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const double g = std::clamp(style_number_or(style, "grade", 5), 0.0, kMaxRatingSymbols);
  const double s = std::clamp(style_number_or(style, "ratingscale", 10), 0.0, kMaxRatingSymbols);
  // The larger of the two decides, so a grade above the scale adds symbols: grade 7 on a scale of
  // 5 draws 7. Fractions are cut off, so 5.5 gives 5.
  const int count = static_cast<int>(std::max(g, s));
  const bool heart = style_string_or(style, "ratingstyle", "star") == "heart";
  const auto fill = library_cell_fill(style);
  const std::string empty = style_string_or(style, "emptyfillcolor", "#FFFFFF");
  PartWriter parts(context, nodes);
  for (int i = 0; i < count; ++i) {
    // Symbols are 1.2 heights apart, and the row runs on to the right without regard to the cell's
    // width.
    const double sx = r.x + 1.2 * r.height * i;
    std::string d = heart ? heart_path(sx, r.y, r.height) : star_path(sx, r.y, r.height);
    // There are no partly filled symbols: grade 3.5 on a scale of 10 fills the indexes 0 to 3,
    // which makes four. The fill colour is wrapped in an optional because the cell's own fill may
    // be absent.
    parts.solid(std::move(d), i < g ? fill : std::optional<std::string>(empty), true);
  }
  return true;
}

bool paint_striped_button(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                          std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // Held to half of each side so that the two rounded left corners cannot run into each other on a
  // small button. The right corners stay square.
  const double rr = std::min({5.0, w / 2, h / 2});
  const std::string white = "#FFFFFF";
  PartWriter parts(context, nodes);
  parts.solid(path_template("M {} {} L {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} Z",
                            {R, y, R, B, x + rr, B, rr, rr, x, B - rr, x, y + rr, rr, rr, x + rr, y}),
              library_cell_fill(cell.style), false);
  // This is the stripe whose top lies left of the button, cut off by the left edge. The loop
  // continues the same pattern to the right.
  parts.solid(polygon_path({{x, y + 0.75 * h}, {x, y + 0.25 * h}, {x + 0.75 * h, B}, {x + 0.25 * h, B}}), white, false,
              0.2);
  std::size_t stripes = 0;
  // o is where a stripe's left side meets the top edge. Stripes slant down to the right at 45
  // degrees, h / 2 wide and h apart; the cap bounds the node count for very wide buttons.
  for (double o = h / 4; o <= w && stripes < kMaxButtonStripes; o += h, ++stripes) {
    std::vector<Point> points;
    // The shape depends on where the right edge cuts the stripe. For width 100 and height 40, o
    // takes 10, 50 and 90. At 10 the whole stripe fits. At 50 it is cut below the top and takes in
    // the bottom right corner, giving five points. At 90 only a triangle of side 10 is left.
    if (o + h / 2 >= w) {
      points = {{x + o, y}, {R, y}, {R, y + w - o}};
    } else if (o + h / 2 + h > w) {
      points = {{x + o, y}, {x + o + h / 2, y}, {R, y + w - o - h / 2}};
      if (w - o > h) {
        points.push_back({R, B});
        points.push_back({x + o + h, B});
      } else {
        // Here the stripe's left side meets the right edge at or above the bottom, so the corner
        // is left out: with width 85, height 40 and o 50 it ends 35 below the top.
        points.push_back({R, y + w - o});
      }
    } else {
      points = {{x + o, y}, {x + o + h / 2, y}, {x + o + h / 2 + h, B}, {x + o + h, B}};
    }
    parts.solid(polygon_path(points), white, false, 0.2);
  }
  return true;
}

bool paint_image_frame(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                       std::vector<Node>& nodes) {
  // The filled picture area is inset by half of rsize on each side with half the radius: the
  // default 10 leaves a margin of 5 and corners of 5. The sizes stop at zero when rsize exceeds
  // the cell.
  const double rs = std::max(style_number_or(cell.style, "rsize", 10), 0.0);
  PartWriter parts(context, nodes);
  parts.outline(rounded_rect_path(r, rs, rs));
  parts.solid(rounded_rect_path({r.x + rs / 2, r.y + rs / 2, std::max(r.width - rs, 0.0), std::max(r.height - rs, 0.0)},
                                rs / 2, rs / 2),
              library_cell_fill(cell.style), false);
  return true;
}

bool paint_radio_button(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  parts.solid(ellipse_path(r), library_cell_fill(cell.style), true);
  // The dot is half the size of the ring and shares its centre, since it starts a quarter of the
  // way in. It takes the stroke colour and has to follow the filled ring to be seen.
  parts.solid(ellipse_path({r.x + 0.25 * r.width, r.y + 0.25 * r.height, r.width / 2, r.height / 2}),
              parts.stroke_color(), false);
  return true;
}

// Both rating names share one painter, so a change to it affects the Bootstrap and the mockup
// shape alike.
constexpr std::array<LibraryPainterRow, 8> kMockupControlsRows = {{
    {"mxgraph.mockup.navigation.scrollBar", paint_scroll_bar},
    {"mxgraph.mockup.forms.spinner", paint_spinner},
    {"mxgraph.mockup.forms.checkboxGroup", paint_checkbox_group},
    {"mxgraph.bootstrap.rating", paint_rating},
    {"mxgraph.mockup.misc.rating", paint_rating},
    {"mxgraph.bootstrap.leftButtonStriped", paint_striped_button},
    {"mxgraph.bootstrap.image", paint_image_frame},
    {"mxgraph.bootstrap.radioButton", paint_radio_button},
}};

}  // namespace

std::span<const LibraryPainterRow> mockup_control_rows() { return kMockupControlsRows; }

}  // namespace lq::drawio
