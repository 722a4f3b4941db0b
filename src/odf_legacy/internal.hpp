// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <cstdint>

namespace lq::odf_legacy {

constexpr std::uint64_t kMinCompoundBytes = 512;

}  // namespace lq::odf_legacy
