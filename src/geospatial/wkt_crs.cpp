// WKT coordinate reference system definitions: a bounded tree of KEYWORD[...] nodes built
// with an explicit stack, then the few nodes a map needs read out of it: the ellipsoid, the
// units, the prime meridian, the projection method and its parameters. The inverse
// Transverse Mercator is the ellipsoidal series of the national mapping agencies (footpoint
// latitude from the meridian arc, then the sixth-order expansion), good to well under a
// metre within the projection's zone.
#include "geospatial/wkt_crs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "base/ascii.hpp"

namespace lq {
namespace {

constexpr std::size_t kMaxWktNodes = 4096;
constexpr std::size_t kMaxWktDepth = 32;
constexpr double kDegree = std::numbers::pi / 180;

struct WktNode {
  std::string keyword;  // upper-cased
  std::vector<std::string> texts;
  std::vector<double> numbers;
  std::vector<std::size_t> children;
};

// The keyword, lower-cased, with spaces and underscores removed: "Transverse_Mercator" and
// "Transverse Mercator" both give "transversemercator".
std::string folded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '_') out += ascii_lower(c);
  }
  return out;
}

class WktTree {
 public:
  bool parse(std::string_view text) {
    std::vector<std::size_t> open;
    std::size_t i = 0;
    const auto skip_space = [&] {
      while (i < text.size() && is_ascii_white_space(text[i])) ++i;
    };
    for (;;) {
      skip_space();
      if (i >= text.size()) return open.empty() && !nodes_.empty();
      const char c = text[i];
      if (c == ',') {
        ++i;
        continue;
      }
      if (c == ']' || c == ')') {
        if (open.empty()) return false;
        open.pop_back();
        ++i;
        if (open.empty()) {
          skip_space();
          return i == text.size();
        }
        continue;
      }
      if (c == '"') {
        if (open.empty()) return false;
        std::string value;
        ++i;
        for (;;) {
          if (i >= text.size()) return false;
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              value += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value += text[i++];
        }
        nodes_[open.back()].texts.push_back(std::move(value));
        continue;
      }
      if (is_ascii_letter(c)) {
        const std::size_t start = i;
        while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '_')) ++i;
        const std::string_view word = text.substr(start, i - start);
        skip_space();
        if (i < text.size() && (text[i] == '[' || text[i] == '(')) {
          if (nodes_.size() >= kMaxWktNodes || open.size() >= kMaxWktDepth) return false;
          if (!open.empty()) nodes_[open.back()].children.push_back(nodes_.size());
          nodes_.push_back(WktNode{ascii_upper(word), {}, {}, {}});
          open.push_back(nodes_.size() - 1);
          ++i;
        } else {
          // A bare word (an axis direction, an enumeration): kept as text.
          if (open.empty()) return false;
          nodes_[open.back()].texts.emplace_back(word);
        }
        continue;
      }
      if (is_ascii_digit(c) || c == '-' || c == '+' || c == '.') {
        if (open.empty()) return false;
        const std::size_t start = i;
        while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '-' || text[i] == '+' || text[i] == '.')) {
          ++i;
        }
        const std::string number(text.substr(start, i - start));
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || !std::isfinite(value)) return false;
        nodes_[open.back()].numbers.push_back(value);
        continue;
      }
      return false;
    }
  }

  const WktNode& root() const { return nodes_.front(); }

  // The first child of `node` with one of the keywords, or null.
  const WktNode* child(const WktNode& node, std::initializer_list<std::string_view> keywords) const {
    for (const std::size_t index : node.children) {
      for (const std::string_view keyword : keywords) {
        if (nodes_[index].keyword == keyword) return &nodes_[index];
      }
    }
    return nullptr;
  }

  // The first node with one of the keywords anywhere under `node` (depth first), or null.
  const WktNode* find(const WktNode& node, std::initializer_list<std::string_view> keywords) const {
    std::vector<const WktNode*> stack{&node};
    while (!stack.empty()) {
      const WktNode* at = stack.back();
      stack.pop_back();
      for (const std::string_view keyword : keywords) {
        if (at->keyword == keyword && at != &node) return at;
      }
      for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) stack.push_back(&nodes_[*it]);
    }
    return nullptr;
  }

  const std::vector<std::size_t>& children_of(const WktNode& node) const { return node.children; }
  const WktNode& at(std::size_t index) const { return nodes_[index]; }

 private:
  std::vector<WktNode> nodes_;
};

std::string first_text(const WktNode& node) { return node.texts.empty() ? std::string() : node.texts.front(); }

