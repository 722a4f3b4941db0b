/*
 * Reads compound files, from caller memory or from a file descriptor, as a tree of storages and
 * streams. Both open functions end in load(), which fixes the sector geometry, builds the
 * allocation table fat_ and lists the directory's sectors; entry() and all later lookups rest on
 * these. Paths are resolved by find() and listed by CompoundWalk, both through children(), and a
 * resulting entry is handed to a stream read. Streams under 4096 bytes come out of the mini
 * stream, whose tables are loaded on first need and then kept. Every byte passes through
 * read_at(), which enforces the container's bounds.
 */
#include "compound_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "core/fd_read.hpp"
#include "core/read_input.hpp"

namespace lq {
namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
// Caps sector_count_ in load(), so that the marker values above it can never pass as sector
// numbers.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// These slots fill the header from 0x4C to its end: 76 + 109 x 4 = 512.
constexpr std::uint32_t kHeaderFatSlots = 109;
constexpr std::uint32_t kEntryBytes = 128;
constexpr std::uint32_t kMiniSectorBytes = 64;
// Streams shorter than this lie in 64-byte mini sectors. load() rejects a header that states
// another cutoff, so the constant can be used throughout.
constexpr std::uint64_t kMiniStreamCutoff = 4096;

constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

ConvertError damaged(std::string what) { return ConvertError::invalid("compound file " + std::move(what)); }

// UTF-16LE code units to UTF-8, unpaired surrogates replaced by U+FFFD.
std::string utf16le_to_utf8(std::span<const std::uint8_t> p, std::size_t units) {
  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = load_u16le(p, 2 * i);
    // The test of i + 1 keeps a high surrogate in the last unit from reading past the name; it
    // then falls through to the replacement below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = load_u16le(p, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    append_utf8(out, u);
  }
  return out;
}

}  // namespace

// The bytes are viewed, not copied, so the caller must keep them alive as long as the CompoundFile
// and its walks are used. fd_ stays empty, which is how read_at() knows to read from memory.
Result<CompoundFile> CompoundFile::open_bytes(std::span<const std::uint8_t> bytes) {
  CompoundFile file;
  file.memory_ = bytes;
  file.size_ = bytes.size();
  LQ_TRY(file.load());
  return file;
}

Result<CompoundFile> CompoundFile::open_path(const Path& path) {
  LQ_ASSIGN_OR_RETURN(const int fd, open_input_fd(path));
  // The descriptor gets its owner before anything else can fail, so the early returns below close
  // it. Copies of the CompoundFile share it, and the last one to go closes it.
  auto holder = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ConvertError::from_errno(errno);
  // The bounds checks all rest on a size taken once here, so an input without a fixed size, such
  // as a pipe, is refused.
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return damaged("is not a regular file");
  CompoundFile file;
  file.fd_ = std::move(holder);
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  LQ_TRY(file.load());
  return file;
}

bool CompoundFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  const std::size_t count = out.size();
  // Comparing count with the room left avoids offset + count, which could wrap around. With size
  // 1000, offset 900 and count 200, 200 > 100 fails.
  if (offset > size_ || count > size_ - offset) return false;
  if (count == 0) return true;
  if (!fd_) {
    std::memcpy(out.data(), memory_.data() + offset, count);
    return true;
  }
  const Result<std::size_t> got = pread_full(*fd_, offset, out);
  // A short read counts as a failure, which also covers a file that has shrunk since it was
  // opened.
  return got.ok() && *got == count;
}

