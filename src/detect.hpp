// Format detection: from the input's file name first, then from its content.
#pragma once

#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/options.hpp"

namespace lq {

// The format tag of the input, or Unsupported "cannot determine format for ...".
Result<FormatTag> detect_format(const Path& input_path);

}  // namespace lq