// The conversion factor of a UNIT / ANGLEUNIT / LENGTHUNIT / SCALEUNIT node, when positive.
std::optional<double> unit_factor(const WktNode* unit) {
  if (unit == nullptr || unit->numbers.empty() || !(unit->numbers.front() > 0)) return std::nullopt;
  return unit->numbers.front();
}

struct Ellipsoid {
  double semi_major = 0;
  double flattening = 0;
};

std::optional<Ellipsoid> read_ellipsoid(const WktTree& tree, const WktNode& geographic) {
  const WktNode* node = tree.find(geographic, {"SPHEROID", "ELLIPSOID"});
  if (node == nullptr || node->numbers.size() < 2) return std::nullopt;
  const double a = node->numbers[0];
  const double inverse_flattening = node->numbers[1];
  double metres = 1;
  if (const auto unit = unit_factor(tree.child(*node, {"LENGTHUNIT", "UNIT"}))) metres = *unit;
  if (!(a > 0) || inverse_flattening < 0) return std::nullopt;
  // An inverse flattening of 0 marks a sphere.
  const double f = inverse_flattening == 0 ? 0 : 1 / inverse_flattening;
  if (!(f < 0.5)) return std::nullopt;
  return Ellipsoid{a * metres, f};
}

// The prime meridian in degrees east of Greenwich.
double read_prime_meridian(const WktTree& tree, const WktNode& geographic, double degrees_per_unit) {
  const WktNode* node = tree.child(geographic, {"PRIMEM", "PRIMEMERIDIAN"});
  if (node == nullptr || node->numbers.empty()) return 0;
  double per_unit = degrees_per_unit;
  if (const auto unit = unit_factor(tree.child(*node, {"ANGLEUNIT", "UNIT"}))) per_unit = *unit / kDegree;
  return node->numbers.front() * per_unit;
}

// Degrees per unit of a geographic system's angles: its UNIT (WKT 1) or the ANGLEUNIT of its
// coordinate system (WKT 2); degrees when none is given.
double read_angle_unit(const WktTree& tree, const WktNode& geographic) {
  if (const auto unit = unit_factor(tree.child(geographic, {"UNIT", "ANGLEUNIT"}))) return *unit / kDegree;
  if (const auto unit = unit_factor(tree.find(geographic, {"ANGLEUNIT"}))) return *unit / kDegree;
  return 1;
}

struct Parameters {
  std::optional<double> latitude_of_origin, central_meridian, scale_factor, false_easting, false_northing;
  std::optional<double> standard_parallel_1, standard_parallel_2;
};

// One PARAMETER of the projection, converted by its own unit when it names one (WKT 2), or
// by the angle unit of the base system (angles, WKT 1) and the linear unit of the
// projected system (false easting and northing, WKT 1).
void read_parameter(const WktTree& tree, const WktNode& node, double degrees_per_unit, double metres_per_unit,
                    Parameters& out) {
  if (node.numbers.empty()) return;
  const std::string name = folded(first_text(node));
  const double value = node.numbers.front();
  const auto angle = [&] {
    if (const auto unit = unit_factor(tree.child(node, {"ANGLEUNIT", "UNIT"}))) return value * *unit;
    return value * degrees_per_unit * kDegree;
  };
  const auto length = [&] {
    if (const auto unit = unit_factor(tree.child(node, {"LENGTHUNIT", "UNIT"}))) return value * *unit;
    return value * metres_per_unit;
  };
  if (name == "latitudeoforigin" || name == "latitudeofnaturalorigin" || name == "latitudeofcenter" ||
      name == "latitudeoffalseorigin") {
    out.latitude_of_origin = angle();
  } else if (name == "centralmeridian" || name == "longitudeofnaturalorigin" || name == "longitudeoforigin" ||
             name == "longitudeofcenter" || name == "longitudeoffalseorigin") {
    out.central_meridian = angle();
  } else if (name == "standardparallel1" || name == "latitudeof1ststandardparallel") {
    out.standard_parallel_1 = angle();
  } else if (name == "standardparallel2" || name == "latitudeof2ndstandardparallel") {
    out.standard_parallel_2 = angle();
  } else if (name == "scalefactor" || name == "scalefactoratnaturalorigin") {
    const WktNode* unit = tree.child(node, {"SCALEUNIT", "UNIT"});
    out.scale_factor = value * unit_factor(unit).value_or(1);
  } else if (name == "falseeasting" || name == "eastingatfalseorigin") {
    out.false_easting = length();
  } else if (name == "falsenorthing" || name == "northingatfalseorigin") {
    out.false_northing = length();
  }
}

