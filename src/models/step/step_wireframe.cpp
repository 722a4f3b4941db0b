// The STEP wireframe: edges of EDGE_CURVE instances (arcs on circles, polylines, straight
// lines between the vertices otherwise), loose circles and polylines drawn whole, and
// a file without any of them drawn as markers at its points; projected isometrically onto
// one fitted page.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "models/mesh/mesh_render.hpp"
#include "models/step/step_entities.hpp"
#include "models/step/step_reader.hpp"

namespace lq {

namespace {

struct StepXyz {
  double x = 0, y = 0, z = 0;
};
StepXyz operator-(StepXyz a, StepXyz b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
StepXyz operator+(StepXyz a, StepXyz b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
StepXyz operator*(double s, StepXyz a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(StepXyz a, StepXyz b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(StepXyz a) { return std::sqrt(dot(a, a)); }
StepXyz cross(StepXyz a, StepXyz b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct StepSegment {
  StepXyz a, b;
};

constexpr double kStepMinRadius = 1e-6;
constexpr double kStepMinVector = 1e-9;
constexpr double kStepFullCircleGap = 1e-8;
constexpr double kStepStraightGap = 1e-12;
constexpr int kStepArcSteps = 24;
constexpr int kStepCircleSteps = 32;
constexpr double kStepCos30 = 0.8660254037844387;
constexpr double kStepSin30 = 0.49999999999999994;
constexpr double kStepPageTarget = 1200;
constexpr double kStepMinPageSide = 400;
// A drawing spanning less than this many model units on both page axes is a single point.
constexpr double kStepFlatExtent = 1e-9;
// VERTEX_POINT and VECTOR chains longer than this (only a loop makes them so) resolve to
// nothing.
constexpr int kStepChainHops = 16;
constexpr double kStepMarkerRadius = 2.5;
constexpr std::string_view kStepNoEntities = "STEP file contains no valid geometry entities";
constexpr std::string_view kStepEmptyBounds = "STEP geometry bounding box is empty; using default canvas";
constexpr std::string_view kStepRefused =
    "STEP entities with non-finite coordinates or coordinates outside ±1e12 were skipped";

class StepGeometry {
 public:
  explicit StepGeometry(const StepEntityTable& table) : table_(table) {}

  std::vector<StepSegment> segments;

  // A point, or a vertex naming a point (one level).
  std::optional<StepXyz> vertex(StepRef ref) const {
    const StepEntity* e = table_.find(ref);
    if (e == nullptr) return std::nullopt;
    if (const auto* p = std::get_if<StepPoint>(e)) return StepXyz{p->x, p->y, p->z};
    if (const auto* v = std::get_if<StepVertex>(e)) {
      if (const auto* p = get<StepPoint>(v->point)) return StepXyz{p->x, p->y, p->z};
    }
    return std::nullopt;
  }

  std::optional<StepXyz> point_chain(StepRef ref) const {
    for (int hop = 0; hop < kStepChainHops; ++hop) {
      const StepEntity* e = table_.find(ref);
      if (e == nullptr) return std::nullopt;
      if (const auto* p = std::get_if<StepPoint>(e)) return StepXyz{p->x, p->y, p->z};
      const auto* v = std::get_if<StepVertex>(e);
      if (v == nullptr) return std::nullopt;
      ref = v->point;
    }
    return std::nullopt;
  }

  std::optional<StepXyz> direction_chain(StepRef ref) const {
    for (int hop = 0; hop < kStepChainHops; ++hop) {
      const StepEntity* e = table_.find(ref);
      if (e == nullptr) return std::nullopt;
      if (const auto* d = std::get_if<StepDirection>(e)) return StepXyz{d->x, d->y, d->z};
      const auto* v = std::get_if<StepVector>(e);
      if (v == nullptr) return std::nullopt;
      ref = v->orientation;
    }
    return std::nullopt;
  }

  void polyline(const StepPolyline& line) {
    for (std::size_t i = 1; i < line.points.size(); ++i) {
      const std::optional<StepXyz> a = point_chain(line.points[i - 1]);
      const std::optional<StepXyz> b = point_chain(line.points[i]);
      if (a && b) segments.push_back({*a, *b});
    }
  }

  // A circle or, with both ends and a gap between them, the arc from start to end swept
  // counter-clockwise about the circle's axis.
  void circle(StepRef position, std::optional<StepXyz> start, std::optional<StepXyz> end, double radius) {
    if (!(radius > kStepMinRadius)) return;
    StepXyz centre{0, 0, 0}, axis{0, 0, 1};
    std::optional<StepXyz> ref_direction;
    if (const auto* placement = get<StepPlacement>(position)) {
      centre = point_chain(placement->location).value_or(StepXyz{0, 0, 0});
      if (placement->axis) axis = direction_chain(*placement->axis).value_or(StepXyz{0, 0, 1});
      if (placement->ref_direction) ref_direction = direction_chain(*placement->ref_direction);
    }
    const double axis_length = length(axis);
    const StepXyz z = axis_length > kStepMinVector ? (1 / axis_length) * axis : StepXyz{0, 0, 1};
    StepXyz x0;
    if (ref_direction) {
      const double l = length(*ref_direction);
      x0 = l > kStepMinVector ? (1 / l) * *ref_direction : StepXyz{0, 0, 1};
    } else {
      x0 = std::fabs(z.x) < 0.9 ? StepXyz{1, 0, 0} : StepXyz{0, 1, 0};
    }
    StepXyz x = x0 - dot(x0, z) * z;
    const double x_length = length(x);
    x = x_length > kStepMinVector ? (1 / x_length) * x : StepXyz{0, 0, 1};
    const StepXyz y = cross(z, x);
    const auto at = [&](double theta) { return centre + radius * (std::cos(theta) * x + std::sin(theta) * y); };
    if (start && end && dot(*start - *end, *start - *end) >= kStepFullCircleGap) {
      const double a1 = std::atan2(dot(*start - centre, y), dot(*start - centre, x));
      const double a2 = std::atan2(dot(*end - centre, y), dot(*end - centre, x));
      const double sweep = a2 > a1 ? a2 - a1 : a2 + 2 * std::numbers::pi - a1;
      StepXyz previous = *start;
      for (int i = 1; i <= kStepArcSteps; ++i) {
        const StepXyz next = at(a1 + sweep * i / kStepArcSteps);
        segments.push_back({previous, next});
        previous = next;
      }
      return;
    }
    StepXyz previous = at(0);
    for (int i = 1; i <= kStepCircleSteps; ++i) {
      const StepXyz next = at(i * 0.03125 * 2 * std::numbers::pi);
      segments.push_back({previous, next});
      previous = next;
    }
  }

  void edge(const StepEdge& edge) {
    std::optional<StepXyz> start = vertex(edge.start);
    std::optional<StepXyz> end = vertex(edge.end);
    const StepEntity* curve = table_.find(edge.curve);
    if (curve != nullptr) {
      if (const auto* c = std::get_if<StepCircle>(curve)) {
        // Against the circle's direction the edge runs clockwise from start to end, which
        // is the counter-clockwise arc from end to start.
        if (!edge.same_sense) std::swap(start, end);
        circle(c->position, start, end, c->radius);
        return;
      }
      if (const auto* p = std::get_if<StepPolyline>(curve)) {
        polyline(*p);
        return;
      }
    }
    if (start && end && dot(*start - *end, *start - *end) > kStepStraightGap) segments.push_back({*start, *end});
  }

 private:
  template <class T>
  const T* get(StepRef ref) const {
    const StepEntity* e = table_.find(ref);
    return e == nullptr ? nullptr : std::get_if<T>(e);
  }

  const StepEntityTable& table_;
};

struct StepFrame {
  double min_x = 0, min_y = 0, margin = 0, scale = 1, width = 0, height = 0;
  bool fallback = false;
};

// Seen from (1, 1, 1), z up, as the mesh pages: +x to the lower left, +y to the lower right.
double project_x(StepXyz p) { return (p.y - p.x) * kStepCos30; }
double project_y(StepXyz p) { return (p.x + p.y) * kStepSin30 - p.z; }

// The fitted page of the projected points: the drawing fills the page whatever its size in
// model units, with a margin of a tenth of its larger extent. An axis on which the drawing
// is flat takes no extent of its own, so a line along the model z axis stays on the page;
// a drawing that is a single point is padded by half a unit, and only a page with nothing
// to draw takes the default 100 by 100 canvas.
StepFrame step_frame(const std::vector<StepXyz>& points) {
  StepFrame frame;
  double lo_x = 0, hi_x = 100, lo_y = 0, hi_y = 100;
  if (points.empty()) {
    frame.fallback = true;
  } else {
    lo_x = hi_x = project_x(points[0]);
    lo_y = hi_y = project_y(points[0]);
    for (const StepXyz& p : points) {
      lo_x = std::min(lo_x, project_x(p)), hi_x = std::max(hi_x, project_x(p));
      lo_y = std::min(lo_y, project_y(p)), hi_y = std::max(hi_y, project_y(p));
    }
    if (!(std::max(hi_x - lo_x, hi_y - lo_y) > kStepFlatExtent)) lo_x -= 0.5, hi_x += 0.5, lo_y -= 0.5, hi_y += 0.5;
  }
  const double extent_x = hi_x - lo_x;
  const double extent_y = hi_y - lo_y;
  frame.margin = 0.1 * std::max(extent_x, extent_y);
  const double padded_x = extent_x + 2 * frame.margin;
  const double padded_y = extent_y + 2 * frame.margin;
  frame.scale = kStepPageTarget / std::max(padded_x, padded_y);
  frame.width = std::max(frame.scale * padded_x, kStepMinPageSide);
  frame.height = std::max(frame.scale * padded_y, kStepMinPageSide);
  frame.min_x = lo_x;
  frame.min_y = lo_y;
  return frame;
}

void append_page_point(std::string& d, const StepFrame& frame, StepXyz p) {
  append_mesh_path_number(d, (project_x(p) - frame.min_x + frame.margin) * frame.scale);
  d += ' ';
  append_mesh_path_number(d, (project_y(p) - frame.min_y + frame.margin) * frame.scale);
}

PathNode step_stroke_node(std::string d) {
  PathNode node;
  node.d = std::move(d);
  node.stroke.paint = solid_paint("#38bdf8");
  node.stroke.width = 1.25;
  node.stroke.line_cap = LineCap::Round;
  node.stroke.line_join = LineJoin::Round;
  node.stroke.miter_limit = 4;
  return node;
}

Page step_page(const std::vector<StepSegment>& segments, const std::vector<StepXyz>& markers, Warnings& warnings) {
  std::vector<StepXyz> extent_points = markers;
  for (const StepSegment& s : segments) extent_points.push_back(s.a), extent_points.push_back(s.b);
  const StepFrame frame = step_frame(extent_points);
  if (frame.fallback) warnings.emplace_back(kStepEmptyBounds);
  Page page = new_page(1, "step", frame.width, frame.height);
  page.title = "STEP 3D Isometric View";

  PathNode background;
  background.id = "step-background";
  background.d = "M 0 0 L ";
  append_mesh_path_number(background.d, frame.width);
  background.d += " 0 L ";
  append_mesh_path_number(background.d, frame.width);
  background.d += ' ';
  append_mesh_path_number(background.d, frame.height);
  background.d += " L 0 ";
  append_mesh_path_number(background.d, frame.height);
  background.d += " Z";
  background.fill = solid_paint("#0c1322");
  background.stroke = no_stroke();
  background.stroke.miter_limit = 0;
  background.meta.semantic_role = "step:background";
  page.nodes.emplace_back(std::move(background));

  GroupNode edges;
  edges.id = "step-edges";
  edges.opacity = 0.95;
  edges.meta.semantic_role = "step:wireframe";
  edges.nodes.reserve(segments.size() + markers.size());
  for (const StepSegment& s : segments) {
    std::string d = "M ";
    append_page_point(d, frame, s.a);
    d += " L ";
    append_page_point(d, frame, s.b);
    edges.nodes.emplace_back(step_stroke_node(std::move(d)));
  }
  for (const StepXyz& p : markers) {
    // A point marker: a small filled disc.
    std::string d = "M ";
    append_mesh_path_number(d, (project_x(p) - frame.min_x + frame.margin) * frame.scale - kStepMarkerRadius);
    d += ' ';
    append_mesh_path_number(d, (project_y(p) - frame.min_y + frame.margin) * frame.scale);
    d += " a 2.500 2.500 0 1 0 5.000 0 a 2.500 2.500 0 1 0 -5.000 0 Z";
    PathNode marker = step_stroke_node(std::move(d));
    marker.fill = solid_paint("#38bdf8");
    marker.stroke.width = 0.5;
    marker.meta.semantic_role = "step:point";
    edges.nodes.emplace_back(std::move(marker));
  }
  page.nodes.emplace_back(std::move(edges));

  TextNode caption;
  caption.id = "step-label";
  caption.x = 20;
  caption.y = frame.height - 20;
  caption.stroke = no_stroke();
  caption.stroke.miter_limit = 0;
  TextRun run;
  run.text = "STEP ISO 10303-21 | Isometric Wireframe | Edges: " + std::to_string(segments.size());
  if (!markers.empty()) run.text += " | Points: " + std::to_string(markers.size());
  run.font_family = "monospace, monospace";
  run.font_size = 13;
  run.bold = true;
  run.fill = solid_paint("#94a3b8");
  caption.runs.push_back(std::move(run));
  page.nodes.emplace_back(std::move(caption));
  return page;
}

ConvertResult draw_step_table(const StepEntityTable& table, PageSink& sink) {
  Warnings warnings;
  if (table.entries.empty()) warnings.emplace_back(kStepNoEntities);
  if (table.refused_numbers > 0) warnings.emplace_back(kStepRefused);
  const std::vector<StepRef> order = table.sorted_refs();
  StepGeometry geometry(table);
  std::unordered_set<StepRef> used_curves, loose, unlisted;
  bool edges = false;
  for (StepRef ref : order) {
    const StepEntity* e = table.find(ref);
    if (const auto* edge = std::get_if<StepEdge>(e)) {
      used_curves.insert(edge->curve);
      geometry.edge(*edge);
      edges = true;
    } else if (const auto* refs = std::get_if<StepCurveRefs>(e)) {
      (refs->loose ? loose : unlisted).insert(refs->curves.begin(), refs->curves.end());
    }
  }
  // Curves no edge uses are drawn whole only where they are loose: members of a curve set,
  // or any curve of a file without edges; a surface's generating curve or a parameter-space
  // curve is never one (a whole circle of it would dwarf the part).
  for (StepRef ref : order) {
    if (used_curves.contains(ref)) continue;
    if (!loose.contains(ref) && (edges || unlisted.contains(ref))) continue;
    const StepEntity* e = table.find(ref);
    if (const auto* c = std::get_if<StepCircle>(e)) geometry.circle(c->position, std::nullopt, std::nullopt, c->radius);
    if (const auto* p = std::get_if<StepPolyline>(e)) geometry.polyline(*p);
  }
  // Without edges, circles or polylines the points are shown each on its own: joining them
  // in numbering order would draw lines that are not in the model.
  std::vector<StepXyz> markers;
  if (geometry.segments.empty()) {
    for (StepRef ref : order) {
      if (const auto* p = std::get_if<StepPoint>(table.find(ref))) markers.push_back({p->x, p->y, p->z});
    }
  }
  Page page = step_page(geometry.segments, markers, warnings);
  if (Status sent = sink.emit_page(std::move(page)); !sent) return std::move(sent).error();
  return warnings;
}

}  // namespace

ConvertResult read_step_model(InputFile file, const ConvertOptions& options, PageSink& sink) {
  Result<StepEntityTable> table = read_step_entities(file, options);
  { InputFile closed = std::move(file); }
  if (!table) return std::move(table).error();
  return draw_step_table(*table, sink);
}

ConvertResult read_step_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  Result<StepEntityTable> table = read_step_entities_bytes(bytes, options);
  if (!table) return std::move(table).error();
  return draw_step_table(*table, sink);
}

}  // namespace lq
