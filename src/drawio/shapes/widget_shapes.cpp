// Wireframe widgets of the mockup, Bootstrap and iOS libraries among the built-in kinds:
// rounded containers and group buttons, check boxes, search and combo boxes, rules and
// crossed placeholders, icon grids, the phone frame and containers with margins.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// An icon grid has at most this many columns and rows, whatever its style asks for.
constexpr double kMaxGridCells = 64;
constexpr double kDefaultGridCells = 3;

// The corner size shared by the Bootstrap rectangle and the four group buttons: "rsize" from the
// style, 10 by default, held between 0 and f.m / 2 so that the two arcs on a side cannot overlap.
double corner_radius(const Frame& f, const DrawioStyle& style) { return clamped_param(style, "rsize", 10, 0, f.m / 2); }

Outline paint_bootstrap_round_rect(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const double radius = corner_radius(Frame(r), style);
  return shape_outline(rounded_rect_path(r, radius, radius));
}

// The kind picks the six points and the one path template below draws them. "leftButton" has no
// test of its own and takes the last branch, as would a new kind routed here without a branch.
Outline paint_group_button(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double k = corner_radius(f, style);
  // Each button is rounded on its outer side: two corner arcs, then the two square corners.
  // The six points run from the first arc's start round the outline.
  std::array<Point, 6> p;
  // For a 100 by 40 box at the origin with k = 10 the points are (0,10), (10,0), (90,0), (100,10),
  // (100,40) and (0,40).
  if (kind == "topButton") {
    p = {{{f.x, f.y + k}, {f.x + k, f.y}, {f.R - k, f.y}, {f.R, f.y + k}, {f.R, f.B}, {f.x, f.B}}};
  } else if (kind == "rightButton") {
    p = {{{f.R - k, f.y}, {f.R, f.y + k}, {f.R, f.B - k}, {f.R - k, f.B}, {f.x, f.B}, {f.x, f.y}}};
  } else if (kind == "bottomButton") {
    p = {{{f.R, f.B - k}, {f.R - k, f.B}, {f.x + k, f.B}, {f.x, f.B - k}, {f.x, f.y}, {f.R, f.y}}};
  } else {
    p = {{{f.x + k, f.B}, {f.x, f.B - k}, {f.x, f.y + k}, {f.x + k, f.y}, {f.R, f.y}, {f.R, f.B}}};
  }
  // The point lists all run clockwise, so both arcs use sweep flag 1. A list written the other way
  // round would bend its corners inwards. Arcs join points 0-1 and 2-3; straight lines join the
  // rest.
  return shape_outline(path_template(
      "M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} L {} {} Z",
      {p[0].x, p[0].y, k, k, p[1].x, p[1].y, p[2].x, p[2].y, k, k, p[3].x, p[3].y, p[4].x, p[4].y, p[5].x, p[5].y}));
}

Outline paint_mockup_button(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // Only the exact value "chevron" gives the pointed form. A missing or different "buttonstyle"
  // ends here with a plain rounded rectangle of radius 10.
  if (style_string_or(style, "buttonstyle", "round") != "chevron") return shape_outline(rounded_rect_path(r, 10, 10));
  const double w = f.w, h = f.h;
  // The values fill the placeholders in order, thirty in all, so one added or dropped shifts all
  // that follow. Positions are fractions of the box plus its origin, while arc radii are bare
  // fractions. In a 100 by 100 box the blunt tip lies at x = 99, between y = 45.85 and 54.15.
  return shape_outline(
      path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} "
                    "A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} Z",
                    {f.x,
                     f.y + 0.1 * h,
                     0.0372 * w,
                     0.1111 * h,
                     f.x + 0.0334 * w,
                     f.y,
                     f.x + 0.768 * w,
                     f.y,
                     0.0722 * w,
                     0.216 * h,
                     f.x + 0.8014 * w,
                     f.y + 0.0399 * h,
                     f.x + 0.99 * w,
                     f.y + 0.4585 * h,
                     0.09 * w,
                     0.1 * h,
                     f.x + 0.99 * w,
                     f.y + 0.5415 * h,
                     f.x + 0.8014 * w,
                     f.y + 0.9568 * h,
                     0.0722 * w,
                     0.216 * h,
                     f.x + 0.768 * w,
                     f.B,
                     f.x + 0.0334 * w,
                     f.B,
                     0.0372 * w,
                     0.1111 * h,
                     f.x,
                     f.y + 0.9 * h}));
}

