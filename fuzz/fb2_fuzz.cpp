// Runs the three FictionBook passes (resources, header, main body) over arbitrary bytes and
// lays the blocks out with every page written; every embedded image is a PNG or JPEG URI.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "markup/fb2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_xml_events = 200000;
  options.max_pages = 4;
  auto blocks = lq::fb2_text_blocks(input, options);
  if (!blocks.ok() || blocks->blocks.empty()) return 0;
  for (const lq::DocumentBlock& block : blocks->blocks) {
    if (const auto* image = std::get_if<lq::DocumentBlock::Image>(&block.v)) {
      lq::fuzz::check(image->href.starts_with("data:image/png;base64,") ||
                      image->href.starts_with("data:image/jpeg;base64,"));
    }
  }
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
