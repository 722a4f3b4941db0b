// The last step of the Abaqus reader: the scopes that are drawn (the assembly's instances,
// else every part where it stands, else the top level) copied into one output scope, each
// instance's nodes moved, rotated and renumbered, and the deck's notices.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "simulation/abaqus_deck.hpp"

namespace lq {

namespace {

// Copies the drawn scopes into one output mesh and turns the reader's counters into warnings.
// assemble_abaqus_mesh picks the sources in a fixed order of preference and calls
// expand_abaqus_scope for them; that function places the nodes, gives them new ids that continue
// from the output's size and rewrites the cells to these ids. A deck with neither parts nor an
// assembly skips the copying, and its scope is moved over with its own labels. The state is taken
// by value and used up on the way.
constexpr std::size_t kAbaqusMaxOutputPoints = 1000000;
constexpr std::size_t kAbaqusMaxOutputCells = 2000000;

// The default value moves nothing; parts without instances and the top level are copied with it.
struct AbaqusPlacement {
  double translation[3] = {0, 0, 0};
  std::optional<AbaqusRotation> rotation;
};

// Adds one scope to the output, so a part used by two instances is copied twice. Nodes 10 and 20
// become 1 and 2 the first time and 3 and 4 the second. On an error the output may be partly
// filled, and the caller gives it up.
Status expand_abaqus_scope(AbaqusScope& out, const AbaqusScope& source, const AbaqusPlacement& placement,
                           const std::string& label) {
  if (source.points.size() + out.points.size() > kAbaqusMaxOutputPoints) {
    return ConvertError::limit("Abaqus expanded instance nodes exceed " + std::to_string(kAbaqusMaxOutputPoints));
  }
  // Sorted labels make the new ids follow the label order of the source.
  std::vector<std::uint64_t> labels(source.points.ids().begin(), source.points.ids().end());
  std::sort(labels.begin(), labels.end());

  double u[3] = {0, 0, 0};
  double c = 1, s = 0;
  if (placement.rotation) {
    const AbaqusRotation& rot = *placement.rotation;
    const double d[3] = {rot.bx - rot.ax, rot.by - rot.ay, rot.bz - rot.az};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The axis is divided by its length below, so two points that nearly coincide give no usable
    // direction and are refused.
    if (!std::isfinite(length) || length <= 1e-12) {
      return ConvertError::invalid("Abaqus instance '" + label + "' has a degenerate rotation axis");
    }
    for (int i = 0; i < 3; ++i) u[i] = d[i] / length;
    const double theta = rot.angle * std::numbers::pi / 180.0;
    c = std::cos(theta);
    s = std::sin(theta);
  }

  std::unordered_map<std::uint64_t, std::uint64_t> ids;
  ids.reserve(labels.size());
  out.points.reserve(out.points.size() + labels.size());
  for (const std::uint64_t node : labels) {
    const MeshPoint& point = source.points.at(node);
    const auto z_found = source.z_values.find(node);
    double p[3] = {point.x, point.y, z_found == source.z_values.end() ? 0.0 : z_found->second};
    // The translation comes before the rotation, about an axis that is not itself moved. A node at
    // (1, 0, 0) moved by (1, 0, 0) and turned 90 degrees about the z axis through the origin ends
    // at (0, 2, 0); the other order would give (1, 1, 0).
    for (int i = 0; i < 3; ++i) p[i] += placement.translation[i];
    if (placement.rotation) {
      const AbaqusRotation& rot = *placement.rotation;
      const double a[3] = {rot.ax, rot.ay, rot.az};
      const double v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
      const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
      for (int i = 0; i < 3; ++i) p[i] = a[i] + v[i] * c + cross[i] * s + u[i] * dot * (1 - c);
    }
    for (const double value : p) {
      if (!std::isfinite(value) || std::fabs(value) > 1e12) {
        return ConvertError::invalid("Abaqus instance '" + label + "' transformed a node outside ±1e12");
      }
    }
    const std::uint64_t id = out.points.size() + 1;
    out.points.emplace(id, MeshPoint{p[0], p[1], point.scalar});
    out.z_values.emplace(id, p[2]);
    ids.emplace(node, id);
  }
  std::vector<std::uint64_t> copy;
  for (const MeshCellView cell : source.cells) {
    if (out.cells.size() >= kAbaqusMaxOutputCells) {
      return ConvertError::limit("Abaqus expanded primitive count exceeds " + std::to_string(kAbaqusMaxOutputCells));
    }
    copy.clear();
    // The lookup cannot miss: the deck reader refuses an element whose nodes are not in its scope,
    // and every node of the scope was given an id above.
    for (const std::uint64_t node : cell.node_ids) copy.push_back(ids.at(node));
    out.cells.push_view(MeshCellView{copy, cell.scalar, cell.solid_face, cell.opens_solid, cell.whole_solid});
  }
  return {};
}

}  // namespace

Result<Mesh> assemble_abaqus_mesh(AbaqusDeckState state) {
  AbaqusScope out;
  std::vector<std::string> warnings;
  const AbaqusPlacement at_origin;
  if (!state.instances.empty()) {
    if (state.global_scope.has_content()) ++state.ignored_blocks;
    for (const AbaqusInstance& instance : state.instances) {
      // abaqus_instance accepts only names of defined parts, so the entry exists.
      const AbaqusScope& part = state.parts.at(instance.part_name);
      if (instance.own_scope.has_content() && part.has_content()) {
        return ConvertError::invalid("Abaqus instance '" + instance.name +
                                     "' defines a mesh while its part also has one");
      }
      const AbaqusScope& source = instance.own_scope.has_content() ? instance.own_scope : part;
      if (!source.drawable()) {
        ++state.ignored_blocks;
        continue;
      }
      AbaqusPlacement placement;
      std::copy(instance.translation, instance.translation + 3, placement.translation);
      placement.rotation = instance.rotation;
      LQ_TRY(expand_abaqus_scope(out, source, placement, instance.name));
    }
  } else if (state.assembly_seen) {
    return ConvertError::unsupported("Abaqus ASSEMBLY contains no renderable part instances");
  } else if (!state.parts.empty()) {
    std::vector<const std::string*> names;
    names.reserve(state.parts.size());
    for (const auto& [name, scope] : state.parts) names.push_back(&name);
    // Sorting by name keeps the numbering independent of the map's iteration order.
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* name : names) {
      const AbaqusScope& scope = state.parts.at(*name);
      if (scope.drawable()) LQ_TRY(expand_abaqus_scope(out, scope, at_origin, *name));
    }
    warnings.emplace_back("Abaqus parts were rendered in their part-local positions because no instances were defined");
    if (state.global_scope.drawable()) LQ_TRY(expand_abaqus_scope(out, state.global_scope, at_origin, "global"));
  } else {
    out = std::move(state.global_scope);
  }
  // Instances or parts that all turned out undrawable leave the output empty and end here.
  if (out.points.empty() || out.cells.empty()) {
    return ConvertError::unsupported(
        "Abaqus input has no supported node-and-element mesh; supported structural types include common C3D, CPS, "
        "CPE, CAX, shell, and beam elements");
  }
  // Counts mesh blocks met at assembly level, a top-level mesh beside instances, and instances
  // with nothing to draw.
  if (state.ignored_blocks > 0) {
    warnings.push_back("Abaqus ignored " + std::to_string(state.ignored_blocks) +
                       " assembly-level or empty instance mesh block(s)");
  }
  if (state.unsupported_element_blocks > 0) {
    std::string examples;
    for (const std::string& type : state.unsupported_type_examples) {
      if (!examples.empty()) examples += ", ";
      examples += type;
    }
    warnings.push_back("Abaqus ignored " + std::to_string(state.unsupported_element_blocks) +
                       " unsupported element block(s); element type examples: " + examples);
  }
  if (state.include_count > 0) {
    warnings.push_back("Abaqus references " + std::to_string(state.include_count) +
                       " external *INCLUDE file(s); external files were not read");
  }
  if (state.higher_order_seen) {
    warnings.emplace_back(
        "Abaqus higher-order element midside nodes are not used; straight corner-node edges are shown");
  }
  if (state.extra_node_fields_seen) {
    warnings.emplace_back(
        "Abaqus element records with more node fields than their type were read up to the type's node count");
  }
  Mesh mesh;
  mesh.cells = std::move(out.cells);
  mesh.name = state.title ? *state.title : "Abaqus finite-element mesh";
  // Every node keeps its z, so that the page shows the mesh in depth.
  for (std::size_t slot = 0; slot < out.points.size(); ++slot) {
    const auto z = out.z_values.find(out.points.id_at(slot));
    if (z != out.z_values.end()) out.points.point_at(slot).z = z->second;
  }
  // The points move last, since the loop above still looks up ids and slots in them.
  mesh.points = std::move(out.points);
  mesh.warnings = std::move(warnings);
  return mesh;
}

}  // namespace lq
