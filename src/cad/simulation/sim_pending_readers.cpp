// Readers of the simulation entry that are not part of this build yet answer "no converter".
#include "cad/simulation/sim_readers.hpp"
namespace lq {
Result<Mesh> read_vtk_xml(std::string_view, std::uint64_t, std::optional<std::span<const std::uint8_t>>) {
  return no_converter("vtk-xml");
}
Result<Mesh> parse_vtk_legacy_binary(std::span<const std::uint8_t>, std::uint64_t) { return no_converter("vtk-bin"); }
}  // namespace lq
