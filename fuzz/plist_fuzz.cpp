// Runs the property-list converter over arbitrary bytes: "bplist00" inputs take the trailer
// and offset-table checks, all others the XML tree walk; every input must end in pages or an
// error without faults.
#include <cstddef>
#include <cstdint>
#include <span>

#include "api_config/api_config.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_plist_bytes(std::span<const std::uint8_t>(data, size), options, sink);
  return 0;
}