// "rectmargin" applies to all four sides and the side margins are added to it. A 100 by 50 box
// with a margin of 5 and a left margin of 10 leaves an inner box of 80 by 40 at offset (15, 5).
Outline paint_margin_rect(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  const double all = style_number_or(style, "rectmargin", 0);
  const double left = style_number_or(style, "rectmarginleft", 0), top = style_number_or(style, "rectmargintop", 0);
  const double right = style_number_or(style, "rectmarginright", 0);
  const double bottom = style_number_or(style, "rectmarginbottom", 0);
  const ShapeRect inner{r.x + all + left, r.y + all + top, r.width - 2 * all - left - right,
                        r.height - 2 * all - top - bottom};
  // Margins that use up the box give an empty outline instead of a rectangle of negative size. The
  // negated tests also catch a NaN size, which a plain "<= 0" would let through.
  if (!(inner.width > 0) || !(inner.height > 0)) return shape_outline({});
  return shape_outline(kind == "marginRect" ? drawio_rect_path(inner) : rounded_rect_path(inner, 10, 10));
}

Outline paint_double_rect(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The offset between the two rectangles is 8 at most, and never more than half a side. A 100 by
  // 60 box gives two rectangles of 92 by 52, at (0,0) and (8,8), which together span the whole
  // box.
  const double o = std::min({f.w / 2, f.h / 2, 8.0});
  return shape_outline(rounded_box_path(f.x, f.y, f.w - o, f.h - o, 1),
                       {rounded_box_path(f.x + o, f.y + o, f.w - o, f.h - o, 1)});
}

Outline paint_u_rect(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The points start at the bottom left and end at the bottom right without returning, which
  // leaves the lower edge open.
  return shape_outline(polyline_path({{f.x, f.B}, {f.x, f.y}, {f.R, f.y}, {f.R, f.B}}));
}

// The stroke runs from the upper right down to the foot and back up to the left: in a 100 by 100
// box (80,20), (40,80), (25,60).
std::string check_mark(const Frame& f) {
  return polyline_path(
      {{f.x + 0.8 * f.w, f.y + 0.2 * f.h}, {f.x + 0.4 * f.w, f.y + 0.8 * f.h}, {f.x + 0.25 * f.w, f.y + 0.6 * f.h}});
}

Outline paint_checkbox(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // Both kinds share the mark and differ only in the frame: radius 3 for Bootstrap, square corners
  // for the mockup.
  return shape_outline(kind == "bootstrapCheckbox" ? rounded_rect_path(r, 3, 3) : drawio_rect_path(r), {check_mark(f)});
}

// A quarter of the shorter side, at most 5: a field 12 high gets 3, one 30 high and wide enough
// gets 5. The combo box uses it for its corners, the search box for its lens.
double field_radius(const Frame& f) { return std::min({0.25 * f.h, 0.25 * f.w, 5.0}); }

Outline paint_search_box(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double k = field_radius(f);
  // The magnifier sits at fixed distances from the right edge and the middle line, so it does not
  // grow with the field. With k = 5 the lens is centred on (R - 10, cy - 3), and the handle's end
  // at (R - 13, cy + 1) is exactly 5 away, on the rim.
  return shape_outline(drawio_rect_path(r), {ellipse_box_path(f.R - 15, f.cy - 8, 2 * k, 2 * k),
                                             line_path(f.R - 19, f.cy + 9, f.R - 13, f.cy + 1)});
}

Outline paint_combo_box(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The button part is 30 wide, or the whole width of a narrower field. The value a is half the
  // arrow's width and also its full height: a field of 100 by 20 gives min(6, 9) = 6, so an arrow
  // 12 wide and 6 high.
  const double bw = std::min(f.w, 30.0), a = std::min(0.3 * f.h, 0.3 * bw), k = field_radius(f);
  const double xc = f.R - bw / 2;
  return shape_outline(rounded_rect_path(r, k, k),
                       {line_path(f.R - bw, f.y, f.R - bw, f.B),
                        polygon_path({{xc - a, f.cy - a / 2}, {xc + a, f.cy - a / 2}, {xc, f.cy + a / 2}})});
}

// Four kinds share this painter. "mockupLine" and "crossLines" pass an empty outline and consist
// of their lines alone; "simpleIcon" is the fall-through, a box with both diagonals.
Outline paint_rule_kind(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  if (kind == "horLines") {
    return shape_outline(drawio_rect_path(r), {line_path(f.x, f.y, f.R, f.y), line_path(f.x, f.B, f.R, f.B)}, false);
  }
  if (kind == "mockupLine") return shape_outline({}, {line_path(f.x, f.cy, f.R, f.cy)}, false);
  if (kind == "crossLines") {
    return shape_outline({}, {line_path(f.x, f.y, f.R, f.B), line_path(f.R, f.y, f.x, f.B)}, false);
  }
  return shape_outline(drawio_rect_path(r), {line_path(f.x, f.y, f.R, f.B), line_path(f.x, f.B, f.R, f.y)});
}

