// The object tree of an HDF5 file, walked under bounds (objects, depth, bytes read): version
// 0/1 symbol-table groups (their B-tree and local heap) and version 2 link messages (compact,
// and dense through the fractal heap and its name index), listing each group and dataset by
// path with a dataset's shape and element type and the names of its attributes. Dataset
// values, filters, external and virtual links are never loaded or followed; a hard link to an
// object already listed is named, not walked again.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sniff/hdf5_superblock.hpp"

namespace lq {

// Reads exactly out.size() bytes at a file offset; false when the file cannot give them.
using Hdf5ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

struct Hdf5Object {
  std::string path;
  std::string kind;  // "group", "dataset", "datatype", "soft link", "external link", ...
  std::string shape;
  std::string type;
  std::string attributes;
};

struct Hdf5Tree {
  std::vector<Hdf5Object> objects;
  std::vector<std::string> warnings;
};

// The tree below the root group of a supported superblock. A structure that cannot be read
// ends that branch with a warning; what was read before stays.
Hdf5Tree read_hdf5_tree(const Hdf5ReadAt& read, std::uint64_t file_length, const Hdf5Superblock& superblock);

}  // namespace lq
