// The PostScript and EPS converter (format "eps"): flat drawing programs become path-only
// pages sized by their bounding box. Nothing of the program is executed and no file is
// opened; operators that would do either are reported.
#pragma once

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_eps(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
