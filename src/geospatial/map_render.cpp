// The map page renderer: the walked map projected with spherical Web Mercator, fitted into
// the 1120 by 720 point frame of a 1200 by 800 page, and drawn as at most three path nodes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "core/page.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/map_cut.hpp"

namespace lq {

namespace {

constexpr double kPageWidth = 1200;
constexpr double kPageHeight = 800;
constexpr double kFrameWidth = 1120;
constexpr double kFrameHeight = 720;
constexpr double kFrameMargin = 40;
constexpr double kMinExtent = 1e-9;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr std::string_view kPlanarLabel = "OpenDRIVE local metres";

// How projected points land on the page. The fit keeps the aspect ratio, centres the
// drawing in the frame and puts north up. An axis whose extent is below the smallest used
// for fitting (one point, or a line along one parallel) is centred by its true extent, so
// a lone point lands in the middle of the frame rather than at its lower-left corner.
struct MapFit {
  double scale = 1;
  double offset_x = 0;
  double offset_y = 0;
  double min_x = 0;
  double min_y = 0;

  double page_x(const ProjectedPoint& p) const { return (p.x - min_x) * scale + offset_x; }
  double page_y(const ProjectedPoint& p) const { return kPageHeight - offset_y - (p.y - min_y) * scale; }
};

// How positions reach the frame: Web Mercator for geographic maps, the identity for the
// planar preview of local metre coordinates (OpenDRIVE), whose y must not be stretched.
using MapProjection = ProjectedPoint (*)(GeoPosition);

ProjectedPoint project_planar(GeoPosition position) { return {position.lon, position.lat}; }
ProjectedPoint project_planar_y_down(GeoPosition position) { return {position.lon, -position.lat}; }

struct ProjectedBounds {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  MapProjection project = project_web_mercator;

