// Runs the MEDIT text reader over arbitrary bytes, as they are and behind a header of each
// dimension with a few vertices, so that every section reader is reached. Every input must
// end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cad/simulation/medit_mesh.hpp"
#include "fuzz_support.hpp"

namespace {

void run(const std::string& text) {
  lq::Result<lq::Mesh> mesh = lq::parse_medit_ascii(text);
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("MeshVersionFormatted 2\nDimension 2\nVertices 3\n0 0 0\n1 0 0\n0 1 0\n" + text);
  run("MeshVersionFormatted 2\nDimension 3\nVertices 4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" + text);
  return 0;
}
