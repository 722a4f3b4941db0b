// The CAD front door's routing, for the readers that sit behind it: every CAD, fabrication,
// model, point-cloud and simulation tag reaches convert_cad (cad_entries.hpp), which picks
// the concrete reader again, first by the lower-cased extension and, where the extension
// decides nothing, by the first 1024 bytes. A reader of a later family is wired in by
// calling it from its arm in cad_door.cpp; the routing itself stays as it is here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/format_tag.hpp"
#include "core/options.hpp"

namespace lq {

enum class CadReader {
  Iges,
  Gltf,
  Collada,
  X3d,
  DxfAscii,
  DxfBinary,
  ThreeMf,
  Ptx,
  Pts,
  Xyz,
  E57,
  Las,
  Gcode,
  Gerber,
  Hpgl,
  Excellon,
  Stl,
  Pcd,
  Ply,
  Step,
  Obj,
  Simulation,
  Unv,
  Medit,
};

// The format tag whose id names a reader's format (for messages of readers not built yet).
FormatTag cad_reader_tag(CadReader reader);

// The extension of the path's last component after its last '.', ASCII lower-cased; empty
// when there is none (no dot, only a leading dot, "..", an empty or non-UTF-8 tail).
std::string cad_extension(std::string_view path);

// First phase: extensions decided before the file is opened ("dxf" answers DxfAscii; the
// caller tests the binary sentinel). Second phase: extensions decided once it is open.
std::optional<CadReader> cad_reader_before_open(std::string_view extension);
std::optional<CadReader> cad_reader_after_open(std::string_view extension);
// The content tests in their fixed order on the first bytes (at most 1024).
std::optional<CadReader> cad_reader_by_content(std::span<const std::uint8_t> head);

inline constexpr std::size_t kCadHeadBytes = 1024;

}  // namespace lq
