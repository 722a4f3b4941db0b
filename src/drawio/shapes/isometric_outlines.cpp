// Isometric (3D) built-in kinds: diagonal arrows with a fixed-size head at one corner and a
// curled tail at the opposite one, dashed isometric edges, the isometric cube and rhombus.
// Heads and tails keep their sizes in page units; only the run between them follows the box.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// One point of the reference arrow (head at the top right): each coordinate is an offset
// from the near edge (x or y) or, when `far`, back from the far edge (R or B).
struct ArrowPoint {
  bool far_x;
  double dx;
  bool far_y;
  double dy;
};

struct ArrowArc {
  double rx, ry;
  ArrowPoint to;
};

constexpr std::array<ArrowPoint, 6> kArrowLines = {{
    {true, 17, false, 8},
    {true, 21, false, 5.5},
    {true, 0, false, 0},
    {true, 9.7, false, 12.2},
    {true, 13.9, false, 9.8},
    {false, 9.7, true, 3.5},
}};

constexpr std::array<ArrowArc, 4> kArrowCurl = {{
    {6, 3, {false, 9, true, 0.4}},
    {5.2, 3, {false, 1, true, 1.4}},
    {6, 2.8, {false, 3, true, 5.4}},
    {5, 3, {false, 6.7, true, 5.2}},
}};

// The reference arrow mirrored horizontally and/or vertically; a single mirror reverses the
// turning sense of the curl's arcs.
std::string isometric_arrow_path(const Frame& f, bool mirror_x, bool mirror_y) {
  auto place = [&](std::string& out, const ArrowPoint& p) {
    const bool far_x = p.far_x != mirror_x, far_y = p.far_y != mirror_y;
    append_drawio_number(out, far_x ? f.R - p.dx : f.x + p.dx);
    out.push_back(' ');
    append_drawio_number(out, far_y ? f.B - p.dy : f.y + p.dy);
  };
  const char* sweep = mirror_x != mirror_y ? " 0 0 0 " : " 0 0 1 ";
  std::string out;
  for (std::size_t i = 0; i < kArrowLines.size(); ++i) {
    out += i == 0 ? "M " : " L ";
    place(out, kArrowLines[i]);
  }
  for (const ArrowArc& arc : kArrowCurl) {
    out += " A ";
    append_drawio_number(out, arc.rx);
    out.push_back(' ');
    append_drawio_number(out, arc.ry);
    out += sweep;
    place(out, arc.to);
  }
  out += " Z";
  return out;
}

Outline paint_isometric_arrow(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  if (kind == "isometricArrowlessNE") {
    return shape_outline(path_template(
        "M {} {} L {} {} L {} {} A 6 3 0 0 0 {} {} A 5.2 3 0 0 0 {} {} A 6 2.8 0 0 0 {} {} A 5 3 0 0 0 {} {} Z",
        {f.x + 3.1, f.y, f.x, f.y + 1.8, f.R - 9.7, f.B - 3.5, f.R - 9, f.B - 0.4, f.R - 1, f.B - 1.4, f.R - 3,
         f.B - 5.4, f.R - 6.7, f.B - 5.2}));
  }
  const bool mirror_x = kind == "isometricArrowSW" || kind == "isometricArrowNW";
  const bool mirror_y = kind == "isometricArrowSE" || kind == "isometricArrowSW";
  return shape_outline(isometric_arrow_path(f, mirror_x, mirror_y));
}

Outline paint_dashed_edge(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  if (kind == "isometricDashedEdge") return shape_outline({}, {line_path(f.x, f.y, f.R, f.B)}, false);
  std::vector<std::string> details{line_path(f.x, f.B, f.R, f.y),
                                   polygon_path({{f.R - 21, f.y + 5.5}, {f.R, f.y}, {f.R - 9.7, f.y + 12.2}})};
  if (kind == "isometricDashedEdgeTwo") {
    details.push_back(polygon_path({{f.x + 21, f.B - 5.5}, {f.x, f.B}, {f.x + 9.7, f.B - 12.2}}));
  }
  return shape_outline({}, std::move(details), false);
}

Outline paint_iso_cube(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double angle = std::min(std::max(style_number_or(style, "isoangle", 15), 0.01), 94.0);
  const double d = std::min(f.h / 2, std::tan(angle * M_PI / 200) * f.w);
  return shape_outline(
      polygon_path({{f.cx, f.y}, {f.R, f.y + d}, {f.R, f.B - d}, {f.cx, f.B}, {f.x, f.B - d}, {f.x, f.y + d}}),
      {polyline_path({{f.x, f.y + d}, {f.cx, f.y + 2 * d}, {f.R, f.y + d}}), line_path(f.cx, f.y + 2 * d, f.cx, f.B)});
}

Outline paint_iso_rectangle(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  constexpr double kTan30 = 0.5773502691896256;
  const double d = std::min(f.w, f.h / kTan30), e = d * kTan30 / 2;
  return shape_outline(polygon_path({{f.cx - d / 2, f.cy}, {f.cx, f.cy - e}, {f.cx + d / 2, f.cy}, {f.cx, f.cy + e}}));
}

constexpr std::array<NamedPainterRow, 10> kIsometricOutlinesRows = {{
    {"isometricArrowNE", paint_isometric_arrow},
    {"isometricArrowSE", paint_isometric_arrow},
    {"isometricArrowSW", paint_isometric_arrow},
    {"isometricArrowNW", paint_isometric_arrow},
    {"isometricArrowlessNE", paint_isometric_arrow},
    {"isometricDashedEdge", paint_dashed_edge},
    {"isometricDashedEdgeOne", paint_dashed_edge},
    {"isometricDashedEdgeTwo", paint_dashed_edge},
    {"isoCube2", paint_iso_cube},
    {"isoRectangle", paint_iso_rectangle},
}};

}  // namespace

std::span<const NamedPainterRow> isometric_outline_rows() { return kIsometricOutlinesRows; }

}  // namespace lq::drawio
