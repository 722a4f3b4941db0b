#include "gzip_head.hpp"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "core/temp_file.hpp"
#include "fd_read.hpp"

namespace lq {

namespace {

// Closes the descriptor and ends the inflater on every way out.
struct GzipReader {
  int fd = -1;
  z_stream zs{};
  bool inflating = false;
  ~GzipReader() {
    if (inflating) inflateEnd(&zs);
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::string> read_gzip_head(const Path& path, std::size_t wanted, GzipMembers members) {
  static constexpr std::size_t kChunk = 16384;
  Result<CPath> c_path = CPath::make(path);
  if (!c_path.ok()) return std::nullopt;
  GzipReader r;
  // Non-blocking open: a FIFO swapped in for the file cannot hang the sniffer.
  r.fd = ::open(c_path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (r.fd < 0) return std::nullopt;
  if (inflateInit2(&r.zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  r.inflating = true;
  std::string out(wanted, '\0');
  std::vector<unsigned char> in(kChunk);
  r.zs.next_out = reinterpret_cast<Bytef*>(out.data());
  r.zs.avail_out = static_cast<uInt>(out.size());
  bool ok = false;
  bool input_done = false;
  bool member_open = true;  // inside a member whose end has not been seen
  while (r.zs.avail_out > 0) {
    if (r.zs.avail_in == 0 && !input_done) {
      const Result<std::size_t> n = read_some(r.fd, in);
      if (!n.ok()) break;
      if (*n == 0) {
        input_done = true;
      } else {
        r.zs.next_in = in.data();
        r.zs.avail_in = static_cast<uInt>(*n);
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

}  // namespace lq
