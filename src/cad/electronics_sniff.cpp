#include "cad/electronics_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_eagle_sch(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_kicad_pcb(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_kicad_sch(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_kicad_sch_legacy(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_ltspice_asc(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_spice(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