// The order matters: the header gives the sector size, the size gives the sector count, the table
// built from both is needed to follow the directory chain, and entry() needs that chain to read
// the root.
Status CompoundFile::load() {
  std::uint8_t header_bytes[512];
  if (!read_at(0, header_bytes)) return damaged("is shorter than its header");
  const std::span<const std::uint8_t> header(header_bytes);
  if (std::memcmp(header.data(), kSignature, sizeof kSignature) != 0) return damaged("signature is missing");
  if (load_u16le(header, 0x1C) != 0xFFFE) return damaged("byte order mark is invalid");
  major_version_ = load_u16le(header, 0x1A);
  const std::uint16_t sector_shift = load_u16le(header, 0x1E);
  if (major_version_ == 3 && sector_shift == 9) {
    sector_size_ = 512;
  } else if (major_version_ == 4 && sector_shift == 12) {
    sector_size_ = 4096;
  } else {
    return damaged("version or sector size is unsupported");
  }
  // The shift 6 means 64 bytes, the value fixed in kMiniSectorBytes.
  if (load_u16le(header, 0x20) != 6) return damaged("mini sector size is unsupported");
  if (load_u32le(header, 0x38) != kMiniStreamCutoff) return damaged("mini stream cutoff is unsupported");
  const std::uint32_t fat_sectors = load_u32le(header, 0x2C);
  const std::uint32_t first_directory = load_u32le(header, 0x30);
  first_mini_fat_ = load_u32le(header, 0x3C);
  mini_fat_sectors_ = load_u32le(header, 0x40);
  std::uint32_t difat_sector = load_u32le(header, 0x44);
  const std::uint32_t difat_sectors = load_u32le(header, 0x48);

  // Sector n starts at (n + 1) * sector size; only sectors that start inside the container
  // exist. The table is kept for those and no further.
  sector_count_ = size_ <= sector_size_ ? 0 : (size_ - sector_size_ + sector_size_ - 1) / sector_size_;
  // A partial last sector has been counted: 1300 bytes in 512-byte sectors give (1300 - 512 + 511)
  // / 512 = 2, the second holding 276 bytes.
  if (sector_count_ > kMaxRegularSector) sector_count_ = kMaxRegularSector;
  const std::uint32_t per_sector = sector_size_ / 4;
  const std::uint64_t needed = (sector_count_ + per_sector - 1) / per_sector;
  // The declared table size is cut to what the existing sectors need, so a huge header value
  // cannot cause a huge allocation. With 1000 sectors and 128 numbers per sector, 8 table sectors
  // suffice.
  const std::uint64_t wanted = std::min<std::uint64_t>(fat_sectors, needed);

  std::vector<std::uint32_t> fat_sector_ids;
  fat_sector_ids.reserve(static_cast<std::size_t>(wanted));
  for (std::uint32_t i = 0; i < kHeaderFatSlots && fat_sector_ids.size() < wanted; ++i) {
    fat_sector_ids.push_back(load_u32le(header, 0x4C + 4 * i));
  }
  std::vector<std::uint8_t> sector(sector_size_);
  std::uint64_t difat_read = 0;
  while (fat_sector_ids.size() < wanted) {
    // Stopping at sector_count_ reads as well as at the declared number makes a looping index
    // chain end even when the header declares billions.
    if (difat_sector >= sector_count_ || difat_read >= difat_sectors || difat_read >= sector_count_) {
      return damaged("allocation table index is incomplete");
    }
    if (!read_at((static_cast<std::uint64_t>(difat_sector) + 1) * sector_size_, sector)) {
      return damaged("allocation table index lies outside the file");
    }
    ++difat_read;
    // The last number of an index sector is the link to the next one, so a 512-byte sector yields
    // 127 table sectors, not 128.
    for (std::uint32_t i = 0; i + 1 < per_sector && fat_sector_ids.size() < wanted; ++i) {
      fat_sector_ids.push_back(load_u32le(sector, 4 * i));
    }
    difat_sector = load_u32le(sector, 4 * (per_sector - 1));
  }
  fat_.assign(static_cast<std::size_t>(wanted) * per_sector, kFreeSector);
  for (std::size_t k = 0; k < fat_sector_ids.size(); ++k) {
    const std::uint32_t id = fat_sector_ids[k];
    if (id >= sector_count_) return damaged("allocation table sector lies outside the file");
    const std::uint64_t offset = (static_cast<std::uint64_t>(id) + 1) * sector_size_;
    // An id below sector_count_ starts inside the file, so the subtraction cannot wrap; it is less
    // than a sector for a cut-off last one.
    const std::uint64_t available = std::min<std::uint64_t>(sector_size_, size_ - offset);
    // Bytes missing from a cut-off sector stay 0xFF and read as kFreeSector, instead of keeping
    // numbers of the sector read before.
    std::fill(sector.begin(), sector.end(), 0xFF);
    if (!read_at(offset, std::span<std::uint8_t>(sector).first(static_cast<std::size_t>(available)))) {
      return damaged("allocation table sector cannot be read");
    }
    for (std::uint32_t i = 0; i < per_sector; ++i) fat_[k * per_sector + i] = load_u32le(sector, 4 * i);
  }
  // Drops the numbers beyond the last existing sector. From here on, an index below fat_.size() is
  // a sector that starts inside the file, which read_chain_bytes() relies on.
  if (fat_.size() > sector_count_) fat_.resize(static_cast<std::size_t>(sector_count_));

  LQ_ASSIGN_OR_RETURN(directory_, chain(first_directory, fat_, sector_count_));
  if (directory_.empty()) return damaged("directory is empty");
  LQ_ASSIGN_OR_RETURN(const RawEntry root, entry(0));
  if (root.type != kTypeRoot) return damaged("directory does not begin with the root entry");
  return ok_status();
}

