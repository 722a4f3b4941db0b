// Runs the FITS converter over arbitrary bytes; every input must end in plane pages or an
// error without faults, within a small page budget.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/plane_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 8;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_fits_bytes(std::span<const std::uint8_t>(data, size), options, sink);
  return 0;
}
