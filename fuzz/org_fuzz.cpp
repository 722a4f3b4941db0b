// Runs the Org-mode line grammar over arbitrary UTF-8 text and lays the blocks out with
// every page written; every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "markup/markup_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(text)) return 0;
  auto blocks = lq::parse_org_blocks(text, lq::ImageMap{});
  if (!blocks.ok()) return 0;
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
