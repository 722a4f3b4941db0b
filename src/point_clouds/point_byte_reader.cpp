/*
 * Serves lines and byte runs from window_, a view of the unread bytes that lies either in the
 * caller's memory or in buffer_ after a file read. The read and skip calls loop over refill and
 * consume from the front of the window, so one request can span several chunks. They share one
 * position, each starting where the previous call stopped.
 */
#include "point_clouds/point_byte_reader.hpp"

#include <algorithm>
#include <cstring>

namespace lq {

namespace {

constexpr std::size_t kPointReadChunk = 8192;

ConvertError point_data_ended() { return ConvertError::io("point data ended before the last declared record"); }

}  // namespace

PointByteReader::PointByteReader(std::string_view memory) : window_(memory) {}

PointByteReader::PointByteReader(InputFile& file) : file_(&file), buffer_(kPointReadChunk) {}

// Reads only once the window is empty, since a new read overwrites the buffer the window points
// into. False means the end of the input.
Result<bool> PointByteReader::refill() {
  if (!window_.empty()) return true;
  if (file_ == nullptr) return false;
  Result<std::size_t> got = file_->read_some(buffer_.data(), buffer_.size());
  if (!got) return std::move(got).error();
  window_ = std::string_view(buffer_.data(), *got);
  return *got > 0;
}

Result<std::size_t> PointByteReader::read_line(std::string& line, std::size_t limit, std::string_view too_long) {
  line.clear();
  for (;;) {
    Result<bool> more = refill();
    if (!more) return std::move(more).error();
    // A last line without a line feed is returned here with its length; the next call then gives
    // 0.
    if (!*more) return line.size();
    const std::size_t lf = window_.find('\n');
    const std::size_t take = lf == std::string_view::npos ? window_.size() : lf + 1;
    // Tested before appending: with a limit of 10 and 8 bytes held, 3 more fail while 2 more still
    // fit.
    if (line.size() + take > limit) return ConvertError::limit(std::string(too_long));
    line.append(window_.substr(0, take));
    window_.remove_prefix(take);
    if (lf != std::string_view::npos) return line.size();
  }
}

Status PointByteReader::read_exact(std::uint8_t* out, std::size_t size) {
  Result<std::size_t> got = read_fill(out, size);
  if (!got) return std::move(got).error();
  if (*got < size) return point_data_ended();
  return ok_status();
}

Result<std::size_t> PointByteReader::read_fill(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    Result<bool> more = refill();
    if (!more) return std::move(more).error();
    if (!*more) break;
    const std::size_t take = std::min(size - done, window_.size());
    std::memcpy(out + done, window_.data(), take);
    window_.remove_prefix(take);
    done += take;
  }
  return done;
}

Status PointByteReader::skip(std::uint64_t size) {
  while (size > 0) {
    Result<bool> more = refill();
    if (!more) return std::move(more).error();
    if (!*more) return point_data_ended();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, window_.size()));
    window_.remove_prefix(take);
    size -= take;
  }
  return ok_status();
}

}  // namespace lq
