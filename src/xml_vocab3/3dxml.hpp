// The 3DXML package reader's pieces beyond its converter entry: the root-target rule of its
// manifest and the entry over package bytes held in memory (the fuzz target enters there).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

// The manifest's Root text as a path inside the package: the "urn:3DXML:" or "urn:3dxml:"
// prefix removed, backslashes turned into "/". Nothing for an empty path, one longer than
// 1024 bytes, one holding a NUL byte, or one with an empty or ".." piece (so a leading,
// trailing or doubled "/" is refused, and no path climbs out of the package).
std::optional<std::string> normalize_root_target(std::string_view text);

// The converter over the package's bytes: the length test against the input cap, then the
// same steps as convert_3dxml.
ConvertResult convert_3dxml_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
