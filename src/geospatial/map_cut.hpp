// Shape preparation of the map renderer, between the walk and the projection.
//
// Polygons are filled with the nonzero rule, so that a polygon lying over another (a country
// over the land beneath it) stays filled while a hole of one polygon stays a hole: every
// outer ring is turned counter-clockwise and every hole clockwise (longitude east, latitude
// north). On a geographic map, lines and rings that cross the antimeridian are cut at ±180°
// so that no segment runs across the whole map; a ring around a pole is closed along its
// extreme latitude. The accumulator is changed in place; the work and the added positions
// are linear in its positions (a crossing ring is cut into at most three copies).
#pragma once

#include "geospatial/geojson_map.hpp"

namespace lq::geo {

// Orients every ring of every polygon as above. Planar maps use it too.
void orient_polygon_rings(MapAccumulator& acc);

// Cuts the lines and the rings of polygons that cross the antimeridian; true when something
// was cut. Call after orient_polygon_rings: the cut parts keep their ring's orientation.
bool cut_at_antimeridian(MapAccumulator& acc);

}  // namespace lq::geo
