/*
 * Turns one page's shapes into pen-plotter or milling instructions. Both writers read the
 * geometry, flip y by subtracting it from the page height, and gather the shapes into lists of
 * points before any output, so a geometry error leaves the stream untouched. Closed polylines get
 * their first point again at the end through close_outline, because the output loops just join
 * successive points. HP-GL output also carries a pen number per shape, and the pen last selected
 * is remembered from the strokes into the circles.
 */
#include "reverse/cad/toolpath_writers.hpp"

#include <variant>
#include <vector>

#include "reverse/cad/cad_geometry.hpp"

namespace lq {

namespace {

struct Pen {
  int r, g, b;
};

// A pen's number is its index here plus one, so moving a row changes which pen a colour gets.
constexpr Pen kPens[] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                         {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 165, 0}};

// Picks the pen with the smallest squared RGB distance; a shape without a colour gets pen 1. For
// 0xFFA000 (255,160,0) yellow is 95 * 95 = 9025 away and orange 5 * 5 = 25, so the result is 8.
int pen_for(std::optional<SvgColor> color) {
  if (!color) return 1;
  const int r = static_cast<int>((*color >> 16) & 0xFF), g = static_cast<int>((*color >> 8) & 0xFF);
  const int b = static_cast<int>(*color & 0xFF);
  int best = 0;
  long best_distance = 0;
  for (int i = 0; i < 8; ++i) {
    const Pen& p = kPens[i];
    const long d = long{p.r - r} * (p.r - r) + long{p.g - g} * (p.g - g) + long{p.b - b} * (p.b - b);
    // While best is 0 no pen has been measured yet, so the first one is taken whatever its
    // distance. The strict comparison leaves a tie with the lower pen number.
    if (best == 0 || d < best_distance) best = i + 1, best_distance = d;
  }
  return best;
}

// One pen-down run, with y already flipped. The output loop calls front(), so points must not be
// empty.
struct PlotStroke {
  CadContour points;
  int pen;
  double width;
};

struct PlotCircle {
  double x, y, r;
  int pen;
};

// A closed outline ends on its first point; one that already does (exactly) is left alone.
void close_outline(CadContour& points, bool closed) {
  if (closed && points.size() >= 1 && points.back() != points.front()) points.push_back(points.front());
}

// Coordinates are scaled by ten and written without decimals, so 12.3 becomes 123.
void put_plot_pair(OutBuffer& out, const CadPoint& p) {
  put_fixed(out, p.first * 10, 0);
  out.put(',');
  put_fixed(out, p.second * 10, 0);
}

}  // namespace

Status write_hpgl(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  const double h = geometry.height;
  std::vector<PlotStroke> strokes;
  std::vector<PlotCircle> circles;
  for (const SvgShape& shape : geometry.entities) {
    const int pen = pen_for(shape_color(shape));
    if (const auto* line = std::get_if<SvgLine>(&shape)) {
      strokes.push_back({{{line->x1, h - line->y1}, {line->x2, h - line->y2}}, pen, line->stroke_width});
    } else if (const auto* rect = std::get_if<SvgRect>(&shape)) {
      // SVG's y grows downwards, so the rect's top edge has the larger flipped value: with h =
      // 100, y = 10 and height 20, top is 90 and bottom is 70.
      const double top = h - rect->y, bottom = h - rect->y - rect->height, right = rect->x + rect->width;
      strokes.push_back(
          {{{rect->x, top}, {right, top}, {right, bottom}, {rect->x, bottom}, {rect->x, top}}, pen, 0.35});
    } else if (const auto* circle = std::get_if<SvgCircle>(&shape)) {
      circles.push_back({circle->cx, h - circle->cy, circle->r, pen});
    } else if (const auto* poly = std::get_if<SvgPolyline>(&shape)) {
      if (poly->points.size() < 2) continue;
      CadContour points;
      points.reserve(poly->points.size() + 1);
      for (const auto& [x, y] : poly->points) points.emplace_back(x, h - y);
      close_outline(points, poly->closed);
      strokes.push_back({std::move(points), pen, 0.35});
    }
  }

  // The header selects pen 1, and current must start at the same number or the first change of pen
  // would be missed.
  out.put("IN;DF;SP1;");
  int current = 1;
  for (const PlotStroke& stroke : strokes) {
    if (stroke.pen != current) {
      out.put("SP");
      out.put_u64(static_cast<unsigned>(stroke.pen));
      out.put(";PW");
      put_fixed(out, stroke.width, 2);
      out.put(';');
      current = stroke.pen;
    }
    out.put("PA");
    put_plot_pair(out, stroke.points.front());
    out.put(";PD");
    for (std::size_t i = 1; i < stroke.points.size(); ++i) {
      put_plot_pair(out, stroke.points[i]);
      out.put(',');
    }
    out.put(";PU;");
    if (out.failed()) return out.status();
  }
  // current is not reset here, so a circle in the last stroke's pen needs no new SP.
  for (const PlotCircle& circle : circles) {
    if (circle.pen != current) {
      out.put("SP");
      out.put_u64(static_cast<unsigned>(circle.pen));
      out.put(';');
      current = circle.pen;
    }
    out.put("PA");
    put_plot_pair(out, {circle.x, circle.y});
    out.put(";CI");
    put_fixed(out, circle.r * 10, 0);
    out.put(';');
  }
  out.put("SP0;\n");
  return out.status();
}