// One count of a "columns,rows" grid text: bounded to 1..64 and truncated; 3 when it does not
// parse or is missing.
double grid_count(std::optional<std::string_view> part) {
  // Clamping comes before truncation, so "0" gives 1, "2.9" gives 2 and "500" gives 64. The bound
  // also keeps the caller's cast to int in range.
  const auto value = part ? style_number_text(*part) : std::nullopt;
  if (!value) return kDefaultGridCells;
  return std::trunc(std::clamp(*value, 1.0, kMaxGridCells));
}

Outline paint_icon_grid(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const bool ios = kind == "iosIconGrid";
  const std::string text = style_string_or(style, "gridsize", ios ? "4,7" : "3,3");
  const double gap = ios ? 0.1 : 0.5;
  const std::string_view view = text;
  const std::size_t comma = view.find(',');
  // This stays empty when the text has no comma, so "5" means 5 columns and the default 3 rows,
  // for the iOS grid too. Text after a second comma is ignored: "2,4,9" is 2 by 4.
  std::optional<std::string_view> second;
  if (comma != std::string_view::npos) {
    const std::string_view rest = view.substr(comma + 1);
    second = rest.substr(0, rest.find(','));
  }
  const int columns = static_cast<int>(grid_count(view.substr(0, comma)));
  const int rows = static_cast<int>(grid_count(second));
  // The gap is a share of a cell, so the width holds all cells plus the gaps between them. With a
  // width of 100, 3 columns and a gap of 0.5, a cell is 100 / 4 = 25 wide, the cells start at 0,
  // 37.5 and 75, and the last one ends at 100. Counts of at least 1 keep the divisor above zero.
  const double cw = f.w / (columns + gap * (columns - 1)), ch = f.h / (rows + gap * (rows - 1));
  std::string out;
  out.reserve(static_cast<std::size_t>(columns * rows) * 32);
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j)
      append_path(out, box_path(f.x + i * (1 + gap) * cw, f.y + j * (1 + gap) * ch, cw, ch));
  }
  return shape_outline(std::move(out), {}, !ios);
}

Outline paint_ios_phone(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double w = f.w, h = f.h;
  // The parts inside are fractions of the frame, each centred horizontally, while the frame's
  // corner radius stays 25 at any size. In a 200 by 400 phone the large box is 175 by 280 at
  // (12.5, 60).
  return shape_outline(
      rounded_rect_path(r, 25, 25),
      {box_path(f.x + 0.0625 * w, f.y + 0.15 * h, 0.875 * w, 0.7 * h),
       ellipse_box_path(f.x + 0.4875 * w, f.y + 0.04125 * h, 0.025 * w, 0.0125 * h),
       rounded_rect_path(ShapeRect{f.x + 0.375 * w, f.y + 0.075 * h, 0.25 * w, 0.01875 * h}, 0.02 * w, 0.01 * h),
       ellipse_box_path(f.x + 0.4 * w, f.y + 0.875 * h, 0.2 * w, 0.1 * h),
       rounded_box_path(f.x + 0.4575 * w, f.y + 0.905 * h, 0.085 * w, 0.04375 * h, 0.00625 * h)});
}

// Names that share a painter are told apart by the kind string it receives, so renaming a row also
// means changing the comparison inside that painter.
constexpr std::array<NamedPainterRow, 21> kWidgetShapesRows = {{
    {"bootstrapRoundRect", paint_bootstrap_round_rect},
    {"bootstrapCheckbox", paint_checkbox},
    {"mockupCheckbox", paint_checkbox},
    {"mockupButton", paint_mockup_button},
    {"mockupLine", paint_rule_kind},
    {"topButton", paint_group_button},
    {"leftButton", paint_group_button},
    {"rightButton", paint_group_button},
    {"bottomButton", paint_group_button},
    {"searchBox", paint_search_box},
    {"comboBox", paint_combo_box},
    {"horLines", paint_rule_kind},
    {"iconGrid", paint_icon_grid},
    {"iosIconGrid", paint_icon_grid},
    {"iosPhone", paint_ios_phone},
    {"simpleIcon", paint_rule_kind},
    {"crossLines", paint_rule_kind},
    {"uRect", paint_u_rect},
    {"marginRect", paint_margin_rect},
    {"marginRoundRect", paint_margin_rect},
    {"doubleRect", paint_double_rect},
}};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const NamedPainterRow> widget_shape_rows() { return kWidgetShapesRows; }

}  // namespace lq::drawio
