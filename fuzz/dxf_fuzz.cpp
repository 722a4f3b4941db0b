// Runs the ASCII DXF road over arbitrary text: the pair reader alone (every pair must keep
// its line count within the limit) and the whole conversion from the section walk to a
// written page. Every input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "cad/dxf/dxf_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    lq::DxfPairReader reader(text);
    for (;;) {
      auto pair = lq::read_dxf_group_pair(reader);
      if (!pair.ok() || !*pair) break;
      lq::fuzz::check(reader.line_count() <= lq::kDxfMaxLines + 1);
      lq::fuzz::check(lq::is_valid_utf8((*pair)->value));
    }
  }
  lq::fuzz::WritingSink sink;
  auto result = lq::render_dxf_text(text, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
  return 0;
}
