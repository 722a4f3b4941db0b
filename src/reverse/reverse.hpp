// Reverse conversion: one SVG file written back as the format its output path names.
//
// reverse_svg reads the input under ReverseOptions, writes the output file itself and
// returns a ReverseReport; it is called with the interpreter lock released and shares
// nothing with other calls. Failures come back as ConvertError values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

// The kinds of output the reverse writers produce; the numbering is part of the report
// format (each value has one fixed JSON name, see reverse_output_kind_name).
enum class ReverseOutputKind : std::uint8_t {
  Pptx,
  Docx,
  Xlsx,
  Pdf,
  Drawio,
  Dxf,
  Dot,
  Mermaid,
  Markdown,
  Csv,
  Tex,
  Jsx,
  Tsx,
  Vue,
  DataUri,
  Png,
  Gcode,
  Gerber,
  Hpgl,
  Excellon,
  Stl,
  Obj,
  Ply,
  Step,
  Gmsh,
  Vtk,
  ThreeMf,
  Iges,
  Svelte,
  PathData,
  Html,
  Webp,
};

inline constexpr std::size_t kReverseOutputKindCount = 32;

// The JSON name of a kind ("pptx", "datauri", "threemf", ...).
std::string_view reverse_output_kind_name(ReverseOutputKind kind);

struct ReverseReport {
  std::string converter = "lanternquill";
  std::string version = "2.0.0";
  std::string source;  // the input path as text
  std::string output;  // the output path as text
  ReverseOutputKind output_kind = ReverseOutputKind::Pptx;
  std::uint64_t page_count = 0;
  std::uint64_t input_bytes = 0;
  std::vector<std::string> warnings;
};

// Reads the SVG at `input_path` and writes it as the format that `output_path` names.
Result<ReverseReport> reverse_svg(const Path& input_path, const Path& output_path, const ReverseOptions& options);

}  // namespace lq
