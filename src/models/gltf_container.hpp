// The glTF arm of the CAD front door: a GLB container's header and chunks, or a bare JSON
// text, checked and parsed into the asset's JSON root with its binary chunk, and the asset
// checks every glTF reader relies on (version 2.0, or 1.0 restated in the 2.0 layout; no
// required extensions). The model
// readers take the result from here; nothing in it depends on the mesh code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "core/converter.hpp"

namespace lq {

inline constexpr int kGlbMaxChunks = 16;

struct GltfAsset {
  JsonValue root;
  std::optional<std::vector<std::uint8_t>> binary;  // the GLB's BIN chunk
  Warnings warnings;                                // added once each
  int version = 2;                                  // 1: a 1.0 asset restated in the 2.0 layout
};

// The GLB container (bytes starting with "glTF"; version 2, or version 1 of glTF 1.0) or a
// JSON text, checked with the messages of the door: "invalid GLB header", "GLB version {v}
// is unsupported; version 1 or 2 is required", "GLB declares {d} bytes but contains {n}", "GLB has no JSON chunk",
// "truncated GLB chunk header", "invalid GLB chunk bounds or alignment", "GLB contains too many chunks", "GLB contains
// duplicate BIN chunks", "GLB JSON chunk must appear exactly once and first", "glTF JSON is invalid: {error}", "only
// glTF 1.0 and 2.0 assets are supported", "glTF requires unsupported extensions: {list}"; and the feature warnings of
// the asset.
Result<GltfAsset> read_gltf_asset(std::span<const std::uint8_t> bytes);

}  // namespace lq
