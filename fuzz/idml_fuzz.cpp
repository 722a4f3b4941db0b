// Runs the IDML package summary over arbitrary bytes taken as the package, after a first
// byte that chooses the event budget (so its refusal is reached too). Every input must end
// in a page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "summaries/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  ConvertOptions options;
  options.max_xml_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  options.max_pages = 4;
  fuzz::WritingSink sink;
  (void)summaries::convert_idml_bytes(std::vector<std::uint8_t>(data + 1, data + size), options, sink);
  return 0;
}
