// Runs the PCD reader over arbitrary bytes, and over the bytes behind a fixed header of each
// data mode so that ASCII lines, binary records and LZF payloads are reached often. Every
// input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "point_clouds/pcd_layout.hpp"
#include "point_clouds/pcd_reader.hpp"

namespace {

void render(std::string_view text) {
  lq::fuzz::WritingSink sink;
  lq::PointByteReader reader(text);
  auto result = lq::render_pcd_points(reader, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  render(bytes);
  if (size < 2) return 0;
  static const char* const kModes[] = {"ascii", "binary", "binary_compressed"};
  const char* mode = kModes[data[0] % 3];
  const unsigned points = 1 + data[1] % 16;
  std::string text = std::string("VERSION .7\nFIELDS x y z rgb intensity\nSIZE 4 8 2 4 1\nTYPE F F I U U\n") +
                     "COUNT 1 1 1 1 2\nWIDTH " + std::to_string(points) + "\nHEIGHT 1\nPOINTS " +
                     std::to_string(points) + "\nDATA " + mode + "\n";
  text.append(bytes.substr(2));
  render(text);
  // The LZF decoder alone, with an expected length taken from the input.
  const std::size_t expected = size > 2 ? static_cast<std::size_t>(data[1]) * 4 : 0;
  auto decoded = lq::decode_lzf({data + 2, size - 2}, expected);
  lq::fuzz::check(!decoded.ok() || decoded->size() == expected);
  return 0;
}