  void widen(GeoPosition position) {
    const ProjectedPoint p = project(position);
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  bool finite() const {
    return std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y);
  }
};

ProjectedBounds projected_map_bounds(const MapAccumulator& acc, MapProjection project) {
  ProjectedBounds b;
  b.project = project;
  for (const GeoPosition& p : acc.points) b.widen(p);
  for (const GeoPositionList& line : acc.lines) {
    for (const GeoPosition& p : line) b.widen(p);
  }
  for (const GeoPolygon& polygon : acc.polygons) {
    for (const GeoPositionList& ring : polygon) {
      for (const GeoPosition& p : ring) b.widen(p);
    }
  }
  return b;
}

MapFit fit_bounds(const ProjectedBounds& b) {
  const double span_x = b.max_x - b.min_x;
  const double span_y = b.max_y - b.min_y;
  const double extent_x = std::max(span_x, kMinExtent);
  const double extent_y = std::max(span_y, kMinExtent);
  MapFit fit;
  fit.scale = std::min(kFrameWidth / extent_x, kFrameHeight / extent_y);
  fit.offset_x = (kFrameWidth - span_x * fit.scale) * 0.5 + kFrameMargin;
  fit.offset_y = (kFrameHeight - span_y * fit.scale) * 0.5 + kFrameMargin;
  fit.min_x = b.min_x;
  fit.min_y = b.min_y;
  return fit;
}

// A page coordinate with exactly three decimals, rounded from the exact binary value.
void append_coordinate(std::string& out, double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  out.append(buf, r.ptr);
}

void append_projected_path(const GeoPositionList& positions, bool closing, const MapFit& fit, MapProjection project,
                           std::string& out) {
  bool first = true;
  for (const GeoPosition& position : positions) {
    const ProjectedPoint p = project(position);
    out.append(first ? "M " : "L ");
    append_coordinate(out, fit.page_x(p));
    out.push_back(' ');
    append_coordinate(out, fit.page_y(p));
    out.push_back(' ');
    first = false;
  }
  if (closing && !positions.empty()) out.append("Z ");
}

// The path data of one kind of geometry, in parts: `next` is the part the next polygon,
// line or point goes to (a new one once the last has reached kMapPathPartBytes).
constexpr std::size_t kMapPathPartBytes = 1048576;
struct MapPathParts {
  std::vector<std::string> parts;  // the full ones
  std::string current;
  std::size_t bytes = 0;
  std::string& next() {
    if (current.size() >= kMapPathPartBytes) parts.push_back(std::exchange(current, std::string()));
    return current;
  }
};

ConvertError paths_too_large() {
  return ConvertError::limit("GeoJSON SVG paths exceed " + std::to_string(kMaxMapPathBytes) + " bytes");
}

Stroke map_stroke(const char* color, double width) {
  Stroke stroke;
  stroke.paint = solid_paint(color, 1);
  stroke.width = width;
  stroke.line_cap = LineCap::Butt;
  stroke.line_join = LineJoin::Miter;
  // SVG refuses a miter limit below 1; 4 is its initial value.
  stroke.miter_limit = 4;
  stroke.dash_offset = 0;
  return stroke;
}

PathNode map_node(const std::string& id, std::string_view suffix, std::string_view kind, std::string d,
                  const char* fill_rule, Paint fill, Stroke stroke) {
  PathNode node;
  node.id = id + "-" + std::string(suffix);
  node.d = std::move(d);
  node.fill_rule = fill_rule;
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  node.meta.kind = id + "-" + std::string(kind);
  node.meta.semantic_role = id + ":" + std::string(kind);
  return node;
}

void append_flag_notices(const MapAccumulator& acc, bool planar, bool cut, Warnings& notices) {
  if (acc.metadata_hidden)
    notices.emplace_back("feature properties, identifiers, bbox, and foreign metadata are not shown");
  if (acc.extra_ordinates) notices.emplace_back("GeoJSON altitude and additional coordinate dimensions were ignored");
  if (acc.rings_closed) notices.emplace_back("open GeoJSON polygon rings were closed for preview");
  if (acc.short_rings_omitted) {
    notices.emplace_back("GeoJSON polygon rings with fewer than three positions were omitted");
  }
  // A planar preview has no antimeridian and clamps no latitude.
  if (acc.antimeridian_jumps && !planar && cut)
    notices.emplace_back("lines and polygon rings crossing the antimeridian were cut at \u00B1180\u00B0");
  if (acc.latitudes_clamped && !planar)
    notices.emplace_back("latitudes beyond \u00B185.051129\u00B0 were clamped for Web Mercator");
  if (acc.longitudes_normalised) {
    notices.emplace_back(
        "longitudes beyond \u00B1180\u00B0 (antimeridian-unwrapped geometry, e.g. the Aleutian Islands) were "
        "normalized into WGS 84 bounds");
  }
}

}  // namespace

ProjectedPoint project_web_mercator(GeoPosition position) {
  const double lat = std::clamp(position.lat, -kWebMercatorMaxLatitude, kWebMercatorMaxLatitude);
  return {position.lon * kDegreesToRadians, std::log(std::tan(kQuarterPi + lat * (kDegreesToRadians * 0.5)))};
}

ConvertResult render_geojson_map(const GeoJsonValue& value, std::string_view format_id, std::string_view title,
                                 std::string_view kind_label, Warnings notices, PageSink& sink) {
  MapRenderOptions options;
  options.planar = kind_label == kPlanarLabel;
  return render_geojson_map_with(value, format_id, title, kind_label, std::move(notices), options, sink);
}

ConvertResult render_geojson_map_with(const GeoJsonValue& value, std::string_view format_id, std::string_view title,
                                      std::string_view kind_label, Warnings notices, const MapRenderOptions& options,
                                      PageSink& sink) {
  MapAccumulator acc = map_accumulator_for(kind_label, options);
  LQ_TRY(collect_map_geometry(value, acc));
  return render_map_accumulator(std::move(acc), format_id, title, kind_label, std::move(notices), options, sink);
}

MapAccumulator map_accumulator_for(std::string_view kind_label, const MapRenderOptions& options) {
  MapAccumulator acc;
  // OpenDRIVE has already mapped its metres into degree range, and the walk checks it there.
  acc.planar = options.planar && kind_label != kPlanarLabel;
  acc.max_positions = options.max_positions;
  acc.format_label = kind_label;
  acc.outside_bounds_message = options.outside_bounds_message;
  return acc;
}

ConvertResult render_map_accumulator(MapAccumulator acc, std::string_view format_id, std::string_view title,
                                     std::string_view kind_label, Warnings notices, const MapRenderOptions& options,
                                     PageSink& sink) {
  if (acc.position_count == 0) {
    return ConvertError::invalid(std::string(kind_label) + " contains no renderable geometry positions");
  }
  const bool planar = options.planar;
  const MapProjection project = !planar          ? project_web_mercator
                                : options.y_down ? project_planar_y_down
                                                 : project_planar;
  if (kind_label == kPlanarLabel) {
    notices.emplace_back(
        "OpenDRIVE local metre coordinates are normalized for a planar preview; Web Mercator and geographic CRS "
        "transforms are not applied");
  } else if (planar) {
    notices.push_back(std::string(kind_label) +
                      " coordinates lie outside longitude/latitude bounds and were drawn as planar units without a "
                      "CRS" +
                      (options.y_down ? ", y pointing down" : ", y pointing up"));
  } else {
    notices.push_back(std::string(kind_label) +
                      " longitude/latitude is projected with Web Mercator; altitude and custom CRS transforms are not "
                      "applied");
  }
  // Overlapping polygons must not cancel each other's fill: rings are oriented for the
  // nonzero rule, and on a geographic map what crosses the antimeridian is cut there.
  geo::orient_polygon_rings(acc);
  const bool cut = !planar && geo::cut_at_antimeridian(acc);
  append_flag_notices(acc, planar, cut, notices);
  const std::string id = ascii_lower(format_id);

  const ProjectedBounds bounds = projected_map_bounds(acc, project);
  if (!bounds.finite()) return ConvertError::invalid("GeoJSON produced no finite projected bounds");
  const MapFit fit = fit_bounds(bounds);

  // Each kind's path data in parts of about kMapPathPartBytes, cut only between polygons,
  // lines and points, so that no attribute outgrows what XML readers take (libxml2 stops at
  // 10,000,000 bytes) and a hole stays in the path of its polygon.
  MapPathParts polygons_d, lines_d, points_d;
  const auto total = [&] { return polygons_d.bytes + lines_d.bytes + points_d.bytes; };
  for (const GeoPolygon& polygon : acc.polygons) {
    std::string& d = polygons_d.next();
    const std::size_t before = d.size();
    for (const GeoPositionList& ring : polygon) {
      append_projected_path(ring, true, fit, project, d);
      if (polygons_d.bytes + (d.size() - before) > kMaxMapPathBytes) return paths_too_large();
    }
    polygons_d.bytes += d.size() - before;
  }
  for (const GeoPositionList& line : acc.lines) {
    std::string& d = lines_d.next();
    const std::size_t before = d.size();
    append_projected_path(line, false, fit, project, d);
    lines_d.bytes += d.size() - before;
    if (lines_d.bytes > kMaxMapPathBytes) return paths_too_large();
  }
  for (const GeoPosition& position : acc.points) {
    const ProjectedPoint p = project(position);
    std::string& d = points_d.next();
    const std::size_t before = d.size();
    d.append("M ");
    append_coordinate(d, fit.page_x(p) - 4);
    d.push_back(' ');
    append_coordinate(d, fit.page_y(p));
    d.append(" a4 4 0 1 0 8 0 a4 4 0 1 0 -8 0 ");
    points_d.bytes += d.size() - before;
    if (total() > kMaxMapPathBytes) return paths_too_large();
  }
  if (total() > kMaxMapPathBytes) return paths_too_large();

  Page page = new_page(1, format_id, kPageWidth, kPageHeight);
  page.title = std::string(title);
  page.description = std::string(title) + " map with " + std::to_string(acc.feature_count) + " features, " +
                     std::to_string(acc.geometry_count) + " geometries, and " + std::to_string(acc.position_count) +
                     " positions";
  for (const std::string& notice : notices) add_warning_str(page, notice);
  // The first part of each kind keeps the kind's own id; later parts are numbered from 2.
  const auto emit = [&](MapPathParts& parts, std::string_view suffix, std::string_view kind, const Paint& fill,
                        const Stroke& stroke) {
    if (!parts.current.empty()) parts.parts.push_back(std::move(parts.current));
    for (std::size_t k = 0; k < parts.parts.size(); ++k) {
      const std::string name = k == 0 ? std::string(suffix) : std::string(suffix) + "-" + std::to_string(k + 1);
      page.nodes.emplace_back(map_node(id, name, kind, std::move(parts.parts[k]), "nonzero", fill, stroke));
    }
  };
  emit(polygons_d, "polygons", "polygon", solid_paint("#BFDBFE", 1), map_stroke("#2563EB", 1.5));
  emit(lines_d, "lines", "line", PaintNone{}, map_stroke("#1D4ED8", 2.0));
  emit(points_d, "points", "point", solid_paint("#DC2626", 1), map_stroke("#FFFFFF", 1.0));
  LQ_TRY(sink.emit_page(std::move(page)));
  return notices;
}

}  // namespace lq
