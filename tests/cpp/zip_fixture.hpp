// A small ZIP writer for tests and benchmarks: builds archive bytes in memory with stored
// or DEFLATE entries, and lets a test overwrite what the headers declare (sizes, CRC-32,
// flags, method, entry count) to build damaged or lying archives.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq::test {

// An aggregate filled by position in add() and add_bytes(), so a new or moved field must be
// matched there. The overrides reach both the local header and the directory record, which
// therefore agree with each other even when they are false.
struct ZipFixtureEntry {
  std::string name;
  std::vector<std::uint8_t> data;  // uncompressed content
  bool deflate = false;
  std::optional<std::uint64_t> declared_size;  // written instead of the true size
  std::optional<std::uint32_t> declared_crc;   // written instead of the true CRC-32
  // Changes the header alone; whether the data is compressed still depends on deflate. That is how
  // a test labels arbitrary bytes as DEFLATE.
  std::optional<std::uint16_t> method;         // written instead of 0 or 8
  std::uint16_t flags = 0;
};

struct ZipFixtureOptions {
  bool zip64 = false;                           // also forced above 65535 entries
  // Also decides whether ZIP64 records are written, but leaves the directory records as they are.
  std::optional<std::uint64_t> declared_count;  // written into the end records
  std::string comment;
  std::vector<std::uint8_t> prefix;  // bytes before the first entry (offsets account for them)
};

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Negative window bits make zlib emit a bare DEFLATE stream without its header and trailer, the
// form ZIP entries hold. The buffer is sized from deflateBound, so one call with Z_FINISH can take
// the whole input, and the result is then trimmed to the bytes written.
inline std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& in) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&zs, in.size()) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

class ZipFixture {
 public:
  // The returned reference points into the entry vector, so set overrides before the next add;
  // growth may move the entries and leave it dangling.
  ZipFixtureEntry& add(std::string name, std::string_view content, bool deflate = false) {
    entries_.push_back({std::move(name), bytes_of(content), deflate, {}, {}, {}, 0});
    return entries_.back();
  }
  ZipFixtureEntry& add_bytes(std::string name, std::vector<std::uint8_t> content, bool deflate = false) {
    entries_.push_back({std::move(name), std::move(content), deflate, {}, {}, {}, 0});
    return entries_.back();
  }
  // Besides saving moves, this keeps returned references valid until more than n entries have been
  // added.
  void reserve(std::size_t n) { entries_.reserve(n); }

  // Writes the local headers and data to out while collecting the directory in dir, because each
  // directory record needs the offset at which its local header landed. It changes no entry, so
  // one fixture can be built repeatedly with different options.
  std::vector<std::uint8_t> build(const ZipFixtureOptions& opt = {}) const {
    std::vector<std::uint8_t> out = opt.prefix;
    std::vector<std::uint8_t> dir;
    for (const auto& e : entries_) {
      const std::vector<std::uint8_t> payload = e.deflate ? raw_deflate(e.data) : e.data;
      // The CRC-32 covers the uncompressed content, as ZIP requires, so it is taken from e.data
      // and not from the payload.
      const std::uint32_t crc =
          e.declared_crc ? *e.declared_crc : static_cast<std::uint32_t>(crc32(0L, e.data.data(), static_cast<uInt>(e.data.size())));
      const std::uint64_t usize = e.declared_size ? *e.declared_size : e.data.size();
      const std::uint16_t method = e.method ? *e.method : (e.deflate ? 8 : 0);
      const std::uint64_t offset = out.size();
      // 0xFFFFFFFF is the marker for "see the ZIP64 field", so a value equal to it already needs
      // the long form. One large value switches all three, which keeps the extra field at a fixed
      // layout.
      const bool big = usize >= 0xFFFFFFFFu || payload.size() >= 0xFFFFFFFFu || offset >= 0xFFFFFFFFu;

      put32(out, 0x04034b50);
      // 45 stands for version 4.5 of the format, the one that ZIP64 needs; it is written for each
      // entry regardless of size.
      put16(out, 45);
      put16(out, e.flags);
      put16(out, method);
      put32(out, 0);  // time, date
      put32(out, crc);
      put32(out, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(payload.size()));
      put32(out, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(usize));
      put16(out, static_cast<std::uint16_t>(e.name.size()));
      put16(out, 0);
      out.insert(out.end(), e.name.begin(), e.name.end());
      out.insert(out.end(), payload.begin(), payload.end());

      put32(dir, 0x02014b50);
      put16(dir, 45);
      put16(dir, 45);
      put16(dir, e.flags);
      put16(dir, method);
      put32(dir, 0);
      put32(dir, crc);
      put32(dir, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(payload.size()));
      put32(dir, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(usize));
      put16(dir, static_cast<std::uint16_t>(e.name.size()));
      // 28 bytes are a 2-byte id, a 2-byte length and three 64-bit values, 4 + 24.
      put16(dir, big ? 28 : 0);
      put16(dir, 0);  // comment
      put16(dir, 0);  // disk
      put16(dir, 0);
      put32(dir, 0);
      put32(dir, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(offset));
      dir.insert(dir.end(), e.name.begin(), e.name.end());
      if (big) {
        put16(dir, 0x0001);
        put16(dir, 24);
        // The format fixes this order: uncompressed size, compressed size, then local header
        // offset.
        put64(dir, usize);
        put64(dir, payload.size());
        put64(dir, offset);
      }
    }
    const std::uint64_t dir_offset = out.size();
    out.insert(out.end(), dir.begin(), dir.end());
    const std::uint64_t count = opt.declared_count ? *opt.declared_count : entries_.size();
    // 0xFFFF in the 16-bit count is itself the ZIP64 marker, so 65534 is the largest count the
    // classic record can carry.
    const bool zip64 = opt.zip64 || count > 0xFFFE;
    if (zip64) {
      const std::uint64_t record_offset = out.size();
      put32(out, 0x06064b50);
      // The size field leaves out the signature and itself: 56 - 4 - 8 = 44.
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, count);
      put64(out, count);
      put64(out, dir.size());
      put64(out, dir_offset);
      put32(out, 0x07064b50);
      put32(out, 0);
      // The locator gives the position of the ZIP64 record, and a reader finds the locator
      // directly before the classic end record, so these three must stay in this order.
      put64(out, record_offset);
      put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // With ZIP64, the count, size and offset here are all markers that send the reader to the
    // 64-bit record.
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
    put32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dir.size()));
    put32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dir_offset));
    put16(out, static_cast<std::uint16_t>(opt.comment.size()));
    out.insert(out.end(), opt.comment.begin(), opt.comment.end());
    return out;
  }

 private:
  static void put16(std::vector<std::uint8_t>& o, std::uint16_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  // ZIP fields are little-endian, low byte first: 0x04034b50 becomes 50 4B 03 04, which reads "PK"
  // and then 3, 4.
  static void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void put64(std::vector<std::uint8_t>& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  std::vector<ZipFixtureEntry> entries_;
};

}  // namespace lq::test
