#include "document/science_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_dita(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_jats(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
