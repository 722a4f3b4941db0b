// Runs the RTF reader (body, code pages, Unicode escapes and the picture destination) over
// arbitrary bytes and lays the blocks out with every page written; every input must end in
// pages or an error without faults, and every picture block must carry a PNG or JPEG URI.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "markup/markup_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto blocks = lq::parse_rtf_blocks(input);
  if (!blocks.ok()) return 0;
  for (const lq::DocumentBlock& block : blocks->blocks) {
    if (const auto* image = std::get_if<lq::DocumentBlock::Image>(&block.v)) {
      lq::fuzz::check(image->href.starts_with("data:image/png;base64,") ||
                      image->href.starts_with("data:image/jpeg;base64,"));
      lq::fuzz::check(image->width >= 1 && image->height >= 1);
    }
  }
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
