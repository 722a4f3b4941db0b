#include "gzip_head.hpp"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/temp_file.hpp"
#include "fd_read.hpp"

namespace lq {

namespace {

// Ends the inflater on every way out.
struct Inflater {
  z_stream zs{};
  bool inflating = false;
  ~Inflater() {
    if (inflating) inflateEnd(&zs);
  }
};

// Closes the descriptor on every way out.
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The decoding loop over the input that `next_chunk` hands out piece by piece: it sets its
// argument to the next bytes (empty at the end of the input) and returns false when the
// input cannot be read.
template <typename NextChunk>
std::optional<std::string> inflate_head(NextChunk&& next_chunk, std::size_t wanted, GzipMembers members) {
  Inflater r;
  if (inflateInit2(&r.zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  r.inflating = true;
  std::string out(wanted, '\0');
  r.zs.next_out = reinterpret_cast<Bytef*>(out.data());
  r.zs.avail_out = static_cast<uInt>(out.size());
  bool ok = false;
  bool input_done = false;
  bool member_open = true;  // inside a member whose end has not been seen
  while (r.zs.avail_out > 0) {
    if (r.zs.avail_in == 0 && !input_done) {
      std::span<const std::uint8_t> chunk;
      if (!next_chunk(chunk)) break;
      if (chunk.empty()) {
        input_done = true;
      } else {
        // zlib only reads through next_in.
        r.zs.next_in = const_cast<Bytef*>(chunk.data());
        r.zs.avail_in = static_cast<uInt>(chunk.size());
      }
    }
    if (r.zs.avail_in == 0 && input_done) {
      ok = !member_open;  // the data ended between members, or inside one
      break;
    }
    if (!member_open) {
      if (members == GzipMembers::First) {
        ok = true;
        break;
      }
      if (inflateReset(&r.zs) != Z_OK) break;
      member_open = true;
    }
    const int rc = inflate(&r.zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      member_open = false;
      continue;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  if (r.zs.avail_out == 0) ok = true;
  out.resize(out.size() - r.zs.avail_out);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> read_gzip_head(const Path& path, std::size_t wanted, GzipMembers members) {
  static constexpr std::size_t kChunk = 16384;
  Result<CPath> c_path = CPath::make(path);
  if (!c_path.ok()) return std::nullopt;
  FdCloser file;
  // Non-blocking open: a FIFO swapped in for the file cannot hang the sniffer.
  file.fd = ::open(c_path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) return std::nullopt;
  std::vector<std::uint8_t> in(kChunk);
  return inflate_head(
      [&](std::span<const std::uint8_t>& chunk) {
        const Result<std::size_t> n = read_some(file.fd, in);
        if (!n.ok()) return false;
        chunk = std::span<const std::uint8_t>(in).first(*n);
        return true;
      },
      wanted, members);
}

std::optional<std::string> read_gzip_head(std::span<const std::uint8_t> bytes, std::size_t wanted,
                                          GzipMembers members) {
  // Handed to zlib in pieces that its 32-bit counts can hold.
  static constexpr std::size_t kPiece = std::size_t(1) << 30;
  return inflate_head(
      [&](std::span<const std::uint8_t>& chunk) {
        chunk = bytes.first(std::min(bytes.size(), kPiece));
        bytes = bytes.subspan(chunk.size());
        return true;
      },
      wanted, members);
}

}  // namespace lq
