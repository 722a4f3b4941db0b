// Runs the LAS reader over arbitrary bytes, and over a valid 1.4 header of a colour format
// followed by the input so that the VLR, EVLR and record paths are reached often. Every
// input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cad/points/las_reader.hpp"
#include "fuzz_support.hpp"

namespace {

void render(std::string_view bytes, std::string_view name) {
  lq::fuzz::WritingSink sink;
  lq::PointFileView view(bytes);
  auto result = lq::render_las_view(view, name, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

void put(std::string& s, std::size_t at, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) s[at + k] = static_cast<char>(value >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  render(bytes, "cloud.las");
  if (size < 4) return 0;
  std::string file(375, '\0');
  std::memcpy(file.data(), "LASF", 4);
  file[24] = 1;
  file[25] = 4;
  const unsigned format = data[0] % 11;
  static const std::uint16_t kRecord[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
  put(file, 94, 375, 2);
  put(file, 96, 375 + data[1] % 64, 4);
  put(file, 100, data[2] % 2, 4);
  file[104] = static_cast<char>(format | (data[3] & 0x80));
  put(file, 105, kRecord[format], 2);
  put(file, 107, 1 + data[1] % 8, 4);
  for (int k = 0; k < 3; ++k) {
    put(file, 131 + 8 * k, 0x3F847AE147AE147BULL, 8);  // 0.01
  }
  put(file, 235, 375 + data[1] % 64 + std::uint64_t{kRecord[format]} * (1 + data[1] % 8), 8);
  put(file, 243, data[2] % 3, 4);
  file.append(bytes.substr(4));
  render(file, "cloud.laz");
  return 0;
}
