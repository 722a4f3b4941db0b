#include "reverse/cad/cad_targets.hpp"

#include <string_view>

#include "reverse/cad/dxf_writer.hpp"
#include "reverse/cad/exchange_writers.hpp"
#include "reverse/cad/mesh_writers.hpp"
#include "reverse/cad/pcb_writers.hpp"
#include "reverse/cad/threemf_writer.hpp"
#include "reverse/cad/toolpath_writers.hpp"

namespace lq {

namespace {

using TextWriter = Status (*)(std::string_view, OutBuffer&);

struct CadTarget {
  ReverseTarget target;
  std::string_view format;  // as the notice names it
  TextWriter write;         // null for 3MF, which writes a package
};

constexpr CadTarget kCadTargets[] = {
    {ReverseTarget::Dxf, "DXF", write_dxf},
    {ReverseTarget::Gcode, "G-code", write_gcode},
    {ReverseTarget::Gerber, "Gerber", write_gerber},
    {ReverseTarget::Hpgl, "HP-GL", write_hpgl},
    {ReverseTarget::Excellon, "Excellon", write_excellon},
    {ReverseTarget::Stl, "STL", write_stl},
    {ReverseTarget::Obj, "OBJ", write_obj},
    {ReverseTarget::Ply, "PLY", write_ply},
    {ReverseTarget::Step, "STEP", write_step},
    {ReverseTarget::Gmsh, "Gmsh", write_gmsh},
    {ReverseTarget::Vtk, "VTK", write_vtk},
    {ReverseTarget::ThreeMf, "3MF", nullptr},
    {ReverseTarget::Iges, "IGES", write_iges},
};

const CadTarget* find(ReverseTarget target) {
  for (const CadTarget& t : kCadTargets) {
    if (t.target == target) return &t;
  }
  return nullptr;
}

constexpr std::size_t kCadWriteBuffer = 64 * 1024;

}  // namespace

bool is_cad_target(ReverseTarget target) { return find(target) != nullptr; }

Status write_cad_target(ReverseTarget target, const std::vector<ReversePage>& pages, ByteTarget& file) {
  const CadTarget* t = find(target);
  if (t == nullptr || pages.empty()) return ConvertError::invalid("no SVG page to write");
  const std::string& svg = pages.front().svg;
  if (t->write == nullptr) return write_threemf(svg, file);
  OutBuffer out(file, kCadWriteBuffer);
  LQ_TRY(t->write(svg, out));
  return out.flush();
}

std::optional<std::string> cad_pages_notice(ReverseTarget target, std::uint64_t page_count) {
  const CadTarget* t = find(target);
  if (t == nullptr || page_count <= 1) return std::nullopt;
  return std::to_string(page_count - 1) + " SVG page(s) after the first were not written; a " + std::string(t->format) +
         " file holds one drawing";
}

}  // namespace lq
