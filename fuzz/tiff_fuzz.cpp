// Runs the TIFF converter over arbitrary bytes: the directory walk, the decoder's limits,
// every sample layout's reduction and the page; every input must end in pages or an error
// without faults, within a small page budget.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/imaging.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_tiff_bytes(std::span<const std::uint8_t>(data, size), options, sink);
  return 0;
}
