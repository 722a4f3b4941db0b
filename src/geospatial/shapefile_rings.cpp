// Polygon ring assembly for Shapefile Polygon records: rings are repaired or dropped, told
// apart by the sign of their area (clockwise outer rings, counter-clockwise holes), and each
// hole is put into the smallest outer ring that contains its first point.
//
// Containment runs the even-odd crossing rule over an index of the outer ring's edges in
// latitude bands, built once per outer ring the first time a hole's point falls in its box:
// a query walks only the edges of its band (and the few edges too tall to be banded), so a
// country outline of hundreds of thousands of points with many lakes is assembled in
// milliseconds. The edges walked per record stay bounded by kMaxRingSegmentChecks.
#include <algorithm>
#include <cmath>
#include <string>

#include "geospatial/geojson_build.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/shapefile.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kMaxRingSegmentChecks = 2000000;
constexpr std::uint64_t kMaxRingPositions = 500000;
constexpr std::size_t kMaxBandsPerEdge = 8;

struct ShapeRing {
  std::vector<ShapePoint> points;  // closed
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  double area = 0;
};

// Edges of one closed ring in latitude bands (compressed rows): the edges from point k to
// k + 1 whose latitude span meets band b are band_edges[band_start[b] .. band_start[b + 1]);
// edges spanning more than kMaxBandsPerEdge bands are listed once in tall_edges.
class RingEdgeIndex {
 public:
  explicit RingEdgeIndex(const ShapeRing& ring) : ring_(ring) {
    const std::size_t edges = ring.points.size() - 1;
    bands_ = std::max<std::size_t>(1, std::min<std::size_t>(edges / 4, 1 << 16));
    span_ = ring.max_y - ring.min_y;
    std::vector<std::uint32_t> counts(bands_ + 1, 0);
    for (std::size_t k = 0; k < edges; ++k) {
      const auto [lo, hi] = edge_bands(k);
      if (hi - lo + 1 > kMaxBandsPerEdge) continue;
      for (std::size_t b = lo; b <= hi; ++b) ++counts[b + 1];
    }
    band_start_.assign(bands_ + 1, 0);
    for (std::size_t b = 0; b < bands_; ++b) band_start_[b + 1] = band_start_[b] + counts[b + 1];
    band_edges_.resize(band_start_[bands_]);
    std::vector<std::uint32_t> fill(band_start_.begin(), band_start_.end() - 1);
    for (std::size_t k = 0; k < edges; ++k) {
      const auto [lo, hi] = edge_bands(k);
      if (hi - lo + 1 > kMaxBandsPerEdge) {
        tall_edges_.push_back(static_cast<std::uint32_t>(k));
        continue;
      }
      for (std::size_t b = lo; b <= hi; ++b) band_edges_[fill[b]++] = static_cast<std::uint32_t>(k);
    }
  }

  // Even-odd containment of (x, y); adds the edges walked to checks and fails once they
  // pass the record's budget.
  Result<bool> contains(double x, double y, std::uint64_t& checks) const {
    const std::size_t b = band_of(y);
    const std::size_t walked = (band_start_[b + 1] - band_start_[b]) + tall_edges_.size();
    geo::saturating_add(checks, walked);
    if (checks > kMaxRingSegmentChecks) {
      return ConvertError::limit("Shapefile polygon ring nesting exceeds " + std::to_string(kMaxRingSegmentChecks) +
                                 " segment checks");
    }
    bool inside = false;
    for (std::uint32_t i = band_start_[b]; i < band_start_[b + 1]; ++i) inside ^= crosses(band_edges_[i], x, y);
    for (const std::uint32_t k : tall_edges_) inside ^= crosses(k, x, y);
    return inside;
  }

 private:
  std::size_t band_of(double y) const {
    if (!(span_ > 0)) return 0;
    const double t = (y - ring_.min_y) / span_ * static_cast<double>(bands_);
    if (!(t > 0)) return 0;
    if (t >= static_cast<double>(bands_ - 1)) return bands_ - 1;
    return static_cast<std::size_t>(t);
  }
  std::pair<std::size_t, std::size_t> edge_bands(std::size_t k) const {
    const double a = ring_.points[k].y, c = ring_.points[k + 1].y;
    return {band_of(std::min(a, c)), band_of(std::max(a, c))};
  }
  bool crosses(std::size_t k, double x, double y) const {
    const ShapePoint& p = ring_.points[k];
    const ShapePoint& q = ring_.points[k + 1];
    if ((p.y > y) == (q.y > y)) return false;
    return x < (y - p.y) * (q.x - p.x) / (q.y - p.y) + p.x;
  }

  const ShapeRing& ring_;
  std::size_t bands_ = 1;
  double span_ = 0;
  std::vector<std::uint32_t> band_start_;
  std::vector<std::uint32_t> band_edges_;
  std::vector<std::uint32_t> tall_edges_;
};

