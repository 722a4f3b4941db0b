// Feeds arbitrary bytes to the MathML reader and its linear formula writer through the
// summary kit's entry over memory: each input must end in pages or an error without faults,
// however its fractions, scripts, fences and tables nest.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::xml_kit::convert_xml_summary_bytes(
      lq::mathml_reader(), std::string_view(reinterpret_cast<const char*>(data), size), options, sink);
  return 0;
}
