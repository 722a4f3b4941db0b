// The glTF model reader's stages: the binary data layer (buffers, buffer views, accessors
// and the byte range an accessor covers), the meshes and their primitives, and the scene
// walk that writes the instanced geometry as OBJ text. Each stage returns the first fault
// as a ConvertError; losses of detail go to the conversion's notice list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "core/converter.hpp"
#include "models/mesh/mesh_decoders.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {

using GltfBuffers = std::vector<std::vector<std::uint8_t>>;

struct GltfAccessorView {
  std::uint64_t start = 0;
  std::uint64_t span = 0;
  std::uint64_t stride = 0;
};

struct GltfPrimitive {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<std::uint64_t, 3>> triangles;
  std::vector<std::array<std::uint64_t, 2>> lines;
  std::vector<std::uint64_t> points;  // POINTS primitives, drawn as dots
};

using GltfMesh = std::vector<GltfPrimitive>;

struct GltfCounters {
  std::uint64_t node_visits = 0;
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
  std::uint64_t lines = 0;
  std::uint64_t points = 0;
};

// Buffers from data URIs, files beside the asset (only through the local-reference
// resolver, confined to `asset_directory`) or the GLB binary chunk, under the caps.
Result<GltfBuffers> read_gltf_buffers(const JsonValue& document, const std::optional<std::vector<std::uint8_t>>& bin,
                                      const Path& asset_directory, std::uint64_t max_input_bytes,
                                      std::uint64_t max_zip_entry_bytes);
Result<std::vector<GltfBufferView>> read_gltf_buffer_views(const JsonValue& document);
Result<std::vector<GltfAccessor>> read_gltf_accessors(const JsonValue& document);
Result<GltfAccessorView> resolve_gltf_accessor_view(const GltfAccessor& accessor, std::uint64_t element_size,
                                                    const GltfBuffers& buffers,
                                                    const std::vector<GltfBufferView>& views, std::string_view label);

Result<std::vector<GltfMesh>> read_gltf_meshes(const JsonValue& document, const GltfBuffers& buffers,
                                               const std::vector<GltfBufferView>& views,
                                               const std::vector<GltfAccessor>& accessors, Warnings& notices);

Status read_gltf_nodes(const JsonValue& document, const std::vector<GltfMesh>& meshes, ModelMesh& mesh,
                       GltfCounters& counters, Warnings& notices);

}  // namespace lq
