// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_pts(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                          DirectoryPageSink& sink);
ConvertResult convert_ptx(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_xyz(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                          DirectoryPageSink& sink);
ConvertResult convert_e57(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
