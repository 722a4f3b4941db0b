// The first decompressed bytes of a gzip file, for the sniffers that look inside gzip
// streams (compressed SVG, compressed WARC). Reads only as much of the file as the wanted
// bytes need; never fails loudly: anything that cannot be read or decoded is no answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/options.hpp"

namespace lq {

enum class GzipMembers {
  First,  // stop at the end of the first member (trailing bytes after it are not read)
  All,    // go on with the next member when one ends, as gzip readers do
};

// The first `wanted` decompressed bytes of the gzip file at `path`, or fewer when the data
// ends first; nullopt when the file cannot be opened or read, or the stream is corrupt or
// cut short before `wanted` bytes.
std::optional<std::string> read_gzip_head(const Path& path, std::size_t wanted, GzipMembers members);
// The same over a file's bytes held in memory.
std::optional<std::string> read_gzip_head(std::span<const std::uint8_t> bytes, std::size_t wanted, GzipMembers members);

}  // namespace lq
