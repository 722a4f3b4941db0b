#include "reverse/reverse.hpp"

#include <array>

namespace lq {

namespace {

// Indexed by the enum's value; the order is fixed by the report format.
constexpr std::array<std::string_view, kReverseOutputKindCount> kKindNames = {
    "pptx", "docx", "xlsx", "pdf",     "drawio",  "dxf",   "dot",    "mermaid",  "markdown", "csv",  "tex",
    "jsx",  "tsx",  "vue",  "datauri", "png",     "gcode", "gerber", "hpgl",     "excellon", "stl",  "obj",
    "ply",  "step", "gmsh", "vtk",     "threemf", "iges",  "svelte", "pathdata", "html",     "webp",
};

}  // namespace

std::string_view reverse_output_kind_name(ReverseOutputKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : std::string_view();
}

}  // namespace lq
