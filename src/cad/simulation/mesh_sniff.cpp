/*
 * Recognises an OpenFOAM field file when its head holds both FoamFile and internalField and at
 * least one of four field class names, wherever they stand.
 */
#include "cad/simulation/mesh_sniff.hpp"

#include <string>
#include <string_view>

#include "sniff_text.hpp"

namespace lq {

bool sniff_openfoam_field(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  if (!contains(text, "FoamFile") || !contains(text, "internalField")) return false;
  for (std::string_view field_class : {"volScalarField", "volVectorField", "surfaceScalarField", "surfaceVectorField"}) {
    if (contains(text, field_class)) return true;
  }
  return false;
}

}  // namespace lq
