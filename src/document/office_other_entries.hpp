// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_hwpx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xmind(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_idml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eps(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_visio(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_vsdx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xps(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_iwork(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_access(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
