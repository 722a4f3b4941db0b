// Runs the bounded YAML loader over arbitrary UTF-8 text and lays its preview out with every
// page written; every input must end in a preview or an error without faults, and the tree
// load must accept exactly the texts the preview load accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api_config/yaml_loader.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(text)) return 0;
  lq::Result<lq::YamlPreview> preview = lq::load_yaml_document(text);
  lq::fuzz::check(lq::load_yaml_values(text).ok() == preview.ok());
  if (!preview.ok()) return 0;
  lq::fuzz::check(!preview.value().blocks.empty() && preview.value().warnings.size() <= 5);
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::render_document_blocks(std::move(preview.value().blocks), sink, options);
  return 0;
}
