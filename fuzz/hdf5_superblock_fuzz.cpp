// Runs the HDF5 superblock search over arbitrary bytes; every input must end in a superblock
// found at a permitted offset with widths the summary accepts, nothing found, or an error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "sniff/hdf5_superblock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto found = lq::find_hdf5_superblock(std::span<const std::uint8_t>(data, size));
  if (!found.ok() || !found->has_value()) return 0;
  const lq::Hdf5Superblock& sb = **found;
  const std::uint64_t at = sb.signature_offset;
  lq::fuzz::check(at == 0 || (at >= 512 && (at & (at - 1)) == 0));
  lq::fuzz::check(at + 8 <= size);
  if (sb.supported) {
    const auto width_ok = [](std::uint8_t w) { return w == 2 || w == 4 || w == 8 || w == 16; };
    lq::fuzz::check(sb.version <= 3 && width_ok(sb.offset_width) && width_ok(sb.length_width));
  }
  return 0;
}
