// Runs the NetCDF and Exodus II header reader over arbitrary bytes; every input must end in
// summary pages or an error without faults, and every page must serialise to well-formed SVG.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/netcdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lq::ConvertOptions options;
  options.max_pages = 16;
  lq::fuzz::WritingSink sink;
  (void)lq::convert_netcdf_bytes(bytes, options, sink, "netcdf", "NetCDF dataset", std::nullopt);
  (void)lq::convert_netcdf_bytes(bytes, options, sink, "exodus", "Exodus II dataset", "Exodus II notice");
  return 0;
}
