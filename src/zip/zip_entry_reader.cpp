// Bounded entry reads: local-header checks, stored copy and raw DEFLATE through the shared
// bounded inflater, with the output cap applied to the bytes that actually come out.
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/inflate.hpp"
#include "zip/internal.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

using namespace zip_internal;

namespace {

// Compressed input and decompressed output move through buffers of this size.
constexpr std::size_t kChunkBytes = 65536;

std::string entry_label(const ZipEntry& e) { return name_for_message(e.name); }

ConvertError entry_io_error(const ZipEntry& e, const char* what) {
  return ConvertError::io("ZIP entry " + entry_label(e) + ": " + what);
}

// Appends at most `limit - out.size()` bytes; returns false when bytes had to be dropped.
bool append_bounded(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t n, std::uint64_t limit) {
  const std::uint64_t room = limit - out.size();
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, room));
  out.insert(out.end(), data, data + take);
  return take == n;
}

// Copies stored data: the compressed size is the data size, but never more than `limit`
// bytes are read.
Status copy_stored(const ZipSource& source, std::uint64_t data_offset, const ZipEntry& e, std::uint64_t limit,
                   std::vector<std::uint8_t>& out) {
  const std::uint64_t total = std::min(e.compressed_size, limit);
  std::vector<std::uint8_t> buf(kChunkBytes);
  std::uint64_t done = 0;
  while (done < total) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, total - done));
    LQ_TRY(source.read_exact(data_offset + done, std::span<std::uint8_t>(buf.data(), n)));
    append_bounded(out, buf.data(), n, limit);
    done += n;
  }
  return ok_status();
}

// Inflates until the stream ends or `limit` bytes came out.
Status inflate_entry(const ZipSource& source, std::uint64_t data_offset, const ZipEntry& e, std::uint64_t limit,
                     std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> in(kChunkBytes);
  std::uint64_t in_offset = data_offset;
  std::uint64_t in_left = e.compressed_size;
  Status read_status = ok_status();
  const InflateInput next_chunk = [&](std::span<const std::uint8_t>& chunk) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, in_left));
    if (n > 0) {
      read_status = source.read_exact(in_offset, std::span<std::uint8_t>(in.data(), n));
      if (!read_status.ok()) return false;
    }
    in_offset += n;
    in_left -= n;
    chunk = std::span<const std::uint8_t>(in.data(), n);
    return true;
  };
  const InflateOutcome outcome =
      inflate_bounded(next_chunk, InflateOptions{.format = InflateFormat::Raw, .max_output = limit}, out);
  if (outcome.full) return ok_status();
  switch (outcome.stop) {
    case InflateStop::Ended:
    case InflateStop::Full:
      return ok_status();
    case InflateStop::InputFailed:
      return read_status;
    case InflateStop::CannotStart:
      return entry_io_error(e, "cannot initialise the decompressor");
    case InflateStop::CutShort:
      return entry_io_error(e, "compressed data ends before the DEFLATE stream does");
    case InflateStop::BadData:
    case InflateStop::OutOfMemory:
      break;
  }
  const std::string msg = outcome.message.empty() ? "invalid compressed data" : outcome.message;
  return ConvertError::io("ZIP entry " + entry_label(e) + ": " + msg);
}

std::uint32_t crc32_of(const std::vector<std::uint8_t>& data) {
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), data.data(), data.size()));
}

}  // namespace

Result<std::uint64_t> ZipArchive::open_entry(std::size_t index) const {
  const ZipEntry& e = directory_->entry(index);
  const std::string label = entry_label(e);
  if (e.encrypted()) return ConvertError::zip("entry " + label + " is encrypted; encrypted entries are not supported");
  if (e.method != kZipMethodStored && e.method != kZipMethodDeflated) {
    return ConvertError::zip("entry " + label + " uses unsupported compression method " + std::to_string(e.method));
  }
  const std::uint64_t limit = directory_->data_limit();
  const auto header_end = checked_add(e.local_header_offset, kLocalHeaderSize);
  if (!header_end || *header_end > limit) {
    return ConvertError::zip("local header of entry " + label + " lies outside the archive");
  }
  std::uint8_t header[kLocalHeaderSize];
  if (auto st = source_->read_exact(e.local_header_offset, header); !st.ok()) {
    return ConvertError::zip(std::move(st).error().message);
  }
  ByteCursor c(header);
  if (c.u32() != kLocalHeaderSignature) return ConvertError::zip("invalid local header for entry " + label);
  c.skip(22);
  const std::uint16_t name_len = c.u16();
  const std::uint16_t extra_len = c.u16();
  const std::uint64_t data_offset = *header_end + name_len + extra_len;
  const auto data_end = checked_add(data_offset, e.compressed_size);
  if (!data_end || *data_end > limit) return ConvertError::zip("data of entry " + label + " lies outside the archive");
  return data_offset;
}

Result<std::vector<std::uint8_t>> ZipArchive::read_entry(std::size_t index, std::uint64_t cap, bool reserve) const {
  const ZipEntry& e = directory_->entry(index);
  LQ_ASSIGN_OR_RETURN(const std::uint64_t data_offset, open_entry(index));
  if (e.uncompressed_size > cap) {
    return ConvertError::limit("ZIP entry " + entry_label(e) + " is " + std::to_string(e.uncompressed_size) +
                               " bytes; maximum is " + std::to_string(cap) + " bytes");
  }
  // The entry is bounded by its declared size when that is below the cap: data longer than
  // its header says is refused as soon as it passes the declared size, so a part declaring a
  // thousand bytes does not inflate to the cap before it fails. One byte past the bound tells
  // "exactly the bound" from "more than the bound".
  const std::uint64_t bound = std::min(cap, e.uncompressed_size);
  const std::uint64_t limit = bound == std::numeric_limits<std::uint64_t>::max() ? bound : bound + 1;
  std::vector<std::uint8_t> out;
  if (reserve) {
    // DEFLATE expands at most about 1032 to 1; stored data is its own size.
    constexpr std::uint64_t kMaxDeflateRatio = 1032;
    const std::uint64_t expansion =
        e.method == kZipMethodStored
            ? e.compressed_size
            : checked_mul(e.compressed_size, kMaxDeflateRatio).value_or(std::numeric_limits<std::uint64_t>::max());
    out.reserve(
        static_cast<std::size_t>(std::min({e.uncompressed_size, std::max(kMaxZipEntryReserveBytes, expansion), limit})));
  }
  if (e.method == kZipMethodStored) {
    LQ_TRY(copy_stored(*source_, data_offset, e, limit, out));
  } else {
    LQ_TRY(inflate_entry(*source_, data_offset, e, limit, out));
  }
  if (out.size() > bound) {
    return ConvertError::limit("ZIP entry " + entry_label(e) + " expanded beyond " + std::to_string(bound) + " bytes");
  }
  if (out.size() != e.uncompressed_size) return entry_io_error(e, "size does not match the size in its header");
  if (crc32_of(out) != e.crc32) return entry_io_error(e, "CRC-32 checksum mismatch");
  return out;
}

}  // namespace lq
