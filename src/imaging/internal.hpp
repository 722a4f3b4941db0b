// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <optional>

#include "imaging/dicom_file_meta.hpp"

namespace lq::imaging {

// The File Meta Information of a DICOM Part 10 head, or nothing when the head has no "DICM"
// prefix or its File Meta group does not read (it must lie wholly inside the head).
std::optional<DicomFileMeta> head_file_meta(std::span<const std::uint8_t> head);

}  // namespace lq::imaging
