// Runs the EnSight geometry reader over arbitrary bytes, as they are and behind a valid
// header and part start, so that the id modes, extents, coordinate lists and element blocks
// are reached. Every input ends in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/ensight_geometry.hpp"

namespace {

void run(const std::string& text) {
  lq::Result<lq::Mesh> mesh = lq::parse_ensight_geometry(text);
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("name\ndescription\nnode id assign\nelement id given\npart\n1\npart one\ncoordinates\n3\n0 1 0\n0 0 1\n0 0 0\n" +
      text);
  return 0;
}
