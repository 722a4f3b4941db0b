// Ring orientation for the nonzero fill, and the antimeridian cut of lines and rings.
#include "geospatial/map_cut.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lq::geo {

namespace {

constexpr double kAntimeridian = 180;
// A ring whose unwrapped longitudes span more than this winds around the globe more than
// once; it is left as it is rather than copied once per turn.
constexpr double kMaxUnwrappedSpan = 720;

bool jumps(const GeoPosition& a, const GeoPosition& b) { return std::fabs(b.lon - a.lon) > kAntimeridian; }

bool crosses(const GeoPositionList& positions) {
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (jumps(positions[i - 1], positions[i])) return true;
  }
  return false;
}

// The longitude step from a to b taken the short way round.
double short_step(double from, double to) {
  double d = to - from;
  if (d > kAntimeridian) d -= 360;
  if (d < -kAntimeridian) d += 360;
  return d;
}

// A closed ring with continuous longitudes (they may leave ±180°). A ring that winds around
// a pole ends a whole turn away from its start; it is closed along its extreme latitude on
// the side of the pole it surrounds.
GeoPositionList unwrapped_ring(const GeoPositionList& ring) {
  GeoPositionList out;
  out.reserve(ring.size() + 2);
  double lat_sum = 0;
  double lat_min = ring.front().lat;
  double lat_max = ring.front().lat;
  for (const GeoPosition& p : ring) {
    if (out.empty()) {
      out.push_back(p);
    } else {
      out.push_back({out.back().lon + short_step(ring[out.size() - 1].lon, p.lon), p.lat});
    }
    lat_sum += p.lat;
    lat_min = std::min(lat_min, p.lat);
    lat_max = std::max(lat_max, p.lat);
  }
  const double turn = out.back().lon - out.front().lon;
  if (std::fabs(turn) > kAntimeridian) {
    const double pole_lat = lat_sum < 0 ? lat_min : lat_max;
    const double start = out.front().lon;
    out.push_back({out.back().lon, pole_lat});
    out.push_back({start, pole_lat});
    out.push_back(out.front());
  }
  return out;
}

// Twice the signed area (counter-clockwise positive) of a closed ring.
double signed_area(const GeoPositionList& ring) {
  double sum = 0;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    sum += ring[i - 1].lon * ring[i].lat - ring[i].lon * ring[i - 1].lat;
  }
  return sum;
}

double ring_area(const GeoPositionList& ring) {
  return crosses(ring) ? signed_area(unwrapped_ring(ring)) : signed_area(ring);
}

// One side of the strip: keeps the part of a closed ring with lon >= edge (or <= edge).
GeoPositionList clip_half(const GeoPositionList& ring, double edge, bool keep_above) {
  GeoPositionList out;
  if (ring.size() < 2) return out;
  const auto inside = [&](const GeoPosition& p) { return keep_above ? p.lon >= edge : p.lon <= edge; };
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const GeoPosition& a = ring[i - 1];
    const GeoPosition& b = ring[i];
    const bool in_a = inside(a);
    const bool in_b = inside(b);
    if (in_a != in_b) {
      const double t = (edge - a.lon) / (b.lon - a.lon);
      out.push_back({edge, a.lat + t * (b.lat - a.lat)});
    }
    if (in_b) out.push_back(b);
  }
  if (!out.empty() && (out.front().lon != out.back().lon || out.front().lat != out.back().lat)) {
    out.push_back(out.front());
  }
  return out;
}

// The parts of one crossing ring inside -180..180: the unwrapped ring and its copies a turn
// east or west, each clipped to the strip. Parts keep the ring's orientation.
void cut_ring(const GeoPositionList& ring, GeoPolygon& out) {
  const GeoPositionList u = unwrapped_ring(ring);
  double lo = u.front().lon;
  double hi = lo;
  for (const GeoPosition& p : u) {
    lo = std::min(lo, p.lon);
    hi = std::max(hi, p.lon);
  }
  if (!(hi - lo <= kMaxUnwrappedSpan)) {
    out.push_back(ring);
    return;
  }
  for (int turn = -2; turn <= 2; ++turn) {
    const double shift = 360.0 * turn;
    if (hi + shift <= -kAntimeridian || lo + shift >= kAntimeridian) continue;
    GeoPositionList moved = u;
    for (GeoPosition& p : moved) p.lon += shift;
    GeoPositionList part = clip_half(clip_half(moved, -kAntimeridian, true), kAntimeridian, false);
    if (part.size() >= 4 && signed_area(part) != 0) out.push_back(std::move(part));
  }
}

// A crossing line as pieces that end and start on the ±180° edges.
void cut_line(const GeoPositionList& line, std::vector<GeoPositionList>& out) {
  GeoPositionList piece;
  piece.push_back(line.front());
  for (std::size_t i = 1; i < line.size(); ++i) {
    const GeoPosition& a = line[i - 1];
    const GeoPosition& b = line[i];
    if (jumps(a, b)) {
      const double edge = a.lon > 0 ? kAntimeridian : -kAntimeridian;
      const double b_lon = a.lon + short_step(a.lon, b.lon);
      const double t = b_lon == a.lon ? 0 : (edge - a.lon) / (b_lon - a.lon);
      const double lat = a.lat + t * (b.lat - a.lat);
      piece.push_back({edge, lat});
      if (piece.size() >= 2) out.push_back(std::move(piece));
      piece.clear();
      piece.push_back({-edge, lat});
    }
    piece.push_back(b);
  }
  if (piece.size() >= 2) out.push_back(std::move(piece));
}

}  // namespace

void orient_polygon_rings(MapAccumulator& acc) {
  for (GeoPolygon& polygon : acc.polygons) {
    for (std::size_t r = 0; r < polygon.size(); ++r) {
      const double area = ring_area(polygon[r]);
      const bool want_counter_clockwise = r == 0;
      if ((want_counter_clockwise && area < 0) || (!want_counter_clockwise && area > 0)) {
        std::reverse(polygon[r].begin(), polygon[r].end());
      }
    }
  }
}

bool cut_at_antimeridian(MapAccumulator& acc) {
  bool cut = false;
  std::vector<GeoPositionList> lines;
  lines.reserve(acc.lines.size());
  for (GeoPositionList& line : acc.lines) {
    if (crosses(line)) {
      cut = true;
      cut_line(line, lines);
    } else {
      lines.push_back(std::move(line));
    }
  }
  acc.lines = std::move(lines);
  for (GeoPolygon& polygon : acc.polygons) {
    bool any = false;
    for (const GeoPositionList& ring : polygon) any = any || crosses(ring);
    if (!any) continue;
    cut = true;
    GeoPolygon parts;
    for (const GeoPositionList& ring : polygon) {
      if (crosses(ring)) {
        cut_ring(ring, parts);
      } else {
        parts.push_back(ring);
      }
    }
    polygon = std::move(parts);
  }
  return cut;
}

}  // namespace lq::geo
