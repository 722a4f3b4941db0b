// The page of an HP-GL plot: its pens' paths with their widths and line types, circles,
// fills, wedges and labels, mapped onto one fitted page with Y turned upright.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cad/cad_path_data.hpp"
#include "cad/hpgl/hpgl_plot.hpp"
#include "core/page.hpp"

namespace lq::hpgl {

namespace {

constexpr std::array<const char*, kHpglPens> kHpglPenPalette = {
    "#000000", "#000000", "#e02020", "#20a020", "#e0d020", "#2040e0", "#d020d0", "#20c0d0", "#e08020",
};
// Millimetres to points.
constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// The dash array of a line type, in page points for a pattern of `length` points: the
// on/off percentages of the HP-GL/2 patterns 1 to 8. A dot is a short stroke that the round
// cap draws as a dot.
std::vector<double> hpgl_dashes(const HpglLineType& type, double length,
                                const std::vector<std::vector<double>>& defined) {
  static constexpr std::array<std::array<double, 8>, 8> kPatterns = {{
      {0, 100},
      {50, 50},
      {70, 30},
      {80, 10, 0, 10},
      {70, 10, 10, 10},
      {50, 10, 10, 10, 10, 10},
      {70, 10, 0, 10, 0, 10},
      {50, 10, 0, 10, 10, 10, 0, 10},
  }};
  if (type.pattern < 1 || type.pattern > 8 || !(length > 0)) return {};
  std::vector<double> out;
  if (type.defined >= 0 && static_cast<std::size_t>(type.defined) < defined.size()) {
    for (const double percent : defined[static_cast<std::size_t>(type.defined)]) {
      out.push_back(std::max(percent / 100 * length, 0.01));
    }
    if (out.size() % 2 == 1) out.push_back(0.01);
    return out;
  }
  const auto& pattern = kPatterns[static_cast<std::size_t>(type.pattern - 1)];
  for (std::size_t k = 0; k < pattern.size(); k += 2) {
    if (pattern[k] == 0 && pattern[k + 1] == 0) break;
    out.push_back(std::max(pattern[k] / 100 * length, 0.01));
    out.push_back(std::max(pattern[k + 1] / 100 * length, 0.01));
  }
  return out;
}

}  // namespace

Page build_hpgl_page(PlotterState& state, Warnings& warnings) {
  HpglBounds b = state.bounds;
  if (!b.valid()) {
    b = {0, 0, 1000, 1000};
    add_warning_to_list(warnings, "HP-GL drawing contains no visible paths; using default bounds");
  }
  const double width = std::max(std::max(b.max_x - b.min_x, 0.0), 1.0);
  const double height = std::max(std::max(b.max_y - b.min_y, 0.0), 1.0);
  const double margin = std::max(std::max(width, height) * 0.05, 10.0);
  const double total_w = width + 2 * margin, total_h = height + 2 * margin;
  const double scale = std::clamp(1200.0 / std::max(total_w, total_h), 0.0001, 100.0);
  Page page = new_page(1, "hpgl", std::max(total_w * scale, 400.0), std::max(total_h * scale, 400.0));
  page.title = "HP-GL Plot";
  const auto map_x = [&](double px) { return (px - b.min_x + margin) * scale; };
  const auto map_y = [&](double py) { return (b.max_y - py + margin) * scale; };
  // One percent of the plot's diagonal on the page: the unit of LT pattern lengths.
  const double pattern_unit = std::hypot(total_w, total_h) * scale / 100;
  // Pen widths are millimetres on paper; the plot's own scale does not change them.
  const auto stroke_for = [&](std::size_t pen, double width_mm) {
    Stroke s;
    s.paint = solid_paint(kHpglPenPalette[pen]);
    s.width = std::clamp(width_mm * kPointsPerMillimetre, 0.75, 10.0);
    s.line_cap = LineCap::Round;
    s.line_join = LineJoin::Round;
    s.miter_limit = 4;
    return s;
  };
  for (std::size_t pen = 0; pen < kHpglPens; ++pen) {
    GroupNode group;
    for (const PenPath& path : state.pen_paths[pen]) {
      if (path.points.size() < 2) continue;
      PathNode node;
      std::string& d = node.d;
      d.reserve(path.points.size() * 20);
      // Under LT0 each point is a dot: a subpath of no length, drawn by the round cap.
      const bool dots = path.line_type.dots;
      for (std::size_t i = 0; i < path.points.size(); ++i) {
        d += i == 0 ? "M " : dots ? " M " : " L ";
        append_cad_number(d, map_x(path.points[i].x));
        d += ' ';
        append_cad_number(d, map_y(path.points[i].y));
        if (dots) d += " h 0";
      }
      node.stroke = stroke_for(pen, path.width);
      node.stroke.dash_array =
          hpgl_dashes(path.line_type, pattern_unit * path.line_type.length_percent, state.defined_patterns);
      group.nodes.emplace_back(std::move(node));
    }
    if (group.nodes.empty()) continue;
    group.id = "pen-" + std::to_string(pen);
    group.meta.semantic_role = "hpgl:pen:" + std::to_string(pen);
    page.nodes.emplace_back(std::move(group));
  }
  for (const HpglCircle& c : state.circles) {
    PathNode node;
    node.d = circle_path_data(map_x(c.center_x), map_y(c.center_y), c.radius * scale);
    node.stroke = stroke_for(c.pen, c.width);
    node.stroke.dash_array =
        hpgl_dashes(c.line_type, pattern_unit * c.line_type.length_percent, state.defined_patterns);
    page.nodes.emplace_back(std::move(node));
  }
  for (const HpglFill& f : state.fills) {
    const double x1 = map_x(f.min_x), x2 = map_x(f.max_x), y1 = map_y(f.min_y), y2 = map_y(f.max_y);
    PathNode node;
    std::string& d = node.d;
    d = "M ";
    append_cad_number(d, std::min(x1, x2));
    d += ' ';
    append_cad_number(d, std::min(y1, y2));
    d += " H ";
    append_cad_number(d, std::max(x1, x2));
    d += " V ";
    append_cad_number(d, std::max(y1, y2));
    d += " H ";
    append_cad_number(d, std::min(x1, x2));
    d += " Z";
    node.fill = solid_paint(kHpglPenPalette[f.pen]);
    node.stroke = no_stroke();
    page.nodes.emplace_back(std::move(node));
  }
  for (const HpglPolygon& polygon : state.polygons) {
    PathNode node;
    std::string& d = node.d;
    for (std::size_t i = 0; i < polygon.points.size(); ++i) {
      d += i == 0 ? "M " : " L ";
      append_cad_number(d, map_x(polygon.points[i].x));
      d += ' ';
      append_cad_number(d, map_y(polygon.points[i].y));
    }
    d += " Z";
    node.fill = solid_paint(kHpglPenPalette[polygon.pen]);
    node.stroke = no_stroke();
    page.nodes.emplace_back(std::move(node));
  }
  if (!state.skipped.empty()) {
    std::string names;
    for (const std::string& name : state.skipped) names += (names.empty() ? "" : ", ") + name;
    add_warning_to_list(warnings, "HP-GL command(s) " + names + " are not drawn and were skipped");
  }
  for (HpglLabel& label : state.labels) {
    TextNode node;
    node.x = map_x(label.x);
    node.y = map_y(label.y);
    TextRun run;
    run.text = std::move(label.text);
    run.font_family = "sans-serif";
    // The cap height SI gives, in page points, as a font size (caps are about 0.7 em).
    run.font_size = label.height > 0 ? std::clamp(label.height * scale / 0.7, 0.5, 2000.0) : 12;
    run.fill = solid_paint(kHpglPenPalette[label.pen]);
    node.runs.push_back(std::move(run));
    if (label.angle != 0) {
      // Counter-clockwise on the plotter is clockwise on the page, whose y runs down.
      const double c = std::cos(label.angle), s = std::sin(label.angle);
      node.transform = {c, -s, s, c, node.x - c * node.x - s * node.y, node.y + s * node.x - c * node.y};
    }
    page.nodes.emplace_back(std::move(node));
  }
  return page;
}

}  // namespace lq::hpgl
