// The HDF5 superblock search shared by the HDF5/CGNS converter and content detection: the
// signature is looked for at the offsets HDF5 permits (0, 512, 1024, 2048, ...) and the
// first fields of the superblock found there are read. The object tree is never read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/error.hpp"
#include "core/input_file.hpp"

namespace lq {

struct Hdf5Superblock {
  bool supported = false;  // version 0 to 3 with offset and length widths of 2, 4, 8 or 16
  std::uint32_t consistency_flags = 0;
  std::uint64_t signature_offset = 0;
  std::uint8_t version = 0;
  std::uint8_t offset_width = 0;
  std::uint8_t length_width = 0;
};

// Searches the open file, whose length is given, for the HDF5 signature. Nothing found is
// nullopt; a failed read, an early end of the superblock read or a malformed superblock is
// an error. Reads are positioned: the descriptor's own position is left where it was.
Result<std::optional<Hdf5Superblock>> find_hdf5_superblock(InputFile& file, std::uint64_t length);
// The same search over a file's bytes held in memory.
Result<std::optional<Hdf5Superblock>> find_hdf5_superblock(std::span<const std::uint8_t> bytes);

}  // namespace lq
