// The HDF5 and CGNS summary: the superblock found at a permitted offset and its first fields
// as one table, and for HDF5 the object tree (groups and datasets by path) as a second.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/converter.hpp"
#include "imaging/hdf5_tree.hpp"
#include "sniff/hdf5_superblock.hpp"

namespace lq {

// The fixed texts of one format of this converter.
struct Hdf5Labels {
  std::string_view format_id;
  std::string_view kind_label;
  std::string_view notice;
  std::string_view boundary_warning;
  bool read_tree = false;  // HDF5: the object tree is listed; CGNS: not
};

// The summary pages of a superblock already found in a file of `file_length` bytes (the fuzz
// target's entry, and the converter's once the file is searched).
// `read` gives the file's bytes for the object tree when the labels ask for it.
ConvertResult render_hdf5_summary(const Hdf5Superblock& superblock, std::uint64_t file_length, const Hdf5Labels& labels,
                                  const ConvertOptions& options, PageSink& sink, const Hdf5ReadAt& read = {});

}  // namespace lq
