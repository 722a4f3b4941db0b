// Runs the MDL molfile and SD file converter over arbitrary bytes; every input must end in structure
// pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bio_chem/bio_chem.hpp"
#include "structure_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lq::fuzz::StructurePageSink sink;
  const lq::ConvertOptions options = lq::fuzz::structure_fuzz_options();
  (void)lq::convert_molfile_bytes(bytes, options, size > 0 && (data[0] & 1) != 0 ? lq::kTagSdf : lq::kTagMol, sink);
  return 0;
}
