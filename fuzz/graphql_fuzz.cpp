// Runs the GraphQL SDL line scanner over arbitrary UTF-8 text and writes its pages; every
// input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api_config/api_config.hpp"
#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(text)) return 0;
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_graphql_text(text, options, sink);
  return 0;
}
