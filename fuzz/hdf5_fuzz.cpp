// Runs the HDF5 superblock search over arbitrary bytes and renders the summary of every
// superblock found, with the object tree walk; every input must end in pages or an error without faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/hdf5.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lq::Result<std::optional<lq::Hdf5Superblock>> found = lq::find_hdf5_superblock(bytes);
  if (!found.ok() || !found->has_value()) return 0;
  const lq::Hdf5Labels labels{"hdf5", "HDF5 scientific dataset", "notice", "boundary", true};
  lq::ConvertOptions options;
  lq::fuzz::WritingSink sink;
  const lq::Hdf5ReadAt read = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  (void)lq::render_hdf5_summary(**found, size, labels, options, sink, read);
  return 0;
}
