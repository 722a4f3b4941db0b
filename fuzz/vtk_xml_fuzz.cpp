// Runs the VTK XML reader over arbitrary bytes: as a document, through the simulation
// entry (which cuts raw appended payloads out first), and behind a VTKFile root so that
// pieces, arrays and their decoders are reached often. Every input must end in one page or
// an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "simulation/sim_readers.hpp"

namespace {

void entry(std::string_view bytes) {
  lq::ConvertOptions options;
  options.max_xml_events = 100000;
  lq::fuzz::WritingSink sink;
  auto result =
      lq::render_simulation_bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, options, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::Result<lq::Mesh> mesh = lq::read_vtk_xml(text, 100000, std::nullopt);
  if (mesh) {
    lq::fuzz::WritingSink sink;
    auto result = lq::render_mesh(std::move(*mesh), sink);
    lq::fuzz::check(!result.ok() || sink.pages == 1);
  }
  (void)lq::read_vtk_xml(text, 100000, std::span<const std::uint8_t>(data, size));
  entry(text);
  entry("<VTKFile type=\"UnstructuredGrid\" compressor=\"vtkZLibDataCompressor\"><UnstructuredGrid>" +
        std::string(text) + "</UnstructuredGrid></VTKFile>");
  return 0;
}
