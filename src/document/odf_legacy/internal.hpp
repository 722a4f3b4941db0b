// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <optional>

#include "core/temp_file.hpp"

namespace lq::odf_legacy {

constexpr std::uint64_t kMinCompoundBytes = 512;

// The size of the file the path names (links followed); nothing when it cannot be examined.
std::optional<std::uint64_t> file_size(const Path& path);

}  // namespace lq::odf_legacy
