// The PostScript and EPS converter (format "eps"): programs run by our own bounded
// interpreter into pages of paths, text and pictures, sized by their bounding box. No file of
// the file system is opened and no other program is run; operators that would do either are
// reported.
#pragma once

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_eps(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
