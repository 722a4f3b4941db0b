// TopoJSON arc decoding and the ordinate readers it shares with point positions.
#include <cmath>
#include <string>

#include "geospatial/internal.hpp"
#include "geospatial/topojson.hpp"

namespace lq::topojson {

// Turns arcs into lists of plain x/y points, from either a JSON tree or the compact raw form. Both
// decoders make one ArcBuilder per arc, call start once with the position count, add for each
// position in order, then take the result. The transform must be final before decoding begins,
// since it is applied as positions arrive. The counters are shared by all arcs of a topology, so
// the position budget and the flags accumulate from one arc to the next.
ConvertError topojson_error(std::string_view message) {
  return ConvertError::invalid("invalid TopoJSON: " + std::string(message));
}

// The index only labels the error; point positions pass 0, so their message reads "arc/point 0".
Result<double> read_topojson_ordinate(const JsonValue& value, std::uint64_t index) {
  if (value.is_number()) {
    const double v = geo::json_number_value(value);
    if (std::isfinite(v)) return v;
  }
  return topojson_error("TopoJSON coordinate in arc/point " + std::to_string(index) + " is not finite numeric data");
}

// Decides by the kind the number was parsed as, not by whether its value happens to be whole.
Result<double> read_quantized_ordinate(const JsonValue& value, std::uint64_t index) {
  if (value.is_number() && value.number_kind != JsonValue::NumberKind::Float) return geo::json_number_value(value);
  return topojson_error("quantized TopoJSON arc " + std::to_string(index) + " coordinates must be integers");
}

namespace {

// What both arc readers share: the arc's length checked and counted, then each position
// placed (delta-decoded and transformed when quantized) and checked.
class ArcBuilder {
 public:
  ArcBuilder(std::uint64_t index, const TopoTransform& transform, TopoCounters& counters)
      : index_(index), name_("arc " + std::to_string(index)), transform_(transform), counters_(counters) {}

  Status start(std::size_t positions) {
    if (positions < 2) return topojson_error(name_ + " must contain at least two positions");
    // Charged before the reserve, so an arc over the budget fails without allocating for it.
    // Saturating keeps a huge total from wrapping back under the cap; a total exactly at the cap
    // passes.
    geo::saturating_add(counters_.decoded_arc_positions, positions);
    if (counters_.decoded_arc_positions > kMaxDecodedArcPositions) {
      return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxDecodedArcPositions) +
                                 " decoded arc positions");
    }
    decoded_.reserve(positions);
    return {};
  }

  // x and y as read; for a quantized arc they must be integers (`integral`).
  Status add(double x, double y, bool integral) {
    TopoPoint point{x, y};
    if (transform_.quantized) {
      if (!integral) {
        return topojson_error("quantized TopoJSON arc " + std::to_string(index_) + " coordinates must be integers");
      }
      // Deltas are summed before scaling: with scale 0.5 and translate 10, x values 4 and 2 give
      // sums 4 and 6, hence 12 and 13.
      sum_x_ += x;
      sum_y_ += y;
      point = {sum_x_ * transform_.scale_x + transform_.translate_x,
               sum_y_ * transform_.scale_y + transform_.translate_y};
    }
    // Finite inputs can still overflow in the sums or the scaling, so the result is checked too.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      return topojson_error(name_ + " transforms to a non-finite coordinate");
    }
    if (outside_degree_bounds(point.x, point.y)) counters_.outside_degrees = true;
    decoded_.push_back(point);
    return {};
  }

  const std::string& name() const { return name_; }
  DecodedArc take() { return std::move(decoded_); }

 private:
  std::uint64_t index_;
  std::string name_;
  // Held by reference: the transform and counters must outlive the builder.
  const TopoTransform& transform_;
  TopoCounters& counters_;
  DecodedArc decoded_;
  double sum_x_ = 0, sum_y_ = 0;
};

}  // namespace

Result<DecodedArc> decode_topojson_arc(const JsonValue& arc, std::uint64_t index, const TopoTransform& transform,
                                       TopoCounters& counters) {
  ArcBuilder builder(index, transform, counters);
  // An arc that is not an array counts as zero positions and is refused here, before the loop.
  LQ_TRY(builder.start(arc.is_array() ? arc.elements.size() : 0));
  for (const JsonValue& position : arc.elements) {
    if (!position.is_array() || position.elements.size() < 2) {
      return topojson_error(builder.name() + " contains a position with fewer than two ordinates");
    }
    LQ_ASSIGN_OR_RETURN(double x, read_topojson_ordinate(position.elements[0], index));
    LQ_ASSIGN_OR_RETURN(double y, read_topojson_ordinate(position.elements[1], index));
    for (std::size_t i = 2; i < position.elements.size(); ++i) {
      LQ_TRY(read_topojson_ordinate(position.elements[i], index));
      counters.extra_ordinates = true;
    }
    if (transform.quantized) {
      // The quantized reader names the first ordinate that is not an integer.
      LQ_ASSIGN_OR_RETURN(x, read_quantized_ordinate(position.elements[0], index));
      LQ_ASSIGN_OR_RETURN(y, read_quantized_ordinate(position.elements[1], index));
    }
    // Passing true is sound: a quantized arc had its integers checked just above, and otherwise
    // the flag is not read.
    LQ_TRY(builder.add(x, y, true));
  }
  return builder.take();
}

Result<DecodedArc> decode_raw_arc(const RawArc& arc, std::uint64_t index, const TopoTransform& transform,
                                  TopoCounters& counters) {
  ArcBuilder builder(index, transform, counters);
  LQ_TRY(builder.start(arc.size()));
  for (const RawPosition& position : arc) {
    if (position.extra) counters.extra_ordinates = true;
    // Integrality was recorded when the text was read, but is enforced only now that the transform
    // is known.
    LQ_TRY(builder.add(position.x, position.y, position.integral));
  }
  return builder.take();
}

}  // namespace lq::topojson
