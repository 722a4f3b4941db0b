// Runs the AsciiDoc line pass (attributes, conditionals, header) and the block grammar over
// arbitrary UTF-8 text, with and without an images directory, and lays the blocks out with
// every page written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "markup/asciidoc.hpp"
#include "markup/markup_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(text)) return 0;
  const lq::AsciiDocSource source = lq::preprocess_asciidoc(text);
  for (const std::optional<std::string>& dir : {std::optional<std::string>(), std::optional<std::string>("img")}) {
    lq::MarkdownBlocks blocks = lq::parse_asciidoc_blocks(source.text, dir, lq::ImageMap{});
    lq::ConvertOptions options;
    options.max_pages = 4;
    lq::fuzz::WritingSink sink;
    (void)lq::render_document_blocks(std::move(blocks.blocks), sink, options);
  }
  return 0;
}