// The projections the map inverts, by their folded method names (WKT 1 OGC and ESRI
// spellings, WKT 2 names).
std::optional<WktCrs::Kind> projection_kind(const std::string& method) {
  if (method == "transversemercator" || method == "gausskruger") return WktCrs::Kind::TransverseMercator;
  if (method == "mercatorauxiliarysphere" || method == "popularvisualisationpseudomercator" ||
      method == "popularvisualizationpseudomercator") {
    return WktCrs::Kind::WebMercator;
  }
  if (method == "albers" || method == "albersconicequalarea" || method == "albersequalarea") {
    return WktCrs::Kind::Albers;
  }
  return std::nullopt;
}

// Albers needs standard parallels inside (-90, 90) that are not opposite each other (the
// cone would be a cylinder).
bool albers_parallels_usable(const TransverseMercatorParams& p) {
  const double limit = std::numbers::pi / 2;
  return std::fabs(p.standard_parallel_1) < limit && std::fabs(p.standard_parallel_2) < limit &&
         std::fabs(p.standard_parallel_1 + p.standard_parallel_2) > 1e-10;
}

std::optional<WktCrs> read_projected(const WktTree& tree, const WktNode& root) {
  const WktNode* base = tree.child(root, {"GEOGCS", "BASEGEOGCRS", "BASEGEODCRS", "GEOGCRS", "GEODCRS"});
  if (base == nullptr) return std::nullopt;
  const std::optional<Ellipsoid> ellipsoid = read_ellipsoid(tree, *base);
  if (!ellipsoid) return std::nullopt;
  const double degrees_per_unit = read_angle_unit(tree, *base);
  const double prime_meridian = read_prime_meridian(tree, *base, degrees_per_unit);

  // The method: PROJECTION (WKT 1) or METHOD inside CONVERSION (WKT 2).
  const WktNode* conversion = tree.child(root, {"CONVERSION"});
  const WktNode* method =
      conversion != nullptr ? tree.child(*conversion, {"METHOD", "PROJECTION"}) : tree.child(root, {"PROJECTION"});
  if (method == nullptr) return std::nullopt;
  const std::optional<WktCrs::Kind> kind = projection_kind(folded(first_text(*method)));
  if (!kind) return std::nullopt;

  // The linear unit of the projected coordinates: the system's own UNIT (WKT 1) or the
  // LENGTHUNIT of its coordinate system (WKT 2, after the conversion).
  double metres_per_unit = 1;
  if (const auto unit = unit_factor(tree.child(root, {"UNIT", "LENGTHUNIT"}))) {
    metres_per_unit = *unit;
  } else {
    for (const std::size_t index : tree.children_of(root)) {
      const WktNode& axis = tree.at(index);
      if (axis.keyword != "AXIS") continue;
      if (const auto unit = unit_factor(tree.child(axis, {"LENGTHUNIT", "UNIT"}))) {
        metres_per_unit = *unit;
        break;
      }
    }
  }

  Parameters parameters;
  const WktNode& holder = conversion != nullptr ? *conversion : root;
  for (const std::size_t index : tree.children_of(holder)) {
    const WktNode& node = tree.at(index);
    if (node.keyword == "PARAMETER") read_parameter(tree, node, degrees_per_unit, metres_per_unit, parameters);
  }

  WktCrs crs;
  crs.kind = *kind;
  crs.name = first_text(root);
  TransverseMercatorParams& p = crs.projection;
  p.semi_major = ellipsoid->semi_major;
  p.flattening = ellipsoid->flattening;
  p.latitude_of_origin = parameters.latitude_of_origin.value_or(0);
  p.central_meridian = parameters.central_meridian.value_or(0) + prime_meridian * kDegree;
  p.scale_factor = parameters.scale_factor.value_or(1);
  p.false_easting = parameters.false_easting.value_or(0);
  p.false_northing = parameters.false_northing.value_or(0);
  p.metres_per_unit = metres_per_unit;
  p.standard_parallel_1 = parameters.standard_parallel_1.value_or(0);
  p.standard_parallel_2 = parameters.standard_parallel_2.value_or(p.standard_parallel_1);
  if (*kind == WktCrs::Kind::Albers && !albers_parallels_usable(p)) return std::nullopt;
  if (!(p.scale_factor > 0) || std::fabs(p.latitude_of_origin) > std::numbers::pi / 2 ||
      std::fabs(p.central_meridian) > 2 * std::numbers::pi) {
    return std::nullopt;
  }
  return crs;
}

