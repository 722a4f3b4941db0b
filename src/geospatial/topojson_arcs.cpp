// TopoJSON arc decoding and the ordinate readers it shares with point positions.
#include <cmath>
#include <string>

#include "geospatial/internal.hpp"
#include "geospatial/topojson.hpp"

namespace lq::topojson {

ConvertError topojson_error(std::string_view message) {
  return ConvertError::invalid("invalid TopoJSON: " + std::string(message));
}

Result<double> read_topojson_ordinate(const JsonValue& value, std::uint64_t index) {
  if (value.is_number()) {
    const double v = geo::json_number_value(value);
    if (std::isfinite(v)) return v;
  }
  return topojson_error("TopoJSON coordinate in arc/point " + std::to_string(index) + " is not finite numeric data");
}

Result<double> read_quantized_ordinate(const JsonValue& value, std::uint64_t index) {
  if (value.is_number() && value.number_kind != JsonValue::NumberKind::Float) return geo::json_number_value(value);
  return topojson_error("quantized TopoJSON arc " + std::to_string(index) + " coordinates must be integers");
}

Result<DecodedArc> decode_topojson_arc(const JsonValue& arc, std::uint64_t index, const TopoTransform& transform,
                                       TopoCounters& counters) {
  const std::string name = "arc " + std::to_string(index);
  if (!arc.is_array() || arc.elements.size() < 2) return topojson_error(name + " must contain at least two positions");
  geo::saturating_add(counters.decoded_arc_positions, arc.elements.size());
  if (counters.decoded_arc_positions > kMaxDecodedArcPositions) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxDecodedArcPositions) +
                               " decoded arc positions");
  }
  DecodedArc decoded;
  decoded.reserve(arc.elements.size());
  double sum_x = 0;
  double sum_y = 0;
  for (const JsonValue& position : arc.elements) {
    if (!position.is_array() || position.elements.size() < 2) {
      return topojson_error(name + " contains a position with fewer than two ordinates");
    }
    LQ_ASSIGN_OR_RETURN(double x, read_topojson_ordinate(position.elements[0], index));
    LQ_ASSIGN_OR_RETURN(double y, read_topojson_ordinate(position.elements[1], index));
    for (std::size_t i = 2; i < position.elements.size(); ++i) {
      LQ_TRY(read_topojson_ordinate(position.elements[i], index));
      counters.extra_ordinates = true;
    }
    TopoPoint point{x, y};
    if (transform.quantized) {
      LQ_ASSIGN_OR_RETURN(double dx, read_quantized_ordinate(position.elements[0], index));
      LQ_ASSIGN_OR_RETURN(double dy, read_quantized_ordinate(position.elements[1], index));
      sum_x += dx;
      sum_y += dy;
      point = {sum_x * transform.scale_x + transform.translate_x, sum_y * transform.scale_y + transform.translate_y};
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      return topojson_error(name + " transforms to a non-finite coordinate");
    }
    if (outside_degree_bounds(point.x, point.y)) counters.outside_degrees = true;
    decoded.push_back(point);
  }
  return decoded;
}

Result<DecodedArc> decode_raw_arc(const RawArc& arc, std::uint64_t index, const TopoTransform& transform,
                                  TopoCounters& counters) {
  const std::string name = "arc " + std::to_string(index);
  if (arc.size() < 2) return topojson_error(name + " must contain at least two positions");
  geo::saturating_add(counters.decoded_arc_positions, arc.size());
  if (counters.decoded_arc_positions > kMaxDecodedArcPositions) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxDecodedArcPositions) +
                               " decoded arc positions");
  }
  DecodedArc decoded;
  decoded.reserve(arc.size());
  double sum_x = 0;
  double sum_y = 0;
  for (const RawPosition& position : arc) {
    if (position.extra) counters.extra_ordinates = true;
    TopoPoint point{position.x, position.y};
    if (transform.quantized) {
      if (!position.integral) {
        return topojson_error("quantized TopoJSON arc " + std::to_string(index) + " coordinates must be integers");
      }
      sum_x += position.x;
      sum_y += position.y;
      point = {sum_x * transform.scale_x + transform.translate_x, sum_y * transform.scale_y + transform.translate_y};
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      return topojson_error(name + " transforms to a non-finite coordinate");
    }
    if (outside_degree_bounds(point.x, point.y)) counters.outside_degrees = true;
    decoded.push_back(point);
  }
  return decoded;
}

}  // namespace lq::topojson
