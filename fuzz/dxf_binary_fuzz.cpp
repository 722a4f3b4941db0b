// Runs the binary DXF expansion over the sentinel followed by arbitrary bytes (and over the
// bytes as they are), then the expanded text through the DXF road to a written page. The
// expansion must stay within its text limit and end with the EOF group.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "cad/dxf/dxf_reader.hpp"
#include "fuzz_support.hpp"

namespace {

void expand_and_draw(std::span<const std::uint8_t> bytes) {
  auto text = lq::expand_binary_dxf(bytes);
  if (!text.ok()) return;
  lq::fuzz::check(text->size() <= lq::kBinaryDxfMaxText);
  lq::fuzz::check(!text->empty() && text->back() == '\n');
  lq::fuzz::WritingSink sink;
  (void)lq::render_dxf_text(*text, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> framed(lq::kBinaryDxfSentinel.begin(), lq::kBinaryDxfSentinel.end());
  framed.insert(framed.end(), data, data + size);
  expand_and_draw(framed);
  expand_and_draw({data, size});
  return 0;
}
