// The TopoJSON reader's pieces: the topology transform, the shared counters, the arc decoder
// and the ordinate readers. Arcs are decoded once, in input order, into plain (x, y) lists
// that every geometry referring to them copies from.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "core/error.hpp"

namespace lq::topojson {

inline constexpr std::size_t kMaxArcs = 200000;                   // "TopoJSON exceeds 200000 arcs"
inline constexpr std::uint64_t kMaxDecodedArcPositions = 500000;  // "... decoded arc positions"
inline constexpr std::size_t kMaxObjects = 100000;                // "TopoJSON exceeds 100000 objects"
inline constexpr std::size_t kMaxFeatures = 100000;               // "... root objects"
inline constexpr std::uint64_t kMaxGeometries = 200000;           // "TopoJSON exceeds 200000 geometries"
inline constexpr unsigned kMaxCollectionDepth = 16;
// The expanded positions allowed: this many, or kExpansionPerDecodedPosition times the
// decoded arc positions when that is more (a border shared by two countries and a coastline
// shared with the land object are each drawn more than once), so that memory stays linear in
// the decoded arcs. "TopoJSON expands to more than {cap} positions".
inline constexpr std::uint64_t kMaxExpandedPositions = 500000;
inline constexpr std::uint64_t kExpansionPerDecodedPosition = 3;

struct TopoTransform {
  bool quantized = false;
  double scale_x = 1, scale_y = 1;
  double translate_x = 0, translate_y = 0;
};

// Shared by the arc decoder and the object conversion of one conversion; counters saturate.
struct TopoCounters {
  std::uint64_t decoded_arc_positions = 0;
  std::uint64_t expanded_positions = 0;
  std::uint64_t geometries = 0;
  bool extra_ordinates = false;
  bool outside_degrees = false;  // a decoded position lies beyond longitude/latitude bounds
  // Set once the arcs are decoded: the expanded-position cap of this topology.
  std::uint64_t expanded_cap = kMaxExpandedPositions;
};

// True for a position that cannot be longitude/latitude (the map's walk would refuse it).
inline bool outside_degree_bounds(double x, double y) { return !(std::fabs(x) <= 540 && std::fabs(y) <= 90); }

struct TopoPoint {
  double x = 0;
  double y = 0;
};
using DecodedArc = std::vector<TopoPoint>;

// "invalid TopoJSON: " + message, as InvalidInput.
ConvertError topojson_error(std::string_view message);

// A finite JSON number (integer or float) as a 64-bit float, else "TopoJSON coordinate in
// arc/point {index} is not finite numeric data".
Result<double> read_topojson_ordinate(const JsonValue& value, std::uint64_t index);
// A JSON integer as a 64-bit float, else "quantized TopoJSON arc {index} coordinates must be
// integers".
Result<double> read_quantized_ordinate(const JsonValue& value, std::uint64_t index);

// One element of the topology's "arcs" array, decoded: delta-summed and transformed when
// quantized, taken as written otherwise. The arc's length is charged to the decoded
// positions budget before any of it is read.
Result<DecodedArc> decode_topojson_arc(const JsonValue& arc, std::uint64_t index, const TopoTransform& transform,
                                       TopoCounters& counters);

// An arc as the text holds it, kept compact while the text is read (the transform may come
// after the arcs): each position's x and y, whether both were written as integers, and
// whether it had further ordinates. Only arcs whose every position is an array of at least
// two finite numbers are kept so; decode_raw_arc then gives what decode_topojson_arc gives
// for the same arc.
struct RawPosition {
  double x = 0;
  double y = 0;
  bool integral = false;
  bool extra = false;
};
using RawArc = std::vector<RawPosition>;
Result<DecodedArc> decode_raw_arc(const RawArc& arc, std::uint64_t index, const TopoTransform& transform,
                                  TopoCounters& counters);

// The topology's text read as parse_json reads it, except that the elements of the root's
// "arcs" array are kept as raw arcs (the array itself stays in the tree, empty), so that the
// arcs, the bulk of a topology, are never held as a JSON tree. None when the text is not
// valid JSON or an arc is not of the shape raw arcs keep: the caller then reads the whole
// tree and reports what it finds.
struct StreamedTopology {
  JsonValue root;
  std::vector<RawArc> arcs;
  bool arcs_streamed = false;  // the root had one "arcs" member, an array, read as raw arcs
};
std::optional<StreamedTopology> stream_topology_text(std::string_view text);

}  // namespace lq::topojson
