#include "cad/simulation/mesh2_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_cdb(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_ensight(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_plot3d(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_su2(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_tecplot(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_unv(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