// Collects the sector numbers from start to the end marker, in order. A start that is itself the
// end marker gives an empty list, not an error.
Result<std::vector<std::uint32_t>> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                                       std::uint64_t limit) const {
  std::vector<std::uint32_t> sectors;
  std::uint32_t at = start;
  while (at != kEndOfChain) {
    // Also stops at the free marker and other special values, since they are larger than any table
    // index.
    if (at >= table.size() || at >= limit) return damaged("sector chain leaves the file");
    // A chain with more links than the table has slots must have repeated one, so this bounds the
    // loop without a visited list.
    if (sectors.size() >= table.size()) return damaged("sector chain loops");
    sectors.push_back(at);
    at = table[at];
  }
  return sectors;
}

Result<CompoundFile::RawEntry> CompoundFile::entry(std::uint32_t id) const {
  const std::uint32_t per_sector = sector_size_ / kEntryBytes;
  if (id / per_sector >= directory_.size()) return damaged("directory entry number is out of range");
  // Entry numbers run on across the directory's sectors, which may be scattered. With 512-byte
  // sectors there are 4 entries each, so entry 6 lies in directory_[1], 2 x 128 = 256 bytes in.
  const std::uint64_t offset = (static_cast<std::uint64_t>(directory_[id / per_sector]) + 1) * sector_size_ +
                               static_cast<std::uint64_t>(id % per_sector) * kEntryBytes;
  std::uint8_t entry_bytes[kEntryBytes];
  if (!read_at(offset, entry_bytes)) return damaged("directory entry lies outside the file");
  const std::span<const std::uint8_t> bytes(entry_bytes);
  RawEntry raw;
  const std::uint16_t name_bytes = load_u16le(bytes, 0x40);
  // The name field is the 64 bytes before 0x40, so a larger count would run into the fields after
  // it.
  if (name_bytes > 64 || name_bytes % 2 != 0) return damaged("directory entry name is invalid");
  std::size_t units = name_bytes / 2;
  if (units > 0) --units;  // the terminating null
  raw.name = utf16le_to_utf8(bytes, units);
  raw.type = bytes[0x42];
  raw.left = load_u32le(bytes, 0x44);
  raw.right = load_u32le(bytes, 0x48);
  raw.child = load_u32le(bytes, 0x4C);
  raw.start = load_u32le(bytes, 0x74);
  raw.length = load_u64le(bytes, 0x78);
  // Version 3 files may leave garbage in the high half of the length.
  if (major_version_ == 3) raw.length &= 0xFFFFFFFFu;
  return raw;
}

