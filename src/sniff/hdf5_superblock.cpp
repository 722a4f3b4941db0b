/*
 * Looks for the signature at offset 0, then at 512 and its doublings, and decodes the leading
 * fields of the first superblock found. Both public functions forward to one templated search; the
 * two read_exactly_at overloads let it run unchanged over a descriptor or over memory. The first
 * match is final: a malformed superblock there is returned as an error, and no later offset is
 * tried.
 */
#include "hdf5_superblock.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "base/byte_cursor.hpp"
#include "core/fd_read.hpp"

namespace lq {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 0x48, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kMaxCandidates = 64;
constexpr std::size_t kMaxSuperblockBytes = 64;

// Reads exactly out.size() bytes at `offset`; a file that ends first is an Io error.
Result<void> read_exactly_at(InputFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  LQ_ASSIGN_OR_RETURN(const std::size_t got, pread_full(file.fd(), offset, out));
  if (got < out.size()) return ConvertError::io("failed to fill whole buffer");
  return {};
}

// The same over bytes in memory, with the file's error for a range past their end.
Result<void> read_exactly_at(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::span<std::uint8_t> out) {
  const std::optional<std::span<const std::uint8_t>> range = bytes_at(bytes, offset, out.size());
  if (!range) return ConvertError::io("failed to fill whole buffer");
  std::copy(range->begin(), range->end(), out.begin());
  return {};
}

bool is_permitted_width(std::uint8_t w) { return w == 2 || w == 4 || w == 8 || w == 16; }

template <typename Source>
Result<Hdf5Superblock> read_superblock(Source& source, std::uint64_t length, std::uint64_t offset) {
  // The caller has already checked that at least 8 bytes remain at `offset`, so the subtraction
  // cannot wrap and r lies between 8 and 64. With length 530 and offset 512, r is 18: enough for
  // version 2, too short for version 0.
  const std::size_t r = static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, kMaxSuperblockBytes));
  std::array<std::uint8_t, kMaxSuperblockBytes> sb{};
  LQ_TRY(read_exactly_at(source, offset, std::span<std::uint8_t>(sb).first(r)));
  // r is exactly 8 when the input ends right after the signature, so sb[8] would be padding and
  // not a version read from the input.
  if (r <= 8) return ConvertError::invalid("HDF5 signature is missing a superblock version");
  Hdf5Superblock out;
  out.signature_offset = offset;
  out.version = sb[8];
  if (out.version == 0 || out.version == 1) {
    // The flags are the last field read, four little-endian bytes at 20 to 23, hence 24.
    if (r < 24) return ConvertError::invalid("HDF5 v0/v1 superblock is truncated");
    out.offset_width = sb[13];
    out.length_width = sb[14];
    out.consistency_flags = load_u32le(sb, 20);
  } else if (out.version == 2 || out.version == 3) {
    if (r < 12) return ConvertError::invalid("HDF5 v2/v3 superblock is truncated");
    out.offset_width = sb[9];
    out.length_width = sb[10];
    // These versions keep the flags in a single byte, the last of the 12 required above.
    out.consistency_flags = sb[11];
  } else {
    return out;  // a later version: found, but not read further
  }
  if (!is_permitted_width(out.offset_width) || !is_permitted_width(out.length_width)) {
    return ConvertError::invalid("HDF5 superblock has unsupported offset/length widths (" +
                                 std::to_string(out.offset_width) + "/" + std::to_string(out.length_width) + ")");
  }
  out.supported = true;
  return out;
}

// The search over a file or bytes in memory (`source`) of the given length.
template <typename Source>
Result<std::optional<Hdf5Superblock>> find_superblock(Source& source, std::uint64_t length) {
  std::uint64_t offset = 0;
  for (int candidate = 0; candidate < kMaxCandidates; ++candidate) {
    // The first test keeps the subtraction from wrapping. A 1000-byte input is probed at 0 and
    // 512, and 1024 ends the search. Offsets reach 2^63 at candidate 55 and saturate at 56, where
    // this test always stops the loop.
    if (offset > length || length - offset < kSignature.size()) break;
    std::array<std::uint8_t, 8> probe{};
    if (read_exactly_at(source, offset, probe).ok() &&
        std::memcmp(probe.data(), kSignature.data(), kSignature.size()) == 0) {
      Result<Hdf5Superblock> sb = read_superblock(source, length, offset);
      if (!sb.ok()) return std::move(sb).error();
      return std::optional<Hdf5Superblock>(sb.value());
    }
    // 0, 512, 1024, 2048, ...: each candidate doubles the one before, saturating.
    if (offset == 0) {
      offset = 512;
    } else {
      offset = offset > std::numeric_limits<std::uint64_t>::max() / 2 ? std::numeric_limits<std::uint64_t>::max()
                                                                      : offset * 2;
    }
  }
  return std::optional<Hdf5Superblock>();
}

}  // namespace

Result<std::optional<Hdf5Superblock>> find_hdf5_superblock(InputFile& file, std::uint64_t length) {
  return find_superblock(file, length);
}

Result<std::optional<Hdf5Superblock>> find_hdf5_superblock(std::span<const std::uint8_t> bytes) {
  return find_superblock(bytes, bytes.size());
}

}  // namespace lq
