// The mesh readers of the model family. Each reads one untrusted input under its caps,
// builds its geometry in memory (OFF, glTF, COLLADA, STL) or writes it as OBJ text (the
// others) and hands it to the shaded-mesh renderer. Every entry emits exactly one page on success and returns its
// converter-level warnings; on failure it emits nothing and returns the error. The *_bytes
// forms take the input already in memory (the fuzz targets and the tests use them).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

// OBJ text written by a reader, with the reader's warnings.
struct ObjText {
  std::string text;
  Warnings warnings;
};

// STL: three vertices (x, y, z) in file order.
using StlTriangle = std::array<std::array<double, 3>, 3>;
// The triangles of a binary STL image (at most 1000000); short data gives fewer or none.
std::vector<StlTriangle> read_binary_stl_triangles(std::span<const std::uint8_t> data);
ConvertResult render_stl_model(InputFile file, const ConvertOptions& options, PageSink& sink);
// The STL image already in memory (ASCII or binary, with or without a byte order mark).
ConvertResult render_stl_bytes(std::span<const std::uint8_t> data, PageSink& sink);

// OFF, COFF, NOFF and CNOFF text meshes.
// The open file is read under min(max_input_bytes, 268435456) bytes and closed.
ConvertResult convert_off_file(InputFile file, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_off_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// X3D (XML encoding): IndexedFaceSet and IndexedLineSet with their Coordinate points; each
// shape's indices refer to the points of its own Coordinate.
ConvertResult read_x3d_mesh(const Path& path, const ConvertOptions& options, PageSink& sink);
ConvertResult read_x3d_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// VRML 1.0 and 2.0 text: Coordinate point lists and the coordIndex lists that use them.
Result<ObjText> read_vrml_mesh(std::string_view text);
ConvertResult convert_vrml_file(InputFile file, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_vrml_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// COLLADA: triangles and polylist primitives over their position sources.
ConvertResult read_collada_mesh(const Path& path, const ConvertOptions& options, PageSink& sink);
ConvertResult read_collada_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// glTF 2.0: an asset the CAD front door has read and checked (the JSON root, the GLB binary
// chunk, the door's notices). Files named by buffer URIs are opened only inside
// `asset_directory`; nothing is fetched.
struct GltfAsset;
ConvertResult convert_gltf_asset(const GltfAsset& asset, const Path& asset_directory, const ConvertOptions& options,
                                 PageSink& sink);

// AMF, plain XML or a ZIP archive holding the document.
ConvertResult convert_amf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
