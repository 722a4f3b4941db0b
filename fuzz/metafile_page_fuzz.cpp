// Runs the page sizing of converted metafiles over arbitrary SVG text; every input must end
// in a positive size (the defaults when nothing usable is found).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/imaging/metafile_page.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto [width, height] = lq::svg_page_size(text);
  lq::fuzz::check(width > 0 && height > 0);
  (void)lq::parse_css_length(text);
  return 0;
}