std::optional<WktCrs> read_geographic(const WktTree& tree, const WktNode& root) {
  // A WKT 2 geodetic system is geographic only with an ellipsoidal coordinate system.
  if (root.keyword == "GEODCRS" || root.keyword == "GEODETICCRS") {
    const WktNode* cs = tree.child(root, {"CS"});
    if (cs == nullptr || cs->texts.empty() || folded(cs->texts.front()) != "ellipsoidal") return std::nullopt;
  }
  if (!read_ellipsoid(tree, root)) return std::nullopt;
  WktCrs crs;
  crs.kind = WktCrs::Kind::Geographic;
  crs.name = first_text(root);
  crs.degrees_per_unit = read_angle_unit(tree, root);
  crs.prime_meridian = read_prime_meridian(tree, root, crs.degrees_per_unit);
  return crs;
}

// Meridian arc length from the equator to latitude `phi` on the ellipsoid.
double meridian_arc(double a, double e2, double phi) {
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  return a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
              (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
              (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
}

GeoPosition inverse_transverse_mercator(const TransverseMercatorParams& p, double x_units, double y_units) {
  const double a = p.semi_major;
  const double f = p.flattening;
  const double e2 = f * (2 - f);
  const double ep2 = e2 / (1 - e2);
  const double k0 = p.scale_factor;
  const double x = x_units * p.metres_per_unit - p.false_easting;
  const double y = y_units * p.metres_per_unit - p.false_northing;

  const double m = meridian_arc(a, e2, p.latitude_of_origin) + y / k0;
  const double e4 = e2 * e2;
  const double mu = m / (a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e4 * e2 / 256));
  // Beyond a pole, or more than a radian of arc from the central meridian, the series means
  // nothing: such a position is no place on the ellipsoid.
  constexpr double kNoPlace = std::numeric_limits<double>::quiet_NaN();
  if (!(std::fabs(mu) <= std::numbers::pi / 2) || !(std::fabs(x) <= a * k0)) return GeoPosition{kNoPlace, kNoPlace};
  const double root = std::sqrt(1 - e2);
  const double e1 = (1 - root) / (1 + root);
  const double e1_2 = e1 * e1;
  const double e1_3 = e1_2 * e1;
  const double e1_4 = e1_3 * e1;
  const double phi1 = mu + (3 * e1 / 2 - 27 * e1_3 / 32) * std::sin(2 * mu) +
                      (21 * e1_2 / 16 - 55 * e1_4 / 32) * std::sin(4 * mu) + (151 * e1_3 / 96) * std::sin(6 * mu) +
                      (1097 * e1_4 / 512) * std::sin(8 * mu);

  const double sin1 = std::sin(phi1);
  const double cos1 = std::cos(phi1);
  const double tan1 = std::tan(phi1);
  const double c1 = ep2 * cos1 * cos1;
  const double t1 = tan1 * tan1;
  const double w = 1 - e2 * sin1 * sin1;
  const double n1 = a / std::sqrt(w);
  const double r1 = a * (1 - e2) / (w * std::sqrt(w));
  const double d = x / (n1 * k0);
  const double d2 = d * d;
  const double d3 = d2 * d;
  const double d4 = d3 * d;
  const double d5 = d4 * d;
  const double d6 = d5 * d;

  const double phi =
      phi1 - (n1 * tan1 / r1) * (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * d4 / 24 +
                                 (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) * d6 / 720);
  const double lambda =
      p.central_meridian +
      (d - (1 + 2 * t1 + c1) * d3 / 6 + (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * d5 / 120) /
          cos1;
  return GeoPosition{lambda / kDegree, phi / kDegree};
}

// Web Mercator, spherical by definition: the sphere of the semi-major axis, whatever the
// ellipsoid's flattening.
GeoPosition inverse_web_mercator(const TransverseMercatorParams& p, double x_units, double y_units) {
  const double r = p.semi_major;
  const double x = x_units * p.metres_per_unit - p.false_easting;
  const double y = y_units * p.metres_per_unit - p.false_northing;
  const double lambda = p.central_meridian + x / r;
  const double phi = 2 * std::atan(std::exp(y / r)) - std::numbers::pi / 2;
  return GeoPosition{lambda / kDegree, phi / kDegree};
}

// Albers equal-area conic on the ellipsoid: q, the authalic function of latitude, and m,
// the parallel's radius over a.
struct AlbersTerms {
  double e = 0, e2 = 0;

  double q(double phi) const {
    const double s = std::sin(phi);
    if (e < 1e-12) return 2 * s;
    return (1 - e2) * (s / (1 - e2 * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e));
  }
  double m(double phi) const {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - e2 * s * s);
  }
};

GeoPosition inverse_albers(const TransverseMercatorParams& p, double x_units, double y_units) {
  constexpr double kNoPlace = std::numeric_limits<double>::quiet_NaN();
  const double a = p.semi_major;
  AlbersTerms t;
  t.e2 = p.flattening * (2 - p.flattening);
  t.e = std::sqrt(t.e2);
  const double phi1 = p.standard_parallel_1, phi2 = p.standard_parallel_2;
  const double m1 = t.m(phi1), m2 = t.m(phi2), q1 = t.q(phi1), q2 = t.q(phi2), q0 = t.q(p.latitude_of_origin);
  const double n = std::fabs(phi1 - phi2) < 1e-10 ? std::sin(phi1) : (m1 * m1 - m2 * m2) / (q2 - q1);
  const double c = m1 * m1 + n * q1;
  const double rho0 = a * std::sqrt(std::max(c - n * q0, 0.0)) / n;
  const double x = x_units * p.metres_per_unit - p.false_easting;
  const double y = y_units * p.metres_per_unit - p.false_northing;
  const double sign = n < 0 ? -1 : 1;
  const double rho = std::hypot(x, rho0 - y);
  const double theta = std::atan2(sign * x, sign * (rho0 - y));
  const double q = (c - rho * rho * n * n / (a * a)) / n;
  // q beyond its value at the poles is no place on the ellipsoid; at it, the pole.
  const double q_pole = t.q(std::numbers::pi / 2);
  if (!std::isfinite(q) || std::fabs(q) > q_pole * (1 + 1e-9)) return GeoPosition{kNoPlace, kNoPlace};
  double phi = std::asin(std::clamp(q / 2, -1.0, 1.0));
  if (t.e >= 1e-12 && std::fabs(q) < q_pole) {
    for (int i = 0; i < 20; ++i) {
      const double s = std::sin(phi), w = 1 - t.e2 * s * s;
      const double step =
          w * w / (2 * std::cos(phi)) * (q / (1 - t.e2) - s / w + std::log((1 - t.e * s) / (1 + t.e * s)) / (2 * t.e));
      phi += step;
      if (!std::isfinite(phi)) return GeoPosition{kNoPlace, kNoPlace};
      if (std::fabs(step) < 1e-13) break;
    }
  } else if (std::fabs(q) >= q_pole) {
    phi = std::copysign(std::numbers::pi / 2, q);
  }
  const double lambda = p.central_meridian + theta / n;
  return GeoPosition{lambda / kDegree, phi / kDegree};
}

}  // namespace