// The entries of a storage form a binary tree of siblings, read here in order: left subtree, node,
// right subtree. The explicit stack keeps a deep, one-sided tree from using up the call stack.
// With visited given, an entry met twice fails even across separate calls; without it, the step
// count alone ends a loop.
Result<std::vector<std::uint32_t>> CompoundFile::children(std::uint32_t storage, std::vector<bool>* visited) const {
  std::vector<std::uint32_t> out;
  LQ_ASSIGN_OR_RETURN(const RawEntry parent, entry(storage));
  const std::uint64_t entry_count = static_cast<std::uint64_t>(directory_.size()) * (sector_size_ / kEntryBytes);
  std::vector<std::pair<std::uint32_t, RawEntry>> stack;
  std::uint32_t node = parent.child;
  std::uint64_t steps = 0;
  while (node != kNoStream || !stack.empty()) {
    while (node != kNoStream) {
      // A tree cannot have more nodes than the directory has entries.
      if (++steps > entry_count) return damaged("directory tree loops");
      if (visited != nullptr) {
        if (node >= visited->size() || (*visited)[node]) return damaged("directory tree loops");
        (*visited)[node] = true;
      }
      LQ_ASSIGN_OR_RETURN(RawEntry raw, entry(node));
      // This also refuses a second root entry below the first.
      if (raw.type != kTypeStorage && raw.type != kTypeStream) return damaged("directory tree holds an unused entry");
      const std::uint32_t left = raw.left;
      stack.emplace_back(node, std::move(raw));
      node = left;
    }
    const auto [id, raw] = std::move(stack.back());
    stack.pop_back();
    out.push_back(id);
    node = raw.right;
  }
  return out;
}

CompoundEntry CompoundFile::make_entry(std::uint32_t id, const RawEntry& raw, std::string path) const {
  CompoundEntry e;
  e.name = raw.name;
  e.path = std::move(path);
  // Anything neither root nor storage becomes a stream; children() has already refused other
  // types.
  e.kind = raw.type == kTypeRoot      ? CompoundEntryKind::Root
           : raw.type == kTypeStorage ? CompoundEntryKind::Storage
                                      : CompoundEntryKind::Stream;
  e.length = raw.length;
  e.id = id;
  e.start_sector = raw.start;
  return e;
}

// Descends from the root one path part at a time. Empty parts are skipped, so "", "/" and "//" all
// name the root, and "a//b" equals "a/b". A missing part gives an empty optional, while a damaged
// directory gives an error.
Result<std::optional<CompoundEntry>> CompoundFile::find(std::string_view path) const {
  std::uint32_t at = 0;
  std::string full;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::string_view part =
        path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    // One past the end stops the loop after the last part, as pos == path.size() would still enter
    // it.
    pos = slash == std::string_view::npos ? path.size() + 1 : slash + 1;
    if (part.empty()) continue;
    LQ_ASSIGN_OR_RETURN(const RawEntry current, entry(at));
    if (current.type == kTypeStream) return std::optional<CompoundEntry>();
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint32_t> kids, children(at, nullptr));
    bool found = false;
    for (const std::uint32_t kid : kids) {
      LQ_ASSIGN_OR_RETURN(const RawEntry raw, entry(kid));
      // The first match in tree order wins, ignoring the case of ASCII letters. The path returned
      // carries the stored spelling, not the caller's.
      if (equals_ascii_ci(raw.name, part)) {
        at = kid;
        full += '/';
        full += raw.name;
        found = true;
        break;
      }
    }
    if (!found) return std::optional<CompoundEntry>();
  }
  LQ_ASSIGN_OR_RETURN(const RawEntry raw, entry(at));
  return std::optional<CompoundEntry>(make_entry(at, raw, full.empty() ? std::string("/") : full));
}

// A damaged directory answers false here and in exists(); callers that must tell damage from
// absence need find().
bool CompoundFile::is_stream(std::string_view path) const {
  const Result<std::optional<CompoundEntry>> found = find(path);
  return found.ok() && found->has_value() && (*found)->kind == CompoundEntryKind::Stream;
}

bool CompoundFile::exists(std::string_view path) const {
  const Result<std::optional<CompoundEntry>> found = find(path);
  return found.ok() && found->has_value();
}

