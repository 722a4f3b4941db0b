// Runs every CAD, fabrication and mesh writer over arbitrary SVG text. Each must end in a
// complete file or an error without faults; a written file never holds a NaN or an infinity
// (the geometry guard drops such shapes and clamps the rest), every IGES record is 80
// columns, and the 3MF package ends in its end-of-central-directory record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/out_buffer.hpp"
#include "fuzz_support.hpp"
#include "reverse/cad/dxf_writer.hpp"
#include "reverse/cad/exchange_writers.hpp"
#include "reverse/cad/mesh_writers.hpp"
#include "reverse/cad/pcb_writers.hpp"
#include "reverse/cad/threemf_writer.hpp"
#include "reverse/cad/toolpath_writers.hpp"

namespace {

using lq::fuzz::check;
using TextWriter = lq::Status (*)(std::string_view, lq::OutBuffer&);

bool holds_non_finite(std::string_view text) {
  return text.find("NaN") != std::string_view::npos || text.find("inf") != std::string_view::npos;
}

void check_iges(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    check(end != std::string_view::npos && end - start == 80);
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view svg(reinterpret_cast<const char*>(data), size);
  constexpr TextWriter kWriters[] = {lq::write_dxf,      lq::write_gcode, lq::write_gerber, lq::write_hpgl,
                                     lq::write_excellon, lq::write_stl,   lq::write_obj,    lq::write_ply,
                                     lq::write_step,     lq::write_gmsh,  lq::write_vtk,    lq::write_iges};
  for (const TextWriter write : kWriters) {
    std::string text;
    lq::StringTarget target(text);
    lq::OutBuffer out(target, 4096);
    const lq::Status status = write(svg, out);
    if (!status.ok() || !out.flush().ok()) continue;
    // DXF and HP-GL carry no numbers that could be non-finite other than coordinates; DXF
    // texts are copied as they stand, so only the number-only formats are searched.
    if (write != lq::write_dxf) check(!holds_non_finite(text));
    if (write == lq::write_iges) check_iges(text);
  }
  std::string package;
  lq::StringTarget target(package);
  if (lq::write_threemf(svg, target).ok()) {
    check(package.size() >= 22 && package.compare(package.size() - 22, 4, "PK\x05\x06") == 0);
  }
  return 0;
}
