// Runs the legacy VTK readers over arbitrary bytes: the text reader on the input as text,
// the binary reader on the input as bytes, and the simulation entry on both with a BINARY
// header put in front, so that section walks and payload decoding are reached often.
// Every input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "simulation/sim_readers.hpp"

namespace {

void render(lq::Result<lq::Mesh> mesh) {
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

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
  render(lq::parse_vtk_legacy_ascii(text, 100000));
  render(lq::parse_vtk_legacy_binary({data, size}, 100000));
  entry(text);
  entry("# vtk DataFile Version 3.0\nt\nBINARY\n" + std::string(text));
  entry("# vtk DataFile Version 3.0\nt\nASCII\n" + std::string(text));
  return 0;
}