// Fills cached members although the method is const. The root entry's start and length describe
// the mini stream, which is itself an ordinary chain in fat_. mini_loaded_ is set last, so a
// failed load is tried again by the next small read.
Status CompoundFile::load_mini_tables() const {
  if (mini_loaded_) return ok_status();
  LQ_ASSIGN_OR_RETURN(const RawEntry root, entry(0));
  LQ_ASSIGN_OR_RETURN(mini_stream_, chain(root.start, fat_, sector_count_));
  mini_stream_length_ = root.length;
  std::vector<std::uint32_t> table_sectors;
  // Without mini table sectors mini_fat_ stays empty, and a small stream read that wants any bytes
  // then stops at its first sector.
  if (mini_fat_sectors_ > 0) {
    LQ_ASSIGN_OR_RETURN(table_sectors, chain(first_mini_fat_, fat_, sector_count_));
  }
  const std::uint32_t per_sector = sector_size_ / 4;
  std::vector<std::uint8_t> sector(sector_size_);
  mini_fat_.clear();
  mini_fat_.reserve(table_sectors.size() * per_sector);
  for (const std::uint32_t id : table_sectors) {
    if (!read_at((static_cast<std::uint64_t>(id) + 1) * sector_size_, sector)) {
      return damaged("mini allocation table lies outside the file");
    }
    for (std::uint32_t i = 0; i < per_sector; ++i) mini_fat_.push_back(load_u32le(sector, 4 * i));
  }
  mini_loaded_ = true;
  return ok_status();
}

// A stream longer than max_bytes is cut to that length without an error, so a caller that needs
// all of it must compare stream.length itself. A chain that ends too early fails.
Result<std::vector<std::uint8_t>> CompoundFile::read_stream(const CompoundEntry& stream,
                                                            std::uint64_t max_bytes) const {
  return read_chain_bytes(stream, max_bytes, false);
}

// Here a chain that breaks off gives the bytes before the break. Loops and unreadable mini tables
// still fail.
Result<std::vector<std::uint8_t>> CompoundFile::read_stream_prefix(const CompoundEntry& stream,
                                                                   std::uint64_t max_bytes) const {
  return read_chain_bytes(stream, max_bytes, true);
}

Result<std::vector<std::uint8_t>> CompoundFile::read_chain_bytes(const CompoundEntry& stream, std::uint64_t max_bytes,
                                                                 bool allow_short) const {
  std::uint64_t wanted = std::min(stream.length, max_bytes);
  // Tested before the buffer is allocated, so a false length cannot ask for more memory than the
  // container's size.
  if (wanted > size_) {
    if (!allow_short) return damaged("stream is longer than the file");
    wanted = size_;  // no stream holds more bytes than its container
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(wanted));
  if (wanted == 0) return out;
  std::uint64_t done = 0;
  // Where the chain stops early: an error, or the bytes read so far for a prefix read.
  const auto cut_short = [&](std::string what) -> Result<std::vector<std::uint8_t>> {
    if (!allow_short) return damaged(std::move(what));
    out.resize(static_cast<std::size_t>(done));
    return std::move(out);
  };
  const auto into = [&](std::uint64_t count) {
    return std::span<std::uint8_t>(out).subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(count));
  };
  // A chain may not use a sector twice: a loop would repeat bytes until the length is met.
  std::vector<bool> used;
  // The choice goes by the declared length, not by wanted: the first 100 bytes of a 10000-byte
  // stream still lie in ordinary sectors.
  if (stream.kind == CompoundEntryKind::Stream && stream.length < kMiniStreamCutoff) {
    LQ_TRY(load_mini_tables());
    const std::uint64_t mini_capacity = static_cast<std::uint64_t>(mini_stream_.size()) * sector_size_;
    used.assign(mini_fat_.size(), false);
    std::uint32_t at = stream.start_sector;
    while (done < wanted) {
      if (at >= mini_fat_.size()) return cut_short("mini stream chain is damaged");
      if (used[at]) return damaged("sector chain loops");
      used[at] = true;
      const std::uint64_t offset = static_cast<std::uint64_t>(at) * kMiniSectorBytes;
      const std::uint64_t count = std::min<std::uint64_t>(kMiniSectorBytes, wanted - done);
      // The first bound keeps the index into mini_stream_ valid, the second keeps to the length
      // the root declares.
      if (offset + count > mini_capacity || offset + count > mini_stream_length_) {
        return cut_short("mini stream chain leaves the mini stream");
      }
      // Mini sector 20 with 512-byte sectors: offset 1280 is 256 bytes into mini_stream_[2]. 64
      // divides both sector sizes, so a mini sector never straddles two sectors.
      const std::uint64_t file_offset =
          (static_cast<std::uint64_t>(mini_stream_[offset / sector_size_]) + 1) * sector_size_ + offset % sector_size_;
      if (!read_at(file_offset, into(count))) return cut_short("mini stream lies outside the file");
      done += count;
      at = mini_fat_[at];
    }
    return out;
  }
  used.assign(fat_.size(), false);
  std::uint32_t at = stream.start_sector;
  while (done < wanted) {
    if (at >= fat_.size()) return cut_short("stream ended before its declared length");
    if (used[at]) return damaged("sector chain loops");
    used[at] = true;
    // The last piece asks for just the bytes still wanted, so a stream may end in a sector that
    // the file cuts off behind it.
    const std::uint64_t count = std::min<std::uint64_t>(sector_size_, wanted - done);
    if (!read_at((static_cast<std::uint64_t>(at) + 1) * sector_size_, into(count))) {
      return cut_short("stream lies outside the file");
    }
    done += count;
    at = fat_[at];
  }
  return out;
}

