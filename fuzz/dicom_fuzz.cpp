// Runs the DICOM converter over arbitrary bytes: the File Meta reader, the budgeted token walk,
// the toolkit's data set and pixel decoding, the display steps and the Structured Report and
// encapsulated PDF paths. Every input must end in pages or an error without faults, and every
// page must serialise to well-formed SVG.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "imaging/dicom_convert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::WritingSink sink;
  lq::ConvertOptions options;
  options.max_pages = 8;
  (void)lq::convert_dicom_bytes(std::vector<std::uint8_t>(data, data + size), options, sink);
  return 0;
}
