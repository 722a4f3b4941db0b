// Runs the universal-file reader over arbitrary bytes, as they are and behind a valid node
// dataset, so that the dataset scan, both node forms, the element records and the descriptor
// table are reached. Every input ends in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/unv_mesh.hpp"

namespace {

void run(const std::string& text) {
  lq::Result<lq::Mesh> mesh = lq::parse_unv_mesh(text);
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("    -1\n  2411\n1 0 1 11\n0 0 0\n2 0 1 11\n1 0 0\n3 0 1 11\n1 1 0.5\n4 0 1 11\n0 1 0\n    -1\n" + text);
  return 0;
}
