/*
 * Locates and parses the central directory of a ZIP archive. read_zip_end_record searches the tail
 * of the source for the end record and switches to the ZIP64 record when a field is saturated;
 * directory_end then checks the extent it describes. From there read_directory_record walks the
 * records in order through a DirectoryWindow, each call returning the offset of the next record.
 * read_zip_directory needs every record to parse and builds the name index, while
 * read_zip_entry_names keeps the names it got before a bad record.
 */
#include "zip/zip_directory.hpp"

#include <string.h>  // memrchr

#include <algorithm>

#include "base/text_utf8.hpp"
#include "zip/internal.hpp"

namespace lq {

using namespace zip_internal;

namespace {

// Directory records are read through a window of this size (a record can be larger: a
// 46-byte header with up to three 64 KiB fields).
constexpr std::size_t kDirectoryWindowBytes = 65536;

ConvertError zip_error(std::string text) { return ConvertError::zip(std::move(text)); }

// A read of the archive's structure: system errors become the Zip variant, since the
// failure is the ZIP reader's.
Status read_structure(const ZipSource& source, std::uint64_t offset, std::span<std::uint8_t> dst) {
  auto status = source.read_exact(offset, dst);
  if (!status.ok()) return zip_error(std::move(status).error().message);
  return ok_status();
}

// Follows the locator in front of the end record to the ZIP64 end record. The caller must have
// checked that the locator fits before end_record_offset, since the subtraction below would
// otherwise wrap.
Result<ZipEndRecord> read_zip64_end_record(const ZipSource& source, std::uint64_t end_record_offset) {
  std::uint8_t locator[kZip64LocatorSize];
  LQ_TRY(read_structure(source, end_record_offset - kZip64LocatorSize, locator));
  ByteCursor lc(locator);
  lc.u32();  // signature, checked by the caller
  const std::uint32_t record_disk = lc.u32();
  const std::uint64_t record_offset = lc.u64();
  const std::uint32_t disk_count = lc.u32();
  if (record_disk != 0 || disk_count > 1) return zip_error("multi-volume ZIP archives are not supported");

  // The record must end no later than the locator begins. The offset is a 64-bit value from the
  // file, so the sum is checked for overflow before it is compared.
  const auto record_end = checked_add(record_offset, kZip64EndRecordSize);
  if (!record_end || *record_end > end_record_offset - kZip64LocatorSize) {
    return zip_error("ZIP64 end of central directory record lies outside the archive");
  }
  std::uint8_t record[kZip64EndRecordSize];
  LQ_TRY(read_structure(source, record_offset, record));
  ByteCursor c(record);
  if (c.u32() != kZip64EndRecordSignature) return zip_error("invalid ZIP64 end of central directory record");
  c.skip(8 + 2 + 2);  // record size, versions
  const std::uint32_t disk = c.u32();
  const std::uint32_t directory_disk = c.u32();
  const std::uint64_t entries_on_disk = c.u64();
  ZipEndRecord end;
  end.entry_count = c.u64();
  end.directory_size = c.u64();
  end.directory_offset = c.u64();
  // The directory has to end before this record, not merely before the classic end record that
  // follows it.
  end.directory_limit = record_offset;
  if (disk != 0 || directory_disk != 0 || entries_on_disk != end.entry_count) {
    return zip_error("multi-volume ZIP archives are not supported");
  }
  return end;
}

// Reads [offset, offset + n) of the directory extent through a moving window.
class DirectoryWindow {
 public:
  // The window starts empty, so the first non-empty request always loads it.
  DirectoryWindow(const ZipSource& source, std::uint64_t begin, std::uint64_t end)
      : source_(source), end_(end), window_start_(begin) {}

  // The bytes, valid until the next call; fails when they run past the directory.
  Result<std::span<const std::uint8_t>> get(std::uint64_t offset, std::size_t n) {
    const auto last = checked_add(offset, n);
    if (!last || *last > end_) return zip_error("central directory is truncated");
    if (offset < window_start_ || *last > window_start_ + window_.size()) {
      // A refill starts at the requested offset and takes up to 64 KiB, clipped to the extent:
      // with 300 bytes left it reads 300. A larger request enlarges the window, so 70000 bytes of
      // name, extra and comment are read in one piece. As n was checked against end_ above,
      // neither case reads past the directory.
      const std::uint64_t len = std::max<std::uint64_t>(n, std::min<std::uint64_t>(kDirectoryWindowBytes, end_ - offset));
      window_.resize(static_cast<std::size_t>(len));
      window_start_ = offset;
      LQ_TRY(read_structure(source_, offset, window_));
    }
    return std::span<const std::uint8_t>(window_).subspan(static_cast<std::size_t>(offset - window_start_), n);
  }

