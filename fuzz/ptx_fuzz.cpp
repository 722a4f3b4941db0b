// Runs the PTX reader over arbitrary text, and over the text behind a fixed scan header so
// that point lines, frames and the sample are reached often. Every input must end in pages
// or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "point_clouds/ptx_reader.hpp"

namespace {

void render(std::string_view text) {
  lq::fuzz::WritingSink sink;
  auto result = lq::render_ptx_text(text, 4, sink);
  lq::fuzz::check(!result.ok() || (sink.pages >= 1 && sink.pages <= 4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  render(bytes);
  if (size < 1) return 0;
  const unsigned columns = 1 + data[0] % 8;
  std::string text =
      std::to_string(columns) + "\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0.9 0.1 0 0\n-0.1 0.9 0 0\n0 0 -1 0\n1 2 3 1\n";
  text.append(bytes.substr(1));
  render(text);
  return 0;
}
