// The connector presets of DrawingML (line, straightConnector1, bentConnector2 to 5,
// curvedConnector2 to 5) as the preset shape definitions of ECMA-376 draw them: open
// polylines and cubic curves through the frame, bent or bowed where their adjust values say
// (adjust values are not limited to the frame: a connector may route outside it). Also the
// ends of such a path and the direction it leaves them in, where line ends are drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ooxml/drawingml/preset_geometry.hpp"

namespace lq::dml {

using PathPoint = std::pair<double, double>;

struct ConnectorGeometry {
  // Polyline: the vertices. Curved: the start, then for each cubic segment its two control
  // points and its end.
  bool curved = false;
  std::vector<PathPoint> points;
};

// Nothing for a name that is not a connector preset.
std::optional<ConnectorGeometry> connector_geometry(std::string_view preset, const GeometryBox& box,
                                                    const AdjustValues& adjust);
// "M x y L x y ..." or "M x y C ...": open, no closing Z.
std::string connector_path_data(const ConnectorGeometry& geometry);

// An end of an open path: the end point and the unit direction in which the path arrives
// there (pointing out of the path, the way an arrowhead at that end points).
struct PathEnd {
  double x = 0, y = 0;
  double dx = 1, dy = 0;
};
// The start and the end of a connector; nothing when all its points coincide.
std::optional<std::pair<PathEnd, PathEnd>> connector_ends(const ConnectorGeometry& geometry);

}  // namespace lq::dml
