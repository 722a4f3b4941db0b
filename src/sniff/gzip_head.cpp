#include "gzip_head.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <vector>

#include "base/inflate.hpp"
#include "core/fd_read.hpp"
#include "core/temp_file.hpp"

namespace lq {

namespace {

// Closes the descriptor on every way out.
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The first `wanted` bytes of the gzip data that `next_chunk` hands out piece by piece: it
// sets its argument to the next bytes (empty at the end of the input) and returns false when
// the input cannot be read.
std::optional<std::string> inflate_head(const InflateInput& next_chunk, std::size_t wanted, GzipMembers members) {
  std::string out;
  const InflateOutcome outcome = inflate_bounded(
      next_chunk,
      InflateOptions{.format = InflateFormat::Gzip,
                     .max_output = wanted,
                     .members = members == GzipMembers::First ? InflateMembers::First : InflateMembers::All},
      out);
  // The wanted bytes came out, or the data ended between members.
  if (outcome.full || outcome.stop == InflateStop::Ended) return out;
  return std::nullopt;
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
