// SVG path-data text shared by the 2D CAD and fabrication readers (DXF, HP-GL, Gerber, the
// board drawings): one number writer with five decimals, a full circle as two half arcs, a
// circular arc given by centre, radius and angles, and one polyline segment with a bulge.
// Pure functions: they keep no state and never fail; degenerate input gives an empty text or
// a straight segment. Tokens are separated by single spaces, every number goes through
// format_cad_number.
#pragma once

#include <string>

namespace lq {

// Five decimals, rounded half away from zero, trailing zeros and a trailing point removed;
// zero of either sign and non-finite values give "0".
std::string format_cad_number(double value);
// The same text appended to `out`.
void append_cad_number(std::string& out, double value);

// "M cx-r cy A r r 0 1 0 cx+r cy A r r 0 1 0 cx-r cy Z"; empty unless r is finite and positive.
std::string circle_path_data(double cx, double cy, double r);

// "M start A r r 0 large sweep end" for the arc from start_degrees to end_degrees
// (counter-clockwise in the drawing's frame). With flip_y the sine terms are subtracted,
// as for a drawing whose y axis points up placed on a page whose y axis points down.
// Equal angles (a sweep of 360) give the full circle as two half arcs, since SVG draws
// nothing for an arc whose end equals its start. Empty when r is not positive.
std::string arc_path_data(bool flip_y, double cx, double cy, double r, double start_degrees, double end_degrees);

// The segment from (x1, y1) to (x2, y2) of a polyline whose start vertex carries `bulge`
// (the tangent of a quarter of the included angle; positive turns counter-clockwise in the
// drawing's frame), without a leading M: "L x2 y2" when the bulge is not finite or below
// 1e-9 in magnitude, empty when the chord is shorter than 1e-9, else "A r r 0 large sweep
// x2 y2". The sweep flag follows the arc's turning as it appears on the page: with flip_y a
// counter-clockwise arc of the drawing is counter-clockwise on the page too, SVG's sweep 0.
std::string bulge_segment_data(bool flip_y, double x1, double y1, double x2, double y2, double bulge);

}  // namespace lq
