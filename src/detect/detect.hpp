// Format detection: from the input's file name first, then from its content.
#pragma once

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/options.hpp"

namespace lq {

// Regular files up to this size are read whole once and detected in memory; where the
// caller has shared such a file's bytes for its path (SharedInputBytes), those are used.
inline constexpr std::uint64_t kDetectReadWholeBytes = 262144;

// The format tag of the input, or Unsupported "cannot determine format for ...".
Result<FormatTag> detect_format(const Path& input_path);
// The same for the bytes of a file of that name held in memory: nothing is read from the
// file system, and the answer is the one detect_format gives for such a file.
Result<FormatTag> detect_format_bytes(const Path& name, std::span<const std::uint8_t> bytes);

// The refusal of an input of no format detection can determine: Unsupported "cannot
// determine format for NAME (.EXT); specify a recognized file extension or document header",
// naming the file by its last component.
ConvertError undetermined_format_error(const Path& input_path);

class DetectInput;
// Detection of either form.
Result<FormatTag> detect_format(const DetectInput& input);

}  // namespace lq