GeoJsonValue ring_value(const ShapeRing& ring) {
  std::vector<GeoJsonValue> positions;
  positions.reserve(ring.points.size());
  for (const ShapePoint& p : ring.points) positions.push_back(geojson_position(p.x, p.y));
  return geojson_array(std::move(positions));
}

}  // namespace

Result<std::optional<GeoJsonValue>> assemble_polygon_rings(std::span<const std::int32_t> part_indexes,
                                                           std::span<const ShapePoint> points, ShapefileStats& stats) {
  std::vector<ShapeRing> rings;
  for (std::size_t i = 0; i < part_indexes.size(); ++i) {
    const auto begin = static_cast<std::size_t>(part_indexes[i]);
    const std::size_t end = i + 1 < part_indexes.size() ? static_cast<std::size_t>(part_indexes[i + 1]) : points.size();
    const std::size_t n = end - begin;
    if (n < 3) {
      stats.degenerate_parts = true;
      continue;
    }
    ShapeRing ring;
    ring.points.assign(points.begin() + static_cast<std::ptrdiff_t>(begin),
                       points.begin() + static_cast<std::ptrdiff_t>(end));
    const bool closed = ring.points.front().x == ring.points.back().x && ring.points.front().y == ring.points.back().y;
    if (closed && n <= 3) {
      stats.degenerate_parts = true;
      continue;
    }
    if (!closed) {
      ring.points.push_back(ring.points.front());
      geo::saturating_increment(stats.positions);
      if (stats.positions > kMaxRingPositions) {
        return ConvertError::limit("Shapefile positions exceed " + std::to_string(kMaxRingPositions));
      }
      stats.open_rings_closed = true;
    }
    double sum = 0;
    for (std::size_t k = 0; k + 1 < ring.points.size(); ++k) {
      sum += ring.points[k].x * ring.points[k + 1].y - ring.points[k + 1].x * ring.points[k].y;
    }
    ring.area = 0.5 * sum;
    if (!std::isfinite(ring.area)) return ConvertError::invalid("invalid Shapefile: polygon ring area is not finite");
    if (ring.area == 0) {
      stats.degenerate_parts = true;
      continue;
    }
    ring.min_x = ring.max_x = ring.points.front().x;
    ring.min_y = ring.max_y = ring.points.front().y;
    for (const ShapePoint& p : ring.points) {
      ring.min_x = std::min(ring.min_x, p.x);
      ring.max_x = std::max(ring.max_x, p.x);
      ring.min_y = std::min(ring.min_y, p.y);
      ring.max_y = std::max(ring.max_y, p.y);
    }
    rings.push_back(std::move(ring));
  }
  if (rings.empty()) {
    stats.degenerate_parts = true;
    return std::optional<GeoJsonValue>{};
  }

  // polygons[i]: ring numbers, outer ring first.
  std::vector<std::vector<std::size_t>> polygons;
  std::vector<std::size_t> outer_rings;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (rings[r].area < 0) {
      outer_rings.push_back(r);
      polygons.push_back({r});
    }
  }
  std::vector<std::optional<RingEdgeIndex>> indexes(outer_rings.size());
  std::uint64_t checks = 0;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (rings[r].area < 0) continue;
    const ShapePoint test = rings[r].points.front();
    std::optional<std::size_t> chosen;
    for (std::size_t o = 0; o < outer_rings.size(); ++o) {
      const ShapeRing& outer = rings[outer_rings[o]];
      if (!(outer.min_x <= test.x && test.x <= outer.max_x && outer.min_y <= test.y && test.y <= outer.max_y)) continue;
      if (!indexes[o]) indexes[o].emplace(outer);
      LQ_ASSIGN_OR_RETURN(const bool inside, indexes[o]->contains(test.x, test.y, checks));
      if (inside && (!chosen || std::fabs(outer.area) < std::fabs(rings[outer_rings[*chosen]].area))) chosen = o;
    }
    if (chosen) {
      polygons[*chosen].push_back(r);
    } else {
      stats.orphan_holes = true;
      polygons.push_back({r});
    }
  }

  std::vector<GeoJsonValue> polygon_values;
  polygon_values.reserve(polygons.size());
  for (const auto& polygon : polygons) {
    std::vector<GeoJsonValue> ring_values;
    ring_values.reserve(polygon.size());
    for (const std::size_t r : polygon) ring_values.push_back(ring_value(rings[r]));
    polygon_values.push_back(geojson_array(std::move(ring_values)));
  }
  if (polygon_values.size() == 1)
    return std::optional<GeoJsonValue>(geojson_geometry("Polygon", std::move(polygon_values[0])));
  return std::optional<GeoJsonValue>(geojson_geometry("MultiPolygon", geojson_array(std::move(polygon_values))));
}

}  // namespace lq
