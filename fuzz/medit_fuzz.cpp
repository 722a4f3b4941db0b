// Runs the MEDIT readers over arbitrary bytes: the text reader as they are and behind a
// header of each dimension with a few vertices, the binary reader as they are and behind a
// binary header of each version and byte order. Every input must end in one page or an
// error without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/medit_mesh.hpp"

namespace {

std::span<const std::uint8_t> data_span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void render(lq::Result<lq::Mesh> mesh) {
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

void run(const std::string& text) { render(lq::parse_medit_ascii(text)); }

// Code word, version, Dimension keyword, its next position just after the dimension, and
// dimension 2; the input follows as the keyword chain.
std::string binary_header(std::uint32_t version, bool big) {
  const std::size_t position = version >= 3 ? 8 : 4;
  const std::size_t integer = version == 4 ? 8 : 4;
  std::string out;
  auto put = [&](std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (big ? width - 1 - i : i);
      out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
  };
  put(1, 4);
  put(version, 4);
  put(3, 4);
  put(12 + position + integer, position);
  put(2, integer);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("MeshVersionFormatted 2\nDimension 2\nVertices 3\n0 0 0\n1 0 0\n0 1 0\n" + text);
  run("MeshVersionFormatted 2\nDimension 3\nVertices 4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" + text);
  render(lq::parse_medit_binary(data_span(text)));
  for (const std::uint32_t version : {1u, 2u, 3u, 4u}) {
    for (const bool big : {false, true}) render(lq::parse_medit_binary(data_span(binary_header(version, big) + text)));
  }
  return 0;
}
