// What format detection examines: a file named by its path, which each probe opens and
// reads for itself, or the bytes of a file held in memory under a name, which every probe
// reads in place. The name (the path) serves the rules of detection by name and the final
// message either way; the two forms give the same answer for the same name and bytes.
//
// The views below are the only ways detection and its path-taking sniffers reach the
// content beyond the head, so no probe touches the file system for an input in memory.
// Ownership: a DetectInput borrows the bytes of the memory form, which must outlive it and
// every view taken from it, except the ZIP sources and packages, which hold their own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "gzip_head.hpp"
#include "hdf5_superblock.hpp"
#include "input/compound_file.hpp"
#include "zip/opc_package.hpp"
#include "zip/zip_source.hpp"

namespace lq {

class DetectInput {
 public:
  // The file at the path. Deliberately implicit: a path is the common form.
  DetectInput(const Path& path) : path_(path) {}
  // The bytes of a file of that name.
  static DetectInput memory(const Path& name, std::span<const std::uint8_t> bytes) {
    DetectInput input(name);
    input.memory_ = true;
    input.bytes_ = bytes;
    return input;
  }

  // The bytes of the file at the path, read whole once for detection: probed in memory, but
  // the path still names that file (and the files beside it).
  static DetectInput file_bytes(const Path& path, std::span<const std::uint8_t> bytes) {
    DetectInput input = memory(path, bytes);
    input.names_file_ = true;
    return input;
  }

  const Path& path() const { return path_; }
  bool in_memory() const { return memory_; }
  // Whether the path names a file on disk: the file form, or its bytes read whole.
  bool names_file() const { return !memory_ || names_file_; }

  // The size: of the file the path names (links followed), nothing when it cannot be
  // examined; of the bytes in memory.
  std::optional<std::uint64_t> size() const;

  // The first min(size, 4096) bytes (read_head); Io errors of the file are passed on.
  Result<std::vector<std::uint8_t>> head() const;
  // The first min(size, max_bytes) bytes, for a bounded scan past the head.
  Result<std::vector<std::uint8_t>> prefix(std::size_t max_bytes) const;

  // The input as a ZIP byte source: an Io error when the file cannot be opened; nothing when
  // it opened but its size cannot be read.
  Result<std::optional<std::shared_ptr<const ZipSource>>> zip_source() const;

  // The input as a package (open_opc_package: a compound file is refused as Unsupported).
  Result<OpcPackage> opc_package(std::uint64_t max_entry_bytes) const;

  // The input as an OLE compound file; a file is read on demand, bytes in place.
  Result<CompoundFile> compound_file() const;

  // The first decompressed bytes of the input as a gzip stream (read_gzip_head).
  std::optional<std::string> gzip_head(std::size_t wanted, GzipMembers members) const;

  // The HDF5 superblock of an input of min_bytes to max_bytes (nothing outside that
  // window, or when the file cannot be opened or examined); the size is taken from the
  // very descriptor that is then searched.
  Result<std::optional<Hdf5Superblock>> hdf5_superblock(std::uint64_t min_bytes, std::uint64_t max_bytes) const;

 private:
  Path path_;
  bool memory_ = false;
  bool names_file_ = false;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace lq
