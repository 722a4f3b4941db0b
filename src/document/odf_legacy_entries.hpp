// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_ppt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_doc(const Path& input_path, const ConvertOptions& options, std::string_view label, PageSink& sink);
ConvertResult convert_odt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ods(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_odp_odg(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_vsd(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
