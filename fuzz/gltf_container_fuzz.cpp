// Runs the glTF arm's container and asset checks over arbitrary bytes, as they are, behind a
// GLB header whose declared length is right, so that the chunk walk is reached, and as the
// JSON content of a version 1 container.
// Every input must end in an asset or an error without faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.hpp"
#include "models/gltf_container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto plain = lq::read_gltf_asset({data, size});
  if (plain.ok()) lq::fuzz::check(plain->root.is_object());
  std::vector<std::uint8_t> glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
  glb.insert(glb.end(), data, data + size);
  const auto total = static_cast<std::uint32_t>(glb.size());
  for (int i = 0; i < 4; ++i) glb[8 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  auto framed = lq::read_gltf_asset(glb);
  if (framed.ok()) lq::fuzz::check(framed->warnings.size() <= 4);
  std::vector<std::uint8_t> v1 = {'g', 'l', 'T', 'F', 1, 0, 0, 0};
  const auto put = [&v1](std::uint32_t n) {
    for (int i = 0; i < 4; ++i) v1.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  };
  put(static_cast<std::uint32_t>(20 + size));
  put(static_cast<std::uint32_t>(size / 2));
  put(0);
  v1.insert(v1.end(), data, data + size);
  auto version1 = lq::read_gltf_asset(v1);
  if (version1.ok()) lq::fuzz::check(version1->root.is_object());
  return 0;
}
