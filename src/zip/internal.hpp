// Private helpers of the ZIP reader: little-endian field access over bounded byte spans
// and checked offset arithmetic. Nothing outside src/zip includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lq::zip_internal {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;      // "PK\3\4"
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;    // "PK\1\2"
inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;        // "PK\5\6"
inline constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;   // "PK\6\6"
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;     // "PK\6\7"

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64EndRecordSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kMaxCommentSize = 0xFFFF;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Reads little-endian fields from a span; every read checks the remaining length and a
// failed read leaves the cursor unusable (ok() turns false and stays false).
class LeCursor {
 public:
  explicit LeCursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool ok() const { return ok_; }

  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  void skip(std::size_t n) {
    if (!ok_ || remaining() < n) {
      ok_ = false;
      return;
    }
    pos_ += n;
  }
  // The next n bytes, or an empty span (and ok() false) when fewer remain.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!ok_ || remaining() < n) {
      ok_ = false;
      return {};
    }
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::uint64_t take(std::size_t n) {
    if (!ok_ || remaining() < n) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

inline std::uint32_t load_u32le(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// a + b, or nothing when the sum does not fit in 64 bits.
inline std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline std::string bytes_to_string(std::span<const std::uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// An entry name as message text: invalid UTF-8 sequences become U+FFFD so that messages
// are always valid UTF-8 whatever bytes the archive stores.
std::string name_for_message(std::string_view name);

}  // namespace lq::zip_internal
