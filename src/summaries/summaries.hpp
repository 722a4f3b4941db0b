// Structure summaries of packages and databases whose content is not drawn: each converter
// reads bounded metadata and lays out a one-page summary with the block renderer.
#pragma once

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_access(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iwork(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_idml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xmind(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
