#include "simulation/mesh_sniff.hpp"

#include <string>
#include <string_view>

#include "sniff/sniff_text.hpp"

namespace lq {

bool sniff_openfoam_field(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  if (!contains(text, "FoamFile") || !contains(text, "internalField")) return false;
  // Point and finite-area fields are written like volume fields; "TensorField" stands for
  // the tensor, symmetric-tensor and spherical-tensor classes of every field kind.
  static constexpr std::string_view kFieldClasses[] = {"volScalarField",     "volVectorField",   "surfaceScalarField",
                                                       "surfaceVectorField", "pointScalarField", "pointVectorField",
                                                       "areaScalarField",    "areaVectorField",  "TensorField"};
  for (std::string_view field_class : kFieldClasses) {
    if (contains(text, field_class)) return true;
  }
  return false;
}

}  // namespace lq
