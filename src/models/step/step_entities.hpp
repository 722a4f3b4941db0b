// The entity table of an ISO 10303-21 exchange file as the STEP wireframe needs it: points,
// directions, vectors, lines, vertices, edges, circles, polylines and 3D placements, keyed
// by instance number. Every other instance is a placeholder that only occupies its number.
// This is not a general STEP parser: there is no schema and no typed parameter grammar.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/input_file.hpp"
#include "core/options.hpp"

namespace lq {

using StepRef = std::uint64_t;

struct StepPlacement {
  StepRef location = 0;
  std::optional<StepRef> axis;
  std::optional<StepRef> ref_direction;
};
struct StepPoint {
  double x = 0, y = 0, z = 0;
};
struct StepDirection {
  double x = 0, y = 0, z = 0;
};
struct StepVector {
  StepRef orientation = 0;
  double magnitude = 1;
};
struct StepLine {
  StepRef point = 0;
  StepRef vector = 0;
};
struct StepVertex {
  StepRef point = 0;
};
struct StepEdge {
  StepRef start = 0;
  StepRef end = 0;
  StepRef curve = 0;
  // The edge runs along its curve's own direction (`.T.`, or anything but `.F.`).
  bool same_sense = true;
};
struct StepCircle {
  StepRef position = 0;
  double radius = 0;
};
struct StepPolyline {
  std::vector<StepRef> points;
};
// The curves an instance names that are not edges: the members of a curve set (loose
// curves, drawn whole) or the curves a surface is swept from and a parameter-space curve's
// representation (never drawn whole: they are no curves of the model's wireframe).
struct StepCurveRefs {
  std::vector<StepRef> curves;
  bool loose = false;
};
struct StepOther {};

using StepEntity = std::variant<StepPlacement, StepPoint, StepDirection, StepVector, StepLine, StepVertex, StepEdge,
                                StepCircle, StepPolyline, StepCurveRefs, StepOther>;

inline constexpr std::uint64_t kStepEntityLimit = 500000;
// One instance statement, from its '#' to its ';'.
inline constexpr std::size_t kStepStatementBytes = 8388608;

struct StepEntityTable {
  std::unordered_map<StepRef, StepEntity> entries;
  // Instances whose coordinates or numbers were not finite or lay beyond ±1e12; they are
  // left out of the table.
  std::uint64_t refused_numbers = 0;

  const StepEntity* find(StepRef ref) const {
    const auto it = entries.find(ref);
    return it == entries.end() ? nullptr : &it->second;
  }
  // The instance numbers in ascending order: the order in which the wireframe visits them.
  std::vector<StepRef> sorted_refs() const;
};

// Reads the data section of the open file to its first ENDSEC (or the end of the file)
// under max_input_bytes. Statements end at every ';' outside quoted strings and comments,
// so several instances on one line are all read; quoted strings (with the '' escape) may
// hold "/*", ";", "," and parentheses. Failures: Io, and LimitExceeded "STEP file size
// exceeds maximum limit of {max_input_bytes}", "STEP entity count exceeds maximum allowed
// limit of 500000", "STEP entity instance exceeds 8388608 bytes".
Result<StepEntityTable> read_step_entities(InputFile& file, const ConvertOptions& options);
// The same over bytes in memory (tests and the fuzz target).
Result<StepEntityTable> read_step_entities_bytes(std::string_view bytes, const ConvertOptions& options);

// The text of the first parenthesised list nested inside the parameter text (which starts
// at its own '('), without its parentheses; absent when there is none.
std::optional<std::string_view> step_inner_list(std::string_view parameters);
// A reference: the piece trimmed, leading '#' removed, read as an unsigned 64-bit decimal.
std::optional<StepRef> parse_step_ref_opt(std::string_view piece);

}  // namespace lq
