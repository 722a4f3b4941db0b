#include "document/office_other_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_access(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_eps(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
