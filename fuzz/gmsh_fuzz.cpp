// Runs the Gmsh readers over arbitrary bytes through the simulation entry: as they are,
// and behind text MSH 2.2 and 4.1 headers and binary MSH 2.2, 4.0 and 4.1 headers, so that
// the node, element and data-section readers of every flavour are reached often. Every input must end in one page or an
// error without faults.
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
  entry(text);
  entry("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n" + std::string(text));
  entry("$Nodes\n" + std::string(text));
  entry("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n" + std::string(text));
  static const std::string kOrder("\x01\x00\x00\x00\n$EndMeshFormat\n", 20);
  for (const char* header : {"2.2 1 8", "4.0 1 8", "4.1 1 8", "4.1 1 4"}) {
    entry("$MeshFormat\n" + std::string(header) + "\n" + kOrder + std::string(text));
  }
  return 0;
}
