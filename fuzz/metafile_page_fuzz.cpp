// Runs the metafile page converter over arbitrary bytes, read as EMF and as WMF; every input
// must end in one page or an error without faults, and the page must serialise to SVG.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/emf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lq::fuzz::WritingSink sink;
  (void)lq::convert_metafile_bytes(bytes, false, sink);
  (void)lq::convert_metafile_bytes(bytes, true, sink);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lq::metafile_page_size(text);
  return 0;
}
