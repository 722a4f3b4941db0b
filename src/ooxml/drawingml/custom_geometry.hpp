// DrawingML custom geometry (custGeom): the guide language with its built-in variables and
// formula operators, the mapping of path space into the shape box, and the path commands
// with their arc conversion into SVG path data. Nothing here fails: geometry either yields
// path data or nothing, and the caller draws the box instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lq::dml {

// Guide name -> formula text, from every gd of a custGeom (avLst and gdLst alike).
using GeometryGuides = std::unordered_map<std::string, std::string>;

enum class PathCommandKind : std::uint8_t { MoveTo, LineTo, CubicBezierTo, QuadBezierTo, ArcTo, Close };

// One path command. Coordinates stay texts until they are resolved, since they may name
// guides. Points are used by the first four kinds, the arc texts by ArcTo.
struct PathCommand {
  PathCommandKind kind = PathCommandKind::MoveTo;
  std::vector<std::pair<std::string, std::string>> points;
  std::string w_r, h_r, start_angle, swing_angle;
};

struct CustomGeometryPath {
  double w = 21600;
  double h = 21600;
  std::vector<PathCommand> commands;
};

// The box that path space maps onto, in points.
struct GeometryBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// Deepest chain of nested guide formulas that still evaluates.
inline constexpr std::uint32_t kMaxGuideDepth = 32;
// Guide resolutions allowed per geometry; beyond it every further value is missing, which
// bounds the work of guide maps that refer many times to long chains of other guides.
inline constexpr std::uint64_t kMaxGuideResolutions = 2000000;

// The state of the resolutions of one geometry: the cycle check and a memo of the guides
// whose values are known, with the deepest depth each one was computed at.
struct GuideResolver {
  const GeometryGuides* guides = nullptr;
  double w = 1, h = 1;
  std::unordered_set<std::string_view> visiting;
  struct Memo {
    std::optional<double> value;
    std::uint32_t depth = 0;
    bool permanent = false;  // a failure that no depth or cycle caused
  };
  std::unordered_map<std::string_view, Memo> memo;
  std::uint64_t resolutions = 0;
  // Set while evaluating when a cycle or the depth limit cut a value short.
  bool context_failure = false;
};

// A token's value: a number, a built-in variable, a divisor name or a named guide.
std::optional<double> resolve_guide_value(std::string_view token, GuideResolver& resolver, std::uint32_t depth);
// A formula's value from its tokens (token 0 the operator).
std::optional<double> evaluate_guide_formula(const std::vector<std::string_view>& tokens, GuideResolver& resolver,
                                             std::uint32_t depth);

// The page point of a path point, or nothing when a coordinate has no value.
std::optional<std::pair<double, double>> resolve_geometry_point(double pw, double ph, const GeometryBox& box,
                                                                const std::pair<std::string, std::string>& point,
                                                                GuideResolver& resolver);

// The path data of all paths joined, or nothing when the geometry cannot be drawn.
std::optional<std::string> custom_geometry_path(const GeometryBox& box, const GeometryGuides& guides,
                                                const std::vector<CustomGeometryPath>& paths);

// The page points of a geometry that is one open polyline (a single path of one moveTo and
// lnTo points, nothing closed or curved), where line ends can be drawn; nothing otherwise.
std::optional<std::vector<std::pair<double, double>>> custom_geometry_polyline(
    const GeometryBox& box, const GeometryGuides& guides, const std::vector<CustomGeometryPath>& paths);

}  // namespace lq::dml
