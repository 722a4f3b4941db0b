// Runs format detection over arbitrary file content, in memory: content sniffing of an
// extensionless file (container probes, the head, the HDF5 probe, the ordered head tests
// and the text tail) and detection by name through the extension arms that ask content
// tests or read the file themselves (.dot, .stc, .vsd). Every input must end in a format
// tag or an error without faults or unbounded work.
//
// Detection reads the bytes in place (ZIP probes through the memory source, compound files
// from the buffer), so no file is written or opened per input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "detect.hpp"
#include "detect_content.hpp"

namespace {

// Names whose extensions run the content arms and the input-reading arms of detection by
// name. Arms whose head tests all reappear among the head tests of content sniffing and
// that end in content sniffing (.geo, .info, .e) are left out: they would only repeat that
// work.
constexpr const char* kArmNames[] = {
    "x.xml", "x.json", "x.yaml", "x.gml", "x.geojson", "x.rss", "x.ifc", "x.vcf", "x.dcm",
    "x.asc", "x.dat",  "x.sch",  "x.nc",  "x.key",     "x.dot", "x.stc", "x.vsd",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)lq::sniff_format_bytes("input", bytes);
  for (const char* name : kArmNames) (void)lq::detect_format_bytes(name, bytes);
  return 0;
}
