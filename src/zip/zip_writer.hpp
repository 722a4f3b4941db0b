// A ZIP writer for the packages the system writes: every entry DEFLATE-compressed at level
// 6, stamped 1980-01-01 00:00:00 with Unix permissions 0644, in the order added; so the same
// entries always give the same bytes. No ZIP64: an archive that would pass 4 GiB, or more
// than 65535 entries, is refused.
//
// The writer appends to a byte target (a file or a string); failures of the target are Io,
// those of the archive itself Zip. After the first failure every later call returns it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

class ZipWriter {
 public:
  explicit ZipWriter(ByteTarget& target);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds one entry with the whole of `data`.
  Status add_entry(std::string_view name, std::string_view data);
  // Writes the central directory and the end record, then flushes the target.
  Status finish();

 private:
  struct CentralEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };

  Status write(std::string_view bytes);

  ByteTarget& target_;
  std::uint64_t offset_ = 0;
  std::vector<CentralEntry> entries_;
  Status status_;
  bool finished_ = false;
};

// Raw DEFLATE (no zlib header) of `data` at the given level; a Zip error when the
// compressor fails.
Result<std::string> deflate_raw(std::string_view data, int level);

// The zlib format (RFC 1950) of `data` at the given level.
Result<std::string> zlib_compress(std::string_view data, int level);

}  // namespace lq