std::optional<WktCrs> read_wkt_crs(std::string_view wkt) {
  if (wkt.size() > kMaxWktCrsBytes) return std::nullopt;
  WktTree tree;
  if (!tree.parse(wkt)) return std::nullopt;
  const WktNode& root = tree.root();
  if (root.keyword == "PROJCS" || root.keyword == "PROJCRS" || root.keyword == "PROJECTEDCRS") {
    return read_projected(tree, root);
  }
  if (root.keyword == "GEOGCS" || root.keyword == "GEOGCRS" || root.keyword == "GEOGRAPHICCRS" ||
      root.keyword == "GEODCRS" || root.keyword == "GEODETICCRS") {
    return read_geographic(tree, root);
  }
  return std::nullopt;
}

std::string read_wkt_projection_method(std::string_view wkt) {
  if (wkt.size() > kMaxWktCrsBytes) return {};
  WktTree tree;
  if (!tree.parse(wkt)) return {};
  const WktNode& root = tree.root();
  const WktNode* conversion = tree.child(root, {"CONVERSION"});
  const WktNode* method =
      conversion != nullptr ? tree.child(*conversion, {"METHOD", "PROJECTION"}) : tree.child(root, {"PROJECTION"});
  return method == nullptr ? std::string() : first_text(*method);
}

GeoPosition wkt_crs_to_lon_lat(const WktCrs& crs, double x, double y) {
  if (crs.kind == WktCrs::Kind::TransverseMercator) return inverse_transverse_mercator(crs.projection, x, y);
  if (crs.kind == WktCrs::Kind::WebMercator) return inverse_web_mercator(crs.projection, x, y);
  if (crs.kind == WktCrs::Kind::Albers) return inverse_albers(crs.projection, x, y);
  return GeoPosition{x * crs.degrees_per_unit + crs.prime_meridian, y * crs.degrees_per_unit};
}

}  // namespace lq
