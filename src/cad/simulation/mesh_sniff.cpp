#include "cad/simulation/mesh_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_openfoam_field(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
