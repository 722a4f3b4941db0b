// Runs the PTS point-list reader over arbitrary text, and over the text behind a count line
// so that the records are reached often. Every input must end in one page or an error
// without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "point_clouds/pts_reader.hpp"

namespace {

void render(std::string_view text) {
  lq::fuzz::WritingSink sink;
  auto result = lq::render_pts_text(text, 1, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  render(text);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  render(std::to_string(lines + 1) + "\n" + std::string(text));
  return 0;
}
