// Converter entries of this family, called by the dispatch table: OpenFOAM polyMesh cases
// (the path names the case's .foam marker) and OpenFOAM field files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_openfoam(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openfoam_field(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
