#include "svg/svgz.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace lq {

namespace {

// zlib counts in 32-bit units: input is fed and output taken in pieces of at most this.
constexpr std::size_t kMaxZlibPiece = std::size_t(1) << 30;
constexpr std::size_t kFirstOutputChunk = std::size_t(1) << 16;
constexpr int kGzipWindowBits = 15 + 16;  // a gzip wrapper only

struct InflateStream {
  z_stream z{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&z);
  }
};

ConvertError codec_error(const z_stream& z, int code) {
  if (code == Z_MEM_ERROR) return ConvertError::io("gzip decoder is out of memory");
  if (z.msg != nullptr) return ConvertError::io(std::string("invalid gzip data: ") + z.msg);
  return ConvertError::io("invalid gzip data: stream ends before its end marker");
}

}  // namespace

bool is_gzip_data(std::span<const std::uint8_t> data) { return data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

Result<std::vector<std::uint8_t>> inflate_svgz(std::span<const std::uint8_t> data, std::uint64_t max_bytes) {
  const std::uint64_t stop = max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
  InflateStream stream;
  if (inflateInit2(&stream.z, kGzipWindowBits) != Z_OK) return ConvertError::io("gzip decoder could not start");
  stream.open = true;
  std::vector<std::uint8_t> out;
  std::size_t in_pos = 0;
  std::size_t chunk = kFirstOutputChunk;
  for (;;) {
    if (stream.z.avail_in == 0 && in_pos < data.size()) {
      const std::size_t piece = std::min(data.size() - in_pos, kMaxZlibPiece);
      stream.z.next_in = const_cast<Bytef*>(data.data() + in_pos);
      stream.z.avail_in = static_cast<uInt>(piece);
      in_pos += piece;
    }
    const std::uint64_t room = stop - out.size();
    if (room == 0) break;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({room, chunk, kMaxZlibPiece}));
    const std::size_t old = out.size();
    out.resize(old + want);
    stream.z.next_out = out.data() + old;
    stream.z.avail_out = static_cast<uInt>(want);
    const int code = inflate(&stream.z, Z_NO_FLUSH);
    out.resize(old + (want - stream.z.avail_out));
    if (code == Z_STREAM_END) break;
    if (code == Z_BUF_ERROR && stream.z.avail_in == 0 && in_pos >= data.size()) return codec_error(stream.z, code);
    if (code != Z_OK && code != Z_BUF_ERROR) return codec_error(stream.z, code);
    if (chunk < (std::size_t(1) << 24)) chunk *= 2;
  }
  if (out.size() > max_bytes) {
    return ConvertError::limit("decompressed SVGZ input exceeds maximum bytes (" + std::to_string(max_bytes) + ")");
  }
  out.shrink_to_fit();
  return out;
}

}  // namespace lq
