// ASAM OpenDRIVE road networks: the plan-view reference lines of every road (straight lines
// and circular arcs sampled into polylines), shifted to the network's lower-left corner and
// drawn through the map renderer's planar frame. Spirals and cubic polynomials are counted
// and left out; lanes, elevation, signals and the rest are not read.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/read_input.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/map_xml.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

namespace {

// Parses the XML into a tree and turns each usable plan-view geometry into one polyline in metres,
// while a summary counts what was found and what was left out. Bad or unsupported geometries are
// skipped and reported in notices, but passing a count limit fails the whole conversion. A second
// pass finds the smallest x and y over all polylines, which must be known before any point can be
// shifted. The shifted and scaled lines then become GeoJSON features for the planar map renderer.
constexpr std::uint64_t kMaxOpenDriveInputBytes = 67108864;
constexpr std::uint64_t kMaxOpenDriveRoads = 100000;
constexpr std::uint64_t kMaxOpenDriveGeometries = 200000;
constexpr std::uint64_t kMaxOpenDrivePositions = 500000;
// The sampler keeps to this step only up to 256 steps, which cover 2560 degrees of turning; a
// longer arc gets wider steps.
constexpr double kOpenDriveArcStep = 0.17453292519943295;  // pi / 18: one step per 10 degrees
// Divides the shifted metres before drawing: a point 1113.2 m to the right of the smallest x lands
// at 0.01.
constexpr double kMetresPerUnit = 111320;

struct OpenDrivePoint {
  double x = 0;
  double y = 0;
};
using OpenDrivePolyline = std::vector<OpenDrivePoint>;

// `geometries` counts every geometry element met, including those also counted as unsupported or
// invalid, whereas `positions` counts only points of polylines that are kept. The counters
// saturate instead of wrapping, so a limit check cannot be passed by overflow.
struct OpenDriveSummary {
  std::uint64_t roads = 0;
  std::uint64_t junctions = 0;
  std::uint64_t geometries = 0;
  std::uint64_t positions = 0;
  std::uint64_t unsupported = 0;
  std::uint64_t roads_without_plan_view = 0;
  std::uint64_t invalid = 0;
};

// A missing attribute, text that is not a number and a non-finite value all give the same empty
// result, so callers need one test and cannot tell the cases apart.
std::optional<double> finite_attr(const xml::XmlElement& element, std::string_view name) {
  const std::optional<std::string_view> text = xml::element_attr(element, name);
  if (!text) return std::nullopt;
  const std::optional<double> value = xml::parse_decimal_f64(*text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Looks at direct children only and returns the first match. The pointer refers into the parsed
// tree, so it is valid only as long as the tree is.
const xml::XmlElement* first_child_named(const xml::XmlElement& element, std::string_view name) {
  for (const xml::XmlElement& child : element.children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

bool all_finite(const OpenDrivePolyline& line) {
  return std::all_of(line.begin(), line.end(),
                     [](const OpenDrivePoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// The polyline of one arc, or of a straight line when the curvature vanishes.
std::vector<OpenDrivePoint> sample_opendrive_arc(double x, double y, double hdg, double length, double curvature) {
  // The formula below divides by the curvature, so a value this close to zero is drawn as a
  // straight segment.
  if (std::fabs(curvature) < 1e-12) return {{x, y}, {x + length * std::cos(hdg), y + length * std::sin(hdg)}};
  // Curvature 0.01 over 100 m turns 1 radian, and 1 / 0.1745 is about 5.73, so the arc gets 6
  // steps and 7 points. A zero length gives 0 steps, which the clamp raises to 1 so that the
  // division by n below stays defined.
  const double steps = std::ceil(std::fabs(curvature) * length / kOpenDriveArcStep);
  // NaN and infinities (huge products) clamp like any other count above the bound.
  const int n = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 1.0, 256.0)) : 256;
  std::vector<OpenDrivePoint> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  const double sin0 = std::sin(hdg);
  const double cos0 = std::cos(hdg);
  // The bound is inclusive, so both the start and the end of the arc are sampled; this is why n +
  // 1 places are reserved.
  for (int j = 0; j <= n; ++j) {
    const double theta = hdg + (j * length / n) * curvature;
    points.push_back({x + (std::sin(theta) - sin0) / curvature, y + (cos0 - std::cos(theta)) / curvature});
  }
  return points;
}

}  // namespace

ConvertResult convert_opendrive_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // The caller's event limit can only tighten the built-in one, never raise it.
  const xml::XmlLimits limits{std::min<std::uint64_t>(options.max_xml_events, 1000000), 500000, 96, 67108864};
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root, xml::parse_xml_tree(text, limits, "OpenDRIVE"));
  if (root.name != "OpenDRIVE") return ConvertError::invalid("OpenDRIVE XML root must be OpenDRIVE");

  OpenDriveSummary summary;
  std::vector<OpenDrivePolyline> polylines;
  for (const xml::XmlElement& child : root.children) {
    if (child.name == "junction") geo::saturating_increment(summary.junctions);
    if (child.name != "road") continue;
    geo::saturating_increment(summary.roads);
    // Counting comes before the test, so exactly 100000 roads pass and the next one fails.
    if (summary.roads > kMaxOpenDriveRoads) {
      return ConvertError::limit("OpenDRIVE roads exceed " + std::to_string(kMaxOpenDriveRoads));
    }
    const xml::XmlElement* plan_view = first_child_named(child, "planView");
    if (plan_view == nullptr) {
      geo::saturating_increment(summary.roads_without_plan_view);
      continue;
    }
    for (const xml::XmlElement& geometry : plan_view->children) {
      if (geometry.name != "geometry") continue;
      geo::saturating_increment(summary.geometries);
      if (summary.geometries > kMaxOpenDriveGeometries) {
        return ConvertError::limit("OpenDRIVE geometries exceed " + std::to_string(kMaxOpenDriveGeometries));
      }
      const std::optional<double> x = finite_attr(geometry, "x");
      const std::optional<double> y = finite_attr(geometry, "y");
      const std::optional<double> hdg = finite_attr(geometry, "hdg");
      const std::optional<double> length = finite_attr(geometry, "length");
      // A zero length is accepted and gives a line whose two points coincide. The test for
      // children must stay here, because front() below needs at least one.
      if (!x || !y || !hdg || !length || *length < 0 || geometry.children.empty()) {
        geo::saturating_increment(summary.invalid);
        continue;
      }
      // Only the first child element decides the shape; later children are not looked at.
      const xml::XmlElement& shape = geometry.children.front();
      OpenDrivePolyline line;
      if (shape.name == "line") {
        line = {{*x, *y}, {*x + *length * std::cos(*hdg), *y + *length * std::sin(*hdg)}};
      } else if (shape.name == "arc") {
        const std::optional<double> curvature = finite_attr(shape, "curvature");
        if (!curvature) {
          geo::saturating_increment(summary.invalid);
          continue;
        }
        line = sample_opendrive_arc(*x, *y, *hdg, *length, *curvature);
      } else {
        geo::saturating_increment(summary.unsupported);
        continue;
      }
      // Finite but huge parameters can still overflow the sampled points; such a geometry
      // is counted with the invalid ones instead of reaching the page.
      if (!all_finite(line)) {
        geo::saturating_increment(summary.invalid);
        continue;
      }
      // Positions are added up over all roads, after the finite check, so dropped geometries do
      // not use up the limit.
      geo::saturating_add(summary.positions, line.size());
      if (summary.positions > kMaxOpenDrivePositions) {
        return ConvertError::limit("OpenDRIVE positions exceed " + std::to_string(kMaxOpenDrivePositions));
      }
      polylines.push_back(std::move(line));
    }
  }
  if (polylines.empty()) return ConvertError::invalid("OpenDRIVE contains no renderable line or arc geometry");

  // Starting from infinity works because at least one polyline exists here and each one has at
  // least two finite points. Both minima are therefore finite, and the shifted coordinates start
  // at zero.
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  for (const OpenDrivePolyline& line : polylines) {
    for (const OpenDrivePoint& p : line) {
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
    }
  }
  std::vector<GeoJsonValue> features;
  features.reserve(polylines.size());
  for (const OpenDrivePolyline& line : polylines) {
    std::vector<GeoJsonValue> positions;
    positions.reserve(line.size());
    for (const OpenDrivePoint& p : line) {
      // One common shift and one scale for both axes keep the roads in place relative to each
      // other and preserve their shape.
      positions.push_back(geojson_position((p.x - min_x) / kMetresPerUnit, (p.y - min_y) / kMetresPerUnit));
    }
    features.push_back(geojson_feature(geojson_geometry("LineString", geojson_array(std::move(positions)))));
  }

  Warnings notices;
  notices.push_back("OpenDRIVE contains " + std::to_string(summary.roads) + " road(s), " +
                    std::to_string(summary.junctions) + " junction(s), " + std::to_string(summary.geometries) +
                    " plan-view geometries and " + std::to_string(summary.positions) + " reference-line positions");
  notices.emplace_back(
      "OpenDRIVE coordinates are local metres normalized to a planar preview; no geographic CRS transformation is "
      "inferred");
  notices.emplace_back(
      "lane sections, elevation profiles, superelevation, signals, objects, controllers, links and simulator "
      "behavior remain inert; no external resource is opened");
  if (summary.unsupported > 0) {
    notices.push_back(std::to_string(summary.unsupported) +
                      " OpenDRIVE plan-view geometry element(s) (spiral/poly3/paramPoly3) were omitted");
  }
  if (summary.roads_without_plan_view > 0) {
    notices.push_back(std::to_string(summary.roads_without_plan_view) +
                      " OpenDRIVE road(s) without a planView were omitted");
  }
  if (summary.invalid > 0) {
    notices.push_back(std::to_string(summary.invalid) +
                      " OpenDRIVE geometry element(s) with invalid finite attributes were omitted");
  }
  const std::string title = "ASAM OpenDRIVE \u2014 " + std::to_string(summary.roads) + " roads, " +
                            std::to_string(summary.junctions) + " junctions";
  MapRenderOptions render;
  render.planar = true;
  // The road metres are scaled into the range of degrees before the walk: one outside it is
  // geometry too far out to draw.
  render.outside_bounds_message = "OpenDRIVE geometry reaches beyond the range of the planar preview";
  // Features and notices are moved into the call, so the title and the notice texts have to be
  // finished before this point.
  return render_geojson_map_with(geojson_feature_collection(std::move(features)), "opendrive", title,
                                 "OpenDRIVE local metres", std::move(notices), render, sink);
}

ConvertResult convert_opendrive(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min<std::uint64_t>(options.max_input_bytes, kMaxOpenDriveInputBytes),
                         "OpenDRIVE input"));
  return convert_opendrive_text(geo::bytes_view(bytes), options, sink);
}

}  // namespace lq