 private:
  const ZipSource& source_;
  std::uint64_t end_;
  std::uint64_t window_start_;
  std::vector<std::uint8_t> window_;
};

// Applies the ZIP64 extended-information extra field: the 64-bit values of the saturated
// 32-bit fields, in the fixed order uncompressed size, compressed size, header offset.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& e, bool need_usize, bool need_csize,
                       bool need_offset) {
  // The extra area is a chain of blocks, each with a 16-bit id, a 16-bit length and a body. Other
  // ids are skipped, and the first ZIP64 block decides the result.
  ByteCursor c(extra);
  while (c.ok() && c.remaining() >= 4) {
    const std::uint16_t id = c.u16();
    const std::uint16_t len = c.u16();
    auto body = c.bytes(len);
    if (!c.ok()) return false;
    if (id != kZip64ExtraId) continue;
    ByteCursor f(body);
    // Only saturated fields are present in the body, so the need flags also fix the positions: if
    // just the header offset is saturated, it is the first 8 bytes. Reading a field that is not
    // needed would shift those after it.
    if (need_usize) e.uncompressed_size = f.u64();
    if (need_csize) e.compressed_size = f.u64();
    if (need_offset) e.local_header_offset = f.u64();
    return f.ok();
  }
  return false;
}

// Parses the directory record at `offset` into `e`; returns the offset of the next record.
Result<std::uint64_t> read_directory_record(DirectoryWindow& window, std::uint64_t offset, std::uint64_t number,
                                            ZipEntry& e) {
  // The number in the message is the record's zero-based position in the directory.
  const auto bad = [&](const char* what) {
    return zip_error("invalid central directory entry " + std::to_string(number) + ": " + what);
  };
  LQ_ASSIGN_OR_RETURN(auto header, window.get(offset, kCentralHeaderSize));
  ByteCursor c(header);
  if (c.u32() != kCentralHeaderSignature) return bad("bad signature");
  c.skip(4);  // versions
  e.flags = c.u16();
  e.method = c.u16();
  c.skip(4);  // modification time and date
  e.crc32 = c.u32();
  const std::uint32_t csize = c.u32();
  const std::uint32_t usize = c.u32();
  const std::uint16_t name_len = c.u16();
  const std::uint16_t extra_len = c.u16();
  const std::uint16_t comment_len = c.u16();
  const std::uint16_t disk = c.u16();
  c.skip(2);  // internal attributes
  e.external_attributes = c.u32();
  const std::uint32_t local_offset = c.u32();
  // These are provisional values; apply_zip64_extra overwrites the ones equal to 0xFFFFFFFF.
  e.compressed_size = csize;
  e.uncompressed_size = usize;
  e.local_header_offset = local_offset;

  // Three 16-bit lengths add up to at most 196605. The header fields have all been copied by now,
  // which matters because the next get may reload the window and invalidate the header span.
  const std::size_t var_len = std::size_t{name_len} + extra_len + comment_len;
  LQ_ASSIGN_OR_RETURN(auto var, window.get(offset + kCentralHeaderSize, var_len));
  e.name = bytes_to_string(var.subspan(0, name_len));
  const bool need_usize = usize == 0xFFFFFFFFu;
  const bool need_csize = csize == 0xFFFFFFFFu;
  const bool need_offset = local_offset == 0xFFFFFFFFu;
  if ((need_usize || need_csize || need_offset) &&
      !apply_zip64_extra(var.subspan(name_len, extra_len), e, need_usize, need_csize, need_offset)) {
    return bad("missing or short ZIP64 extra field");
  }
  // 0xFFFF is the ZIP64 placeholder for the disk number, so it is let through along with 0.
  if (disk != 0 && disk != 0xFFFF) return zip_error("multi-volume ZIP archives are not supported");
  // Records are adjacent: one at 1000 with a 17-byte name and no extra field or comment puts the
  // next at 1000 + 46 + 17 = 1063.
  return offset + kCentralHeaderSize + var_len;
}

// Checks the directory extent of an end record; returns the offset where it ends.
Result<std::uint64_t> directory_end(const ZipEndRecord& end) {
  // Both values come from the file, so the sum is checked for overflow. A gap between the
  // directory's end and the limit is accepted.
  const auto dir_end = checked_add(end.directory_offset, end.directory_size);
  if (!dir_end || *dir_end > end.directory_limit) return zip_error("central directory lies outside the archive");
  return *dir_end;
}

}  // namespace

