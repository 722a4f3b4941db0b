// A ZIP archive opened for reading: its source (file or buffer) and its central
// directory, both shared by reference counting, so copies are cheap and an entry being
// read keeps both alive. The directory never changes after opening; reads are positional,
// so an archive has no cursor state.
//
// Entry reads are bounded by the caller's cap on the bytes that actually come out, never
// by the sizes that the headers declare; stored data and DEFLATE streams are verified
// against the declared size and CRC-32 when they end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "zip/zip_directory.hpp"
#include "zip/zip_source.hpp"

namespace lq {

// An entry's declared size is trusted for at most this much advance reservation.
inline constexpr std::uint64_t kMaxZipEntryReserveBytes = 8388608;

class ZipArchive {
 public:
  ZipArchive(std::shared_ptr<const ZipSource> source, std::shared_ptr<const ZipDirectory> directory)
      : source_(std::move(source)), directory_(std::move(directory)) {}

  const ZipDirectory& directory() const { return *directory_; }
  std::size_t entry_count() const { return directory_->size(); }
  const ZipEntry& entry(std::size_t index) const { return directory_->entry(index); }
  std::optional<std::size_t> find(std::string_view name) const { return directory_->find(name); }

  // Checks that the entry can be read (not encrypted, stored or deflated, a sound local
  // header, data inside the archive) and returns the offset of its data. Zip variant.
  Result<std::uint64_t> open_entry(std::size_t index) const;

  // The entry's bytes, at most `cap` of them:
  //   declared size above cap -> LimitExceeded "ZIP entry {name} is {size} bytes; maximum is {cap} bytes"
  //   more than cap bytes     -> LimitExceeded "ZIP entry {name} expanded beyond {cap} bytes"
  //   unopenable entry        -> Zip
  //   read, inflate, CRC-32 or size mismatch -> Io
  // At most cap + 1 bytes are ever decompressed. With `reserve`, the buffer is reserved
  // for the declared size, but no more than kMaxZipEntryReserveBytes or, when more, the
  // most the entry's compressed data can expand to, so a small entry cannot claim a large
  // buffer while a large one is not moved as it grows.
  Result<std::vector<std::uint8_t>> read_entry(std::size_t index, std::uint64_t cap, bool reserve = true) const;

 private:
  std::shared_ptr<const ZipSource> source_;
  std::shared_ptr<const ZipDirectory> directory_;
};

// Opens an archive over an open read-only descriptor, taking ownership of it.
Result<ZipArchive> open_zip_archive_fd(int fd, std::uint64_t max_entries);
// Opens the file read-only (never blocking on a FIFO or device) and reads its directory.
// A NUL in the path is Io "file name contained an unexpected NUL byte"; an open failure Io.
Result<ZipArchive> open_zip_archive_file(const Path& path, std::uint64_t max_entries);
Result<ZipArchive> open_zip_archive_bytes(std::vector<std::uint8_t> bytes, std::uint64_t max_entries);

// The names of the first min(count, max_names) entries of the file's directory, without
// an entry-count cap and without reading the rest of the directory (see ZipNameList).
Result<ZipNameList> list_zip_entry_names(const Path& path, std::uint64_t max_names);

// Opens a path read-only for the ZIP reader: O_CLOEXEC and O_NONBLOCK (so that a FIFO
// cannot block the call; regular files ignore the flag). Io on failure.
Result<int> open_zip_input_fd(const Path& path);

}  // namespace lq
