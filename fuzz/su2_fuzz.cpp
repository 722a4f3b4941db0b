// Runs the SU2 sequence over arbitrary bytes, as they are and behind an NDIME line of each
// dimension, so that the section scan, the row readers, the mesh build and the marker
// overlay are all reached. Every input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "simulation/su2_mesh.hpp"

namespace {

void run(std::string_view text) {
  lq::fuzz::WritingSink sink;
  auto result = lq::render_su2_text(text, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("NDIME= 2\n" + text);
  run("NDIME= 3\n" + text);
  return 0;
}
