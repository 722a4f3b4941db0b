/*
 * Builds a ZIP archive front to back. add_entry compresses the data in memory, writes a local
 * header and the compressed bytes, and remembers what the central directory will need; finish then
 * writes that directory and the end record. Both go through write, which keeps offset_ equal to
 * the number of bytes written so far, and the recorded offsets come from there. An error stays in
 * status_ and stops later calls.
 */
#include "zip/zip_writer.hpp"

#include <zlib.h>

#include <limits>

namespace lq {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 20;             // DEFLATE
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix, 2.0
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kDosTime = 0;                          // 00:00:00
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;    // 1980-01-01
// The mode sits in the high 16 bits: 0100644 is 0x81A4, which gives 0x81A40000.
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;  // regular file, rw-r--r--
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxEntries = 65535;
constexpr int kDeflateLevel = 6;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
// Low byte first, as ZIP stores its numbers: 0x04034b50 comes out as 50 4B 03 04, which is "PK"
// followed by 3 and 4.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Compresses everything in one deflate call. With window_bits -15 zlib leaves out its header and
// checksum trailer; with 15 it writes them. Callers must first check that data.size() fits uInt,
// since the cast to avail_in would otherwise drop high bits.
Result<std::string> run_deflate(std::string_view data, int level, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return ConvertError::zip("cannot initialise the DEFLATE compressor");
  }
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  const std::size_t produced = stream.total_out;
  // Runs before rc is tested, so a failed compression frees zlib's state too.
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) return ConvertError::zip("DEFLATE compression failed");
  out.resize(produced);
  return out;
}

}  // namespace

Result<std::string> deflate_raw(std::string_view data, int level) {
  if (data.size() > std::numeric_limits<uInt>::max()) return ConvertError::zip("entry is too large to compress");
  return run_deflate(data, level, -15);
}

Result<std::string> zlib_compress(std::string_view data, int level) {
  if (data.size() > std::numeric_limits<uInt>::max()) return ConvertError::io("stream is too large to compress");
  return run_deflate(data, level, 15);
}

ZipWriter::ZipWriter(ByteTarget& target) : target_(target) {}

// offset_ moves on only after a successful write; a failure is stored, so no later entry is
// recorded at a wrong offset.
Status ZipWriter::write(std::string_view bytes) {
  if (Status s = target_.write_all(bytes.data(), bytes.size()); !s.ok()) {
    status_ = s;
    return s;
  }
  offset_ += bytes.size();
  return {};
}

// Every check and the compression come before the first write, so a refused entry adds no bytes to
// the target. A refusal is still final: status_ keeps it, and finish returns it as well. That
// includes a call made after finish.
Status ZipWriter::add_entry(std::string_view name, std::string_view data) {
  if (!status_.ok()) return status_;
  if (finished_ || entries_.size() >= kMaxEntries || name.size() > 0xFFFF) {
    status_ = ConvertError::zip("cannot add entry " + std::string(name) + " to the archive");
    return status_;
  }
  auto compressed = deflate_raw(data, kDeflateLevel);
  if (!compressed.ok()) {
    status_ = compressed.error();
    return status_;
  }
  // A local header has 30 fixed bytes before the name. At offset 0, a 5-byte name and 10
  // compressed bytes end at 45, where the next entry starts. The sum is 64-bit, and the test below
  // makes the 32-bit casts that follow lossless.
  const std::uint64_t end = offset_ + 30 + name.size() + compressed->size();
  if (end > kMaxOffset || data.size() > kMaxOffset) {
    status_ = ConvertError::zip("archive would exceed 4 GiB at entry " + std::string(name));
    return status_;
  }
  CentralEntry entry;
  entry.name = std::string(name);
  entry.crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<z_size_t>(data.size())));
  entry.compressed = static_cast<std::uint32_t>(compressed->size());
  entry.size = static_cast<std::uint32_t>(data.size());
  // Must be taken before the header is written, because write advances offset_ and the directory
  // has to point at the header's first byte.
  entry.offset = static_cast<std::uint32_t>(offset_);
  std::string header;
  header.reserve(30 + name.size());
  put32(header, kLocalSignature);
  put16(header, kVersionNeeded);
  put16(header, 0);  // flags
  put16(header, kMethodDeflate);
  put16(header, kDosTime);
  put16(header, kDosDate);
  // Checksum and sizes are already known here, so they go straight into the header and the flags
  // can stay 0.
  put32(header, entry.crc);
  put32(header, entry.compressed);
  put32(header, entry.size);
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);  // extra field length
  header += name;
  LQ_TRY(write(header));
  LQ_TRY(write(*compressed));
  // Recorded only once header and data are both written, so the directory lists no partial entry.
  entries_.push_back(std::move(entry));
  return {};
}

// A second call after success returns at once and writes nothing. With no entries the output is
// just the 22-byte end record.
Status ZipWriter::finish() {
  if (!status_.ok()) return status_;
  if (finished_) return {};
  finished_ = true;
  const std::uint64_t directory_offset = offset_;
  std::string directory;
  for (const CentralEntry& e : entries_) {
    put32(directory, kCentralSignature);
    put16(directory, kVersionMadeBy);
    put16(directory, kVersionNeeded);
    put16(directory, 0);  // flags
    put16(directory, kMethodDeflate);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, e.crc);
    put32(directory, e.compressed);
    put32(directory, e.size);
    put16(directory, static_cast<std::uint16_t>(e.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, kExternalAttributes);
    put32(directory, e.offset);
    directory += e.name;
  }
  // Checked before the directory's offset and size are cast to 32 bits below. Nothing of the
  // directory has been written yet at this point.
  if (directory_offset + directory.size() > kMaxOffset) {
    status_ = ConvertError::zip("archive would exceed 4 GiB in its central directory");
    return status_;
  }
  put32(directory, kEndSignature);
  put16(directory, 0);  // this disk
  put16(directory, 0);  // disk of the directory
  // The count appears twice, for this disk and for the whole archive; with a single disk they are
  // equal.
  put16(directory, static_cast<std::uint16_t>(entries_.size()));
  put16(directory, static_cast<std::uint16_t>(entries_.size()));
  put32(directory, 0);  // the directory's size, set below
  put32(directory, static_cast<std::uint32_t>(directory_offset));
  put16(directory, 0);  // comment length
  // The directory's own size excludes the 22-byte end record.
  const std::uint32_t size = static_cast<std::uint32_t>(directory.size() - 22);
  // The size field starts 12 bytes into the end record, after the signature and four 16-bit
  // fields. One entry with a 5-byte name makes a directory of 46 + 5 = 51 bytes, 73 with the end
  // record, so 51 goes into bytes 63 to 66.
  for (int i = 0; i < 4; ++i) directory[directory.size() - 22 + 12 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return write(directory);
}

}  // namespace lq
