// The entries over bytes held in memory of this folder's readers of text and binary
// sources (the fuzz targets enter there); each runs the same steps as its path entry after
// the bounded read.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"

namespace lq {

ConvertResult convert_turtle_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openscad_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
