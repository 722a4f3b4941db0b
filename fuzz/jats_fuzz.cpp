// Runs the JATS article walk over arbitrary bytes and lays the blocks out with every page
// written; every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "science/science.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const lq::ImageMap images;
  auto blocks = lq::walk_jats_article(input, images, 200000);
  if (!blocks.ok() || blocks->blocks.empty()) return 0;
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
