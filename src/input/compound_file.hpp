// A bounded reader of OLE compound files (Compound File Binary), the container of legacy
// Word, PowerPoint and Visio files and of Outlook messages. It reads the header, the
// sector allocation table, the directory and stream bytes from a buffer in memory or from
// an open file, never past the container's end: every sector number is checked against
// the sectors the container holds, every chain is cut off once it would be longer than the
// container can hold, and a directory whose trees loop is an error. The allocation table
// is kept only for the sectors that exist, so memory stays proportional to the container.
//
// Directory names compare without regard to ASCII letter case, as the container format
// orders them. Paths are texts: the root is "/", a child of the root is "/" and its name,
// deeper entries join storage names with "/"; names are decoded from UTF-16 with invalid
// units replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

enum class CompoundEntryKind : std::uint8_t { Root, Storage, Stream };

struct CompoundEntry {
  std::string name;
  std::string path;
  CompoundEntryKind kind = CompoundEntryKind::Stream;
  std::uint64_t length = 0;  // declared stream length (for the root: the mini stream's)
  std::uint32_t id = 0;
  std::uint32_t start_sector = 0;
};

class CompoundFile;

// A pre-order walk below one entry: the entry itself first, then each storage followed by
// its children in directory order.
class CompoundWalk {
 public:
  // The next entry, nothing at the end, or an InvalidInput error for a damaged directory.
  Result<std::optional<CompoundEntry>> next();

 private:
  friend class CompoundFile;
  struct Pending {
    std::uint32_t id;
    std::size_t depth;
  };
  CompoundWalk(const CompoundFile& file, std::uint32_t start, std::string start_path);

  const CompoundFile* file_;
  std::vector<Pending> stack_;
  std::vector<std::size_t> prefix_;  // path length of the storage entered at each depth
  std::string path_;
  std::string start_path_;
  std::vector<bool> visited_;
};

class CompoundFile {
 public:
  // Opens a container held in memory; the bytes must outlive the CompoundFile.
  static Result<CompoundFile> open_bytes(std::span<const std::uint8_t> bytes);
  // Opens the file at the path read-only and reads it on demand.
  static Result<CompoundFile> open_path(const Path& path);

  // The entry at a path ("/" is the root; a path without a leading '/' is taken from the
  // root), nothing when there is none, or an error for a damaged directory.
  Result<std::optional<CompoundEntry>> find(std::string_view path) const;
  // Whether a stream exists at the path; a damaged directory answers false.
  bool is_stream(std::string_view path) const;
  // Whether any entry exists at the path; a damaged directory answers false.
  bool exists(std::string_view path) const;

  // The first min(length, max_bytes) bytes of a stream; InvalidInput when its sector chain
  // ends before them or leaves the container.
  Result<std::vector<std::uint8_t>> read_stream(const CompoundEntry& stream, std::uint64_t max_bytes) const;
  // The same bytes, except that a sector chain which ends early (an end or free mark, or a
  // sector past the container's end, as in a cut-off file) gives the bytes read up to there,
  // so the caller can tell a short stream from a damaged one. A chain that comes back to a
  // sector it already used is still an InvalidInput error ("compound file sector chain loops").
  Result<std::vector<std::uint8_t>> read_stream_prefix(const CompoundEntry& stream, std::uint64_t max_bytes) const;

  // A walk over all entries below the entry at the start path (the start included).
  Result<CompoundWalk> walk(std::string_view start_path) const;

  std::uint64_t container_size() const { return size_; }

 private:
  friend class CompoundWalk;
  struct RawEntry {
    std::string name;
    std::uint8_t type = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t child = 0;
    std::uint32_t start = 0;
    std::uint64_t length = 0;
  };

  CompoundFile() = default;
  Status load();
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  Result<RawEntry> entry(std::uint32_t id) const;
  // The children of a storage in directory order (in-order over their sibling tree).
  Result<std::vector<std::uint32_t>> children(std::uint32_t storage, std::vector<bool>* visited) const;
  Result<std::vector<std::uint32_t>> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                           std::uint64_t limit) const;
  Status load_mini_tables() const;
  Result<std::vector<std::uint8_t>> read_chain_bytes(const CompoundEntry& stream, std::uint64_t max_bytes,
                                                     bool allow_short) const;
  CompoundEntry make_entry(std::uint32_t id, const RawEntry& raw, std::string path) const;

  std::span<const std::uint8_t> memory_;
  std::shared_ptr<int> fd_;  // the open file for open_path
  std::uint64_t size_ = 0;
  std::uint32_t sector_size_ = 512;
  std::uint32_t major_version_ = 3;
  std::uint64_t sector_count_ = 0;  // sectors that begin inside the container
  std::uint32_t first_mini_fat_ = 0;
  std::uint32_t mini_fat_sectors_ = 0;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> directory_;  // the directory's sectors in order
  // Loaded on the first read from the mini stream.
  mutable bool mini_loaded_ = false;
  mutable std::vector<std::uint32_t> mini_fat_;
  mutable std::vector<std::uint32_t> mini_stream_;  // the root stream's sectors
  mutable std::uint64_t mini_stream_length_ = 0;
};

}  // namespace lq
