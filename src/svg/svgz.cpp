/*
 * Recognizes gzip data by its first two bytes and decompresses it under the caller's byte limit.
 * Both other entry points end in inflate_gzip_input, which turns the decoder's outcome into bytes
 * or an error; the label only words the limit error.
 */
#include "svg/svgz.hpp"

#include <limits>
#include <string>

#include "base/inflate.hpp"

namespace lq {

// The size test comes first, so empty or one-byte input yields false without an out-of-range read.
bool is_gzip_data(std::span<const std::uint8_t> data) { return data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

Result<std::vector<std::uint8_t>> gunzip_if_compressed(std::vector<std::uint8_t> data, std::uint64_t max_bytes,
                                                       std::string_view label) {
  // Plain data is returned unmeasured; max_bytes bounds only decompressed output.
  if (!is_gzip_data(data)) return data;
  return inflate_gzip_input(data, max_bytes, label);
}

Result<std::vector<std::uint8_t>> inflate_svgz(std::span<const std::uint8_t> data, std::uint64_t max_bytes) {
  return inflate_gzip_input(data, max_bytes, "SVGZ input");
}

Result<std::vector<std::uint8_t>> inflate_gzip_input(std::span<const std::uint8_t> data, std::uint64_t max_bytes,
                                                     std::string_view label) {
  // One byte past the limit tells "exactly the limit" from "more".
  const std::uint64_t stop = max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
  std::vector<std::uint8_t> out;
  const InflateOutcome outcome =
      inflate_bounded(data, InflateOptions{.format = InflateFormat::Gzip, .max_output = stop}, out);
  switch (outcome.stop) {
    case InflateStop::CannotStart:
      return ConvertError::io("gzip decoder could not start");
    case InflateStop::OutOfMemory:
      return ConvertError::io("gzip decoder is out of memory");
    case InflateStop::CutShort:
    case InflateStop::BadData:
    case InflateStop::InputFailed:
      if (!outcome.message.empty()) return ConvertError::io("invalid gzip data: " + outcome.message);
      return ConvertError::io("invalid gzip data: stream ends before its end marker");
    // Full is not yet an error, as the size test below decides: with max_bytes 10, decoding may
    // yield 11 bytes, and 11 fails while 10 passes.
    case InflateStop::Ended:
    case InflateStop::Full:
      break;
  }
  if (out.size() > max_bytes) {
    return ConvertError::limit("decompressed " + std::string(label) + " exceeds maximum bytes (" +
                               std::to_string(max_bytes) + ")");
  }
  out.shrink_to_fit();
  return out;
}

}  // namespace lq
