#include "diagram/diagram_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_gexf(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_graphgml(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_graphml(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_projectxml(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_xgmml(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
