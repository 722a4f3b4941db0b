// Runs the source decoding (declared encodings, the Latin-1 fallback), the document-or-formula
// decision, the LaTeX document converter and the inline-text reader over arbitrary bytes and
// lays the blocks out with every page written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"
#include "latex/latex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const lq::LatexSourceText source = lq::decode_latex_source({data, size});
  if (source.error) return 0;
  lq::fuzz::check(lq::is_valid_utf8(source.text));
  const std::string_view input = source.text;
  (void)lq::classify_latex_source(input);
  lq::fuzz::check(lq::is_valid_utf8(lq::latex_inline_text(input.substr(0, 4096), 0)));
  (void)lq::parse_latex_length(input.substr(0, 64));
  const lq::ImageMap images;
  auto blocks = lq::convert_latex_document(input, images, lq::latex_graphics_dirs(input));
  if (!blocks.ok() || blocks->blocks.empty()) return 0;
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
