// Feeds arbitrary bytes to the OpenSCAD source scanner through its entry over
// memory: each input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "xml_vocab3/text_sources.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_openscad_bytes(std::string_view(reinterpret_cast<const char*>(data), size), options, sink);
  return 0;
}
