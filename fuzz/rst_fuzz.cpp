// Runs the reStructuredText reader (titles, lists, literal blocks, tables, directives, inline
// markup) over arbitrary text and lays the blocks out with every page written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"
#include "markup/markup_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(input)) return 0;
  const lq::ImageMap images;
  auto blocks = lq::parse_rst_blocks(input, images);
  if (!blocks.ok() || blocks->blocks.empty()) return 0;
  for (const lq::DocumentBlock& block : blocks->blocks) {
    if (const auto* p = std::get_if<lq::DocumentBlock::Paragraph>(&block.v))
      lq::fuzz::check(lq::is_valid_utf8(p->text));
  }
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
