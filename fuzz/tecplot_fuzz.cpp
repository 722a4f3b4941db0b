// Runs the Tecplot ASCII reader over arbitrary bytes, as they are and behind a valid header,
// so that zone headers, parameters, both packings, connectivity and ordered grids are
// reached. Every input ends in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/tecplot_ascii.hpp"

namespace {

void run(const std::string& text) {
  lq::Result<lq::Mesh> mesh = lq::parse_tecplot_ascii(text);
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("TITLE = \"fuzz\"\nVARIABLES = \"X\", \"Y\", \"P\"\nZONE " + text);
  return 0;
}
