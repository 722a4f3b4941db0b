// Runs the PLOT3D ASCII reader over arbitrary bytes, as they are and behind small headers of
// each form, so that the header decision and the block walk are reached. Every input ends
// in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/plot3d_grid.hpp"

namespace {

void run(const std::string& text) {
  lq::Result<lq::Mesh> mesh = lq::parse_plot3d_grid(text);
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("2 2\n" + text);
  run("2 2 2\n" + text);
  run("2\n2 2 1\n2 3 1\n" + text);
  return 0;
}
