// The ZIP central directory: located from the end-of-central-directory record (and its
// ZIP64 form), read once, and indexed by exact entry name.
//
// The entry count is taken from the end record and checked against the caller's cap
// before a single directory entry is read or any memory is reserved for them, so a forged
// count can cost neither time nor memory. Every field is bounds-checked against the
// directory's extent and the source's size; sizes are 64-bit and additions checked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "zip/zip_source.hpp"

namespace lq {

inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflated = 8;

// One central-directory entry. Sizes and checksum are as declared there; the entry reader
// never trusts them for allocation and verifies them against the data.
struct ZipEntry {
  std::string name;  // exactly as stored, byte for byte
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  // The external file attributes; archivers on Unix keep the file mode in the high 16 bits.
  std::uint32_t external_attributes = 0;

  bool encrypted() const { return (flags & 0x0001) != 0; }
  // Whether the Unix mode marks the entry as a symbolic link.
  bool is_unix_symlink() const { return ((external_attributes >> 16) & 0170000u) == 0120000u; }
};

// What the end record says about the directory.
struct ZipEndRecord {
  std::uint64_t entry_count = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
  // The offset where the end records begin: the directory must end at or before it.
  std::uint64_t directory_limit = 0;
};

// Locates and decodes the end record: the last "PK\5\6" within the final 64 KiB + 22 bytes
// whose comment fits in the file, followed to its ZIP64 record when a field is saturated
// and a ZIP64 locator precedes it. Fails with the Zip variant.
Result<ZipEndRecord> read_zip_end_record(const ZipSource& source);

class ZipDirectory {
 public:
  ZipDirectory(const ZipDirectory&) = delete;
  ZipDirectory& operator=(const ZipDirectory&) = delete;

  std::size_t size() const { return entries_.size(); }
  const ZipEntry& entry(std::size_t index) const { return entries_[index]; }
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The index of the entry stored under exactly this name; with repeated names, the first.
  std::optional<std::size_t> find(std::string_view name) const;
  // Entry data must end at or before this offset (the start of the central directory).
  std::uint64_t data_limit() const { return data_limit_; }

 private:
  friend Result<std::shared_ptr<const ZipDirectory>> read_zip_directory(const ZipSource&, std::uint64_t);
  ZipDirectory() = default;

  std::vector<ZipEntry> entries_;
  // Keys view the names inside entries_, which is never changed after the index is built.
  std::unordered_map<std::string_view, std::size_t> index_;
  std::uint64_t data_limit_ = 0;
};

// Reads the whole directory. More than max_entries entries in the end record fails, before
// the directory is read, with LimitExceeded "ZIP package contains {n} entries; maximum is
// {max}"; every structural fault is the Zip variant.
Result<std::shared_ptr<const ZipDirectory>> read_zip_directory(const ZipSource& source, std::uint64_t max_entries);

// The names of the first min(count, max_names) directory entries, for probes that only
// look at names. A damaged entry ends the list early (the entries after it cannot be
// located), with `complete` false; only an archive without a usable end record fails.
struct ZipNameList {
  std::uint64_t entry_count = 0;  // as the end record declares it
  std::vector<std::string> names;
  bool complete = true;
};
Result<ZipNameList> read_zip_entry_names(const ZipSource& source, std::uint64_t max_names);

// Whether the first bytes look like a ZIP archive: a local file header ("PK" 03 04) or,
// for an empty archive, an end record ("PK" 05 06). Never fails.
bool looks_like_zip(std::span<const std::uint8_t> head);

// The entry-count message, shared with the content sniffer's own ZIP pass.
std::string zip_entry_count_message(std::uint64_t count, std::uint64_t max);

}  // namespace lq