// Entry names are raw bytes from the archive, so they are converted to valid UTF-8 before they go
// into a message.
std::string zip_internal::name_for_message(std::string_view name) { return utf8_lossy(name); }

std::string zip_entry_count_message(std::uint64_t count, std::uint64_t max) {
  return "ZIP package contains " + std::to_string(count) + " entries; maximum is " + std::to_string(max);
}

Result<ZipEndRecord> read_zip_end_record(const ZipSource& source) {
  const std::uint64_t size = source.size();
  if (size < kEndRecordSize) return zip_error("not a ZIP archive: end of central directory record not found");
  // The end record is followed by a comment of variable length, so the tail covers the record plus
  // the longest comment, or the whole source when that is smaller.
  const std::size_t tail_len = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxCommentSize));
  std::vector<std::uint8_t> tail(tail_len);
  LQ_TRY(read_structure(source, size - tail_len, tail));

  // The last signature whose comment fits in the tail, searched from the end by the
  // signature's first byte ('P'), which most bytes of any file are not.
  std::optional<std::size_t> found;
  // This is the number of leading bytes still to search. The start value leaves room for a
  // complete record after the last candidate, which keeps the signature load and the reads at pos
  // + 20 and pos + 21 inside the tail. A tail of exactly one record gives 1, so only position 0 is
  // tried.
  std::size_t before = tail_len - kEndRecordSize + 1;
  while (before > 0) {
    const auto* at = static_cast<const std::uint8_t*>(memrchr(tail.data(), 0x50, before));
    if (at == nullptr) break;
    const auto pos = static_cast<std::size_t>(at - tail.data());
    // Excluding the byte just tested makes the range shrink on each pass, so the loop ends.
    before = pos;
    if (load_u32le(tail, pos) != kEndRecordSignature) continue;
    const std::size_t comment_len = std::size_t{tail[pos + 20]} | std::size_t{tail[pos + 21]} << 8;
    // With a 22-byte record at position 60 of a 100-byte tail, a comment of 18 bytes fits exactly,
    // while 19 rejects the candidate and the search goes on. Bytes after the comment are
    // tolerated.
    if (pos + kEndRecordSize + comment_len <= tail_len) {
      found = pos;
      break;
    }
  }
  if (!found) return zip_error("not a ZIP archive: end of central directory record not found");

  ByteCursor c(std::span<const std::uint8_t>(tail).subspan(*found, kEndRecordSize));
  c.u32();
  const std::uint16_t disk = c.u16();
  const std::uint16_t directory_disk = c.u16();
  const std::uint16_t entries_on_disk = c.u16();
  const std::uint16_t entries = c.u16();
  const std::uint32_t directory_size = c.u32();
  const std::uint32_t directory_offset = c.u32();
  const std::uint64_t record_offset = size - tail_len + *found;

  // A field with all bits set may mean that the real value is in the ZIP64 record, or may be
  // genuine, such as exactly 65535 entries. The locator's signature decides; without it the
  // classic values are used as they stand.
  const bool saturated = disk == 0xFFFF || directory_disk == 0xFFFF || entries_on_disk == 0xFFFF ||
                         entries == 0xFFFF || directory_size == 0xFFFFFFFFu || directory_offset == 0xFFFFFFFFu;
  if (saturated && record_offset >= kZip64LocatorSize) {
    // The locator sits directly before the end record, possibly before the tail read above.
    std::uint8_t sig[4];
    LQ_TRY(read_structure(source, record_offset - kZip64LocatorSize, sig));
    if (load_u32le(sig, 0) == kZip64LocatorSignature) return read_zip64_end_record(source, record_offset);
  }
  if (disk != 0 || directory_disk != 0 || entries_on_disk != entries) {
    return zip_error("multi-volume ZIP archives are not supported");
  }
  ZipEndRecord end;
  end.entry_count = entries;
  end.directory_size = directory_size;
  end.directory_offset = directory_offset;
  end.directory_limit = record_offset;
  return end;
}

