// Private helpers of the ZIP reader: record signatures and sizes, and the message form of
// entry names. Field access and offset arithmetic go through the shared byte cursor.
// Nothing outside src/zip includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_cursor.hpp"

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

inline std::string bytes_to_string(std::span<const std::uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// An entry name as message text: invalid UTF-8 sequences become U+FFFD so that messages
// are always valid UTF-8 whatever bytes the archive stores.
std::string name_for_message(std::string_view name);

}  // namespace lq::zip_internal
