#include "cad/point_cloud_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_pcd(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_pts(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_ptx(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_xyz(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
