// Runs the Markdown pieces over arbitrary text: the limit check, the reference expansion
// under a small cap, the image finder and the pre-scan, the inline pass and the block
// grammar (with its styled runs, with TeX math as notebooks read it and as R Markdown reads
// it), with the blocks laid out and every page written. Every input must end in pages or an
// error without faults, and the finder's matches must lie inside the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "markup/markup_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(raw) || !lq::check_markdown_limits(raw).ok()) return 0;
  auto expanded = lq::expand_reference_images(raw, 4 * size + 64);
  const std::string_view text = expanded.ok() ? std::string_view(*expanded) : raw;
  for (const lq::MarkdownImageMatch& m : lq::find_markdown_images(text)) {
    lq::fuzz::check(m.start < m.end && m.end <= text.size());
  }
  const lq::MarkdownImageSources sources = lq::collect_markdown_image_sources(text);
  lq::fuzz::check(sources.sources.size() <= lq::kMaxMarkdownImageSources);
  (void)lq::markdown_inline_text(text.substr(0, 4096));
  // The styled runs carry the same characters less the markers a rule used.
  std::size_t styled_bytes = 0;
  for (const lq::StyledRun& run : lq::markdown_inline_runs(text.substr(0, 4096))) styled_bytes += run.text.size();
  lq::fuzz::check(styled_bytes <= 4 * std::min<std::size_t>(text.size(), 4096) + 64);
  lq::ImageMap images;
  // Notebook text reads formulas too; both readings must lay out.
  lq::MarkdownBlocks math_blocks = lq::parse_markdown_blocks_with_math(text.substr(0, 65536), images);
  {
    lq::ConvertOptions math_options;
    math_options.max_pages = 4;
    lq::fuzz::WritingSink math_sink;
    (void)lq::render_document_blocks(std::move(math_blocks.blocks), math_sink, math_options);
  }
  // R Markdown and Quarto read "\(...\)" and "\[...\]" as formulas as well.
  lq::MarkdownBlocks quarto_blocks = lq::parse_quarto_markdown_blocks(text.substr(0, 65536), images);
  {
    lq::ConvertOptions quarto_options;
    quarto_options.max_pages = 4;
    lq::fuzz::WritingSink quarto_sink;
    (void)lq::render_document_blocks(std::move(quarto_blocks.blocks), quarto_sink, quarto_options);
  }
  (void)lq::markdown_inline_runs(text.substr(0, 4096), lq::MarkdownInlineOptions{true, 11, true});
  lq::MarkdownBlocks blocks = lq::parse_markdown_blocks(text, images);
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks.blocks), sink, options);
  return 0;
}