Status write_gcode(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  const double h = geometry.height;
  std::vector<CadContour> paths;
  for (const SvgShape& shape : geometry.entities) {
    if (const auto* line = std::get_if<SvgLine>(&shape)) {
      paths.push_back({{line->x1, h - line->y1}, {line->x2, h - line->y2}});
    } else if (const auto* rect = std::get_if<SvgRect>(&shape)) {
      // Written as a negated test so that NaN sizes are skipped along with zero and negative ones.
      if (!(rect->width > 0 && rect->height > 0)) continue;
      const double top = h - rect->y, bottom = h - rect->y - rect->height, right = rect->x + rect->width;
      paths.push_back({{rect->x, top}, {right, top}, {right, bottom}, {rect->x, bottom}, {rect->x, top}});
    } else if (const auto* circle = std::get_if<SvgCircle>(&shape)) {
      if (!(circle->r > 0)) continue;
      paths.push_back(circle_points(circle->cx, h - circle->cy, circle->r, kCadCircleSegments + 1));
    } else if (const auto* poly = std::get_if<SvgPolyline>(&shape)) {
      // A single point gives no cut, and the check also keeps empty paths out of the list, which
      // path.front() below depends on.
      if (poly->points.size() < 2) continue;
      CadContour points;
      points.reserve(poly->points.size() + 1);
      for (const auto& [x, y] : poly->points) points.emplace_back(x, h - y);
      close_outline(points, poly->closed);
      paths.push_back(std::move(points));
    }
  }

  const auto put_xy = [&](const CadPoint& p) {
    out.put(" X");
    put_fixed(out, p.first, 3);
    out.put(" Y");
    put_fixed(out, p.second, 3);
  };
  out.put(
      "(Generated by lanternquill)\nG21 (Units in millimeters)\nG90 (Absolute distance mode)\n"
      "G17 (XY plane selection)\nG94 (Feedrate per minute)\nG00 Z5.000 (Safe clearance height)\n");
  for (std::size_t n = 0; n < paths.size(); ++n) {
    const CadContour& path = paths[n];
    out.put("\n(--- Toolpath #");
    out.put_u64(n);
    out.put(" ---)\nG00");
    // The rapid move to the first point happens at clearance height; the tool goes down to Z0
    // there, so the cutting loop starts at index 1.
    put_xy(path.front());
    out.put("\nM03 S1000\nG01 Z0.000 F300.0 (Engage material)\n");
    for (std::size_t i = 1; i < path.size(); ++i) {
      out.put("G01");
      put_xy(path[i]);
      out.put(" F1200.0\n");
    }
    // The lift back to Z5 has to end the path, because the next one begins with a rapid XY move
    // that assumes the tool is clear of the material.
    out.put("M05\nG00 Z5.000\n");
    if (out.failed()) return out.status();
  }
  out.put("\n(--- End of program ---)\nM05\nG00 Z10.000\nG00 X0.000 Y0.000\nM02\n");
  return out.status();
}

}  // namespace lq
