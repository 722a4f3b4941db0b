// Runs the PLY reader and the point-cloud renderer over arbitrary bytes, and over the bytes
// behind a fixed header of each body format so that vertex and face records are reached
// often. Every input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "point_clouds/point_cloud_render.hpp"

namespace {

void render(std::string_view text) {
  lq::fuzz::WritingSink sink;
  auto result = lq::render_point_cloud(text, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  render(bytes);
  if (size < 2) return 0;
  static const char* const kFormats[] = {"ascii", "binary_little_endian", "binary_big_endian"};
  const char* format = kFormats[data[0] % 3];
  const unsigned vertices = 1 + data[1] % 16;
  std::string text = std::string("ply\nformat ") + format + " 1.0\nelement vertex " + std::to_string(vertices) +
                     "\nproperty float x\nproperty double y\nproperty short z\nproperty uchar red\n"
                     "property ushort green\nproperty float blue\nelement face 2\n"
                     "property list uchar int vertex_indices\nproperty uchar flags\nend_header\n";
  text.append(bytes.substr(2));
  render(text);
  return 0;
}
