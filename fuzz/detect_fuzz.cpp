// Runs format detection over arbitrary file content, in memory: content sniffing of an
// extensionless file (container probes, the head, the HDF5 probe, the ordered head tests
// and the text tail) and detection by name through the extension arms that ask content
// tests or read the file themselves (.dot, .stc, .vsd). Every input must end in a format
// tag or an error without faults or unbounded work.
//
// Detection reads the bytes in place (ZIP probes through the memory source, compound files
// from the buffer), so no file is written or opened per input; with one arm per input
// besides content sniffing, a run manages thousands of inputs a second.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "detect/detect.hpp"
#include "detect/detect_content.hpp"

namespace {

// Names whose extensions run the content arms and the input-reading arms of detection by
// name. Arms whose head tests all reappear among the head tests of content sniffing and
// that end in content sniffing (.geo, .info, .e) are left out: they would only repeat that
// work.
constexpr const char* kArmNames[] = {
    "x.xml", "x.json", "x.yaml", "x.gml", "x.geojson", "x.rss", "x.ifc", "x.vcf", "x.dcm", "x.asc", "x.dat", "x.sch",
    "x.nc",  "x.key",  "x.map",  "x.msg", "x.dot",     "x.stc", "x.vsd", "x.cnc", "x.drd", "x.off", "x.txt",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)lq::sniff_format_bytes("input", bytes);
  // One arm per input, chosen by the first byte, which stays part of the content: every
  // input is sniffed whole, and mutations of its first byte walk it through the arms.
  if (size > 0) (void)lq::detect_format_bytes(kArmNames[data[0] % std::size(kArmNames)], bytes);
  return 0;
}
