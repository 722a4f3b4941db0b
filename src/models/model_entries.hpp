// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_vrml(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_ifc(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink, bool variant);
ConvertResult convert_ifczip(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_amf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_off(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_sat(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
