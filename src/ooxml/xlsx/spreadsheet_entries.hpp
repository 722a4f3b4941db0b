// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_xls(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xlsb(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xlsx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The same conversion over a package held in memory (a package rebuilt from Flat OPC); a
// buffer that starts with the compound-file signature is refused as Unsupported.
ConvertResult convert_xlsx_package(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