std::optional<std::size_t> ZipDirectory::find(std::string_view name) const {
  const auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  // The result is a position in the entry list, usable with entry().
  return it->second;
}

Result<std::shared_ptr<const ZipDirectory>> read_zip_directory(const ZipSource& source, std::uint64_t max_entries) {
  LQ_ASSIGN_OR_RETURN(const ZipEndRecord end, read_zip_end_record(source));
  // The claimed count is checked before anything is allocated for it.
  if (end.entry_count > max_entries) {
    return ConvertError::limit(zip_entry_count_message(end.entry_count, max_entries));
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t dir_end, directory_end(end));
  // Every record takes at least a fixed header, so the extent bounds the count that the
  // end record may claim; this keeps the reservation below honest.
  if (end.entry_count > end.directory_size / kCentralHeaderSize) {
    return zip_error("central directory is too small for " + std::to_string(end.entry_count) + " entries");
  }

  std::shared_ptr<ZipDirectory> dir(new ZipDirectory());
  dir->data_limit_ = end.directory_offset;
  dir->entries_.resize(static_cast<std::size_t>(end.entry_count));
  DirectoryWindow window(source, end.directory_offset, dir_end);
  std::uint64_t offset = end.directory_offset;
  // The count ends the walk, not the extent, so bytes left over after the last record are not
  // parsed.
  for (std::uint64_t i = 0; i < end.entry_count; ++i) {
    LQ_ASSIGN_OR_RETURN(offset, read_directory_record(window, offset, i, dir->entries_[i]));
  }
  dir->index_.reserve(dir->entries_.size());
  // Indexing is a second pass because the views it takes need names that are already filled in and
  // entries that no longer move. emplace leaves an existing key alone, so with duplicate names the
  // first entry is the one found.
  for (std::size_t i = 0; i < dir->entries_.size(); ++i) {
    dir->index_.emplace(std::string_view(dir->entries_[i].name), i);
  }
  return std::shared_ptr<const ZipDirectory>(std::move(dir));
}

Result<ZipNameList> read_zip_entry_names(const ZipSource& source, std::uint64_t max_names) {
  LQ_ASSIGN_OR_RETURN(const ZipEndRecord end, read_zip_end_record(source));
  LQ_ASSIGN_OR_RETURN(const std::uint64_t dir_end, directory_end(end));
  ZipNameList list;
  // This is the total claimed by the end record, which can be larger than the number of names
  // returned.
  list.entry_count = end.entry_count;
  const std::uint64_t wanted = std::min(end.entry_count, max_names);
  // The count is not checked against the extent here, so the reservation is bounded instead: for a
  // claim of 1000000 entries in 4600 bytes and max_names of 500, it is min(500, 100) = 100.
  list.names.reserve(static_cast<std::size_t>(std::min(wanted, end.directory_size / kCentralHeaderSize)));
  DirectoryWindow window(source, end.directory_offset, dir_end);
  std::uint64_t offset = end.directory_offset;
  // One entry is reused for all records; its name can be moved out below because each successful
  // parse assigns a new one.
  ZipEntry e;
  for (std::uint64_t i = 0; i < wanted; ++i) {
    auto next = read_directory_record(window, offset, i, e);
    if (!next.ok()) {
      // A bad record ends the list but not the call. Stopping at max_names does not clear this
      // flag.
      list.complete = false;
      break;
    }
    offset = *next;
    list.names.push_back(std::move(e.name));
  }
  return list;
}

bool looks_like_zip(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  const std::uint32_t sig = load_u32le(head, 0);
  // An archive with entries normally begins with a local header, and an empty one with its end
  // record. Only the first four bytes count, so an archive with other data in front gives false
  // here although read_zip_end_record may still find its end record.
  return sig == kLocalHeaderSignature || sig == kEndRecordSignature;
}

}  // namespace lq
