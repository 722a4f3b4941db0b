// Abaqus input decks: nodes and elements of the top level, of parts and of instances, the
// assembly's instances with their positioning, drawn as one Mesh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

// The mesh collected in one scope: the top level, a part, or an instance's own records.
struct AbaqusScope {
  MeshCells cells;
  MeshPointTable points;
  std::unordered_map<std::uint64_t, double> z_values;
  std::unordered_set<std::uint64_t> element_labels;

  bool has_content() const { return !points.empty() || !cells.empty(); }
  bool drawable() const { return !points.empty() && !cells.empty(); }
};

// Axis points a and b and the angle in degrees; right-handed about the direction a to b.
struct AbaqusRotation {
  double ax = 0, ay = 0, az = 0;
  double bx = 0, by = 0, bz = 0;
  double angle = 0;
};

struct AbaqusInstance {
  std::optional<AbaqusRotation> rotation;
  std::string name;       // upper-cased
  std::string part_name;  // upper-cased
  AbaqusScope own_scope;
  double translation[3] = {0, 0, 0};
  bool translation_given = false;
};

// What the deck reader hands to the assembly step.
struct AbaqusDeckState {
  AbaqusScope global_scope;
  std::unordered_map<std::string, AbaqusScope> parts;
  std::vector<AbaqusInstance> instances;
  bool assembly_seen = false;
  std::optional<std::string> title;
  std::uint64_t ignored_blocks = 0;
  std::uint64_t unsupported_element_blocks = 0;
  std::vector<std::string> unsupported_type_examples;
  std::uint64_t include_count = 0;
  bool higher_order_seen = false;
  bool extra_node_fields_seen = false;  // some element line had more node fields than its type
};

Result<Mesh> parse_abaqus_deck(std::string_view text);

// The drawn mesh of a finished deck: the instances placed, else every part where it stands,
// else the top-level records with the file's node labels.
Result<Mesh> assemble_abaqus_mesh(AbaqusDeckState state);

}  // namespace lq
