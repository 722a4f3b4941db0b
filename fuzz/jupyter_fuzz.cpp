// Runs the notebook reader over arbitrary JSON text (cells, outputs, attachments, Base64
// images and HTML outputs) and lays the blocks out with every page written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_reader.hpp"
#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "markup/jupyter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::JsonParseResult parsed = lq::parse_json(text);
  if (!parsed.value) return 0;
  lq::ConvertOptions options;
  options.max_pages = 4;
  options.max_xml_events = 20000;
  auto blocks = lq::parse_jupyter_notebook(*parsed.value, options);
  if (!blocks.ok()) return 0;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  return 0;
}