// The walk keeps a pointer to this object, which must stay in place and alive until the walk is
// done.
Result<CompoundWalk> CompoundFile::walk(std::string_view start_path) const {
  LQ_ASSIGN_OR_RETURN(const std::optional<CompoundEntry> start, find(start_path));
  if (!start) return damaged("walk starts at a missing entry");
  return CompoundWalk(*this, start->id, start->path);
}

CompoundWalk::CompoundWalk(const CompoundFile& file, std::uint32_t start, std::string start_path)
    : file_(&file), start_path_(std::move(start_path)) {
  const std::uint64_t entry_count =
      static_cast<std::uint64_t>(file.directory_.size()) * (file.sector_size_ / kEntryBytes);
  visited_.assign(static_cast<std::size_t>(entry_count), false);
  // Marking the start makes a tree that leads back to it fail as a loop.
  if (start < visited_.size()) visited_[start] = true;
  stack_.push_back({start, 0});
}

// Delivers entries depth first, a storage before its contents. The children are listed before the
// storage is returned, so a storage with a damaged tree gives the error instead of its entry.
Result<std::optional<CompoundEntry>> CompoundWalk::next() {
  if (stack_.empty()) return std::optional<CompoundEntry>();
  const Pending item = stack_.back();
  stack_.pop_back();
  LQ_ASSIGN_OR_RETURN(const CompoundFile::RawEntry raw, file_->entry(item.id));
  if (item.depth == 0) {
    // The root's path is kept empty so that its children become "/name" and not "//name"; it is
    // turned back into "/" for the entry.
    path_ = start_path_ == "/" ? std::string() : start_path_;
  } else {
    // prefix_ holds the path length at each depth, so cutting to the parent's length drops the
    // previous branch. After "/A/B/C", the entry D at depth 2 cuts to prefix_[1] = 2, "/A", and
    // becomes "/A/D".
    path_.resize(prefix_[item.depth - 1]);
    path_ += '/';
    path_ += raw.name;
  }
  if (prefix_.size() <= item.depth) prefix_.resize(item.depth + 1);
  prefix_[item.depth] = path_.size();
  CompoundEntry entry = file_->make_entry(item.id, raw, path_.empty() ? std::string("/") : path_);
  if (raw.type == kTypeRoot || raw.type == kTypeStorage) {
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint32_t> kids, file_->children(item.id, &visited_));
    // Pushed in reverse, so the first child is popped first and the order of children() is kept.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack_.push_back({*it, item.depth + 1});
  }
  return std::optional<CompoundEntry>(std::move(entry));
}

}  // namespace lq
